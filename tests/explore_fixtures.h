// Stories and helpers shared by the kelc explore suites.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "explore.h"

namespace km::test {

// Four roads: north jumps to a missing label, south loops on one menu for ever, east and west
// end the game at two different *DONE lines; k5 is never reached.
inline const char* const kCrossing =
    "j1:\n*TEXT\nYou stand at a crossing. \n*TEXT\n"
    "*KEY\nGo north\nGo south\nGo east\nGo west\n*KEY\n"
    "*IF Go north\n*GOTO k99\n*ENDIF Go north\n"
    "*IF Go south\n*GOTO k2\n*ENDIF Go south\n"
    "*IF Go east\n*GOTO k3\n*ENDIF Go east\n"
    "*GOTO k4\n"
    "k2:\n*KEY\nWait\n*KEY\n*GOTO k2\n"
    "k3:\n*DONE\n"
    "k4:\n*TEXT\nThe west road ends here. \n*TEXT\n*DONE\n"
    "k5:\n*DONE\n";

// The captions of a path's actions.
inline std::vector<std::string> Captions(const std::vector<ExploreAction>& path) {
  std::vector<std::string> c;
  for (const ExploreAction& a : path) c.push_back(a.caption);
  return c;
}

// The JSON report without what depends on the clock or the thread count.
inline std::string Timeless(const std::string& json) {
  static const std::regex timing("\"(states_per_second|seconds|threads)\":[^,]*,");
  return std::regex_replace(json, timing, "");
}

}  // namespace km::test
