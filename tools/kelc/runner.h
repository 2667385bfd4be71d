// kelc run: plays a game headless from a list of actions and prints a JSON transcript.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace km {

struct RunOptions {
  std::string gameDir;   // "" = the current directory
  std::string shotsDir;  // "" = no screenshots
  bool seeded = false;
  uint64_t seed = 0;
};

// Exit status: 0 normal, 3 after a fatal message box, 2 for an action that cannot be parsed.
int RunTranscript(const RunOptions& options, std::istream& actions, std::ostream& out, std::ostream& err);

// Shared with kelc run --ui (ui_runner.cpp): one transcript line, with the time and message boxes
// taken from `clock`.
class Game;
class HeadlessBackend;
std::string TranscriptLine(Game& g, HeadlessBackend& clock, size_t& boxesSeen, const std::string& action,
                           const std::string& refused);

// Runs one action line headless, as kelc run does; returns false when it cannot be parsed.
// `refused` receives why an action that parsed could not be carried out.
bool PerformAction(Game& g, HeadlessBackend& b, const std::string& line, std::string& refused);

// Writes a surface region as PNG (QtGui); false on failure.
class Surface;
bool WritePng(const Surface& s, int w, int h, const std::string& path);

}  // namespace km
