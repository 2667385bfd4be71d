// The include graph of src/: the platform folder knows nothing of the engine, and the folders
// include each other in no loop, so each folder stands above everything it includes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace km::test {
namespace {

namespace fs = std::filesystem;

using Edge = std::pair<std::string, std::string>;

// Folder -> folder edges, each with one file that makes it, from the #include "folder/..." lines.
std::map<Edge, std::string> FolderIncludes() {
  std::map<Edge, std::string> edges;
  const fs::path src = fs::path(KM_SOURCE_DIR) / "src";
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    const std::string from = e.path().lexically_relative(src).begin()->string();
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("#include \"", 0) != 0) continue;
      const std::string target = line.substr(10, line.find('"', 10) - 10);
      const size_t slash = target.find('/');
      if (slash == std::string::npos) continue;
      const std::string to = target.substr(0, slash);
      if (to != from && fs::is_directory(src / to))
        edges.emplace(Edge{from, to}, e.path().lexically_relative(src).string() + " includes " + target);
    }
  }
  return edges;
}

TEST(Layers, PlatformIncludesNoEngineFolder) {
  for (const auto& [edge, where] : FolderIncludes()) EXPECT_NE(edge.first, "platform") << where;
}

TEST(Layers, FoldersIncludeEachOtherInNoLoop) {
  const auto edges = FolderIncludes();
  std::set<std::string> folders;
  for (const auto& [edge, where] : edges) folders.insert({edge.first, edge.second});
  // reach[a] = the folders a reaches through includes.
  std::map<std::string, std::set<std::string>> reach;
  for (const auto& [edge, where] : edges) reach[edge.first].insert(edge.second);
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::string& a : folders)
      for (const std::string& b : std::set<std::string>(reach[a]))
        for (const std::string& c : reach[b]) grew |= reach[a].insert(c).second;
  }
  for (const auto& [edge, where] : edges)
    EXPECT_FALSE(reach[edge.second].count(edge.first))
        << "a loop: " << where << ", and " << edge.second << " reaches " << edge.first << " back";
}

}  // namespace
}  // namespace km::test
