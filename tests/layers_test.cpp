// The include graph of src/: the platform folder knows nothing of the engine, and the folders
// include each other in no loop beyond the ones still listed here (each to be taken apart; a
// loop that goes away must leave the list, and no new one may come).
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

TEST(Layers, FolderLoopsAreOnlyTheKnownOnes) {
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
  std::set<Edge> inLoops;
  for (const auto& [edge, where] : edges)
    if (reach[edge.second].count(edge.first)) inLoops.insert(edge);
  // The command handlers still live beside the records they work on, so the subsystem folders
  // include the game aggregate, which includes their records.
  const std::set<Edge> known = {
      {"game", "graphics"},   {"game", "logic"},      {"game", "script"},    {"graphics", "game"},
      {"graphics", "script"}, {"logic", "game"},      {"logic", "graphics"}, {"logic", "script"},
      {"script", "game"},     {"script", "graphics"}, {"script", "logic"},
  };
  for (const Edge& e : inLoops) EXPECT_TRUE(known.count(e)) << "a new loop: " << edges.at(e);
  for (const Edge& e : known)
    EXPECT_TRUE(inLoops.count(e)) << e.first << " -> " << e.second
                                  << " is in no loop any more: take it off the list";
}

}  // namespace
}  // namespace km::test
