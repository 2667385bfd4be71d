// The plain file layer: the disk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/platform.h"

namespace km {

namespace {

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

// Writes the pieces to `f` through `files`, flushed to the disk.
bool WritePieces(FileLayer& files, std::FILE* f, const std::vector<std::string>& pieces) {
  bool ok = true;
  for (size_t i = 0; ok && i < pieces.size(); ++i) ok = files.Write(f, pieces[i].data(), pieces[i].size());
  return ok && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
}

}  // namespace

// The pieces go to a file beside `target`, flushed to the disk, and only then is it put in the
// target's place. The file is unnamed while it is written (O_TMPFILE), so a kill never leaves one
// behind; where the file system lacks unnamed files, a named temporary is used.
bool FileLayer::Replace(const std::string& name, const std::vector<std::string>& pieces) {
  FileLayer& files = *this;
  std::string target = name;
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
    bool ok = WritePieces(files, f, pieces);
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
  bool ok = WritePieces(files, f, pieces);
  ok = std::fclose(f) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}


PathKind KindOf(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? PathKind::Folder : S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
}

PathKind FileLayer::Kind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return KindOf(st);
  return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Error;
}

// The entry's own type answers where the file system gives it; links and entries of unknown type
// are looked up.
bool FileLayer::List(const std::string& folder, std::vector<FolderEntry>& out) {
  out.clear();
  const std::string disk = folder.empty() ? "." : folder;
  DIR* d = ::opendir(disk.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry{name, PathKind::Other};
    if (e->d_type == DT_DIR) {
      entry.kind = PathKind::Folder;
    } else if (e->d_type == DT_REG) {
      entry.kind = PathKind::File;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      const std::string full = disk + "/" + name;
      struct stat st {};
      // A link that leads nowhere is still an entry of the folder; it counts as a file.
      if (::stat(full.c_str(), &st) == 0) entry.kind = KindOf(st);
      else entry.kind = ::lstat(full.c_str(), &st) == 0 ? PathKind::File : PathKind::Missing;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  return true;
}

std::string FileLayer::Mounts() {
  std::ifstream mounts("/proc/mounts");
  std::stringstream text;
  text << mounts.rdbuf();
  return text.str();
}

std::string FileLayer::CurrentDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

std::string FileLayer::Absolute(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  if (ec) p = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "/" : s;
}

FileLayer& PlainFiles() {
  static FileLayer plain;
  return plain;
}

}  // namespace km
