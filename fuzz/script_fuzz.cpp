// Feeds arbitrary bytes to the engine as KMWIN.dat, starts the game headless and presses the
// first enabled buttons a few times. Any crash, hang or sanitizer report is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/headless/headless.h"
#include "shell/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("km_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::filesystem::current_path(d);
    return d;
  }();
  if (std::FILE* f = std::fopen("KMWIN.dat", "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  km::HeadlessBackend backend;
  backend.GetRandom().Pin(size);
  km::Game game(backend);
  game.Start();
  const char* buttons[] = {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8"};
  for (int turn = 0; turn < 8 && !game.ws.Ended(); ++turn) {
    for (const char* b : buttons)
      if (game.Click(game.readin, b)) break;
    backend.Advance(1000);
  }
  return 0;
}
