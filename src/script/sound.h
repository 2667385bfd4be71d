// The media command strings of the sound commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fields.h"

namespace km {
class Game;

struct SoundState {
  int SoundOpen = 0;
  std::string SoundName;
  // The command strings sent since the last transcript line. Only a run that writes a transcript
  // keeps them (the game itself keeps none), and then at most kMciLogLimit between two lines; the
  // rest are counted in mciDropped.
  static constexpr size_t kMciLogLimit = 10'000;
  bool keepMciLog = false;
  std::vector<std::string> mciLog;
  int64_t mciDropped = 0;

  template <class V>
  void Visit(V& v) {
    v("SoundOpen", SoundOpen, {.decides = false});
    v("SoundName", SoundName, {.decides = false});
    v("keepMciLog", keepMciLog, {.saved = false, .decides = false});
    v("mciLog", mciLog, {.saved = false, .decides = false});
    v("mciDropped", mciDropped, {.saved = false, .decides = false});
  }
};

// "" on success, otherwise the error text ("Unknown error" when there is none).
std::string SendMci(Game& g, const std::string& command);
std::string SendPlay(Game& g, const std::string& name);
// The action of *PLAY; also the start-up sound request and the effects' replays.
void PlaySound(Game& g);
// A tick of the repeat timer: the play request again, unless sound is off.
void RepeatSound(Game& g);
// The main menu's sound switch. Switching off silences whatever plays now; the repeat timer
// keeps running, so switching on again lets its next tick play the sound as before.
void ToggleSound(Game& g);
}  // namespace km
