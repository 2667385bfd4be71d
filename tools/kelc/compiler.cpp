#include "compiler.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "platform/platform.h"
#include "script/reader.h"

namespace km {

std::string FormatDiagnostic(const std::string& file, const Diagnostic& d) {
  std::string s = file;
  if (d.line > 0) s += ":" + std::to_string(d.line);
  s += d.error ? ": error: " : ": warning: ";
  return s + d.message;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](const std::string& line, int) { lines.push_back(line); });
  return lines;
}

bool IsLabelLine(std::string_view line, std::string* name) {
  if (line.size() < 2 || line.back() != ':' || line[0] == '*' || line[0] == ' ' || line[0] == '\t')
    return false;
  if (line.find(':') != line.size() - 1) return false;
  if (name) name->assign(line.substr(0, line.size() - 1));
  return true;
}

namespace {
constexpr size_t kMaxLabels = 200;
constexpr size_t kKeyColumns = 5;
// A line that ends in its only colon is a label; text that should read that way needs one more character.
constexpr const char* kTextHint = "; if the line is text, end it with a blank after the colon";

std::string PadKey(const std::string& key) {
  std::string k = key;
  if (k.size() < kKeyColumns) k.append(kKeyColumns - k.size(), ' ');
  return k;
}
}  // namespace

namespace {

// Compiles the lines that `forEachLine(f)` gives, f(line, 1-based number), once for the labels
// and once more for the bytes, which go to `write(bytes)` (nothing is written when `write` is
// null or the source has an error). `reserve(size)` learns the size of the whole file first.
template <class Lines, class Write, class Reserve>
bool Compile(Lines&& forEachLine, Write* write, Reserve&& reserve, std::vector<Diagnostic>& diags) {
  const size_t before = diags.size();
  auto error = [&](int line, std::string msg) { diags.push_back({line, true, std::move(msg)}); };
  // Converts and scrambles one line; false (with its diagnostic) when it cannot be stored.
  std::string plain, stored;
  auto store = [&](const std::string& line, int lineNo) {
    size_t bad = 0;
    if (!Utf8ToCp1252(line, plain, &bad)) {
      error(lineNo, "column " + std::to_string(bad + 1) + ": character cannot be stored in Windows-1252");
      return false;
    }
    if (!Scramble(plain, stored, &bad)) {
      error(lineNo, "column " + std::to_string(bad + 1) + ": character code " +
                        std::to_string(static_cast<unsigned char>(plain[bad])) + " cannot be stored");
      return false;
    }
    return true;
  };

  // First pass: the diagnostics, the labels and where their lines start in the body.
  size_t bodySize = 0;
  struct Entry {
    std::string key;
    size_t offset;
  };
  std::vector<Entry> index;
  std::map<std::string, int> seen;
  forEachLine([&](const std::string& line, int lineNo) {
    if (!store(line, lineNo)) return;
    bodySize += stored.size() + 2;
    std::string name;
    if (!IsLabelLine(line, &name)) return;
    if (name.find(' ') != std::string::npos || name.find('\t') != std::string::npos) {
      error(lineNo, "label name '" + line.substr(0, line.size() - 1) + "' contains blanks" + kTextHint);
      return;
    }
    if (plain.size() - 1 > kKeyColumns - 1) {
      error(lineNo, "label name '" + name + "' is longer than 4 characters" + kTextHint);
      return;
    }
    if (auto it = seen.find(name); it != seen.end()) {
      error(lineNo, "duplicate label '" + name + "' (first defined on line " + std::to_string(it->second) + ")");
      return;
    }
    seen[name] = lineNo;
    // The key as stored: the plain (Windows-1252) name with its colon.
    index.push_back({plain, bodySize});
  });
  if (index.size() > kMaxLabels)
    error(0, std::to_string(index.size()) + " labels; a script can index at most 200");
  if (index.empty()) error(0, "no labels; the game starts at label 'j1'");
  else if (!seen.count("j1")) diags.push_back({0, false, "no label 'j1'; the game starts there"});
  for (size_t i = before; i < diags.size(); ++i)
    if (diags[i].error) return false;
  if (!write) return true;

  // P = H + len(H) + 4 + O + 4 - len(key) must be the 1-based byte of the line after the
  // label. With O = body offset + len(key) and H = (bytes of the index) - 5 this holds for
  // any header length.
  std::string indexText;
  for (const Entry& e : index) indexText += PadKey(e.key) + std::to_string(e.offset + e.key.size()) + "\r\n";
  const std::string header = std::to_string(indexText.size() - 5);
  // Second pass: the bytes, in order.
  reserve(header.size() + 2 + indexText.size() + bodySize);
  (*write)(header + "\r\n" + indexText);
  forEachLine([&](const std::string& line, int lineNo) {
    store(line, lineNo);
    stored += "\r\n";
    (*write)(stored);
  });
  return true;
}

}  // namespace

