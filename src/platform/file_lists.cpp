// Listings of the open dialog's drive, directory and file controls.
#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>

#include "platform/controls.h"
#include "platform/platform.h"

namespace km {

namespace {

// /proc/mounts writes blanks, tabs, newlines and backslashes in mount points as octal escapes.
std::string UnescapeMount(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool UnderFolder(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The names `make` lists, taken from the layer's memo while its folders are unchanged; `key`
// tells what was listed (the kind of list, its folder and its pattern).
template <class Make>
std::vector<std::string> Remembered(FileLayer& files, const std::string& key, Make make) {
  const uint64_t stamp = files.ListingStamp();
  if (stamp == 0) return make();
  if (const std::vector<std::string>* kept = files.listings.Find(stamp, key)) return *kept;
  return files.listings.Keep(stamp, key, make());
}

// The mounted volumes the drive list offers, the root first.
std::vector<std::string> Drives(FileLayer& files) {
  std::vector<std::string> drives = {"/"};
  const std::string mounts = files.Mounts();
  for (size_t at = 0; at < mounts.size();) {
    size_t end = mounts.find('\n', at);
    if (end == std::string::npos) end = mounts.size();
    // The mount point is the second field of the line.
    const std::string_view line(mounts.data() + at, end - at);
    at = end + 1;
    const size_t dev = line.find_first_not_of(" \t");
    const size_t gap = line.find_first_of(" \t", dev);
    const size_t from = line.find_first_not_of(" \t", gap);
    if (from == std::string_view::npos) continue;
    const std::string_view field = line.substr(from, line.find_first_of(" \t", from) - from);
    // Only a mount point under a folder of removable volumes is a drive; the escapes and the
    // conversion of names leave those plain ASCII beginnings as they are.
    if (field.starts_with("/media/") || field.starts_with("/mnt/") || field.starts_with("/run/media/"))
      drives.push_back(PathFromDisk(UnescapeMount(std::string(field))));
  }
  std::sort(drives.begin() + 1, drives.end());
  drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
  return drives;
}

}  // namespace

const std::vector<std::string>* ListingMemo::Find(uint64_t stamp, const std::string& key) const {
  if (stamp != stamp_) return nullptr;
  const auto it = names_.find(key);
  return it == names_.end() ? nullptr : &it->second;
}

const std::vector<std::string>& ListingMemo::Keep(uint64_t stamp, const std::string& key,
                                                  std::vector<std::string> names) {
  if (stamp != stamp_) {
    names_.clear();
    stamp_ = stamp;
  }
  return names_[key] = std::move(names);
}

void DriveList::Refresh(FileLayer& files) {
  drives = Remembered(files, "M", [&files] { return Drives(files); });
  if (std::find(drives.begin(), drives.end(), drive) == drives.end()) {
    // The volume that holds the home folder.
    const std::string cwd = home.empty() ? PathFromDisk(files.CurrentDirectory()) : home;
    drive = drives.front();
    for (const std::string& d : drives)
      if (UnderFolder(cwd, d) && d.size() > drive.size()) drive = d;
  }
  Changed();
}

namespace {
bool Glob(const std::string& pattern, const std::string& name) {
  // '*' and '?' only, without regard to case.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto lower = AsciiLower;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The folder's entries that are folders (or, with !wantDirs, everything else) and whose name
// passes `keep`, as the engine names them (`dir` too is the engine's name of the folder).
template <class Keep>
std::vector<std::string> List(FileLayer& files, const std::string& dir, bool wantDirs, Keep keep) {
  std::vector<std::string> out;
  std::vector<FolderEntry> entries;
  if (!files.List(dir.empty() ? "" : ResolvePath(files, "", dir), entries)) return out;
  for (const FolderEntry& e : entries) {
    const std::string name = NameFromDisk(e.name);
    if (name == "." || name == ".." || e.kind == PathKind::Missing || !keep(name)) continue;
    if ((e.kind == PathKind::Folder) == wantDirs) out.push_back(name);
  }
  // In the desktop's order: by name without regard to case. A name held both in UTF-8 and in
  // older Windows-1252 bytes is listed once; it opens the UTF-8 one.
  std::sort(out.begin(), out.end(),
            [](const std::string& a, const std::string& b) { return LessNoCase(a, b) || (!LessNoCase(b, a) && a < b); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}
}  // namespace

void DirList::Refresh(FileLayer& files) {
  entries = Remembered(files, "D" + path, [&] { return List(files, path, true, [](const std::string&) { return true; }); });
  Changed();
}

void FileList::Refresh(FileLayer& files) {
  const std::string keep = SelectedName();
  items = Remembered(files, "F" + path + '\0' + pattern,
                     [&] { return List(files, path, false, [this](const std::string& n) { return Glob(pattern, n); }); });
  const auto at = std::find(items.begin(), items.end(), keep);
  selected = at == items.end() ? -1 : static_cast<int>(at - items.begin());
  Changed();
}

}  // namespace km
