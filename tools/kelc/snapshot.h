// Snapshot and restore of everything the story depends on: the game window's state, every
// control's caption, text, enabled and visible state, the menu list, the timers, the random
// generator and the script channel position. Pixels are not part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace km {

class Game;
class HeadlessBackend;
class Window;

// A snapshot is an opaque byte string, compact enough to keep many of them queued.
std::string TakeSnapshot(Game& g, HeadlessBackend& b);
// Puts the game back into the snapshot's state; the program is running again afterwards.
void RestoreSnapshot(Game& g, HeadlessBackend& b, const std::string& snapshot);

// The part of the state that decides what happens next, as bytes: two states with the same
// key behave the same. Leaves out pixels, narration and label texts, the sound name, the
// random generator and the phase of the sound-repeat timer.
// `closed`: a window written as hidden whatever it is.
void StateKey(Game& g, HeadlessBackend& b, std::string& key, const Window* closed = nullptr);
// The state key without what loading a saved game replaces: the story integers, ResumeLabel and
// the script position, and without the menu's list, which the menu clears when it opens. With the saved label and story, it decides the game a load resumes, since
// everything else keeps its value across a load.
void LoadKeptKey(Game& g, HeadlessBackend& b, std::string& key);

struct Hash128 {
  uint64_t lo = 0, hi = 0;
  bool operator==(const Hash128& o) const { return lo == o.lo && hi == o.hi; }
};
// For hashed containers of fingerprints, which are well mixed already.
struct HashOf {
  size_t operator()(const Hash128& h) const { return static_cast<size_t>(h.lo ^ (h.hi * 0x9E3779B97F4A7C15ull)); }
};
Hash128 HashBytes(const std::string& bytes);

}  // namespace km
