// kelc check: a static checker of a script, driven by the command table's argument shapes.
// It runs nothing; the shared script model and flow scan also serve kelc graph.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "compiler.h"

namespace km {

// The body lines of a script as plain text, kept in one block with one offset a line (a line of
// its own each would cost several times the text).
class ScriptLines {
 public:
  class iterator {
   public:
    iterator() = default;
    iterator(const ScriptLines* t, size_t i) : t_(t), i_(i) {}
    std::string_view operator*() const { return (*t_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const ScriptLines* t_ = nullptr;
    size_t i_ = 0;
  };

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t j) const {
    const uint32_t from = j ? ends_[j - 1] : 0;
    return std::string_view(text_.data() + from, ends_[j] - from);
  }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }
  // Where line j starts in the text of all lines before it.
  size_t Offset(size_t j) const { return j ? ends_[j - 1] : 0; }

  // Takes `text` as the block that the lines (about `lines` of them) are written into, in
  // order, each no longer than what has been read of the block so far (so a block can be turned
  // into its lines in place).
  void Adopt(std::string&& text, size_t lines);
  std::string& Block() { return text_; }
  // Line j is the `length` bytes after line j - 1 in the block.
  void Add(size_t length);
  // Drops what lies after the last line.
  void Finish();

 private:
  std::string text_;
  std::vector<uint32_t> ends_;  // where each line ends in text_
};

// A script as the tools see it: the plain (Windows-1252) body lines and the labels the
// reader's index would find.
struct ScriptModel {
  struct Label {
    std::string name;   // without the colon
    int line = 0;       // diagnostic line of its definition (source line or index line)
    size_t start = 0;   // body line that runs first after a jump to it
    int indexLine = 0;  // 1-based line of its key in the label index
  };
  ScriptLines lines;               // body lines, plain text
  std::vector<Label> labels;       // in index order
  bool compiled = false;           // read from a script file rather than source
  int firstLineNo = 1;             // diagnostic line of the first body line
  int64_t bodyStart = 0;           // compiled: the 1-based byte where the body starts
  int64_t fileSize = 0;            // compiled: bytes in the file

  // The diagnostic line of body line j.
  int LineNo(size_t j) const { return firstLineNo + static_cast<int>(j); }
  // Compiled: the 1-based byte where body line j starts (every line ends with CR LF); for j =
  // lines.size(), one past the end of the file.
  int64_t ByteStart(size_t j) const {
    return bodyStart + static_cast<int64_t>(lines.Offset(j)) + 2 * static_cast<int64_t>(j);
  }
  // Compiled: the body line that starts at byte `pos` (lines.size() for one past the end of
  // the file), or -1 when no line starts there.
  int64_t LineAtByte(int64_t pos) const;
  // Compiled: the number of body lines that start at or before byte `pos`.
  size_t LinesUpTo(int64_t pos) const;

  // The label a jump to `name` finds (the first index entry with that key), or nullptr.
  const Label* Find(std::string_view name) const;
};

// Reads SRC (UTF-8 source) or a compiled script file (recognised by its content). Problems of
// the file itself (encoding, index, label keys) go to `diags`; false when nothing can be read.
bool LoadScriptModel(const std::string& path, ScriptModel& model, std::vector<Diagnostic>& diags);
bool ParseScriptModel(const std::string& bytes, ScriptModel& model, std::vector<Diagnostic>& diags);
// The same, turning `bytes` into the model's lines in place.
bool ParseScriptModel(std::string&& bytes, ScriptModel& model, std::vector<Diagnostic>& diags);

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
// The same, taking the bytes (the model is built in them).
std::vector<Diagnostic> CheckStory(std::string&& bytes, const std::string& gameDir);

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
