/*
 * Turns the engine's Windows-1252 file names into paths on the disk, reads and stamps the files
 * found there, converts text to and from UTF-8, and generates random numbers. A script name is
 * first checked as text by StaysInFolder, then resolved component by component through a
 * FileLayer, then stamped; CheckScriptName keeps the outcome until NewAction clears it. Name
 * matching depends on the two text conversions undoing each other, so the table of high codes and
 * both converters must change together.
 */
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

namespace km {

void Random::Seed(uint64_t seed) {
  // splitmix64 of the seed, so nearby seeds give unrelated streams.
  uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // The low bit is forced on because a state of zero would stay zero through every shift and xor
  // in Next.
  state_ = (z ^ (z >> 31)) | 1;
}

void Random::SeedFromTimeOfDay() {
  if (pinned_) return;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Whole seconds come from local time and the milliseconds from the clock itself: 01:02:03.004
  // seeds with 3723004.
  Seed(static_cast<uint64_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + ms));
}

double Random::Next() {
  // xorshift64*
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
  // The top 53 bits fill a double's precision exactly; dividing by 2^53 keeps the largest result
  // just below 1.
  return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
}

bool LessNoCase(const std::string& a, const std::string& b) {
  // Bytes compare as unsigned, so accented Windows-1252 letters sort after ASCII ones even where
  // char is signed.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  return true;
}

bool StaysInFolder(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
  // A drive letter is refused even without a separator after it, as in "c:x".
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  int depth = 0;
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find_first_of("/\\", i);
    if (j == std::string::npos) j = name.size();
    const std::string_view part(name.data() + i, j - i);
    if (part == "..") {
      // Checked at each step, not just at the end: "a/../b" goes 1, 0, 1 and passes, while
      // "a/../../b" reaches -1 and fails although it would finish at 0.
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    i = j + 1;
  }
  return true;
}

std::string GameFolder::Absolute() const { return Absolute(PlainFiles()); }

std::string GameFolder::Absolute(FileLayer& files) const { return files.Absolute(root_); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// Nanoseconds are kept so that two writes within one second, leaving the same size, can still give
// different stamps.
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

bool RegularStampOf(const std::string& path, FileStamp& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = StampFrom(st);
  return true;
}

bool StampOf(int fd, FileStamp& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  out = StampFrom(st);
  return true;
}

const ScriptFile& GameFolder::CheckScriptName(const std::string& name) const {
  // The entry is added before the lookup, so a name that is refused or missing is remembered too.
  // The returned reference survives later insertions into the map but not NewAction.
  auto [it, added] = checked_.try_emplace(name);
  ScriptFile& f = it->second;
  if (!added) return f;
  f.path = ResolveScriptName(name);
  f.regular = !f.path.empty() && RegularStampOf(f.path, f.stamp);
  return f;
}

int OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the mode is checked on the
  // descriptor itself, so a name swapped after the check cannot slip in.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Non-blocking mode was needed only for the open; callers are promised a blocking descriptor,
  // which they must close.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

FileRead ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& out) {
  out.clear();
  const int fd = OpenRegularFile(path);
  if (fd < 0) return FileRead::NotFound;
  struct stat st {};
  FileRead result = FileRead::Ok;
  if (::fstat(fd, &st) != 0) {
    result = FileRead::Error;
  } else if (st.st_size > maxBytes) {
    result = FileRead::TooLarge;
  } else {
    // Never more than the size the file had when it was opened, even if it grows meanwhile.
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      // A signal may interrupt a read before any byte arrives; that is retried rather than taken
      // as the end.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A file that shrank after the size was taken ends the loop early, so the buffer is cut to the
    // bytes that arrived.
    out.resize(got);
  }
  ::close(fd);
  return result;
}

namespace {

// Folders and other kinds count as existing, since this also tests the middle components of a
// path.
bool Exists(FileLayer& files, const std::string& path) {
  const PathKind k = files.Kind(path);
  return k != PathKind::Missing && k != PathKind::Error;
}

// The entry of `dir` whose name, as the engine reads it, equals `name` ignoring case, or "".
std::string MatchInDir(FileLayer& files, const std::string& dir, const std::string& name) {
  // Names are compared as engine text but returned as spelled on the disk, because the result goes
  // into a path. If several differ only in case, the first one listed wins.
  std::vector<FolderEntry> entries;
  if (!files.List(dir, entries)) return "";
  for (const FolderEntry& e : entries)
    if (EqualNoCase(NameFromDisk(e.name), name)) return e.name;
  return "";
}

bool Ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// `at` (a path on the disk, ending in a separator unless empty) followed by the entry that the
// engine's `part` names there.
std::string Entry(FileLayer& files, const std::string& at, const std::string& part) {
  // List leaves out these two entries, so a search would never find them.
  if (part == "." || part == "..") return at + part;
  const std::string utf8 = Cp1252ToUtf8(part);
  if (Exists(files, at + utf8)) return at + utf8;
  // An ASCII name has the same bytes in UTF-8 and was already tried above.
  if (!Ascii(part) && Exists(files, at + part)) return at + part;
  const std::string m = MatchInDir(files, at, part);
  // With no match the UTF-8 name is used, so a file about to be created gets that form.
  return at + (m.empty() ? utf8 : m);
}

}  // namespace

