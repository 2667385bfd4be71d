// How long a runaway interpreter call takes to reach its work budget and end in "Unknown
// Error!": one loop per kind of work (lines read, label jumps, pictures loaded, pixels drawn),
// played from the start of a fresh game. Each must end well within a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler.h"
#include "game/game.h"
#include "platform/headless/headless.h"

namespace {

namespace fs = std::filesystem;

// A bottom-up 24-bit bitmap of one colour.
std::string Bitmap(int w, int h, uint8_t grey) {
  const int row = (w * 3 + 3) / 4 * 4;
  std::string b = "BM";
  auto u16 = [&b](uint32_t v) { b += static_cast<char>(v & 255), b += static_cast<char>((v >> 8) & 255); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u32(static_cast<uint32_t>(54 + row * h)), u32(0), u32(54);
  u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(24), u32(0);
  u32(static_cast<uint32_t>(row * h)), u32(0), u32(0), u32(0), u32(0);
  b.append(static_cast<size_t>(row) * h, static_cast<char>(grey));
  return b;
}

struct Loop {
  const char* name;
  std::string source;
};

std::string TextLoop() {
  std::string s = "j1:\n";
  for (int i = 0; i < 1000; ++i) s += "*TEXT\nblock " + std::to_string(i) + "\n*TEXT\n";
  return s + "*GOTO j1\n";
}

const std::vector<Loop>& Loops() {
  static const std::vector<Loop> loops = {
      {"text_blocks", TextLoop()},
      {"jumps", "j1:\n*GOTO j1\n"},
      {"if_skips", "j1:\n*IF never\n*TEXT\nno\n*TEXT\n*ENDIF never\n*GOTO j1\n"},
      {"show_small", "j1:\n*SHOW a.dat\n*GOTO j1\n"},
      // Three pictures too large to be kept together: every load decodes its file again.
      {"show_large", "j1:\n*SHOW b1.dat\n*SHOW b2.dat\n*SHOW b3.dat\n*GOTO j1\n"},
      {"walks_on_scene", "j1:\n*RIGHT 0 50 640 50\n*GOTO j1\n"},
      {"endless_walk",
       "j1:\n*LOADGUEST\n2\n1000000000\n300\nG\nM\n*GLEFT 640 300 -1000000000 300\n*TALK\na\nb\nc\nd\n"},
  };
  return loops;
}

const fs::path& Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "km_runaway_bench";
    fs::create_directories(d);
    const std::string tiny = Bitmap(2, 2, 0x40);
    for (const char* name : {"a.dat", "G1.dat", "G2.dat", "M1.dat", "M2.dat"})
      std::ofstream(d / name, std::ios::binary) << tiny;
    for (int i = 1; i <= 3; ++i)
      std::ofstream(d / ("b" + std::to_string(i) + ".dat"), std::ios::binary)
          << Bitmap(4096, 2048, static_cast<uint8_t>(i));
    return d;
  }();
  return dir;
}

void BM_RunawayCall(benchmark::State& state) {
  const Loop& loop = Loops()[static_cast<size_t>(state.range(0))];
  state.SetLabel(loop.name);
  const fs::path old = fs::current_path();
  fs::current_path(Folder());
  std::string bytes;
  std::vector<km::Diagnostic> diags;
  if (!km::BuildScript(loop.source, bytes, diags)) std::abort();
  std::ofstream("KMWIN.dat", std::ios::binary) << bytes;
  for (auto _ : state) {
    km::HeadlessBackend backend;
    km::Game game(backend);
    game.Start();
    if (backend.boxes.empty() || backend.boxes.back().text != "Unknown Error!")
      state.SkipWithError("the loop did not end on its budget");
  }
  fs::current_path(old);
}

BENCHMARK(BM_RunawayCall)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace
