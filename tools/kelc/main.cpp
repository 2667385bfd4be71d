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
#include "play.h"
#include "reference.h"
#include "runner.h"
#include "starter.h"
#include "ui_runner.h"

namespace {

// An open that fails leaves the stream in a failed state, so the write does nothing and the result
// is false. Binary mode keeps line ends exactly as they are in the data. An existing file is
// emptied on opening, so a write that then fails does not leave the old contents behind.
bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  // Closing flushes what is still buffered, so the state has to be read after it: a disk that
  // fills up may only show here.
  out.close();
  return out.good();
}

const km::cli::Command kBuild{
    "kelc build",
    "Compiles a story source (UTF-8 text) into the script file the game reads.",
    {{"-o", km::cli::Kind::Text, "KMWIN.dat", "the script file to write", true},
     {"--game", km::cli::Kind::Text, "DIR", "the folder its pictures and sounds are in (default: the folder of -o)"},
     {"--force", km::cli::Kind::Switch, "", "write the script file even when the checks find errors"}},
    {"SRC"},
    1,
    "It runs the checks of kelc check first and writes nothing when they find an error.\n"
    "Diagnostics go to standard error, with a summary line."};
const km::cli::Command kUnpack{"kelc unpack",
                               "Turns a script file back into story source.",
                               {{"-o", km::cli::Kind::Text, "SRC", "the source file to write", true}},
                               {"KMWIN.dat"},
                               1,
                               ""};

// Serves both build and unpack, which share the parsing, the reading of the input and the final
// write error. Only unpack uses `result`; a build writes its output through BuildScriptFile.
int Convert(const km::cli::Command& command, const std::vector<std::string>& words, std::ostream& out_,
            std::ostream& err_, bool build) {
  km::cli::Args args;
  // A status from Parse ends the command with that exit code; otherwise `args` is filled in and
  // the work goes on.
  if (auto status = km::cli::Parse(command, words, args, out_, err_)) return *status;
  // The operand is indexed without a check, so a command that comes through here must have Parse
  // insist on one.
  const std::string in = args.operands[0], out = args.Text("-o");
  std::string text, result;
  if (!km::ReadWholeFile(in, text)) {
    err_ << "kelc: cannot read '" << in << "'\n";
    return 1;
  }
  std::vector<km::Diagnostic> diags;
  if (build) {
    // The check is given the text to build its model in; the script is then compiled from the
    // file again and written as it goes, so that the source and the script are never both held.
    // The lines compiled must be the lines checked.
    const uint64_t checked = km::DigestOfLines(text);
    // The text is moved away here, so the digest has to be taken before this call.
    const int errors =
        km::ReportDiagnostics(in, km::CheckStory(std::move(text), km::GameFolderOf(out, args.Text("--game"))), err_);
    // With --force the errors are still reported, but the build goes on.
    if (errors && !args.Has("--force")) {
      err_ << "kelc build: nothing written (--force writes it anyway)\n";
      return 1;
    }
    switch (km::BuildScriptFile(in, out, checked, diags)) {
      case km::BuildOutcome::Built: return 0;
      case km::BuildOutcome::Changed:
        err_ << "kelc build: '" << in << "' changed while it was built; nothing written\n";
        return 1;
      case km::BuildOutcome::Failed: return 1;  // the check has reported why
      case km::BuildOutcome::CannotRead: err_ << "kelc: cannot read '" << in << "'\n"; return 1;
      // Leaves the switch for the write error at the end, which a failed WriteFile in the unpack
      // branch also reaches.
      case km::BuildOutcome::CannotWrite: break;
    }
  } else {
    // Diagnostics are printed before the result is tested, so they also appear when unpacking
    // succeeds.
    const bool ok = km::UnpackScript(text, result, diags);
    for (const auto& d : diags) err_ << km::FormatDiagnostic(in, d) << '\n';
    if (!ok) return 1;
    if (WriteFile(out, result)) return 0;
  }
  err_ << "kelc: cannot write '" << out << "'\n";
  return 1;
}

const km::cli::Command kRun{
    "kelc run",
    "Plays a game from a list of actions and prints a JSON transcript.",
    {{"--ui", km::cli::Kind::Switch, "", "play in the real window instead of headless"},
     {"--game", km::cli::Kind::Text, "DIR", "the game folder with KMWIN.dat (default: the current folder)"},
     {"--actions", km::cli::Kind::Text, "FILE", "read the actions from FILE (default, or -: standard input)"},
     {"--seed", km::cli::Kind::Count, "N", "seed of the random draws (default: the time of day)"},
     {"--shots", km::cli::Kind::Text, "DIR", "write DIR/NNNN.png, the scene, after each line"},
     {"--window-shots", km::cli::Kind::Text, "DIR", "with --ui: write the real window after each line"}},
    {},
    0,
    "It reads one action a line and prints one JSON line after start-up and after each action.\n"
    "Actions: click WINDOW.CONTROL, choose TEXT, type WINDOW.CONTROL TEXT, key WINDOW Enter|Escape,\n"
    "select LoadForm.File1 NAME, cd LoadForm.Dir1 PATH, wait MS, settle [MS]; # starts a comment.\n"
    "Exit status: 0 when the actions ran out or the game ended, 3 after a fatal message box, 2 for a bad\n"
    "command line or action."};

