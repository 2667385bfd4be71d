// The saved-game writer and reader: 56 scrambled lines, the label name and the story integers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "commands/interpreter.h"
#include "game/game.h"
#include "persistence/dialogs.h"
#include "persistence/saved_game.h"
#include "platform/platform.h"
#include "script/reader.h"

namespace km {

const char* const kNotSavedTitle = "KELMOOR NOT Saved!";
const char* const kNotLoadedTitle = "KELMOOR NOT Loaded!";

bool WriteSavedLine(FileLayer& files, std::FILE* channel, const std::string& text) {
  std::string stored;
  if (!Scramble(text, stored)) return false;
  stored += "\r\n";
  return files.Write(channel, stored.data(), stored.size());
}

namespace {

// The story integer of one stored line.
bool SavedNumber(const std::string& raw, int16_t& value) {
  std::string plain;
  if (!Unscramble(raw, plain)) return false;
  const int v = WholeNumber(plain);
  if (v < INT16_MIN || v > INT16_MAX) return false;
  value = static_cast<int16_t>(v);
  return true;
}

}  // namespace

bool ReadSavedNumber(ScriptChannel& channel, int16_t& value) {
  std::string raw;
  return channel.ReadLine(raw) && SavedNumber(raw, value);
}

// The label a saved game resumes at. A label name ending in a letter is a sub-section of the
// label without that letter (k12b resumes at k12); a name ending in a letter whose shortened
// form is no label of the script (road, with no roa) is kept whole, so the game can be loaded.
std::string SavedLabel(const Game& g) {
  std::string label = g.ResumeLabel;
  if (!label.empty()) label.pop_back();  // the colon
  if (label.empty()) return label;
  const char c = label.back();
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return label;
  std::string parent = label.substr(0, label.size() - 1);
  return !LabelExists(g, parent) && LabelExists(g, label) ? label : parent;
}

namespace {

// The plain lines of a saved game.
std::vector<std::string> SavedLines(const Game& g) {
  std::vector<std::string> lines;
  lines.push_back(SavedLabel(g));
  for (int16_t v : g.story.v) lines.push_back(v < 0 ? std::to_string(v) : " " + std::to_string(v));
  return lines;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The marker that only this writer's temporaries carry: nothing else in a folder is ever
// removed as a leftover.
const char kTempMarker[] = ".kmtmp-";
constexpr size_t kTempMarkerSize = sizeof kTempMarker - 1;
constexpr size_t kTempRandomSize = 6;
// A temporary whose contents changed less than this long ago may be another writer's live file.
constexpr time_t kStaleTempSeconds = 60;

// The name stem of a temporary beside `base`: "." + base + ".kmtmp-", to which six random
// characters are added, or, where that would pass the folder's name limit, a stem made from a
// hash of the name.
std::string TempStem(const std::string& base, size_t nameMax) {
  if (1 + base.size() + kTempMarkerSize + kTempRandomSize <= nameMax) return "." + base + kTempMarker;
  char hash[24];
  std::snprintf(hash, sizeof hash, ".kel%016zx", std::hash<std::string>{}(base));
  return hash + std::string(kTempMarker);
}

// Removes temporaries of this target that an interrupted save left behind: files with the
// stem and six more characters, not changed for a minute (a live writer's file is newer).
void RemoveStaleTemps(const std::string& folder, const std::string& stem) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (name.size() == stem.size() + kTempRandomSize && name.compare(0, stem.size(), stem) == 0 &&
        ::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime >= kStaleTempSeconds)
      ::unlinkat(::dirfd(d), name.c_str(), 0);
  }
  ::closedir(d);
}

// Six random name characters from the kernel's generator.
std::string RandomNameCharacters() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kTempRandomSize];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof bytes) return "";
  std::string out;
  for (unsigned char b : bytes) out += kChars[b % (sizeof kChars - 1)];
  return out;
}

// Gives the unnamed file `fd` the name `name`: directly by its descriptor where the process may,
// else through /proc. errno tells why it failed.
bool LinkUnnamed(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the unnamed file `fd` a fresh name "stem" + six characters in `prefix`; "" on failure.
std::string LinkUnderTempName(int fd, const std::string& prefix, const std::string& stem) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string random = RandomNameCharacters();
    if (random.empty()) break;
    const std::string name = prefix + stem + random;
    if (LinkUnnamed(fd, name)) return name;
    if (errno != EEXIST) break;
  }
  return "";
}

// Writes the lines to `f`, flushed to the disk.
bool WriteLines(FileLayer& files, std::FILE* f, const std::vector<std::string>& lines) {
  bool ok = true;
  for (size_t i = 0; ok && i < lines.size(); ++i) ok = WriteSavedLine(files, f, lines[i]);
  return ok && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
}