bool BuildScript(const std::string& source, std::string* out, std::vector<Diagnostic>& diags) {
  auto append = [&](const std::string& bytes) { *out += bytes; };
  return Compile([&](auto&& f) { ForEachLine(source, f); }, out ? &append : nullptr,
                 [&](size_t size) {
                   out->clear();
                   out->reserve(size);
                 },
                 diags);
}

uint64_t DigestOfLines(const std::string& text) {
  LinesDigest d;
  ForEachLine(text, [&](const std::string& line, int) { d.Add(line); });
  return d.Value();
}

BuildOutcome BuildScriptFile(const std::string& in, const std::string& out, uint64_t checked,
                             std::vector<Diagnostic>& diags) {
  bool readable = true, same = true;
  // The lines as ForEachLine splits them: at LF, without a CR before it.
  auto forEachLine = [&](auto&& f) {
    std::ifstream file(in, std::ios::binary);
    std::string line;
    int lineNo = 0;
    LinesDigest digest;
    while (std::getline(file, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      digest.Add(line);
      f(line, ++lineNo);
    }
    readable = readable && !file.bad() && file.eof();
    same = same && digest.Value() == checked;
  };
  std::ofstream file;
  auto write = [&](const std::string& bytes) { file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); };
  auto open = [&](size_t) {
    // The first read has given the lines: a file changed since the check is not written.
    if (same) file.open(out, std::ios::binary | std::ios::trunc);
  };
  const bool ok = Compile(forEachLine, &write, open, diags);
  if (!readable) return BuildOutcome::CannotRead;
  if (!same) {
    if (file.is_open()) {
      file.close();
      std::remove(out.c_str());  // the second read differed: what was written is not the checked text
    }
    return BuildOutcome::Changed;
  }
  if (!ok) return BuildOutcome::Failed;
  file.close();
  return file.good() ? BuildOutcome::Built : BuildOutcome::CannotWrite;
}

bool ScriptFileParts(std::string_view file, size_t& indexStart, size_t& bodyStart, std::vector<Diagnostic>& diags) {
  auto error = [&](std::string msg) {
    diags.push_back({0, true, std::move(msg)});
    return false;
  };
  const size_t headerEnd = file.find("\r\n");
  if (headerEnd == std::string_view::npos) return error("no header line");
  const std::string header(file.substr(0, headerEnd));
  if (header.empty() || header.find_first_not_of("0123456789") != std::string::npos)
    return error("header is not a whole number");
  indexStart = headerEnd + 2;
  bodyStart = headerEnd + 2 + static_cast<size_t>(std::stoull(header)) + 5;
  if (bodyStart > file.size()) return error("header points past the end of the file");
  if (bodyStart < 2 || file.substr(bodyStart - 2, 2) != "\r\n") return error("the index does not end where the header says");
  return true;
}

bool UnpackScript(const std::string& file, std::string& source, std::vector<Diagnostic>& diags) {
  size_t indexStart = 0, bodyStart = 0;
  if (!ScriptFileParts(file, indexStart, bodyStart, diags)) return false;
  source.clear();
  std::string plain;
  return ForEachStoredLine(file, bodyStart, diags, [&](std::string_view stored) {
    Unscramble(stored, plain);
    source += Cp1252ToUtf8(plain);
    source += '\n';
  });
}

}  // namespace km