int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  km::cli::Args args;
  if (auto status = km::cli::Parse(kRun, words, args, out, err)) return *status;
  km::UiRunOptions opt;
  const bool ui = args.Has("--ui");
  const std::string actions = args.Text("--actions");
  opt.run.gameDir = args.Text("--game");
  opt.run.shotsDir = args.Text("--shots");
  opt.windowShotsDir = args.Text("--window-shots");
  // Kept apart from the number, so that a given seed of 0 differs from no seed at all.
  opt.run.seeded = args.Has("--seed");
  opt.run.seed = args.Count("--seed");
  if (!opt.windowShotsDir.empty() && !ui) {
    err << "kelc run: --window-shots needs --ui\n" << km::cli::Usage(kRun) << '\n';
    return 2;
  }
  // Declared outside the block because `in` may refer to it until the transcript ends.
  std::ifstream file;
  if (!actions.empty() && actions != "-") {
    file.open(actions);
    if (!file) {
      err << "kelc run: cannot read actions '" << actions << "'\n";
      return 2;
    }
  }
  // The file is open only when a name other than - was given; a name that could not be opened has
  // already returned 2.
  std::istream& in = file.is_open() ? static_cast<std::istream&>(file) : std::cin;
  return ui ? km::RunUiTranscript(opt, in, out, err) : km::RunTranscript(opt.run, in, out, err);
}

using Words = const std::vector<std::string>&;
// The command is held by reference, so it must outlive the table.
struct Subcommand {
  const km::cli::Command& command;
  int (*run)(Words, std::ostream&, std::ostream&);
};

// The order here is the order of the printed list. The two lambdas capture nothing, which lets
// them convert to plain function pointers, and they fix the command and direction for Convert.
const Subcommand kSubcommands[] = {
    {kBuild, [](Words w, std::ostream& o, std::ostream& e) { return Convert(kBuild, w, o, e, true); }},
    {kUnpack, [](Words w, std::ostream& o, std::ostream& e) { return Convert(kUnpack, w, o, e, false); }},
    {kRun, Run},
    {km::CheckCommand(), km::RunCheck},
    {km::ExploreCommand(), km::RunExplore},
    {km::GraphCommand(), km::RunGraph},
    {km::NewCommand(), km::RunNew},
    {km::PlayCommand(), km::RunPlay},
    {km::HelpCommand(), km::RunHelp},
};

std::string Overview() {
  std::string s = "usage: kelc COMMAND [OPTIONS] [ARGUMENTS]\n\ncommands:\n";
  for (const Subcommand& sc : kSubcommands) {
    // Takes what follows the first space: in "kelc build" it is at 4, so the name starts at 5 and
    // is "build".
    const std::string name = sc.command.program.substr(sc.command.program.find(' ') + 1);
    // Pads the name to 10 columns: "run" gets 7 spaces. A name may not exceed 10 characters,
    // because the subtraction is unsigned and would wrap to a huge length.
    s += "  " + name + std::string(10 - name.size(), ' ') + sc.command.summary + "\n";
  }
  return s + "\nkelc COMMAND --help tells more about one command; kelc --version prints the version.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    // With no command the list is an error, on standard error with status 2; --help prints the
    // same list to standard output with status 0.
    std::cerr << Overview();
    return 2;
  }
  const std::string cmd = args[0];
  // Drops the command's name, so that its handler parses only its own words: "kelc run --ui"
  // passes on just "--ui".
  args.erase(args.begin());
  // Matches the whole program string, so a command's `program` must be "kelc ", then the word
  // typed.
  for (const Subcommand& sc : kSubcommands)
    if (sc.command.program == "kelc " + cmd) return sc.run(args, std::cout, std::cerr);
  if (cmd == "--help" || cmd == "-h") {
    std::cout << Overview();
    return 0;
  }
  if (cmd == "--version") {
    std::cout << "kelc " << km::cli::Version() << '\n';
    return 0;
  }
  std::cerr << "kelc: unknown command '" << cmd << "'\n" << Overview();
  return 2;
}
