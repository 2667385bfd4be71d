// The script file channel, line decoding and the numeric rule shared by all commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace km {

// Added to every character code of the script body and of saved-game lines.
constexpr int kScrambleOffset = 2;

class ScriptChannel;

// The label index at the head of a script file, read once: a lookup gives what a scan of the
// first 200 lines after the header would give.
class LabelIndex {
 public:
  enum class Outcome { Found, NotFound, Unreadable };
  struct Hit {
    Outcome outcome;
    int64_t pos = 0;  // 1-based byte where the label's body starts (Found)
  };
  // Reads the header and the index from the channel, which must be at byte 1.
  void Read(ScriptChannel& channel);
  Hit Find(const std::string& key) const;

 private:
  // The first index line of each key: its position, or -1 when the line is too short to hold one.
  std::unordered_map<std::string, int64_t> first_;
  Outcome miss_ = Outcome::Unreadable;  // no line matched: 200 lines examined, or the file ended
};

// A file opened for sequential text input with line reads, field reads and positioning.
// Lines end at a carriage return (a line feed right after it is part of the terminator).
class ScriptChannel {
 public:
  ScriptChannel() = default;
  ~ScriptChannel() { Close(); }
  ScriptChannel(const ScriptChannel&) = delete;
  ScriptChannel& operator=(const ScriptChannel&) = delete;

  bool Open(const std::string& path);  // false when the file cannot be opened
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Reads one raw line; false at the end of the file.
  bool ReadLine(std::string& out);
  // As ReadLine, but the line is seen in place in the read buffer when it and its terminator lie
  // there, and copied into `spill` only when not. The view is good until the next read.
  // `decodable` tells whether every code of the line is at least the scramble offset (the
  // buffer is checked once per fill, not line by line).
  bool ReadLineView(std::string_view& out, std::string& spill, bool& decodable) {
    if (onRead) onRead(ReadKind::Looked);
    if (at_ < end_) {
      const size_t from = at_, cr = NextMarked(crBits_, from);
      if (cr + 1 < end_) {  // the byte after the carriage return is buffered too
        const char* b = buf_.data();
        const bool ok = !hasLow_ || NextMarked(lowBits_, from) >= cr;
        at_ = cr + (b[cr + 1] == '\n' ? 2 : 1);
        out = std::string_view(b + from, cr - from);
        decodable = ok;
        return true;
      }
    }
    return SpillLine(out, spill, decodable);
  }
  // Reads one input field: up to the first comma or the end of the line.
  bool ReadField(std::string& out);
  // Positions the channel so that the next read starts at 1-based byte `pos`.
  bool SeekTo(int64_t pos);
  // The 1-based byte position where the next read starts; 0 when closed.
  int64_t Tell() const;
  // As SeekTo, but keeps the read buffer when `pos` lies inside it.
  bool Reposition(int64_t pos);
  // What the read hook is told: a line read for the command that consumes it, or a line only
  // looked at (ReadLineView) by the interpreter's search for the next line it wants.
  enum class ReadKind : uint8_t { Consumed, Looked };
  // Called before every line read (tools use it to bound runaway scripts and to tell which lines
  // were acted on).
  std::function<void(ReadKind)> onRead;
  // Set while the interpreter skips lines without acting on any (to an *IF's closing line).
  bool skipping = false;

  // The path and the file version that Open opened.
  const std::string& Path() const { return path_; }
  const FileStamp& Stamp() const { return stamp_; }
  // The file's label index, read the first time it is asked for; kept while the channel stays
  // on the same file version. Leaves the read position anywhere.
  const LabelIndex& Labels();
  // The label index when it has been read already, else null.
  const LabelIndex* LabelsRead() const { return labelsRead_ ? &labels_ : nullptr; }

 private:
  friend class LabelIndex;
  int Get();   // next byte or -1
  int Peek();  // next byte without consuming, or -1
  bool Fill();
  bool ReadRawLine(std::string& out);  // ReadLine without the onRead call
  // ReadLineView of a line that does not lie wholly in the buffer.
  bool SpillLine(std::string_view& out, std::string& spill, bool& decodable);

  std::FILE* file_ = nullptr;
  std::string path_;
  FileStamp stamp_;
  LabelIndex labels_;
  bool labelsRead_ = false;
  std::vector<char> buf_;
  size_t at_ = 0, end_ = 0;
  int64_t after_ = 0;  // file offset just past the buffered bytes
  // One bit per buffered byte, set by Fill: the carriage returns, and the codes below the
  // scramble offset (which cannot be decoded; hasLow_ when there is any).
  std::vector<uint64_t> crBits_, lowBits_;
  bool hasLow_ = false;
  void Mark();
  // The first marked byte at or after `from`; end_ when none.
  size_t NextMarked(const std::vector<uint64_t>& bits, size_t from) const {
    size_t w = from >> 6;
    uint64_t word = bits[w] >> (from & 63);
    if (word) return from + static_cast<size_t>(__builtin_ctzll(word));
    const size_t words = (end_ + 63) >> 6;
    for (++w; w < words; ++w)
      if (bits[w]) return (w << 6) + static_cast<size_t>(__builtin_ctzll(bits[w]));
    return end_;
  }
};

// The leading-number rule: optional blanks, an optional sign, digits with an optional
// fraction and exponent; everything from the first character that cannot continue a number
// is ignored; no digits gives 0.
double LeadingNumber(const std::string& text);
// Rounds to the nearest whole number, halves to the even neighbour, clamped to int range.
int RoundHalfEven(double v);
inline int WholeNumber(const std::string& text) { return RoundHalfEven(LeadingNumber(text)); }

// Whether every stored code of a body line can be decoded.
bool Decodable(std::string_view raw);
// Undoes the scramble of one body line; false (and `plain` unspecified) when a stored code is
// below the offset.
bool Unscramble(std::string_view raw, std::string& plain);
// Whether `stored` is how the line `plain` is stored (false when `plain` has no stored form).
bool IsStoredForm(std::string_view stored, std::string_view plain);
// Scrambles one line; false when a stored code would be 10, 13 or above 255.
bool Scramble(const std::string& plain, std::string& stored, size_t* bad = nullptr);

}  // namespace km