// Bytes C3 A9 become the single byte E9, while a lone E9 is not valid UTF-8 and stays as it is. An
// overlong form such as C1 81 would decode to "A" but not convert back to the same bytes, so it is
// kept raw.
std::string NameFromDisk(const std::string& disk) {
  if (Ascii(disk)) return disk;  // the same in both
  std::string text;
  // Only a conversion that gives the same bytes back: anything else would name another file.
  return Utf8ToCp1252(disk, text) && Cp1252ToUtf8(text) == disk ? text : disk;
}

std::string PathFromDisk(const std::string& disk) {
  std::string out;
  // Empty components pass through, so a leading, doubled or trailing slash is preserved.
  for (size_t i = 0; i <= disk.size();) {
    size_t j = disk.find('/', i);
    if (j == std::string::npos) j = disk.size();
    out += NameFromDisk(disk.substr(i, j - i));
    if (j < disk.size()) out += '/';
    i = j + 1;
  }
  return out;
}

std::string ResolvePath(const std::string& root, const std::string& name) {
  return ResolvePath(PlainFiles(), root, name);
}

std::string ResolvePath(FileLayer& files, const std::string& root, const std::string& name) {
  std::string p = name;
  for (char& c : p)
    if (c == '\\') c = '/';
  // An empty name stays empty instead of becoming the root folder.
  if (p.empty()) return p;
  std::string out;  // what is resolved so far, ending in a separator unless empty
  size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    i = 1;
  } else if (!root.empty()) {
    out = root.back() == '/' ? root : root + '/';
  }
  // One lookup settles the common case of a plain name spelled as on the disk; otherwise folders
  // may have to be listed.
  if (Ascii(p) && Exists(files, out + p.substr(i))) return out + p.substr(i);
  // Walk the components: each one by its UTF-8 name, its bytes, or without regard to case.
  while (i <= p.size()) {
    // With root "/g" and the name "Pics\A.BMP", where the disk holds "pics/a.bmp", out grows from
    // "/g/" to "/g/pics/" and then "/g/pics/a.bmp". Each component is looked up in the folder
    // already resolved, so the order matters.
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    const std::string part = p.substr(i, j - i);
    if (!part.empty()) {
      out = Entry(files, out, part);
      if (j < p.size()) out += '/';
    }
    i = j + 1;
  }
  return out;
}

namespace {
// Windows-1252 codes 0x80..0x9F; 0 marks the five undefined codes.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// For example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string Cp1252ToUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char b : s) {
    char32_t c = b;
    // An undefined code keeps its own value: 0x81 becomes U+0081, written C2 81, which
    // Utf8ToCp1252 turns back into 0x81.
    if (b >= 0x80 && b <= 0x9F) c = kHigh[b - 0x80] ? kHigh[b - 0x80] : b;
    AppendUtf8(out, c);
  }
  return out;
}

// Malformed UTF-8 fails the same way as a character outside the code page. The offset in `bad` is
// that of the sequence's first byte, even when a later byte is the wrong one.
bool Utf8ToCp1252(const std::string& s, std::string& out, size_t* bad) {
  out.clear();
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) { c = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
    else { if (bad) *bad = i; return false; }
    // Tested before the continuation bytes are read, so a sequence cut off by the end of the text
    // is never read past it.
    if (i + len > s.size()) { if (bad) *bad = i; return false; }
    for (size_t k = 1; k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) { if (bad) *bad = i; return false; }
      c = (c << 6) | (cb & 0x3F);
    }
    int code = -1;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      code = static_cast<int>(c);
    } else {
      // The zeros marking undefined codes cannot match here, because a zero character took the
      // branch above. E2 82 AC decodes to 0x20AC, found at index 0, giving 0x80.
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c) code = 0x80 + k;
      // The five undefined codes round-trip as the C1 characters of the same value.
      if (code < 0 && c >= 0x80 && c <= 0x9F && kHigh[c - 0x80] == 0) code = static_cast<int>(c);
    }
    // U+0080 ends here too: byte 0x80 already means 0x20AC, so it has no code of its own.
    if (code < 0) { if (bad) *bad = i; return false; }
    out += static_cast<char>(code);
    i += len;
  }
  return true;
}

}  // namespace km
