// Reading a saved-game file without a running game, as the loader reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "logic/story_state.h"

namespace km {

enum class LoadOutcome { Ok, NotFound, Error, OutOfMemory };

// The label name the file resumes at (without its colon) and the story integers.
LoadOutcome ReadGameFile(const std::string& path, std::string& label, std::array<int16_t, kStoryCount>& values);
// The same through a file layer.
class FileLayer;
LoadOutcome ReadGameFile(FileLayer& files, const std::string& path, std::string& label,
                         std::array<int16_t, kStoryCount>& values);

}  // namespace km
