#include "check.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cctype>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <unordered_map>

#include "commands/interpreter.h"
#include "persistence/saved_game.h"
#include "platform/platform.h"
#include "script/reader.h"

namespace km {

// Returns the first label of that name, so a duplicate further down is never found. The pointer
// goes into the labels vector: adding a label may invalidate it, and CheckLabels compares it with
// an element's address to recognise duplicates.
const ScriptModel::Label* ScriptModel::Find(std::string_view name) const {
  for (const Label& l : labels)
    if (l.name == name) return &l;
  return nullptr;
}

// Takes over the input buffer as storage for the plain lines. The line count only reserves space,
// so an estimate that is too high does no harm.
void ScriptLines::Adopt(std::string&& text, size_t lines) {
  text_ = std::move(text);
  ends_.clear();
  ends_.reserve(lines);
}

// Records a line that the caller has already written at Offset(size()). Lines lie end to end
// without separators, so only their ends are kept: lengths 3, 0 and 5 give the ends 3, 3 and 8.
// The ends are 32 bits wide, which is why ParseScriptModel limits the file size.
void ScriptLines::Add(size_t length) {
  ends_.push_back(static_cast<uint32_t>(Offset(ends_.size()) + length));
}

// Cuts off the unread input left behind the last plain line. It must come after the last Add,
// because until then that tail may still hold lines to be converted.
void ScriptLines::Finish() { text_.resize(Offset(ends_.size())); }

// Finds the line that starts exactly at pos, or gives -1. With lines starting at 10, 15 and 22,
// position 15 gives 1 and position 16 gives -1. The result can equal lines.size() when pos is the
// place just behind the last line, so callers must not index with it unchecked.
int64_t ScriptModel::LineAtByte(int64_t pos) const {
  size_t lo = 0, hi = lines.size();  // the first line that starts at or after pos
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (ByteStart(mid) < pos) lo = mid + 1;
    else hi = mid;
  }
  return ByteStart(lo) == pos ? static_cast<int64_t>(lo) : -1;
}

