// The script file channel, line decoding and the numeric rule shared by all commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace km {

// Added to every character code of the script body and of saved-game lines.
constexpr int kScrambleOffset = 2;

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
  // Reads one input field: up to the first comma or the end of the line.
  bool ReadField(std::string& out);
  // Positions the channel so that the next read starts at 1-based byte `pos`.
  bool SeekTo(int64_t pos);
  // The 1-based byte position where the next read starts; 0 when closed.
  int64_t Tell() const;
  // As SeekTo, but keeps the read buffer when `pos` lies inside it.
  bool Reposition(int64_t pos);
  // Called before every line read (tools use it to bound runaway scripts).
  std::function<void()> onRead;

 private:
  int Get();   // next byte or -1
  int Peek();  // next byte without consuming, or -1
  bool Fill();

  std::FILE* file_ = nullptr;
  std::vector<char> buf_;
  size_t at_ = 0, end_ = 0;
  int64_t after_ = 0;  // file offset just past the buffered bytes
};

// The leading-number rule: optional blanks, an optional sign, digits with an optional
// fraction and exponent; everything from the first character that cannot continue a number
// is ignored; no digits gives 0.
double LeadingNumber(const std::string& text);
// Rounds to the nearest whole number, halves to the even neighbour, clamped to int range.
int RoundHalfEven(double v);
inline int WholeNumber(const std::string& text) { return RoundHalfEven(LeadingNumber(text)); }

// Whether every stored code of a body line can be decoded.
bool Decodable(const std::string& raw);
// Undoes the scramble of one body line; false when a stored code is below the offset.
bool Unscramble(const std::string& raw, std::string& plain);
// Scrambles one line; false when a stored code would be 10, 13 or above 255.
bool Scramble(const std::string& plain, std::string& stored, size_t* bad = nullptr);

}  // namespace km
