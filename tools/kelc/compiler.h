// Script source <-> KMWIN.dat.
#pragma once

#include <string>
#include <vector>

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
bool IsLabelLine(const std::string& line, std::string* name = nullptr);

// Compiles UTF-8 source text to the bytes of a script file. Returns false on any error. Without
// `out`, only finds the diagnostics. The lines are read in place, twice (labels, then bytes), so
// the memory it needs beyond the source is the output.
bool BuildScript(const std::string& source, std::string* out, std::vector<Diagnostic>& diags);
inline bool BuildScript(const std::string& source, std::string& out, std::vector<Diagnostic>& diags) {
  return BuildScript(source, &out, diags);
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
