// The media command strings of the sound commands.
#pragma once

#include <string>

namespace km {
class Game;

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
