// The save and open dialogs and the saved-game writer and reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace km {
class Game;
class ScriptChannel;

constexpr int kSavedLines = 56;  // the label name, then the 55 story integers
// The largest saved game: 56 lines of at most 16 characters (a label name has at most 4, a
// 16-bit number at most 6 with its sign, written with a blank or two around it) and CR LF.
constexpr int64_t kMaxSavedGameBytes = kSavedLines * (16 + 2);
extern const char* const kNotSavedTitle;   // "KELMOOR NOT Saved!"
extern const char* const kNotLoadedTitle;  // "KELMOOR NOT Loaded!"

// Writes ResumeLabel and the story state to the file named in the save dialog.
void SaveGame(Game& g);
// Reads the game whose path is in entry 1 of the menu's list and runs the script from its label.
void LoadGame(Game& g);
// The label name (without its colon) a game saved now would resume at.
std::string SavedLabel(const Game& g);

// Reads one line, unscrambles it and takes its number; false for a missing line, a stored code
// below the scramble offset or a value outside the signed 16-bit range.
bool ReadSavedNumber(ScriptChannel& channel, int16_t& value);

// Wires the save dialog's click actions.
void WireDialogs(Game& g);
// Creates (or recreates) the open dialog, hidden, with its lists at the current directory.
void CreateLoadForm(Game& g);
// Reads the open dialog's folders again, keeping the chosen drive, directory and file.
void RefreshLoadForm(Game& g);
// Actions on the open dialog's lists ("select", "dblclick", "cd", "drive"); returns why the
// action was refused, or "".
std::string DialogAction(Game& g, const std::string& verb, const std::string& window,
                         const std::string& control, const std::string& arg);
}  // namespace km