// Writes the lines to a file beside `target`, flushes it to the disk and only then puts it in
// the target's place, so that a failure leaves an existing file as it was. The file is unnamed
// while it is written (O_TMPFILE), so a kill never leaves one behind; where the file system
// lacks unnamed files, a named temporary is used. A read-only target is not replaced.
bool WriteGameFile(FileLayer& files, std::string target, const std::vector<std::string>& lines) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(target.c_str(), real)) target = real;  // write the file the link names
  }
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) return false;
  const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string folder = prefix.empty() ? "." : prefix;
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t nameMax = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
  if (base.size() > nameMax) return false;

  mode_t mode;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return false;
    // Read-only: no write permission for anyone, or none for this user.
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const std::string stem = TempStem(base, nameMax);
  RemoveStaleTemps(folder, stem);

  std::string temp;  // the named temporary, if one is used
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  if (fd >= 0) {
    ::fchmod(fd, mode);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
      ::close(fd);
      return false;
    }
    bool ok = WriteLines(files, f, lines);
    bool named = true;  // false: the unnamed file could not be given any name
    // A new target gets the file's first name directly; an existing one is replaced by renaming
    // a name given just now.
    if (ok && (exists || !LinkUnnamed(::fileno(f), target))) {
      temp = LinkUnderTempName(::fileno(f), prefix, stem);
      named = !temp.empty();
    }
    ok = std::fclose(f) == 0 && ok;
    if (ok && named) {
      ok = temp.empty() || ::rename(temp.c_str(), target.c_str()) == 0;
      if (!ok) ::unlink(temp.c_str());
      if (ok) SyncFolder(folder);
      return ok;
    }
    if (!ok) {
      if (!temp.empty()) ::unlink(temp.c_str());
      return false;
    }
    // Unnamed files cannot be linked here (no /proc, no right to link a descriptor): the save is
    // written again under a named temporary.
  }

  temp = prefix + stem + "XXXXXX";
  fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, mode);
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  bool ok = WriteLines(files, f, lines);
  ok = std::fclose(f) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace

namespace {

// The next line of `rest`, which ends at a carriage return (a line feed right after it belongs
// to the terminator) or at the end; false when nothing is left.
bool NextLine(std::string_view& rest, std::string& out) {
  if (rest.empty()) return false;
  const size_t cr = rest.find('\r');
  out.assign(rest.substr(0, cr));
  if (cr == std::string_view::npos) {
    rest = {};
  } else {
    rest.remove_prefix(cr + 1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  }
  return true;
}

}  // namespace

// Reads and checks the whole file before anything of the running game is touched.
LoadOutcome ReadGameFile(const std::string& path, std::string& label, std::array<int16_t, kStoryCount>& values) {
  try {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? LoadOutcome::NotFound : LoadOutcome::Error;
    // Only a regular file no larger than a saved game can be, its size taken from the file that
    // was opened, and nothing is read otherwise: a device or a FIFO in its place, or a huge file,
    // would never end or fill the memory.
    std::string bytes;
    if (ReadRegularFile(path, kMaxSavedGameBytes, bytes) != FileRead::Ok) return LoadOutcome::Error;
    std::string_view rest = bytes;
    std::string raw;
    if (!NextLine(rest, raw) || !Unscramble(raw, label)) return LoadOutcome::Error;
    for (int16_t& v : values)
      if (!NextLine(rest, raw) || !SavedNumber(raw, v)) return LoadOutcome::Error;
    return LoadOutcome::Ok;
  } catch (const std::bad_alloc&) {
    return LoadOutcome::OutOfMemory;
  } catch (const std::length_error&) {
    return LoadOutcome::OutOfMemory;
  }
}

void SaveGame(Game& g) {
  bool ok = false;
  try {
    ok = WriteGameFile(*g.backend.files, g.folder.Resolve(g.SaveForm.FilenameBox.Text()), SavedLines(g));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  if (!ok) g.backend.MessageBox(kNotSavedTitle, "File Error!");
}

void LoadGame(Game& g) {
  std::string label;
  std::array<int16_t, kStoryCount> values{};
  switch (ReadGameFile(g.folder.Resolve(g.Form2.List1.Entry(1)), label, values)) {
    case LoadOutcome::Ok: break;
    case LoadOutcome::NotFound: g.backend.MessageBox(kNotLoadedTitle, "File NOT found!"); return;
    case LoadOutcome::Error: g.backend.MessageBox(kNotLoadedTitle, "File Error!"); return;
    case LoadOutcome::OutOfMemory: ShowErrorAndEnd(g, "Out of Memory!"); return;
  }
  // A label the script does not hold would end the program at the jump: refuse the file instead
  // and let play go on where it stood.
  if (!LabelExists(g, label)) {
    g.backend.MessageBox(kNotLoadedTitle, "File Error!");
    return;
  }
  g.ResumeLabel = label + ":";
  g.story.v = values;
  g.ResumePending = 1;
  RunScript(g);
}

}  // namespace km
