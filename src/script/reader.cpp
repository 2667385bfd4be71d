/*
 * Reads a script file through one fixed buffer and turns its scrambled lines and numeric text into
 * usable values. Reads drain the buffer and call Fill when it is empty; Fill also has Mark rebuild
 * the bitmaps that ReadLineView searches. The cursor, the buffered length and the file offset past
 * the buffer change together, and 1-based positions are computed from them. The label index is
 * built through the same channel on first request, so asking for it can move the read position.
 * The number and scramble helpers at the end keep no state.
 */
#include "script/reader.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"

namespace km {

namespace {
// Must stay a multiple of 64: each bitmap word covers 64 buffer bytes, so 65536 bytes need exactly
// 1024 words.
constexpr size_t kBufferSize = 1 << 16;
constexpr int kIndexLines = 200;  // lines after the header that a lookup examines
}  // namespace

bool ScriptChannel::Open(const std::string& path) {
  Close();
  // Only a regular file: a FIFO or a device in the script's place is not a script.
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  file_ = ::fdopen(fd, "rb");
  // When fdopen fails the descriptor still belongs to this function; once it succeeds, the fclose
  // in Close releases both.
  if (!file_) {
    ::close(fd);
    return false;
  }
  if (!StampOf(fd, stamp_)) stamp_ = FileStamp{};
  path_ = path;
  buf_.resize(kBufferSize);
  crBits_.assign(kBufferSize / 64, 0);
  lowBits_.assign(kBufferSize / 64, 0);
  at_ = end_ = 0;
  after_ = 0;
  return true;
}

void ScriptChannel::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  at_ = end_ = 0;
  after_ = 0;
  path_.clear();
  stamp_ = FileStamp{};
  // Positions from one file mean nothing in the next, so the index is dropped with the file. The
  // read hook and the skipping flag survive a Close.
  labels_ = LabelIndex{};
  labelsRead_ = false;
}

const LabelIndex& ScriptChannel::Labels() {
  if (!labelsRead_) {
    labels_ = LabelIndex{};
    if (SeekTo(1)) labels_.Read(*this);
    // Set even when the seek fails, so the index is tried once per opened file and lookups then
    // report Unreadable.
    labelsRead_ = true;
  }
  return labels_;
}

void LabelIndex::Read(ScriptChannel& channel) {
  std::string header;
  if (!channel.ReadField(header)) return;  // an empty file: every lookup reads past its end
  // With header "100" the base is 100 + 3 + 4 = 107. An index line "j1:  20" then has key "j1:"
  // and position 107 + 20 + 4 - 3 = 128.
  const double bodyBase = LeadingNumber(header) + static_cast<double>(header.size()) + 4.0;
  std::string line;
  for (int i = 0; i < kIndexLines; ++i) {
    if (!channel.ReadRawLine(line)) return;  // the file ends inside the index
    std::string key = line.substr(0, 5);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    // The first line with a key wins, even one too short to hold a position: its -1 blocks later
    // duplicates.
    if (first_.count(key)) continue;
    // The arithmetic is done on floating-point values, as the lookup always did.
    first_[key] = line.size() < 5 ? -1
                                  : RoundHalfEven(bodyBase + LeadingNumber(line.substr(5)) + 4.0 -
                                                  static_cast<double>(key.size()));
  }
  // Reached only after all 200 lines were read. An index cut short by the end of the file keeps
  // Unreadable as the answer for unknown keys.
  miss_ = Outcome::NotFound;
}

LabelIndex::Hit LabelIndex::Find(const std::string& key) const {
  auto it = first_.find(key);
  if (it == first_.end()) return {miss_};
  if (it->second < 1) return {Outcome::Unreadable};  // a short line, or a position before the file
  return {Outcome::Found, it->second};
}

// Overwrites the whole buffer, so callers must have used up every byte first. Mark has to run
// after the new length is set, because it covers exactly that many bytes.
bool ScriptChannel::Fill() {
  if (!file_) return false;
  end_ = std::fread(buf_.data(), 1, buf_.size(), file_);
  after_ += static_cast<int64_t>(end_);
  at_ = 0;
  Mark();
  return end_ > 0;
}

int ScriptChannel::Get() {
  if (at_ == end_ && !Fill()) return -1;
  // Without the unsigned cast, a byte of 255 could come back as -1 and look like the end of the
  // file.
  return static_cast<unsigned char>(buf_[at_++]);
}

int ScriptChannel::Peek() {
  if (at_ == end_ && !Fill()) return -1;
  return static_cast<unsigned char>(buf_[at_]);
}

bool ScriptChannel::ReadLine(std::string& out) {
  if (onRead) onRead(ReadKind::Consumed);
  return ReadRawLine(out);
}

