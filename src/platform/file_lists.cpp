// Listings of the open dialog's drive, directory and file controls.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/controls.h"

namespace km {

void DriveList::Refresh() {
  drives = {"/"};
  std::ifstream mounts("/proc/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream in(line);
    std::string dev, dir;
    in >> dev >> dir;
    if (dir.rfind("/media/", 0) == 0 || dir.rfind("/mnt/", 0) == 0 || dir.rfind("/run/media/", 0) == 0)
      drives.push_back(dir);
  }
  if (drive.empty()) drive = drives.front();
  Changed();
}

namespace {
bool Glob(const std::string& pattern, const std::string& name) {
  // '*' and '?' only, without regard to case.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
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

std::vector<std::string> List(const std::string& dir, bool wantDirs) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::stat((dir + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) == wantDirs) out.push_back(name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

void DirList::Refresh() {
  entries = List(path, true);
  Changed();
}

void FileList::Refresh() {
  items.clear();
  for (const std::string& name : List(path, false))
    if (Glob(pattern, name)) items.push_back(name);
  selected = -1;
  Changed();
}

}  // namespace km
