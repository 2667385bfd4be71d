#include "script/reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "platform/platform.h"

namespace km {

namespace {
constexpr size_t kBufferSize = 1 << 16;
constexpr int kIndexLines = 200;  // lines after the header that a lookup examines

FileStamp StampFrom(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}
}  // namespace

bool StampOf(const std::string& path, FileStamp& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  out = StampFrom(st);
  return true;
}

bool ScriptChannel::Open(const std::string& path) {
  Close();
  // Only a regular file: a FIFO or a device in the script's place is not a script.
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    ::close(fd);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) stamp_ = StampFrom(st);
  path_ = path;
  buf_.resize(kBufferSize);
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
  labels_ = LabelIndex{};
  labelsRead_ = false;
}

const LabelIndex& ScriptChannel::Labels() {
  if (!labelsRead_) {
    labels_ = LabelIndex{};
    if (SeekTo(1)) labels_.Read(*this);
    labelsRead_ = true;
  }
  return labels_;
}

void LabelIndex::Read(ScriptChannel& channel) {
  std::string header;
  if (!channel.ReadField(header)) return;  // an empty file: every lookup reads past its end
  const double bodyBase = LeadingNumber(header) + static_cast<double>(header.size()) + 4.0;
  std::string line;
  for (int i = 0; i < kIndexLines; ++i) {
    if (!channel.ReadRawLine(line)) return;  // the file ends inside the index
    std::string key = line.substr(0, 5);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (first_.count(key)) continue;
    // The arithmetic is done on floating-point values, as the lookup always did.
    first_[key] = line.size() < 5 ? -1
                                  : RoundHalfEven(bodyBase + LeadingNumber(line.substr(5)) + 4.0 -
                                                  static_cast<double>(key.size()));
  }
  miss_ = Outcome::NotFound;
}

LabelIndex::Hit LabelIndex::Find(const std::string& key) const {
  auto it = first_.find(key);
  if (it == first_.end()) return {miss_};
  if (it->second < 1) return {Outcome::Unreadable};  // a short line, or a position before the file
  return {Outcome::Found, it->second};
}

bool ScriptChannel::Fill() {
  if (!file_) return false;
  end_ = std::fread(buf_.data(), 1, buf_.size(), file_);
  after_ += static_cast<int64_t>(end_);
  at_ = 0;
  FindLow(0);
  return end_ > 0;
}

int ScriptChannel::Get() {
  if (at_ == end_ && !Fill()) return -1;
  return static_cast<unsigned char>(buf_[at_++]);
}

int ScriptChannel::Peek() {
  if (at_ == end_ && !Fill()) return -1;
  return static_cast<unsigned char>(buf_[at_]);
}

bool ScriptChannel::ReadLine(std::string& out) {
  if (onRead) onRead();
  return ReadRawLine(out);
}

void ScriptChannel::FindLow(size_t from) {
  const auto* b = reinterpret_cast<const unsigned char*>(buf_.data());
  size_t i = from;
  // Blocks of 64 without an early exit, so that the test vectorises; then the block that has one.
  for (; i + 64 <= end_; i += 64) {
    unsigned char m = 0xFF;
    for (size_t j = 0; j < 64; ++j) m = std::min(m, b[i + j]);
    if (m < kScrambleOffset) break;
  }
  while (i < end_ && b[i] >= kScrambleOffset) ++i;
  low_ = i;
  lowFrom_ = from;
}

bool ScriptChannel::ReadLineView(std::string_view& out, std::string& spill, bool& decodable) {
  if (onRead) onRead();
  if (at_ < end_) {
    const char* start = buf_.data() + at_;
    const char* last = buf_.data() + end_;
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', end_ - at_));
    if (cr && cr + 1 < last) {  // the byte after the carriage return is buffered too
      const size_t n = static_cast<size_t>(cr - start);
      if (at_ < lowFrom_ || low_ < at_) FindLow(at_);
      out = std::string_view(start, n);
      decodable = low_ >= at_ + n;
      at_ += n + (cr[1] == '\n' ? 2 : 1);
      return true;
    }
  }
  if (!ReadRawLine(spill)) return false;
  out = spill;
  decodable = Decodable(spill);
  return true;
}

bool ScriptChannel::ReadRawLine(std::string& out) {
  out.clear();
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
    if (Peek() == '\n') ++at_;
    return true;
  }
}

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
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && text[j] >= '0' && text[j] <= '9') {
      while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  double v = std::strtod(text.substr(start, i - start).c_str(), nullptr);
  return std::isfinite(v) ? v : 0;
}

int RoundHalfEven(double v) {
  if (!(v == v)) return 0;
  constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  if (v <= lo) return std::numeric_limits<int>::min();
  if (v >= hi) return std::numeric_limits<int>::max();
  return static_cast<int>(std::nearbyint(v));  // the default rounding mode rounds halves to even
}

bool Decodable(std::string_view raw) {
  unsigned char low = 0xFF;
  for (unsigned char c : raw) low = std::min(low, c);
  return low >= kScrambleOffset;
}

bool Unscramble(std::string_view raw, std::string& plain) {
  const size_t n = raw.size();
  plain.resize(n);
  const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  unsigned char low = 0xFF;
  for (size_t i = 0; i < n; ++i) {  // branch-free so that it vectorises
    low = std::min(low, in[i]);
    out[i] = static_cast<unsigned char>(in[i] - kScrambleOffset);
  }
  return n == 0 || low >= kScrambleOffset;
}

bool Scramble(const std::string& plain, std::string& stored, size_t* bad) {
  stored.resize(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    int c = static_cast<unsigned char>(plain[i]) + kScrambleOffset;
    if (c == 10 || c == 13 || c > 255) {
      if (bad) *bad = i;
      return false;
    }
    stored[i] = static_cast<char>(c);
  }
  return true;
}

}  // namespace km
