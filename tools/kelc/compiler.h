// Script source <-> KMWIN.dat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/reader.h"

namespace km {

struct Diagnostic {
  int line = 0;  // 1-based; 0 = the whole file
  bool error = true;
  std::string message;
};

// "story.src:12: error: message"
std::string FormatDiagnostic(const std::string& file, const Diagnostic& d);

// A source line that is a label definition: it ends with a colon, contains no other colon
// and does not start with '*' or a blank. Sets `name` to the text before the colon.
bool IsLabelLine(std::string_view line, std::string* name = nullptr);

// Compiles UTF-8 source text to the bytes of a script file. Returns false on any error. Without
// `out`, only finds the diagnostics. The lines are read in place, twice (labels, then bytes), so
// the memory it needs beyond the source is the output.
bool BuildScript(const std::string& source, std::string* out, std::vector<Diagnostic>& diags);
inline bool BuildScript(const std::string& source, std::string& out, std::vector<Diagnostic>& diags) {
  return BuildScript(source, &out, diags);
}
// A fingerprint of the lines of a source as ForEachLine splits them (FNV-1a, 64 bits).
class LinesDigest {
 public:
  void Add(std::string_view line) {
    for (const char c : line) Mix(static_cast<unsigned char>(c));
    Mix('\n');
  }
  uint64_t Value() const { return h_; }

 private:
  void Mix(unsigned char c) { h_ = (h_ ^ c) * 0x100000001b3ULL; }
  uint64_t h_ = 0xcbf29ce484222325ULL;
};
uint64_t DigestOfLines(const std::string& text);

// The same from the source file `in` to the script file `out`, read twice and written as it
// goes, so that neither is held whole. Nothing is written when the source has an error. Each
// read must give the lines whose digest is `checked` (the text the caller checked): a file
// changed since is not built, and what was written of it is removed.
enum class BuildOutcome { Built, Failed, CannotRead, CannotWrite, Changed };
BuildOutcome BuildScriptFile(const std::string& in, const std::string& out, uint64_t checked,
                             std::vector<Diagnostic>& diags);

// Where the index and the body of a script file begin (0-based); false, with the diagnostic,
// when the bytes do not have that shape.
bool ScriptFileParts(std::string_view file, size_t& indexStart, size_t& bodyStart, std::vector<Diagnostic>& diags);
// Each body line as stored, in order: f(stored). False, with the diagnostic, at the first line
// without a line end or with a code below the scramble offset.
template <class F>
bool ForEachStoredLine(std::string_view file, size_t bodyStart, std::vector<Diagnostic>& diags, F&& f) {
  size_t lineNo = 0;
  for (size_t at = bodyStart; at < file.size(); ++lineNo) {
    const size_t end = file.find("\r\n", at);
    auto fail = [&](const char* what) {
      diags.push_back({0, true, "body line " + std::to_string(lineNo + 1) + what});
      return false;
    };
    if (end == std::string_view::npos) return fail(" has no line end");
    const std::string_view stored = file.substr(at, end - at);
    if (!Decodable(stored)) return fail(" holds a code below the scramble offset");
    f(stored);
    at = end + 2;
  }
  return true;
}

// Turns a script file back into source text that builds to the same bytes.
bool UnpackScript(const std::string& file, std::string& source, std::vector<Diagnostic>& diags);

// Splits text into lines at LF, dropping a CR before it and the empty piece after a final LF.
std::vector<std::string> SplitLines(const std::string& text);
// The same lines one at a time: f(line, 1-based number), without keeping them.
template <class F>
void ForEachLine(const std::string& text, F&& f) {
  std::string line;
  int lineNo = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line.assign(text, start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    f(line, ++lineNo);
    start = end + 1;
  }
}

}  // namespace km
