// The save and open dialogs and the saved-game writer and reader.
#pragma once

#include <string>

namespace km {
class Game;
void SaveGame(Game& g);
void LoadGame(Game& g);
// Wires the save dialog's click actions.
void WireDialogs(Game& g);
// Creates (or recreates) the open dialog, hidden, with its lists at the current directory.
void CreateLoadForm(Game& g);
// Actions on the open dialog's lists ("select", "dblclick", "cd", "drive"); returns why the
// action was refused, or "".
std::string DialogAction(Game& g, const std::string& verb, const std::string& window,
                         const std::string& control, const std::string& arg);
}  // namespace km
