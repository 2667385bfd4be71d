// Interpreter throughput over a generated 1,000,000-line script, against a plain buffered line
// read of the same file; and SeekLabel with a full 200-line index.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compiler.h"
#include "platform/headless/headless.h"
#include "script/interpreter.h"
#include "shell/game.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 1'000'000;
constexpr int kLabels = 200;

// Text lines, *IF blocks that are skipped and taken, and forward *GOTO jumps through 200 labels.
const fs::path& ScriptDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "km_script_bench";
    fs::create_directories(d);
    std::string src = "j1:\n";
    int lines = 1, label = 1;
    const int perSection = kLines / kLabels;
    while (lines < kLines - 2) {
      for (int i = 0; i < perSection - 12 && lines < kLines - 12; i += 10) {
        src += "The wind moves along the street. \nA lamp flickers. \n";
        src += "*IF nothing\nskipped line one\nskipped line two\n*ENDIF nothing\n";
        src += "*IF \ntaken line\n*ENDIF \nplain text\n";
        lines += 10;
      }
      if (label < kLabels) {
        src += "*GOTO a" + std::to_string(label) + "\nunreached\na" + std::to_string(label) + ":\n";
        lines += 3;
        ++label;
      } else {
        break;
      }
    }
    src += "*DONE\n";
    std::string bytes;
    std::vector<km::Diagnostic> diags;
    if (!km::BuildScript(src, bytes, diags)) std::abort();
    std::ofstream(d / "KMWIN.dat", std::ios::binary) << bytes;
    return d;
  }();
  return dir;
}

size_t LineCount() {
  std::ifstream in(ScriptDir() / "KMWIN.dat", std::ios::binary);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) ++n;
  return n;
}

void BM_PlainLineRead(benchmark::State& state) {
  const fs::path file = ScriptDir() / "KMWIN.dat";
  const size_t lines = LineCount();
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) n += line.size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RunScript(benchmark::State& state) {
  const fs::path old = fs::current_path();
  fs::current_path(ScriptDir());
  const size_t lines = LineCount();
  for (auto _ : state) {
    state.PauseTiming();
    km::HeadlessBackend backend;
    auto game = std::make_unique<km::Game>(backend);
    state.ResumeTiming();
    game->Start();
    if (!game->ws.Ended() || !backend.boxes.empty()) state.SkipWithError("the script did not reach *DONE");
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  fs::current_path(old);
}

void BM_SeekLabelFullIndex(benchmark::State& state) {
  const fs::path old = fs::current_path();
  fs::current_path(ScriptDir());
  km::HeadlessBackend backend;
  km::Game game(backend);
  const std::string last = "a" + std::to_string(kLabels - 1);
  for (auto _ : state) {
    km::SeekLabel(game, last);
    benchmark::DoNotOptimize(game.ResumeLabel);
  }
  fs::current_path(old);
}

BENCHMARK(BM_PlainLineRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekLabelFullIndex)->Unit(benchmark::kMicrosecond);

}  // namespace