// Byte i becomes bit i & 63 of word i >> 6, so byte 70 is bit 6 of word 1. Bits past the end of a
// partly filled last word stay zero, which keeps NextMarked inside the data.
void ScriptChannel::Mark() {
  const auto* b = reinterpret_cast<const unsigned char*>(buf_.data());
  const size_t words = (end_ + 63) >> 6;
  unsigned char lowest = 0xFF;
  size_t w = 0;
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8('\r');
  __m128i least = _mm_set1_epi8(-1);
  // Takes only full blocks of 64 bytes; the plain loop below continues from the same w with the
  // remainder.
  for (; (w + 1) << 6 <= end_; ++w) {
    uint64_t cr = 0;
    for (size_t k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + (w << 6) + 16 * k));
      cr |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)))) << (16 * k);
      least = _mm_min_epu8(least, v);
    }
    crBits_[w] = cr;
  }
  alignas(16) unsigned char lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), least);
  for (unsigned char c : lanes) lowest = std::min(lowest, c);
#endif
  for (; w < words; ++w) {
    uint64_t cr = 0;
    for (size_t i = w << 6; i < std::min(end_, (w + 1) << 6); ++i) {
      cr |= static_cast<uint64_t>(b[i] == '\r') << (i & 63);
      lowest = std::min(lowest, b[i]);
    }
    crBits_[w] = cr;
  }
  // Codes that cannot be decoded are rare: they are marked only in a buffer that holds one.
  hasLow_ = lowest < kScrambleOffset;
  // The low bitmap keeps stale bits from an earlier buffer here, so readers must check hasLow_
  // before using it.
  if (!hasLow_) return;
  for (w = 0; w < words; ++w) {
    uint64_t low = 0;
    for (size_t i = w << 6; i < std::min(end_, (w + 1) << 6); ++i)
      low |= static_cast<uint64_t>(b[i] < kScrambleOffset) << (i & 63);
    lowBits_[w] = low;
  }
}

bool ScriptChannel::SpillLine(std::string_view& out, std::string& spill, bool& decodable) {
  // ReadLineView has already called the read hook, so the raw read is used to avoid reporting the
  // line twice.
  if (!ReadRawLine(spill)) return false;
  out = spill;
  decodable = Decodable(spill);
  return true;
}

bool ScriptChannel::ReadRawLine(std::string& out) {
  out.clear();
  // Separates the end of the file (false) from an empty line (true with empty text).
  if (Peek() < 0) return false;
  for (;;) {
    if (at_ == end_ && !Fill()) return true;  // last line without a terminator
    const char* start = buf_.data() + at_;
    const void* cr = std::memchr(start, '\r', end_ - at_);
    if (!cr) {
      out.append(start, end_ - at_);
      at_ = end_;
      continue;
    }
    size_t n = static_cast<const char*>(cr) - start;
    out.append(start, n);
    at_ += n + 1;
    // Peek may refill the buffer, so a line feed that starts the next buffer is still swallowed.
    // The line's bytes were copied out before that.
    if (Peek() == '\n') ++at_;
    return true;
  }
}

// Unlike a raw line, a field also ends at a lone line feed. Only the comma is consumed, so the
// rest of the line is left for the next read.
bool ScriptChannel::ReadField(std::string& out) {
  out.clear();
  if (Peek() < 0) return false;
  for (;;) {
    int c = Get();
    if (c < 0 || c == ',') return true;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && Peek() == '\n') Get();
      return true;
    }
    out += static_cast<char>(c);
  }
}

bool ScriptChannel::SeekTo(int64_t pos) {
  if (!file_ || pos < 1) return false;
  at_ = end_ = 0;
  if (std::fseek(file_, static_cast<long>(pos - 1), SEEK_SET) != 0) return false;
  after_ = pos - 1;
  return true;
}

int64_t ScriptChannel::Tell() const {
  if (!file_) return 0;
  return after_ - static_cast<int64_t>(end_ - at_) + 1;
}

bool ScriptChannel::Reposition(int64_t pos) {
  if (file_ && end_ > 0) {
    const int64_t first = after_ - static_cast<int64_t>(end_) + 1;
    // The upper bound is inclusive: a position just past the buffer leaves it used up, and the
    // next read fills from there. With after_ 300 and 100 bytes buffered, 201 to 301 are accepted.
    if (pos >= first && pos <= first + static_cast<int64_t>(end_)) {
      at_ = static_cast<size_t>(pos - first);
      return true;
    }
  }
  return SeekTo(pos);
}

