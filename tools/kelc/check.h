// kelc check: a static checker of a script, driven by the command table's argument shapes.
// It runs nothing; the shared script model and flow scan also serve kelc graph.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "compiler.h"

namespace km {

// A script as the tools see it: the plain (Windows-1252) body lines and the labels the
// reader's index would find.
struct ScriptModel {
  struct Label {
    std::string name;   // without the colon
    int line = 0;       // diagnostic line of its definition (source line or index line)
    size_t start = 0;   // body line that runs first after a jump to it
    int indexLine = 0;  // 1-based line of its key in the label index
  };
  std::vector<std::string> lines;  // body lines, plain text
  std::vector<int> lineNo;         // diagnostic line of each body line
  std::vector<Label> labels;       // in index order
  bool compiled = false;           // read from a script file rather than source
  std::vector<int64_t> byteStart;  // compiled: the 1-based byte where each body line starts
  int64_t fileSize = 0;             // compiled: bytes in the file

  // The label a jump to `name` finds (the first index entry with that key), or nullptr.
  const Label* Find(const std::string& name) const;
};

// Reads SRC (UTF-8 source) or a compiled script file (recognised by its content). Problems of
// the file itself (encoding, index, label keys) go to `diags`; false when nothing can be read.
bool LoadScriptModel(const std::string& path, ScriptModel& model, std::vector<Diagnostic>& diags);
bool ParseScriptModel(const std::string& bytes, ScriptModel& model, std::vector<Diagnostic>& diags);

// The jumps and ends of the story, found by the same scan that checks it.
struct ScriptFlow {
  struct Jump {
    size_t line;                      // body line of the *GOTO/*JUMP
    int from;                         // index into model.labels of its section; -1 before any label
    std::string keyword;              // "*GOTO" or "*JUMP"
    std::string target;               // label name as written
    std::vector<std::string> guards;  // texts of the *IF blocks around it, outermost first
  };
  struct Done {
    size_t line;
    int from;
    std::vector<std::string> guards;
  };
  std::vector<Jump> jumps;
  std::vector<Done> dones;
  std::vector<bool> fallsThrough;  // per label: reading can run on into the next label's section
};

struct CheckOptions {
  std::string gameDir;  // "" = the folder of the script
};

// Runs every check; diagnostics are sorted by line. `flow` (optional) receives the jumps.
std::vector<Diagnostic> CheckScript(const ScriptModel& model, const std::string& gameDir,
                                    ScriptFlow* flow = nullptr);

// `kelc check [--game DIR] [--saves DIR] SRC|KMWIN.dat`; exit status 1 on any error, 2 for bad arguments.
const cli::Command& CheckCommand();
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The whole file at `path`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Every diagnostic of a story read from `bytes` (source or a compiled script), sorted by line.
std::vector<Diagnostic> CheckStory(const std::string& bytes, const std::string& gameDir);

// Writes each diagnostic and then the summary line, "1 error, 0 warnings", on `err`; returns
// the number of errors.
// `moreErrors` (found elsewhere) count in the summary line.
int ReportDiagnostics(const std::string& path, const std::vector<Diagnostic>& diags, std::ostream& err,
                      int moreErrors = 0);

// For each saved game in `dir`: the label it resumes at and whether `model` still has it (an
// error when not). Returns the number of errors.
int ReportSaves(const std::string& dir, const ScriptModel& model, std::ostream& err);
std::string Summary(int errors, int warnings);

// The keyword closest to `word` (upper case), when it is near enough to be a misspelling of it.
const char* NearestKeyword(const std::string& word);

// The folder a script's files are resolved in: `gameDir`, or the folder of `scriptPath`.
std::string GameFolderOf(const std::string& scriptPath, const std::string& gameDir);

}  // namespace km
