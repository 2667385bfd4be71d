// The cost of a fresh game: constructing Game and its start-up run over a script whose first
// section is *DONE (what every fuzzing run and every fresh explorer game pays).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "compiler.h"
#include "platform/headless/headless.h"
#include "game/game.h"

namespace {

namespace fs = std::filesystem;

const fs::path& DoneDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "km_game_bench";
    fs::create_directories(d);
    std::string bytes;
    std::vector<km::Diagnostic> diags;
    if (!km::BuildScript("j1:\n*DONE\n", bytes, diags)) std::abort();
    std::ofstream(d / "KMWIN.dat", std::ios::binary) << bytes;
    return d;
  }();
  return dir;
}

void BM_FreshGame(benchmark::State& state) {
  const fs::path old = fs::current_path();
  fs::current_path(DoneDir());
  for (auto _ : state) {
    km::HeadlessBackend backend;
    km::Game game(backend);
    benchmark::DoNotOptimize(&game);
  }
  fs::current_path(old);
}
BENCHMARK(BM_FreshGame)->Unit(benchmark::kMicrosecond);

void BM_FreshGameStarted(benchmark::State& state) {
  const fs::path old = fs::current_path();
  fs::current_path(DoneDir());
  for (auto _ : state) {
    km::HeadlessBackend backend;
    km::Game game(backend);
    game.Start();
    if (!game.ws.Ended()) state.SkipWithError("the script did not end");
  }
  fs::current_path(old);
}
BENCHMARK(BM_FreshGameStarted)->Unit(benchmark::kMicrosecond);

}  // namespace
