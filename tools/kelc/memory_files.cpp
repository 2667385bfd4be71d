/*
 * Sends each path either to maps held in memory or to the base file layer, with InMemory deciding
 * which. Paths on the memory side are trimmed of trailing slashes before lookup, so the maps hold
 * one spelling of each. Answers from the base layer about kinds, listings and absolute paths are
 * cached until Forget drops them, while file contents are read afresh each time.
 */
#include "memory_files.h"

namespace km {

namespace {

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty string.
  return slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

MemoryFiles::MemoryFiles(std::string root) : root_(Trimmed(std::move(root))) { folders_.insert(root_); }

void MemoryFiles::AddFolder(const std::string& path) {
  if (folders_.insert(Trimmed(path)).second) ++stamp_;
}

bool MemoryFiles::InMemory(const std::string& path) const {
  // The character after the root must be a slash: with root "/tmp/x", "/tmp/x/f" is in memory but
  // "/tmp/xy" is not.
  return path.compare(0, root_.size(), root_) == 0 && (path.size() == root_.size() || path[root_.size()] == '/');
}

void MemoryFiles::Forget() {
  // The mount table and current directory stay cached, as a written file does not alter them.
  ++stamp_;
  kinds_.clear();
  listings_.clear();
  absolute_.clear();
}

bool MemoryFiles::Replace(const std::string& target, const std::vector<std::string>& pieces) {
  if (!InMemory(target)) {
    Forget();
    return FileLayer::Replace(target, pieces);
  }
  const std::string path = Trimmed(target);
  // The parent must have been added before, and a folder's path cannot become a file.
  if (!folders_.count(Parent(path)) || folders_.count(path)) return false;
  auto [it, added] = files_.try_emplace(path);
  if (added) ++stamp_;  // a file overwritten lists as before
  std::string& bytes = it->second;
  bytes.clear();
  for (const std::string& p : pieces) bytes += p;
  return true;
}

FileRead MemoryFiles::Read(const std::string& path, int64_t maxBytes, std::string& out) {
  if (!InMemory(path)) return FileLayer::Read(path, maxBytes, out);
  out.clear();
  const auto it = files_.find(Trimmed(path));
  if (it == files_.end()) return FileRead::NotFound;
  // A file of exactly maxBytes is still read; a larger one leaves `out` empty.
  if (static_cast<int64_t>(it->second.size()) > maxBytes) return FileRead::TooLarge;
  out = it->second;
  return FileRead::Ok;
}

PathKind MemoryFiles::Kind(const std::string& path) {
  if (InMemory(path)) {
    const std::string p = Trimmed(path);
    return files_.count(p) ? PathKind::File : folders_.count(p) ? PathKind::Folder : PathKind::Missing;
  }
  auto [it, added] = kinds_.try_emplace(path);
  if (added) it->second = FileLayer::Kind(path);
  return it->second;
}

bool MemoryFiles::List(const std::string& folder, std::vector<FolderEntry>& out) {
  if (InMemory(folder)) {
    const std::string f = Trimmed(folder);
    out.clear();
    if (!folders_.count(f)) return false;
    // Folders come first, then files, each group in path order because both containers are sorted.
    for (const std::string& d : folders_)
      if (d != f && Parent(d) == f) out.push_back({d.substr(f.size() + 1), PathKind::Folder});
    for (const auto& [path, bytes] : files_)
      if (Parent(path) == f) out.push_back({path.substr(f.size() + 1), PathKind::File});
    return true;
  }
  auto [it, added] = listings_.try_emplace(folder);
  // A failed listing is cached too, so it is not tried again until Forget.
  if (added) it->second.ok = FileLayer::List(folder, it->second.entries);
  out = it->second.entries;
  return it->second.ok;
}

std::string MemoryFiles::Mounts() {
  if (!mountsRead_) {
    mounts_ = FileLayer::Mounts();
    cwd_ = FileLayer::CurrentDirectory();
    mountsRead_ = true;
  }
  return mounts_;
}

std::string MemoryFiles::CurrentDirectory() {
  // Called for its side effect: the first call also fills cwd_.
  Mounts();
  return cwd_;
}

std::string MemoryFiles::Absolute(const std::string& folder) {
  auto [it, added] = absolute_.try_emplace(folder);
  if (added) it->second = FileLayer::Absolute(folder);
  return it->second;
}

}  // namespace km