// Counts the lines that start at or before pos, so the line holding pos is the result minus one.
// With starts 10, 15 and 22, position 16 gives 2; a position before the first line gives 0.
size_t ScriptModel::LinesUpTo(int64_t pos) const {
  size_t lo = 0, hi = lines.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (ByteStart(mid) <= pos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

namespace {

constexpr int kIndexLinesExamined = 200;
// The colon is part of the key, so a label name has at most four characters: "k12b:" just fits.
constexpr size_t kKeyColumns = 5;
constexpr int kGuestSlots = 11;

// The largest file whose lines the model can hold.
constexpr uint64_t kMaxModelBytes = UINT32_MAX;

bool Begins(std::string_view s, const char* prefix) { return s.starts_with(prefix); }

// The model holds Windows-1252 text while messages are UTF-8, so script text is converted here
// before it goes into a diagnostic.
std::string Quote(std::string_view cp1252) { return "'" + Cp1252ToUtf8(std::string(cp1252)) + "'"; }

// Whether the leading-number rule finds digits in `text` (otherwise it counts as 0).
bool HasNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

// Splits the file into header, index and scrambled body, decodes the body in place and turns each
// valid index line into a label. It returns false only when the file's structure cannot be read; a
// bad index line is reported and skipped, so the rest can still be checked.
bool ParseCompiled(std::string&& bytes, ScriptModel& m, std::vector<Diagnostic>& diags) {
  size_t indexStart = 0, bodyStart = 0;
  size_t count = 0;
  // This first pass both validates the body and counts its lines. It has to succeed before the
  // buffer is moved into the model and overwritten.
  if (!ScriptFileParts(bytes, indexStart, bodyStart, diags) ||
      !ForEachStoredLine(bytes, bodyStart, diags, [&](std::string_view) { ++count; }))
    return false;
  // The header and the index lines are copied out now, because decoding overwrites the front of
  // the buffer where they stand. The 2 drops the header's line end.
  const std::string header = bytes.substr(0, indexStart - 2);
  // Index lines, as the reader sees them.
  std::vector<std::string> index;
  for (size_t at = indexStart; at < bodyStart;) {
    size_t end = bytes.find("\r\n", at);
    // The last index line ends right before the body, so a search that runs into the body is
    // pulled back to the two line-end bytes in front of it.
    if (end == std::string::npos || end >= bodyStart) end = bodyStart - 2;
    index.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  m.compiled = true;
  m.fileSize = static_cast<int64_t>(bytes.size());
  // Positions in the script count from 1, while bodyStart counts from 0.
  m.bodyStart = static_cast<int64_t>(bodyStart) + 1;
  m.firstLineNo = 2 + static_cast<int>(index.size());
  // The body lines, decoded into the front of the same bytes (each line moves down by at least
  // the line ends and the head before it).
  m.lines.Adopt(std::move(bytes), count);
  std::string& block = m.lines.Block();
  ForEachStoredLine(block, bodyStart, diags, [&](std::string_view stored) {
    char* out = block.data() + m.lines.Offset(m.lines.size());
    // Bytes are decoded from front to back. The output never overtakes the input, which is what
    // allows source and target to share the buffer.
    for (size_t i = 0; i < stored.size(); ++i)
      out[i] = static_cast<char>(static_cast<unsigned char>(stored[i]) - kScrambleOffset);
    m.lines.Add(stored.size());
  });
  m.lines.Finish();
  // An index line's position is worked out from the number in the header, the header's own length
  // and the number behind the key. Header "30" gives a base of 36; key "j1:" with number 15 then
  // gives 36 + 15 + 4 - 3 = 52, and a line must start exactly there.
  const double bodyBase = LeadingNumber(header) + static_cast<double>(header.size()) + 4.0;
  for (size_t k = 0; k < index.size(); ++k) {
    const std::string& line = index[k];
    const int fileLine = 2 + static_cast<int>(k);
    auto error = [&](const std::string& msg) { diags.push_back({fileLine, true, msg}); };
    // Short names are padded with blanks to the key width, so trailing blanks are not part of the
    // key.
    std::string key = line.substr(0, kKeyColumns);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    // A colon that exists but lies beyond column 5 means the name is too long: in "intro2:" the
    // colon is the seventh character and the key would be cut to "intro". This is tested before
    // the general "no label key" case to give the clearer message.
    if (colon != std::string::npos && colon >= kKeyColumns && key.find(':') == std::string::npos) {
      error("label key " + Quote(line.substr(0, colon + 1)) + " is longer than 5 columns; the reader compares columns 1-5 only");
      continue;
    }
    // The key is empty here when the first five columns are all blank, since the trimming above
    // has removed them.
    if (key.empty() || key[0] == ' ') {
      error("label key does not start in column 1");
      continue;
    }
    if (key.back() != ':') {
      error("index line " + Quote(line) + " holds no label key (a name and a colon) in columns 1-5");
      continue;
    }
    ScriptModel::Label label;
    label.name = key.substr(0, key.size() - 1);
    label.line = fileLine;
    // Blank and faulty index lines count too, because the reader's limit of 200 applies to lines
    // of the index, not to usable labels.
    label.indexLine = static_cast<int>(k) + 1;
    const int64_t p = RoundHalfEven(bodyBase + LeadingNumber(line.substr(std::min(line.size(), kKeyColumns))) + 4.0 -
                                    static_cast<double>(key.size()));
    if (const int64_t at = m.LineAtByte(p); at >= 0) {
      label.start = static_cast<size_t>(at);
    } else {
      error("the offset of label " + Quote(key) + " does not point at the start of a body line");
      continue;
    }
    // The lookup runs before the push, so a hit is an earlier label. The duplicate is still
    // stored; CheckLabels later passes over it.
    if (m.Find(label.name))
      diags.push_back({fileLine, false, "label " + Quote(label.name) + " is indexed twice; jumps find the first"});
    m.labels.push_back(label);
  }
  return true;
}

// Builds the same model from plain source. The builder runs first for its diagnostics, as it needs
// the text untouched, and the lines are then converted in place. It always returns true: faults in
// the source are diagnostics, not a failure to parse.
bool ParseSource(std::string&& text, ScriptModel& m, std::vector<Diagnostic>& diags) {
  std::vector<Diagnostic> build;
  BuildScript(text, nullptr, build);
  for (const Diagnostic& d : build)
    if (!Begins(d.message, "no label")) diags.push_back(d);  // the checker reports a missing j1 itself
  // The lines, converted into the front of the same text: a line's plain text is never longer
  // than the line, so each is written behind what has been read.
  const size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  m.lines.Adopt(std::move(text), count);
  std::string& block = m.lines.Block();
  std::string plain;
  ForEachLine(block, [&](const std::string& line, int lineNo) {
    // A line that cannot be converted is kept as its raw bytes, so line numbers and the checks
    // after it stay in step.
    if (!Utf8ToCp1252(line, plain)) plain = line;
    const size_t i = m.lines.size();
    std::copy(plain.begin(), plain.end(), block.begin() + static_cast<std::ptrdiff_t>(m.lines.Offset(i)));
    m.lines.Add(plain.size());
    std::string name;
    if (!IsLabelLine(line, &name)) return;
    // Width is measured on the converted name, since an accented letter takes two bytes in UTF-8
    // but one column in the script.
    std::string plainName = plain.substr(0, plain.size() - 1);
    if (plainName.find_first_of(" \t") != std::string::npos || plainName.size() + 1 > kKeyColumns ||
        m.Find(plainName))
      return;  // the builder reports these and indexes nothing for them
    // The label's section starts on the line after the label line, which is lines.size() when the
    // label is the last line. The index line is counted over accepted labels only, since only
    // those get one.
    m.labels.push_back({plainName, lineNo, i + 1, static_cast<int>(m.labels.size()) + 1});
  });
  m.lines.Finish();
  return true;
}

// A compiled script starts with 1 to 18 digits directly followed by CR LF; the first non-digit
// must be that CR. A number ended by a bare line feed, or followed by a blank, makes the file
// count as source.
bool LooksCompiled(const std::string& bytes) {
  const size_t end = bytes.find("\r\n");
  if (end == std::string::npos || end == 0 || end > 18) return false;
  return bytes.find_first_not_of("0123456789") == end;
}

// What the slot digit of a command names.
enum class SlotUse { None, Patch, Guest };
// Patch commands take the slot digit as it is, 1 or 2; guest commands use the digit minus one as a
// slot of the guest bank. For the other commands the digit only sets SlotNumber and is not
// range-checked.
SlotUse SlotUseOf(const std::string& kw) {
  static const char* patch[] = {"*SAVE", "*LOAD", "*BSAVE", "*BLOAD", "*XBSETSAVE",
                                "*GSAVE", "*GLOAD", "*BIGSAVE", "*BIGLOAD"};
  static const char* guest[] = {"*WPUT", "*BSET", "*WSET"};
  for (const char* k : patch)
    if (kw == k) return SlotUse::Patch;
  for (const char* k : guest)
    if (kw == k) return SlotUse::Guest;
  return SlotUse::None;
}

// The *ENDIF lines of a script by their text, so that finding an *IF's close is one look-up
// instead of a read to the end of the file. Lines that differ from a close only in case or in
// trailing blanks are found too, as a hint at what the author meant.
class CloseIndex {
 public:
  explicit CloseIndex(const ScriptLines& lines) {
    for (size_t j = 0; j < lines.size(); ++j)
      if (lines[j].starts_with("*ENDIF")) exact_[lines[j]].push_back(static_cast<uint32_t>(j));
  }

  // The first line after `at` that reads `close`, or SIZE_MAX.
  size_t ExactAfter(std::string_view close, size_t at) const { return After(exact_, close, at); }

  // The same, ignoring case and trailing blanks.
  size_t LooseAfter(std::string_view close, size_t at) {
    if (loose_.empty() && !exact_.empty()) {  // only a script with an unclosed *IF needs these
      // Several exact texts can fall together under one loose key, and the hash map visits them in
      // no fixed order. The merged line numbers must therefore be sorted again before After can
      // search them by halves.
      for (const auto& [text, lines] : exact_) {
        std::vector<uint32_t>& all = loose_[text];
        all.insert(all.end(), lines.begin(), lines.end());
      }
      for (auto& [text, lines] : loose_) std::sort(lines.begin(), lines.end());
    }
    return After(loose_, close, at);
  }

 private:
  static std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  }
  static unsigned char Lower(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }
  // The hash must ignore exactly what LooseEqual ignores, case and trailing blanks. Otherwise two
  // lines that compare equal could land in different buckets and be missed.
  struct LooseHash {
    size_t operator()(std::string_view s) const {
      size_t h = 14695981039346656037ull;
      for (const char c : Trimmed(s)) h = (h ^ Lower(c)) * 1099511628211ull;
      return h;
    }
  };
  struct LooseEqual {
    bool operator()(std::string_view a, std::string_view b) const {
      a = Trimmed(a);
      b = Trimmed(b);
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
    }
  };
  template <class Map>
  static size_t After(const Map& map, std::string_view close, size_t at) {
    const auto it = map.find(close);
    if (it == map.end()) return SIZE_MAX;
    // upper_bound gives the first line strictly greater than at, so a close above the *IF, or one
    // belonging to an earlier block of the same text, is not taken.
    const auto next = std::upper_bound(it->second.begin(), it->second.end(), at);
    return next == it->second.end() ? SIZE_MAX : *next;
  }

  std::unordered_map<std::string_view, std::vector<uint32_t>> exact_;  // line numbers, ascending
  std::unordered_map<std::string_view, std::vector<uint32_t>, LooseHash, LooseEqual> loose_;
};

// Walks the script in file order with i_ as the cursor. Step handles one line; a command moves i_
// past its argument lines and block, so those are not read as commands. Alongside runs what is
// known at that point: the section, the open *IF blocks, the value of SlotNumber, and whether
// reading can get past the last command. One object serves one Run.
class Checker {
 public:
  Checker(const ScriptModel& m, ScriptFlow& flow, const std::string& gameDir)
      : m_(m), flow_(flow), folder_(gameDir), n_(m.lines.size()) {
    inText_.assign(n_, false);
    // emplace keeps the first label when several start on the same line.
    for (size_t k = 0; k < m.labels.size(); ++k) labelAt_.emplace(m.labels[k].start, static_cast<int>(k));
    flow_.fallsThrough.assign(m.labels.size(), false);
  }

  std::vector<Diagnostic> Run() {
    while (i_ < n_) Step();
    // A label may start just behind the last line. It is entered here so that the section before
    // it is closed and its own fall-through recorded.
    EnterSection(n_);
    if (section_ >= 0) flow_.fallsThrough[static_cast<size_t>(section_)] = !terminal_;
    if (!terminal_ && n_ > 0)
      Warn(n_ - 1, "reading can run on past the last line; the end of the file ends the game with \"Unknown Error!\"");
    CheckLabels();
    return d_;
  }

 private:
  // An *IF block still open at the cursor, with SlotNumber as it was before the block, which is
  // the value that holds if the block is skipped.
  struct OpenIf {
    std::string text;
    std::optional<int> slot;
  };

  void Error(size_t line, const std::string& msg) { d_.push_back({LineNo(line), true, msg}); }
  void Warn(size_t line, const std::string& msg) { d_.push_back({LineNo(line), false, msg}); }
  int LineNo(size_t line) const { return line < n_ ? m_.LineNo(line) : (n_ ? m_.LineNo(n_ - 1) : 0); }

  size_t NextNonEmpty(size_t j) const {
    while (j < n_ && m_.lines[j].empty()) ++j;
    return j;
  }

  // Closes the running section and opens the one whose label starts at this line. Only lines the
  // cursor stops on get here, so a label inside a skipped block opens no section. Open *IF blocks
  // are kept, as a block may span labels.
  void EnterSection(size_t line) {
    const auto label = labelAt_.find(line);
    if (line > n_ || label == labelAt_.end()) return;
    if (section_ >= 0) flow_.fallsThrough[static_cast<size_t>(section_)] = !terminal_;
    section_ = label->second;
    terminal_ = false;
    slot_.reset();  // a label can be reached from anywhere
  }

  std::vector<std::string> Guards() const {
    std::vector<std::string> g;
    for (const OpenIf& o : ifs_) g.push_back(o.text);
    return g;
  }

  void Step() {
    EnterSection(i_);
    const size_t at = i_;
    const std::string_view line = m_.lines[at];
    // Plain text outside a block leaves terminal_ as it is; only commands, labels and *ENDIF lines
    // change it.
    if (line.empty() || line[0] != '*') {
      ++i_;
      return;
    }
    if (Begins(line, "*ENDIF")) {
      CloseIf(at, line);
      ++i_;
      return;
    }
    const CommandRow* row = nullptr;
    // The first row whose keyword begins the line wins. Where one keyword is the beginning of
    // another, as with *LOAD and *LOADGUEST, the order of the table decides.
    for (const CommandRow& r : kCommands)
      if (line.compare(0, r.n, r.keyword) == 0) {
        row = &r;
        break;
      }
    if (!row) {
      Unknown(at, line);
      ++i_;
      return;
    }
    Command(at, *row);
  }

  void CloseIf(size_t at, std::string_view line) {
    if (!Begins(line, "*ENDIF ")) {
      Warn(at, Quote(line) + " closes nothing: the closing line is \"*ENDIF \" followed by the *IF text");
      return;
    }
    const std::string_view text = line.substr(7);
    // Searches from the innermost block outwards by text and removes only the match. Blocks are
    // paired by their text rather than by nesting, so they may overlap, and blocks opened later
    // stay open.
    for (size_t k = ifs_.size(); k-- > 0;) {
      if (ifs_[k].text != text) continue;
      // After the close, SlotNumber is either the value from before the block or the one set
      // inside it. If the two differ it becomes unknown: 0 before and 2 inside leave no value to
      // check against.
      if (ifs_[k].slot != slot_) slot_.reset();
      ifs_.erase(ifs_.begin() + static_cast<std::ptrdiff_t>(k));
      terminal_ = false;  // the block may have been skipped
      return;
    }
  }

  // Sorts a line that matches no keyword into a leftover bubble end, a keyword in the wrong case,
  // or a possible typo. Only wrong case is an error, since there the intended command is certain.
  void Unknown(size_t at, std::string_view line) {
    if (Begins(line, "*END BUB")) return;  // left over after a bubble's random stop
    std::string upper(line);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const CommandRow& r : kCommands) {
      if (upper.compare(0, r.n, r.keyword) == 0) {
        Error(at, "keyword in the wrong case: " + Quote(line.substr(0, r.n)) + " is not " + r.keyword +
                      "; as written the line does nothing (write " + r.keyword + ")");
        return;
      }
    }
    const std::string_view word = line.substr(0, line.find(' '));
    std::string msg = Quote(word) + " looks like a command but matches no keyword; the line does nothing";
    if (const char* near = NearestKeyword(upper.substr(0, word.size()))) msg += std::string("; did you mean ") + near + "?";
    Warn(at, msg);
  }

  // Argument line k of a command at `at`; false (after an error) when the file ends first.
  bool ArgLine(size_t at, const CommandRow& row, size_t k, std::string& text) {
    const size_t j = at + 1 + k;
    if (j >= n_) {
      Error(at, std::string(row.keyword) + " is missing its " + km::ArgName(row, k) + " line: the file ends");
      return false;
    }
    text.assign(m_.lines[j]);
    return true;
  }

  void Picture(size_t at, const std::string& name) {
    if (name.empty()) {
      Error(at, "no picture file is named");
      return;
    }
    if (!Exists(name)) Error(at, "picture file " + Quote(name) + " not found in the game folder");
  }

  // Results are remembered per name, because a story tends to show the same pictures many times
  // and each test goes to the disk.
  bool Exists(const std::string& name) {
    auto it = exists_.find(name);
    if (it != exists_.end()) return it->second;
    const bool e = FileExists(folder_.ResolveScriptName(name));
    exists_[name] = e;
    return e;
  }

  // Checks run in the order of the script: first the rest of the command's own line, then its
  // argument lines, then its block. ArgLines and Block each continue from where i_ was left, so
  // their order must not change.
  void Command(size_t at, const CommandRow& row) {
    const std::string line(m_.lines[at]);
    const std::string kw = row.keyword;
    i_ = at + 1;
    switch (row.inl) {
      case Inline::None: break;
      case Inline::Label: JumpLine(at, line, kw); break;
      case Inline::IfText: IfLine(at, line); break;
      case Inline::Fields4: Fields(at, line, row); break;
      // The file name starts at the 7th character; a shorter line counts as naming no file.
      case Inline::FileName: Picture(at, line.size() > 6 ? line.substr(6) : ""); break;
      case Inline::SlotDigit: SlotDigit(at, line, kw); break;
    }
    if (kw == "*DONE") {
      flow_.dones.push_back({at, section_, Guards()});
      // Inside an *IF the command may be skipped, so only an unguarded *DONE stops reading for
      // certain.
      if (ifs_.empty()) terminal_ = true;
    } else if (row.inl != Inline::Label) {
      // Label commands are left out because JumpLine has already set terminal_ for them.
      terminal_ = false;
    }
    ArgLines(at, row);
    Block(at, row);
  }

  // The target is whatever follows the 6th character, compared exactly, so a trailing blank makes
  // it a different name. The jump is recorded even when the label is missing, so the flow shows it
  // too.
  void JumpLine(size_t at, const std::string& line, const std::string& kw) {
    if (line.size() < 6) {
      Error(at, Quote(line) + " is too short to name a label; the game ends with \"Unknown Error!\"");
      return;
    }
    if (line[5] != ' ')
      Warn(at, "the 6th character of a " + kw + " line is dropped whatever it is; here it is " + Quote(line.substr(5, 1)));
    const std::string target = line.substr(6);
    flow_.jumps.push_back({at, section_, kw, target, Guards()});
    referenced_.push_back(target);
    const ScriptModel::Label* l = m_.Find(target);
    if (!l) {
      Error(at, kw + " target " + Quote(target) + " is not a label");
    } else if (l->indexLine > kIndexLinesExamined) {
      Error(at, kw + " target " + Quote(target) + " is on index line " + std::to_string(l->indexLine) +
                    "; the reader examines only the first 200");
    }
    if (ifs_.empty()) terminal_ = true;
  }

  // Opens a block only if its exact closing line follows. An *IF without one is reported and not
  // opened, so the commands below it count as unguarded.
  void IfLine(size_t at, const std::string& line) {
    if (line.size() < 4) {
      Error(at, "'*IF' without a blank and a text cannot be cut; the game ends with \"Unknown Error!\"");
      return;
    }
    const std::string text = line.substr(4);
    const std::string close = "*ENDIF " + text;
    if (!closes_) closes_.emplace(m_.lines);
    // A search without result gives SIZE_MAX, which is never below n_.
    if (closes_->ExactAfter(close, at) < n_) {
      ifs_.push_back({text, slot_});
      return;
    }
    const size_t near = closes_->LooseAfter(close, at);
    std::string msg = "*IF block " + Quote(text) + " has no " + Quote(close) +
                      " line after it; skipping the block reads to the end of the file";
    if (near < n_) msg += " (line " + std::to_string(LineNo(near)) + " reads " + Quote(m_.lines[near]) + ")";
    Error(at, msg);
  }

  // Cuts the line as SplitArgs does: three cuts at single blanks, and the fourth field takes the
  // rest. Two blanks in a row therefore make an empty field: "1  2 3" becomes 1, nothing, 2 and 3,
  // and the second field gets the warning that it counts as 0.
  void Fields(size_t at, const std::string& line, const CommandRow& row) {
    const std::string kw = row.keyword;
    if (line.size() < row.n + 1) {
      Error(at, kw + " needs four fields after the keyword and a blank; SplitArgs fails with \"Unknown Error!\"");
      return;
    }
    if (line[row.n] != ' ')
      Warn(at, "the character after " + kw + " is dropped whatever it is; here it is " + Quote(line.substr(row.n, 1)));
    std::string rest = line.substr(row.n + 1);
    std::vector<std::string> fields;
    for (int k = 0; k < 3; ++k) {
      const size_t sp = rest.find(' ');
      if (sp == std::string::npos) {
        Error(at, kw + " needs four fields separated by single blanks; SplitArgs finds " + std::to_string(k + 1) +
                      " and fails with \"Unknown Error!\"");
        return;
      }
      fields.push_back(rest.substr(0, sp));
      rest.erase(0, sp + 1);
    }
    fields.push_back(rest);
    for (size_t k = 0; k < fields.size(); ++k)
      if (!HasNumber(fields[k]))
        Warn(at, "field " + std::to_string(k + 1) + " of " + kw + " (" + Quote(fields[k]) + ") is not a number and counts as 0");
  }

  void SlotDigit(size_t at, const std::string& line, const std::string& kw) {
    const char last = line.back();
    // Only the last character counts, so a line ending in "12" names slot 2, and one ending in a
    // letter or a blank names slot 0.
    const int n = std::isdigit(static_cast<unsigned char>(last)) ? last - '0' : 0;
    slot_ = n;
    slotLine_ = at;
    const SlotUse use = SlotUseOf(kw);
    const std::string from = "the slot digit is the last character of the line, " + Quote(std::string(1, last));
    if (use == SlotUse::Patch && (n < 1 || n > 2))
      Error(at, kw + " names slot " + std::to_string(n) + " (" + from + "); only 1 and 2 exist");
    else if (use == SlotUse::Guest && n < 1)
      Error(at, kw + " names guest slot " + std::to_string(n - 1) + " (" + from + "); the bank has slots 0 to 10");
  }

  // Checks the argument lines against the row's shape, one letter per line. If the file ends early
  // the cursor goes to the end; otherwise it lands behind the last argument line, even if one of
  // them begins with a star.
  void ArgLines(size_t at, const CommandRow& row) {
    const std::string kw = row.keyword;
    const std::string shape = row.lines;
    int count = 0;
    bool haveCount = false;
    for (size_t k = 0; k < shape.size(); ++k) {
      std::string text;
      if (!ArgLine(at, row, k, text)) {
        i_ = n_;
        return;
      }
      const std::string what = km::ArgName(row, k);
      switch (shape[k]) {
        case 'n': {
          if (!HasNumber(text)) {
            Error(at + 1 + k, "the " + what + " line of " + kw + " (" + Quote(text) + ") is not a number" +
                                  (!text.empty() && text[0] == '*' ? "; is an argument line missing?" : ""));
            break;
          }
          const int v = WholeNumber(text);
          if (what == "count") {
            // The count is kept for a series name further down, so in the shape the count line has
            // to come before the 'b' line.
            count = v;
            haveCount = true;
            if (v > kGuestSlots)
              Error(at + 1 + k, kw + " count " + std::to_string(v) + " is above 11; the guest bank has slots 0 to 10");
          }
          if (what == "delay" && v < 1)
            Warn(at + 1 + k, kw + " delay " + std::to_string(v) + " is below 1 ms; the effect's timer runs at 1 ms instead");
          break;
        }
        case 'f': Picture(at + 1 + k, text); break;
        case 'd': Picture(at + 1 + k, text + ".dat"); break;
        case 'b':
          // A series is a base name with running numbers: "cat" with count 3 needs cat1.dat,
          // cat2.dat and cat3.dat. Only the first missing file is reported, and the bank size caps
          // the loop, so a huge count does not cause as many disk look-ups.
          for (int f = 1; haveCount && f <= std::min(count, kGuestSlots); ++f) {
            const std::string name = text + std::to_string(f) + ".dat";
            if (!Exists(name)) {
              Error(at + 1 + k, "picture file " + Quote(name) + " not found in the game folder");
              break;
            }
          }
          break;
        case 's':
          if (kw == "*OPEN" && !text.empty() && !Exists(text))
            Warn(at + 1 + k, "sound file " + Quote(text) + " not found in the game folder; it stays silent");
          break;
      }
    }
    // The command takes its target from SlotNumber minus one. After a series of 3, SlotNumber is 4
    // and guest slot 3 is loaded; after a full series of 11 it is 12, and slot 11 does not exist.
    // Nothing is said when SlotNumber is unknown.
    if (kw == "*XLOADGUEST" && slot_) {
      const int s = *slot_ - 1;
      if (s < 0 || s >= kGuestSlots)
        Error(at, "*XLOADGUEST loads into guest slot " + std::to_string(s) + " (SlotNumber " + std::to_string(*slot_) +
                      " is left by line " + std::to_string(LineNo(slotLine_)) + "); the bank has slots 0 to 10");
    }
    if (kw == "*LOADGUEST" || kw == "*PLOAD" || kw == "*LOADBMP") {
      // SlotNumber is the loading loop's counter and is left one past the series.
      if (haveCount && count <= kGuestSlots) {
        slot_ = count >= 1 ? count + 1 : 1;
        slotLine_ = at;
      } else {
        // Without a usable count SlotNumber cannot be known, so later checks against it are
        // dropped rather than guessed.
        slot_.reset();
      }
    }
    i_ = at + 1 + shape.size();
  }

  // Moves the cursor behind the block that belongs to the command. Each kind has its own rule for
  // where it ends, and reaching the end of the file first goes through pastEnd, which stops the
  // walk.
  void Block(size_t at, const CommandRow& row) {
    const std::string kw = row.keyword;
    auto pastEnd = [&](const std::string& what) {
      Error(at, kw + " block runs past the end of the file: " + what);
      // CheckLabels uses the smallest such line to stay silent about labels below it, whose jumps
      // may have been swallowed as well.
      swallowedFrom_ = std::min(swallowedFrom_, at);  // the labels below were read as block lines
      i_ = n_;
      terminal_ = true;  // already reported
    };
    switch (row.block) {
      case Block::None: return;
      case Block::Text: {
        for (size_t j = NextNonEmpty(i_); j < n_; j = NextNonEmpty(j + 1)) {
          const std::string_view l = m_.lines[j];
          if (Begins(l, "*TEXT")) {
            i_ = j + 1;
            return;
          }
          inText_[j] = true;
          std::string head(l.substr(0, 5));
          for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          if (head == "*TEXT") Warn(j, Quote(l) + " does not close the *TEXT block: keywords are upper case");
        }
        return pastEnd("no closing line that begins with \"*TEXT\"");
      }
      case Block::Talk: {
        size_t j = i_;
        // The block is counted, not matched: three non-empty reply lines, and then the fourth
        // non-empty line is the close whatever it says.
        for (int k = 0; k < 4; ++k) {
          j = NextNonEmpty(j);
          if (j >= n_) return pastEnd(k < 3 ? "it needs three reply lines and a closing line" : "no closing line");
          ++j;
        }
        i_ = j;
        return;
      }
      case Block::Key: {
        int content = 0;
        for (size_t j = NextNonEmpty(i_); j < n_; j = NextNonEmpty(j + 1)) {
          if (Begins(m_.lines[j], "*KEY")) {
            if (content > 4)
              Error(at, "*KEY block has " + std::to_string(content) +
                            " content lines; at most 4 fit, and more end the game with \"Unknown Error!\"");
            i_ = j + 1;
            return;
          }
          ++content;
        }
        return pastEnd("no closing line that begins with \"*KEY\"");
      }
      case Block::Bubble: {
        // The two lines are skipped even when they are empty, so the search for the end starts
        // after them and not at the next non-empty line.
        if (i_ + 2 > n_) return pastEnd("it skips two lines before its text");
        for (size_t j = NextNonEmpty(i_ + 2); j < n_; j = NextNonEmpty(j + 1)) {
          if (Begins(m_.lines[j], "*END BUB")) {
            i_ = j + 1;
            return;
          }
        }
        return pastEnd("no closing line that begins with \"*END BUB\"");
      }
      case Block::Answer: {
        const std::string_view line = m_.lines[at];
        const std::string_view digits = line.substr(7);
        const size_t lastDigit = digits.find_last_of("0123456789");
        const bool header = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
        // Only a line with nothing but digits after *ANSWER opens a section. Any other one ends
        // the list, and reading goes on below it.
        if (!header) {
          if (lastDigit != std::string::npos && digits.find_first_not_of("0123456789") == lastDigit + 1 &&
              digits.find_first_not_of(' ', lastDigit + 1) == std::string::npos)
            Warn(at, "answer header " + Quote(line) + " has trailing blanks and never matches a reply");
          return;
        }
        for (size_t j = i_; j < n_; ++j) {
          if (Begins(m_.lines[j], "*ANSWER")) {
            // The cursor stops on the next *ANSWER line itself, so Step handles it as a command of
            // its own and a chain of sections is walked one by one.
            i_ = j;  // the next header, or the line that ends the last section
            return;
          }
        }
        return pastEnd("no following line that begins with \"*ANSWER\"");
      }
    }
  }

  // A game saved in a sub-section whose label ends in a letter resumes at the label without that
  // letter (k12b resumes at k12), so a jump to k12b also reaches k12.
  bool ResumedAt(const std::string& name) const {
    return std::any_of(referenced_.begin(), referenced_.end(), [&](const std::string& r) {
      return r.size() == name.size() + 1 && r.compare(0, name.size(), name) == 0 &&
             std::isalpha(static_cast<unsigned char>(r.back()));
    });
  }

  // Runs after the walk, when referenced_ is complete. The start label needs no jump, and a
  // duplicate is passed over because Find returns a different element for its name.
  void CheckLabels() {
    if (!m_.Find("j1")) d_.push_back({0, true, "no label 'j1'; the game starts there"});
    for (size_t k = 0; k < m_.labels.size(); ++k) {
      const ScriptModel::Label& l = m_.labels[k];
      if (l.name == "j1" || m_.Find(l.name) != &l || l.start > swallowedFrom_) continue;
      if (std::find(referenced_.begin(), referenced_.end(), l.name) == referenced_.end() && !ResumedAt(l.name))
        d_.push_back({l.line, false,
                      "label " + Quote(l.name) + " is never jumped to" +
                          (l.start > 0 && inText_[l.start - 1]
                               ? "; it stands in a *TEXT block: if the line is text, end it with a blank after the colon"
                               : "")});
    }
  }

  // A reference, as is the flow, so both must outlive the checker.
  const ScriptModel& m_;
  ScriptFlow& flow_;
  const GameFolder folder_;
  const size_t n_;
  std::unordered_map<size_t, int> labelAt_;  // body line -> the first label that starts there
  std::vector<bool> inText_;  // body lines read as narration by a *TEXT block
  std::vector<Diagnostic> d_;
  size_t i_ = 0;
  size_t swallowedFrom_ = SIZE_MAX;  // the opening line of a block that runs to the end of the file
  // Index of the running section's label, or -1 before the first label is entered.
  int section_ = -1;
  // True when reading cannot get past the last command, as after an unguarded jump or *DONE.
  bool terminal_ = false;
  // Empty means the value is not known at this point, and the checks that depend on it are
  // skipped.
  std::optional<int> slot_ = 0;  // SlotNumber starts at 0
  size_t slotLine_ = 0;
  std::vector<OpenIf> ifs_;
  std::optional<CloseIndex> closes_;  // made at the first *IF
  std::vector<std::string> referenced_;
  std::map<std::string, bool> exists_;
};


void SortByLine(std::vector<Diagnostic>& diags) {
  std::stable_sort(diags.begin(), diags.end(), [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // A file of known length is read into a buffer of that length, so that reading it never holds
  // two growing copies; what it cannot measure (a pipe) is read as it comes.
  in.seekg(0, std::ios::end);
  // tellg gives -1 when the input cannot be positioned; the error state must then be cleared
  // before anything can be read.
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) {
    in.clear();
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  }
  bytes.resize(static_cast<size_t>(size));
  in.read(bytes.data(), size);
  // Cuts the buffer to what really arrived, in case the file shrank after it was measured.
  bytes.resize(static_cast<size_t>(in.gcount()));
  // Reading exactly the measured size does not set the end-of-file state, so one peek is needed to
  // tell a finished file from one that has grown.
  if (in.eof() || in.peek() == std::char_traits<char>::eof()) return !in.bad();
  // The file grew while it was read: the rest as it comes.
  in.clear();
  bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Counts the insertions, deletions and replacements that turn a into b, keeping one row of the
// usual table; diagonal holds the cell up and to the left before it is overwritten. Two swapped
// letters cost 2, as from "*TXET" to "*TEXT".
static size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The keyword closest to `word` (upper case) by edit distance, when it is close enough to be a typo.
const char* NearestKeyword(const std::string& word) {
  const char* best = nullptr;
  // One above the largest distance accepted, as the test below is strict. A word of 5 characters
  // may be off by 2, one of 12 by 4. On a tie the earlier keyword in the table stays.
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const CommandRow& r : kCommands) {
    const size_t d = EditDistance(word, r.keyword);
    if (d < bestDistance) {
      bestDistance = d;
      best = r.keyword;
    }
  }
  return best;
}

bool ParseScriptModel(std::string&& bytes, ScriptModel& model, std::vector<Diagnostic>& diags) {
  // The model is reset first, so nothing from an earlier script is left in it if this one fails.
  model = ScriptModel{};
  if (bytes.size() > kMaxModelBytes) {
    diags.push_back({0, true, "the file is too large to check (4 GiB or more)"});
    return false;
  }
  if (LooksCompiled(bytes)) return ParseCompiled(std::move(bytes), model, diags);
  return ParseSource(std::move(bytes), model, diags);
}

bool ParseScriptModel(const std::string& bytes, ScriptModel& model, std::vector<Diagnostic>& diags) {
  // Parsing consumes its buffer, so a copy is made here. The temporary selects the overload above,
  // not this one again.
  return ParseScriptModel(std::string(bytes), model, diags);
}

bool LoadScriptModel(const std::string& path, ScriptModel& model, std::vector<Diagnostic>& diags) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    diags.push_back({0, true, "cannot read the file"});
    return false;
  }
  return ParseScriptModel(std::move(bytes), model, diags);
}

std::vector<Diagnostic> CheckScript(const ScriptModel& model, const std::string& gameDir, ScriptFlow* flow) {
  ScriptFlow local;
  const bool folderOk = gameDir.empty() || std::filesystem::is_directory(gameDir);
  // A folder that cannot be entered is replaced by an empty name, and the script itself is still
  // checked.
  std::vector<Diagnostic> d = Checker(model, flow ? *flow : local, folderOk ? gameDir : "").Run();
  SortByLine(d);
  if (!folderOk) d.insert(d.begin(), {0, true, "cannot enter the game folder '" + gameDir + "'"});
  return d;
}

// A given folder wins. Otherwise "story/a.txt" gives "story", "/a.txt" gives "/" and a bare
// "a.txt" gives ".".
std::string GameFolderOf(const std::string& scriptPath, const std::string& gameDir) {
  if (!gameDir.empty()) return gameDir;
  const size_t slash = scriptPath.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : scriptPath.substr(0, slash));
}

