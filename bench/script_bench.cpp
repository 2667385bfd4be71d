// Interpreter throughput over a generated 1,000,000-line script, against plain reads of the same
// file; and SeekLabel with a full 200-line index.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/interpreter.h"
#include "compiler.h"
#include "game/game.h"
#include "paired.h"
#include "platform/headless/headless.h"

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

// The stronger baseline: the file read in 64 KiB blocks with fread, lines found with memchr.
size_t FreadMemchrLines(const fs::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) std::abort();
  std::vector<char> buf(1 << 16);
  size_t lines = 0, n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
    for (const char* p = buf.data(); (p = static_cast<const char*>(std::memchr(p, '\n', buf.data() + n - p))); ++p)
      ++lines;
  std::fclose(f);
  return lines;
}

size_t GetlineLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) n += line.size() > 0;
  return n;
}

// The whole script from the start-up run to *DONE, alternately with the two plain reads of the
// same file: "vs_fread" and "vs_getline" are the interpreter's speed over theirs.
void BM_RunScript(benchmark::State& state) {
  const fs::path old = fs::current_path();
  fs::current_path(ScriptDir());
  const fs::path file = ScriptDir() / "KMWIN.dat";
  const size_t lines = FreadMemchrLines(file);
  auto run = [&] {
    km::HeadlessBackend backend;
    km::Game game(backend);
    game.budget.maxLines = 2 * kLines;  // the whole script is one call, longer than any real one
    game.Start();
    if (!game.ws.Ended() || !backend.boxes.empty()) state.SkipWithError("the script did not reach *DONE");
  };
  std::vector<double> vsFread, vsGetline;
  for (auto _ : state) {
    const double tRun = km::bench::Seconds(run, 1);
    const double tFread = km::bench::Seconds([&] { benchmark::DoNotOptimize(FreadMemchrLines(file)); }, 1);
    const double tGetline = km::bench::Seconds([&] { benchmark::DoNotOptimize(GetlineLines(file)); }, 1);
    state.SetIterationTime(tRun);
    vsFread.push_back(tFread / tRun);
    vsGetline.push_back(tGetline / tRun);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["vs_fread"] = km::bench::Median(vsFread);
  state.counters["vs_getline"] = km::bench::Median(vsGetline);
  fs::current_path(old);
}

// A label jump through the full 200-line index and the first line read after it.
void BM_SeekLabelFullIndex(benchmark::State& state) {
  const fs::path old = fs::current_path();
  fs::current_path(ScriptDir());
  km::HeadlessBackend backend;
  km::Game game(backend);
  const std::string last = "a" + std::to_string(kLabels - 1);
  std::string line;
  for (auto _ : state) {
    game.budget.Start();  // each seek stands for one interpreter call's jump
    km::SeekLabel(game, last);
    if (!game.channel.ReadLine(line)) state.SkipWithError("nothing to read after the label");
    benchmark::DoNotOptimize(line);
  }
  fs::current_path(old);
}

BENCHMARK(BM_RunScript)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekLabelFullIndex)->Unit(benchmark::kMicrosecond);

}  // namespace