double LeadingNumber(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  // A long run of digits can wrap this value, but it is used only for 15 digits or fewer; longer
  // runs go to strtod.
  uint64_t whole = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') whole = whole * 10 + static_cast<uint64_t>(text[i++] - '0'), ++digits;
  // A plain whole number of up to 15 digits is exact as a double; the usual case, read directly.
  if (digits > 0 && digits <= 15 && (i == n || (text[i] != '.' && text[i] != 'e' && text[i] != 'E')))
    return text[start] == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent counts only if a digit follows, so "12e+" reads as 12.
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && text[j] >= '0' && text[j] <= '9') {
      while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  double v = std::strtod(text.substr(start, i - start).c_str(), nullptr);
  // A value too large for a double, such as "1e999", gives 0.
  return std::isfinite(v) ? v : 0;
}

int RoundHalfEven(double v) {
  // NaN must be caught first: it fails both range tests and would reach the cast, which is
  // undefined for it.
  if (!(v == v)) return 0;
  constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  if (v <= lo) return std::numeric_limits<int>::min();
  if (v >= hi) return std::numeric_limits<int>::max();
  return static_cast<int>(std::nearbyint(v));  // the default rounding mode rounds halves to even
}

namespace {
// Multiplying by this repeats a small value in every byte. In AnyLow, a byte of 1 minus 2 wraps to
// 255 and sets its top bit, while ~x discards bytes that were already 128 or more. A borrow may
// flag a neighbour too, so only zero or nonzero is meaningful.
constexpr uint64_t kEveryByte = ~uint64_t{0} / 255;  // 0x0101...01
static_assert(kScrambleOffset <= 128, "the test below holds for offsets up to 128");
// Whether any of the eight bytes is below the scramble offset.
uint64_t AnyLow(uint64_t x) { return (x - kEveryByte * kScrambleOffset) & ~x & (kEveryByte * 128); }
uint64_t Load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}
}  // namespace

bool Decodable(std::string_view raw) {
  const size_t n = raw.size();
  if (n < 8) {
    bool ok = true;
    for (unsigned char c : raw) ok &= c >= kScrambleOffset;
    return ok;
  }
  // The last eight bytes overlap the final full chunk, covering any tail: 13 bytes are checked as
  // 0-7 and 5-12.
  uint64_t low = AnyLow(Load8(raw.data() + n - 8));
  for (size_t i = 0; i + 8 <= n; i += 8) low |= AnyLow(Load8(raw.data() + i));
  return low == 0;
}

bool Unscramble(std::string_view raw, std::string& plain) {
  const size_t n = raw.size();
  plain.resize(n);
  const char* in = raw.data();
  char* out = plain.data();
  if (n < 8) {
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(in[i]);
      ok &= c >= kScrambleOffset;
      out[i] = static_cast<char>(c - kScrambleOffset);
    }
    return ok;
  }
  // Eight codes at a time: with every byte at least the offset, no subtraction borrows from its
  // neighbour (and when one is below it, the line is refused anyway). The last eight bytes go
  // last, overlapping the chunk before them.
  uint64_t low = 0;
  auto chunk = [&](size_t i) {
    const uint64_t x = Load8(in + i);
    low |= AnyLow(x);
    const uint64_t y = x - kEveryByte * kScrambleOffset;
    std::memcpy(out + i, &y, 8);
  };
  for (size_t i = 0; i + 8 <= n; i += 8) chunk(i);
  // Overlapped bytes are recomputed from the input and come out the same. This requires that raw
  // does not view plain's own storage, or they would be lowered twice.
  chunk(n - 8);
  return low == 0;
}

bool IsStoredForm(std::string_view stored, std::string_view plain) {
  const size_t n = stored.size();
  if (plain.size() != n) return false;
  // A stored code below the offset is no plain code raised; above it, lowering is exact.
  auto same = [&](size_t i) {
    const uint64_t s = Load8(stored.data() + i);
    return !AnyLow(s) && s - kEveryByte * kScrambleOffset == Load8(plain.data() + i);
  };
  if (n < 8) {
    for (size_t i = 0; i < n; ++i)
      if (static_cast<unsigned char>(stored[i]) != static_cast<unsigned char>(plain[i]) + kScrambleOffset) return false;
    return true;
  }
  for (size_t i = 0; i + 8 <= n; i += 8)
    if (!same(i)) return false;
  return same(n - 8);
}

bool Scramble(const std::string& plain, std::string& stored, size_t* bad) {
  stored.resize(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    int c = static_cast<unsigned char>(plain[i]) + kScrambleOffset;
    // Codes 10 and 13 would read as line ends, so plain codes 8 and 11 are refused, as are 254 and
    // 255, which no longer fit a byte. On failure the output is only partly filled.
    if (c == 10 || c == 13 || c > 255) {
      if (bad) *bad = i;
      return false;
    }
    stored[i] = static_cast<char>(c);
  }
  return true;
}

}  // namespace km