const cli::Command& CheckCommand() {
  static const cli::Command c{
      "kelc check",
      "Checks a story without running it.",
      {{"--game", cli::Kind::Text, "DIR", "the folder its pictures and sounds are in (default: the script's folder)"},
       {"--saves", cli::Kind::Text, "DIR", "also tell, for each saved game in DIR, whether this story can resume it"}},
      {"SRC|KMWIN.dat"},
      1,
      "It checks each command and its argument lines, the blocks, labels and jumps, and the files the story\n"
      "names. Diagnostics go to standard error, with a summary line.\n"
      "With --saves, each saved game in DIR (a .kel file, or any file of 56 lines that reads as one) is reported with the\n"
      "label it resumes at; a label this version of the story lacks is an error, as the game refuses to load it.\n"
      "Exit status: 0 when no error was found, 1 on any error, 2 for a bad command line."};
  return c;
}

namespace {
// Every diagnostic of the story in `model`, as read (`parsed`) from its bytes, sorted by line.
std::vector<Diagnostic> CheckModel(bool parsed, const ScriptModel& model, std::vector<Diagnostic> diags,
                                   const std::string& gameDir) {
  // When parsing failed there is no usable model, so only the parser's own diagnostics are
  // returned.
  if (parsed) {
    std::vector<Diagnostic> more = CheckScript(model, gameDir);
    diags.insert(diags.end(), more.begin(), more.end());
    SortByLine(diags);
  }
  return diags;
}
}  // namespace

