// A file layer that keeps one folder in memory: the explorer saves and loads millions of times,
// and each would otherwise write, flush, list and read a file on the disk.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace km {

// The folder `root` (an absolute path, which need not exist on the disk) and the folders added
// under it hold only what was saved into them here. Everything else is the disk as this layer
// first found it: the game's files do not change while it is explored, so each lookup, folder
// listing, the mount table and the current directory are read once.
class MemoryFiles : public FileLayer {
 public:
  explicit MemoryFiles(std::string root);
  // A folder in memory under the root, empty.
  void AddFolder(const std::string& path);

  bool Replace(const std::string& target, const std::vector<std::string>& pieces) override;
  FileRead Read(const std::string& path, int64_t maxBytes, std::string& out) override;
  PathKind Kind(const std::string& path) override;
  bool List(const std::string& folder, std::vector<FolderEntry>& out) override;
  std::string Mounts() override;
  std::string CurrentDirectory() override;
  std::string Absolute(const std::string& folder) override;
  // Changes when a file or folder is added here or something is written to the disk.
  uint64_t ListingStamp() override { return stamp_; }

 private:
  bool InMemory(const std::string& path) const;
  // The disk's answers are forgotten when something is written there.
  void Forget();

  std::string root_;
  std::set<std::string> folders_;
  std::map<std::string, std::string> files_;  // path -> bytes
  struct Listing {
    bool ok = false;
    std::vector<FolderEntry> entries;
  };
  std::unordered_map<std::string, PathKind> kinds_;
  std::unordered_map<std::string, Listing> listings_;
  std::unordered_map<std::string, std::string> absolute_;
  std::string mounts_, cwd_;
  bool mountsRead_ = false;
  uint64_t stamp_ = 1;
};

}  // namespace km
