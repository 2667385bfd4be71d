// kelc play: builds a story and plays it in the real window; when the source changes it rebuilds,
// restarts and replays the player's inputs so far with the same random draws.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/options.h"

namespace km {

const cli::Command& PlayCommand();
// `kelc play [--game DIR] [--seed N] SRC`: 0 when the player closes the game window, 1 when the
// first build fails, 2 for a bad command line.
int RunPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace km