// Saved games are reported before the story, because their error count goes into the summary line
// that closes the story's diagnostics. Any error from either part makes the exit status 1; the
// command line parser supplies the status when it ends the run itself.
int RunCheck(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  cli::Args args;
  if (auto status = cli::Parse(CheckCommand(), words, args, out, err)) return *status;
  const std::string path = args.operands[0], game = args.Text("--game");
  std::string bytes;
  ScriptModel model;
  std::vector<Diagnostic> diags;
  const bool read = ReadWholeFile(path, bytes);
  const bool parsed = ParseScriptModel(std::move(bytes), model, diags);
  if (read) diags = CheckModel(parsed, model, std::move(diags), GameFolderOf(path, game));
  else diags = {{0, true, "cannot read the file"}};
  int errors = 0;
  if (args.Has("--saves")) {
    // With an empty model no label is found, so each save that can be read is reported as one the
    // story cannot resume.
    if (!parsed) model = ScriptModel{};
    errors += ReportSaves(args.Text("--saves"), model, err);
  }
  errors += ReportDiagnostics(path, diags, err, errors);
  return errors ? 1 : 0;
}

std::vector<Diagnostic> CheckStory(std::string&& bytes, const std::string& gameDir) {
  ScriptModel model;
  std::vector<Diagnostic> diags;
  const bool parsed = ParseScriptModel(std::move(bytes), model, diags);
  return CheckModel(parsed, model, std::move(diags), gameDir);
}

