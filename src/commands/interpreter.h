// The interpreter: RunScript, the command table and the line-reading patterns.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace km {

class Game;

// What the dispatch does after a handler returns.
enum class After {
  Continue,  // test the remaining rows against ScriptLine as the handler left it
  NextLine,  // go straight to the next line (*TEXT)
  Leave,     // RunScript returns
};

// What follows a keyword on its own line.
enum class Inline {
  None,       // nothing is read from the rest of the line
  Label,      // a label name after a blank (*GOTO, *JUMP)
  IfText,     // the *IF text after a blank
  Fields4,    // four blank-separated fields (SplitArgs)
  FileName,   // a file name after a blank (*SHOW)
  SlotDigit,  // the last character of the line is the slot number
};

// The block a command reads after its line.
enum class Block { None, Text, Talk, Key, Bubble, Answer };

// Argument lines, one character each: 'n' number, 'f' file name used unchanged, 'd' file name
// + ".dat", 'b' base name of a numbered series (+ i + ".dat"), 's' sound name.
// The last three columns are for authors: the command line as written ("*SAVEn": n is the last
// character), the names of the argument lines separated by '|', and what the command does.
struct CommandRow {
  const char* keyword;
  unsigned n;
  After (*handler)(Game&);
  Inline inl;
  const char* lines;
  Block block;
  const char* usage;
  const char* args;
  const char* meaning;
};

// The name of argument line k of a row ("" when the row has no such line).
std::string ArgName(const CommandRow& row, size_t k);

constexpr int kCommandCount = 58;
extern const std::array<CommandRow, kCommandCount> kCommands;

// Reads and dispatches script lines until a command hands control back to the player.
void RunScript(Game& g);

// Whether the interpreter, looking for the next command, stops at this plain line (it begins with
// '*' and the second character of some keyword); the lines it passes do nothing.
bool MayStartCommand(std::string_view line);

// Line-reading patterns; each leaves the plain text in g.ScriptLine and returns it.
const std::string& NextNonEmptyLine(Game& g);
// NextNonEmptyLine until the plain text equals `line` (which ScriptLine then holds). The lines
// passed over are only checked for being decodable, not decoded.
void SkipToLine(Game& g, const std::string& line);
const std::string& NextLine(Game& g);
void SkipRawLine(Game& g);
// A numeric argument line: the next line by the leading-number rule, rounded.
int NumberLine(Game& g);

// Splits g.ScriptLine into Arg1..Arg4 and leaves ScriptLine = Arg4.
void SplitArgs(Game& g);

// Counts one walk step drawn as a line read against the current call's budget: a walk whose steps
// draw nothing (a figure of no size on the scene) is bounded like any loop.
void SpendStep(Game& g);
// Counts one picture load against the current call's budget.
void SpendPicture(Game& g);
// Checks the pixels drawn so far in the current call against its budget (every line read does;
// a walk does at every step).
void CheckDrawing(Game& g);

// Positions the script channel after a label and sets ResumeLabel.
void SeekLabel(Game& g, const std::string& name);
// Whether the script file's label index holds `name` where SeekLabel would find it. Touches
// nothing of the running game.
bool LabelExists(const Game& g, const std::string& name);

extern const char* const kErrorTitle;  // "KELMOOR CANNOT continue!"
// The fatal message box, then the end of the program.
[[noreturn]] void ShowErrorAndEnd(Game& g, const std::string& text);

}  // namespace km
