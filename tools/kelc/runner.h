// kelc run: plays a game headless from a list of actions and prints a JSON transcript.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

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

// Writes the scene shots of a run as PNG files. A scene that did not change since the last shot
// is encoded once; the encoding runs on worker threads while the run goes on.
class Surface;
class ShotWriter {
 public:
  ShotWriter();
  ~ShotWriter();
  ShotWriter(const ShotWriter&) = delete;
  ShotWriter& operator=(const ShotWriter&) = delete;
  // The top-left w x h of the surface, as it is now, to the file `path`.
  void Add(const Surface& s, int w, int h, const std::string& path);
  // Waits for every file; returns the paths that could not be written.
  std::vector<std::string> Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace km
