// kelc new: a starter story with placeholder pictures and a sound, ready to build and play.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/options.h"

namespace km {

// The starter's story source, as `kelc new` writes it into story.src.
const std::string& StarterStory();

// Writes the starter into `dir` (created; it must not hold any file yet). False with `error`.
bool WriteStarter(const std::string& dir, std::string& error);

const cli::Command& NewCommand();
// `kelc new DIR`: 1 when DIR cannot be written or is not empty, 2 for a bad command line.
int RunNew(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace km
