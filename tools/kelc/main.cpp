// kelc: the authoring tool.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "compiler.h"
#include "explore.h"
#include "graph.h"
#include "runner.h"
#include "ui_runner.h"

namespace {

const char* kUsage =
    "usage: kelc build SRC -o KMWIN.dat\n"
    "       kelc unpack KMWIN.dat -o SRC\n"
    "       kelc run [--game DIR] [--actions FILE] [--seed N] [--shots DIR]\n"
    "       kelc run --ui [--game DIR] [--actions FILE] [--seed N] [--shots DIR] [--window-shots DIR]\n"
    "       kelc check [--game DIR] SRC|KMWIN.dat\n"
    "       kelc explore [--game DIR] [--max-states N] [--seed N] [--repro DIR]\n"
    "       kelc graph SRC|KMWIN.dat\n";

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  out.close();
  return out.good();
}

// Parses "IN -o OUT".
bool InOut(const std::vector<std::string>& args, std::string& in, std::string& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (in.empty() && args[i][0] != '-') in = args[i];
    else return false;
  }
  return !in.empty() && !out.empty();
}

int Convert(const std::vector<std::string>& args, bool build) {
  std::string in, out;
  if (!InOut(args, in, out)) {
    std::cerr << kUsage;
    return 2;
  }
  std::string text, result;
  if (!ReadFile(in, text)) {
    std::cerr << "kelc: cannot read '" << in << "'\n";
    return 1;
  }
  std::vector<km::Diagnostic> diags;
  const bool ok = build ? km::BuildScript(text, result, diags) : km::UnpackScript(text, result, diags);
  for (const auto& d : diags) std::cerr << km::FormatDiagnostic(in, d) << '\n';
  if (!ok) return 1;
  if (!WriteFile(out, result)) {
    std::cerr << "kelc: cannot write '" << out << "'\n";
    return 1;
  }
  return 0;
}

// kelc run [--ui] [--game DIR] [--actions FILE] [--seed N] [--shots DIR] [--window-shots DIR]
int Run(const std::vector<std::string>& args) {
  km::UiRunOptions opt;
  bool ui = false;
  std::string actions;
  for (size_t i = 0; i < args.size(); ++i) {
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string seed;
    if (args[i] == "--ui") {
      ui = true;
      continue;
    }
    if (args[i] == "--game" && value(opt.run.gameDir)) continue;
    if (args[i] == "--actions" && value(actions)) continue;
    if (args[i] == "--shots" && value(opt.run.shotsDir)) continue;
    if (args[i] == "--window-shots" && value(opt.windowShotsDir)) continue;
    if (args[i] == "--seed" && value(seed) && !seed.empty() &&
        seed.find_first_not_of("0123456789") == std::string::npos && seed.size() < 20) {
      opt.run.seeded = true;
      opt.run.seed = std::stoull(seed);
      continue;
    }
    std::cerr << kUsage;
    return 2;
  }
  if (!opt.windowShotsDir.empty() && !ui) {
    std::cerr << "kelc run: --window-shots needs --ui\n" << kUsage;
    return 2;
  }
  std::ifstream file;
  if (!actions.empty() && actions != "-") {
    file.open(actions);
    if (!file) {
      std::cerr << "kelc run: cannot read actions '" << actions << "'\n";
      return 2;
    }
  }
  std::istream& in = file.is_open() ? static_cast<std::istream&>(file) : std::cin;
  return ui ? km::RunUiTranscript(opt, in, std::cout, std::cerr) : km::RunTranscript(opt.run, in, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "build") return Convert(args, true);
  if (cmd == "unpack") return Convert(args, false);
  if (cmd == "run") return Run(args);
  if (cmd == "check") return km::RunCheck(args, std::cout, std::cerr);
  if (cmd == "explore") return km::RunExplore(args, std::cout, std::cerr);
  if (cmd == "graph") return km::RunGraph(args, std::cout, std::cerr);
  if (cmd == "--help" || cmd == "-h") {
    std::cout << kUsage;
    return 0;
  }
  std::cerr << "kelc: unknown command '" << cmd << "'\n" << kUsage;
  return 2;
}