std::vector<Diagnostic> CheckStory(const std::string& bytes, const std::string& gameDir) {
  return CheckStory(std::string(bytes), gameDir);
}

std::string Summary(int errors, int warnings) {
  return std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
         (warnings == 1 ? " warning" : " warnings");
}

// Prints the diagnostics and a summary line. moreErrors is added to the summary only and not to
// the result, so a caller can add the result to its own count without counting those errors twice.
int ReportDiagnostics(const std::string& path, const std::vector<Diagnostic>& diags, std::ostream& err,
                      int moreErrors) {
  int errors = 0, warnings = 0;
  for (const Diagnostic& d : diags) {
    err << FormatDiagnostic(path, d) << '\n';
    (d.error ? errors : warnings)++;
  }
  err << Summary(errors + moreErrors, warnings) << '\n';
  return errors;
}

// Tells for each saved game whether its label is still in the story, and returns the number of
// errors. A folder that cannot be read counts as one error.
int ReportSaves(const std::string& dir, const ScriptModel& model, std::ostream& err) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  if (ec) {
    err << dir << ": error: cannot read the folder of saved games\n";
    return 1;
  }
  // A directory is listed in no particular order; sorting keeps the report the same from run to
  // run.
  std::sort(files.begin(), files.end());
  int errors = 0, saves = 0;
  for (const auto& file : files) {
    std::string label;
    std::array<int16_t, kStoryCount> values{};
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool kel = ext == ".kel";
    std::string bytes;
    // A save is 56 lines; a file of another name counts only when it is one.
    if (!kel && (!ReadWholeFile(file.string(), bytes) || std::count(bytes.begin(), bytes.end(), '\n') != kStoryCount + 1))
      continue;
    if (ReadGameFile(file.string(), label, values) != LoadOutcome::Ok) {
      // Only a .kel file claims to be a saved game, so only there is a failed read an error;
      // another file that merely has the right number of lines is passed over.
      if (kel) {
        err << file.string() << ": error: not a saved game the game can read\n";
        ++errors;
      }
      continue;
    }
    ++saves;
    const ScriptModel::Label* l = model.Find(label);
    // A label beyond the 200th index line counts as missing, by the same limit that JumpLine
    // applies to jumps.
    if (l && l->indexLine <= kIndexLinesExamined) {
      err << file.string() << ": resumes at " << Quote(label) << ", which this story has\n";
    } else {
      err << file.string() << ": error: resumes at " << Quote(label)
          << ", which this story no longer has; the game refuses to load it (\"File Error!\")\n";
      ++errors;
    }
  }
  err << dir << ": " << saves << (saves == 1 ? " saved game" : " saved games") << '\n';
  return errors;
}

}  // namespace km
