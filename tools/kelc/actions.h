// The action lines of `kelc run`, parsed and resolved against the game's model. The headless and
// the real-window runners carry them out each in their own way.
#pragma once

#include <cstdint>
#include <string>

namespace km {

class Game;

struct Action {
  std::string verb;             // click, choose, key, type, select, dblclick, cd, drive, wait, settle
  std::string window, control;  // the control acted on; for choose and key, the button they press
  std::string text;             // type: the text (UTF-8); list actions: the argument; key: Enter or Escape
  int64_t ms = 0;               // wait and settle
  std::string refused;          // why the model refuses the action, or ""
};

// False when the line cannot be parsed. Refusals of list actions are decided when they run.
bool ResolveAction(Game& g, const std::string& line, Action& a);
bool IsListVerb(const std::string& verb);

// Why a click on this control would be refused, or "".
std::string ClickRefusalText(Game& g, const std::string& window, const std::string& control);
// No timer other than the sound repeat is running.
bool Settled(Game& g);

std::string TrimLine(const std::string& s);
std::string AbsolutePath(const std::string& path);

}  // namespace km
