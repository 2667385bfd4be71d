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
}  // namespace km
