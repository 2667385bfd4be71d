#include "commands/interpreter.h"

#include <new>
#include <string>
#include <vector>

#include "commands/choices.h"
#include "commands/guard_code.h"
#include "commands/handlers.h"
#include "game/game.h"

namespace km {

const char* const kErrorTitle = "KELMOOR CANNOT continue!";

// The order of the rows is part of the behaviour: every row is tested in turn against what the
// handlers before it left in ScriptLine.
constexpr std::array<CommandRow, kCommandCount> kCommands = {{
    {"*KEY", 4, CmdKey, Inline::None, "", Block::Key, "*KEY", "",
     "A choice menu: up to four lines, then a closing line that begins with *KEY. When the first line begins "
     "with a *KEY word (kelc help keys) that word's check or generator runs instead. Otherwise the lines go "
     "on the answer buttons and the game waits; the caption clicked becomes ChoiceCaption, its choice effect "
     "runs, and reading goes on after the block."},
    {"*IF", 3, CmdIf, Inline::IfText, "", Block::None, "*IF text", "",
     "Runs the lines up to \"*ENDIF text\" only when ChoiceCaption is exactly the text (case and trailing "
     "blanks count); otherwise skips them."},
    {"*GOTO", 5, CmdGoto, Inline::Label, "", Block::None, "*GOTO label", "",
     "Goes on reading after the line \"label:\". The label reached last is what a saved game resumes at."},
    {"*DONE", 5, CmdDone, Inline::None, "", Block::None, "*DONE", "", "Ends the game at once."},
    {"*JUMP", 5, CmdJump, Inline::Label, "", Block::None, "*JUMP label", "", "The same as *GOTO."},
    {"*ANSWER", 7, CmdAnswer, Inline::None, "", Block::Answer, "*ANSWERn", "",
     "After *TALK: the section for reply n (0, 1 or 2). The matching section's text lines, up to the next "
     "line that begins with *ANSWER, are shown with a Continue button. The last section is followed by one "
     "more *ANSWER line without a number."},
    {"*BUBBLE", 7, CmdBubble, Inline::None, "", Block::Bubble, "*BUBBLE", "",
     "A speech bubble: two lines that are skipped, bubble text lines, and a closing line that begins with "
     "\"*END BUB\". A random one of the lines stays in the bubble; the scene on screen becomes the "
     "background."},
    {"*XBUBBLE", 8, CmdXBubble, Inline::None, "", Block::None, "*XBUBBLE", "", "Hides the speech bubbles."},
    {"*OPEN", 5, CmdOpen, Inline::None, "s", Block::None, "*OPEN", "sound name",
     "Opens the sound file named on the next line (nothing while sound is switched off)."},
    {"*PLAY", 5, CmdPlay, Inline::None, "", Block::None, "*PLAY", "",
     "Plays the sound opened last, repeating while it stays open."},
    {"*STOP", 5, CmdStop, Inline::None, "s", Block::None, "*STOP", "sound name",
     "Stops and closes the sound named on the next line."},
    {"*TALK", 5, CmdTalk, Inline::None, "", Block::Talk, "*TALK", "",
     "A reply menu: three reply lines and a closing line. The replies go on the three reply buttons and the "
     "game waits; the *ANSWER sections that follow answer the reply chosen."},
    {"*TEXT", 5, CmdText, Inline::None, "", Block::Text, "*TEXT", "",
     "Narration: the lines up to a closing line that begins with *TEXT are joined, with nothing in between, "
     "into the narration box. End each line with a blank where a word follows."},
    {"*SHOW", 5, CmdShow, Inline::FileName, "", Block::None, "*SHOW file", "",
     "Shows the picture file as the new scene (the name as written) and "
     "hides the speech bubbles."},
    {"*RIGHT", 6, CmdRight, Inline::Fields4, "", Block::None, "*RIGHT x1 y1 x2 y2", "",
     "Walks the player figure right from (x1, y1) to (x2, y2) in steps of 8 pixels; y is measured upward "
     "from the base line 386. The buttons are locked during the walk."},
    {"*LEFT", 5, CmdLeft, Inline::Fields4, "", Block::None, "*LEFT x1 y1 x2 y2", "",
     "Walks the player figure left, as *RIGHT."},
    {"*UP", 3, CmdUp, Inline::Fields4, "", Block::None, "*UP x1 y1 x2 y2", "",
     "Walks the player figure up (away), as *RIGHT."},
    {"*DOWN", 5, CmdDown, Inline::Fields4, "", Block::None, "*DOWN x1 y1 x2 y2", "",
     "Walks the player figure down (nearer), as *RIGHT."},
    {"*LOADGUEST", 10, CmdLoadGuest, Inline::None, "nnnbb", Block::None, "*LOADGUEST",
     "count|width|height|picture base name|mask base name",
     "Loads a guest figure's frames: pictures base + 1.dat .. base + count.dat and their masks, each width x "
     "height."},
    {"*XLOADGUEST", 11, CmdXLoadGuest, Inline::None, "nndd", Block::None, "*XLOADGUEST",
     "width|height|picture name|mask name",
     "Loads one more guest picture and mask (name + \".dat\") into the guest slot after the last one "
     "loaded."},
    {"*LOADBMP", 8, CmdLoadBmp, Inline::None, "nnnd", Block::None, "*LOADBMP",
     "count|width|height|picture name",
     "Loads the picture name + \".dat\" into the first count guest slots (no masks)."},
    {"*GRIGHT", 7, CmdGRight, Inline::Fields4, "", Block::None, "*GRIGHT x1 y1 x2 y2", "",
     "Walks the guest figure (the frames loaded last) right, as *RIGHT."},
    {"*GLEFT", 6, CmdGLeft, Inline::Fields4, "", Block::None, "*GLEFT x1 y1 x2 y2", "",
     "Walks the guest figure left, as *RIGHT."},
    {"*XGLEFT", 7, CmdXGLeft, Inline::Fields4, "", Block::None, "*XGLEFT x1 y1 x2 y2", "",
     "Walks the guest figure left and ends on the last frame of the series; y is measured from 400."},
    {"*GUP", 4, CmdGUp, Inline::Fields4, "", Block::None, "*GUP x1 y1 x2 y2", "",
     "Walks the guest figure up, as *RIGHT."},
    {"*GDOWN", 6, CmdGDown, Inline::Fields4, "", Block::None, "*GDOWN x1 y1 x2 y2", "",
     "Walks the guest figure down, as *RIGHT."},
    {"*SAVE", 5, CmdSave, Inline::SlotDigit, "", Block::None, "*SAVEn", "",
     "Keeps the background under the end point of the last walk (61 x 101) in patch n (1 or 2), then takes "
     "the scene on screen as the background."},
    {"*BSAVE", 6, CmdBSave, Inline::SlotDigit, "", Block::None, "*BSAVEn", "",
     "Keeps the background at the end point of the last walk (61 x 101) in patch n (1 or 2)."},
    {"*XBSETSAVE", 10, CmdXBSetSave, Inline::SlotDigit, "nn", Block::None, "*XBSETSAVEn", "x|y",
     "Keeps the background at (x, y) (61 x 101; y from 400) in patch n (1 or 2)."},
    {"*BSAXY", 6, CmdBSaXY, Inline::SlotDigit, "", Block::None, "*BSAXYn", "",
     "Notes the end point of the last walk as the place of patch n (1 or 2) without copying anything."},
    {"*GSAVE", 6, CmdGSave, Inline::SlotDigit, "", Block::None, "*GSAVEn", "",
     "Keeps a 130 x 121 area of the background at the end point of the last walk in patch n (1 or 2)."},
    {"*BIGSAVE", 8, CmdBigSave, Inline::SlotDigit, "", Block::None, "*BIGSAVEn", "",
     "Keeps a 91 x 101 area of the background at the end point of the last walk in patch n (1 or 2)."},
    {"*XSAVE", 6, CmdXSave, Inline::SlotDigit, "", Block::None, "*XSAVEn", "",
     "Keeps a 161 x 201 area of the background at the end point of the last walk (n is not used)."},
    {"*BLOAD", 6, CmdBLoad, Inline::SlotDigit, "", Block::None, "*BLOADn", "",
     "Puts patch n of *BSAVE or *XBSETSAVE back into the background."},
    {"*GLOAD", 6, CmdGLoad, Inline::SlotDigit, "", Block::None, "*GLOADn", "",
     "Puts patch n of *GSAVE back into the background."},
    {"*XLOAD", 6, CmdXLoad, Inline::SlotDigit, "", Block::None, "*XLOADn", "",
     "Puts the area of *XSAVE back into the background (n is not used)."},
    {"*BIGLOAD", 8, CmdBigLoad, Inline::SlotDigit, "", Block::None, "*BIGLOADn", "",
     "Puts patch n of *BIGSAVE back into the background."},
    {"*LOAD", 5, CmdLoad, Inline::SlotDigit, "", Block::None, "*LOADn", "",
     "Puts patch n of *SAVE back into the background."},
    {"*PUTUP", 6, CmdPutUp, Inline::None, "nnnnff", Block::None, "*PUTUP",
     "x|y|width|height|picture file|mask file",
     "Draws a masked picture (file names as written) onto the scene at (x, y)."},
    {"*BSET", 5, CmdBSet, Inline::SlotDigit, "nn", Block::None, "*BSETn", "x|y",
     "Draws guest picture n - 1 with its mask into the background at (x, y)."},
    {"*WSET", 5, CmdWSet, Inline::SlotDigit, "nn", Block::None, "*WSETn", "x|y",
     "Draws guest picture n - 1 with its mask onto the scene being composed at (x, y)."},
    {"*WPUT", 5, CmdWPut, Inline::SlotDigit, "nn", Block::None, "*WPUTn", "x|y",
     "Copies guest picture n - 1 (no mask) into the background at (x, y)."},
    {"*BSHOW", 6, CmdBShow, Inline::None, "", Block::None, "*BSHOW", "",
     "Shows the background on the window."},
    {"*HSAVE", 6, CmdHSave, Inline::None, "", Block::None, "*HSAVE", "",
     "Takes the scene on screen as the background."},
    {"*FLOAT", 6, CmdFloat, Inline::None, "nnnn", Block::None, "*FLOAT", "repeats|delay|x|y",
     "Plays the guest frames, masked, at (x, y) over the background, repeats times, one frame every delay "
     "ms; the story goes on when it ends."},
    {"*STORECLIP", 10, CmdStoreClip, Inline::None, "nnff", Block::None, "*STORECLIP",
     "width|height|file 1|file 2",
     "Loads the two pictures (names as written) that *FLY and *FLICKER alternate."},
    {"*FLY", 4, CmdFly, Inline::None, "nnnn", Block::None, "*FLY", "delay|repeats|x|y",
     "Alternates the two *STORECLIP pictures at (x, y) while the story goes on."},
    {"*FLICKER", 8, CmdFlicker, Inline::None, "nnnn", Block::None, "*FLICKER", "delay|repeats|x|y",
     "Flashes the second *STORECLIP picture at (x, y); the story goes on when it ends."},
    {"*PLOAD", 6, CmdPLoad, Inline::None, "nnnb", Block::None, "*PLOAD", "count|width|height|base name",
     "Loads frames base + 1.dat .. base + count.dat for *PFADE and *RFADE."},
    {"*PFADE", 6, CmdPFade, Inline::None, "nnnn", Block::None, "*PFADE", "repeats|delay|x|y",
     "Plays the *PLOAD frames forward at (x, y) (y from 369), for example curtains opening; the story goes "
     "on when it ends."},
    {"*RFADE", 6, CmdRFade, Inline::None, "nnnn", Block::None, "*RFADE", "repeats|delay|x|y",
     "Plays the *PLOAD frames backward, as *PFADE."},
    {"*RESETB", 7, CmdResetB, Inline::None, "fnnnn", Block::None, "*RESETB", "file|width|height|x|y",
     "Copies a picture (name as written) into the background at (x, y) (y from 369) without showing it."},
    {"*COPYBACKTOWORK", 15, CmdCopyBackToWork, Inline::None, "", Block::None, "*COPYBACKTOWORK", "",
     "Starts a new composition from the background."},
    {"*DISPLAYWORK", 12, CmdDisplayWork, Inline::None, "", Block::None, "*DISPLAYWORK", "",
     "Shows the composition on the window."},
    {"*WINDOW", 7, CmdWindow, Inline::Fields4, "", Block::None, "*WINDOW a b c d", "",
     "Sets the view for the walks: a = 0 the whole scene, otherwise view 1 with b, c, d."},
    {"*LWINDOW", 8, CmdLWindow, Inline::Fields4, "", Block::None, "*LWINDOW a b c d", "",
     "As *WINDOW, but view 2."},
    {"*FLASH", 6, CmdFlash, Inline::None, "nnnn", Block::None, "*FLASH", "repeats|delay|x|y",
     "Flashes the guest frames, masked, at (x, y); the story goes on when it ends."},
    {"*PWSET", 6, CmdPwSet, Inline::None, "nn", Block::None, "*PWSET", "x|y",
     "Draws the player figure, standing, into the composition at (x, y) (y from 400) without showing it."},
}};

namespace {
// Every argument line has a name.
constexpr bool EveryArgLineNamed() {
  for (const CommandRow& row : kCommands) {
    size_t lines = 0, names = row.args[0] ? 1 : 0;
    while (row.lines[lines]) ++lines;
    for (const char* c = row.args; *c; ++c) names += *c == '|';
    if (lines != names) return false;
  }
  return true;
}
static_assert(EveryArgLineNamed());
}  // namespace

std::string ArgName(const CommandRow& row, size_t k) {
  const std::string names = row.args;
  size_t start = 0;
  for (size_t i = 0; i < k; ++i) {
    start = names.find('|', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return names.substr(start, names.find('|', start) - start);
}

namespace {

constexpr int kIndexLines = 200;  // label-index lines examined by a jump

void SpendLines(Game& g, int n = 1) {
  g.budget.lines += n;
  if (g.budget.lines > g.budget.maxLines) Fail(ScriptError::Unknown);
  CheckDrawing(g);
}

// The raw line buffer, reused so that reading a line allocates nothing in the steady state.
std::string& ReadRaw(Game& g) {
  SpendLines(g);
  if (!g.channel.ReadLine(g.rawLine)) Fail(ScriptError::Unknown);  // read past the end of the file
  return g.rawLine;
}

// Reads stored lines, seen in place in the channel's buffer, until a non-empty one that `wanted`
// accepts (the main loop and the *IF skip read most lines of a script this way); every non-empty
// line passed must decode. Each line is charged to the budget as SpendLines does; nothing draws
// while lines are passed over, so the drawing is checked once.
template <class Wanted>
std::string_view NextStoredLine(Game& g, Wanted wanted) {
  CheckDrawing(g);
  CallBudget& budget = g.budget;
  for (;;) {
    if (++budget.lines > budget.maxLines) Fail(ScriptError::Unknown);
    std::string_view raw;
    bool decodable;
    if (!g.channel.ReadLineView(raw, g.rawLine, decodable)) Fail(ScriptError::Unknown);  // past the end
    if (raw.empty()) continue;
    if (!decodable) Fail(ScriptError::Unknown);
    if (wanted(raw)) return raw;
  }
}

// DecodeLine: the plain text goes straight into ScriptLine.
void Decode(Game& g, std::string_view raw) {
  if (!Unscramble(raw, g.ScriptLine)) Fail(ScriptError::Unknown);
}

// The rows by the second character of their keyword (every keyword starts with '*'), in table
// order, so that a line is tested only against the rows that can match it: the first such row,
// and after each row the next one with the same second character.
struct RowIndex {
  static constexpr uint8_t kNone = 0xFF;
  std::array<uint8_t, 256> first;
  std::array<uint8_t, kCommandCount> next;
  // Whether a stored line's second byte can begin a keyword's second character.
  std::array<bool, 256> storedSecond{};
  RowIndex() {
    first.fill(kNone);
    next.fill(kNone);
    for (size_t r = kCommands.size(); r-- > 0;) {
      const auto second = static_cast<unsigned char>(kCommands[r].keyword[1]);
      next[r] = first[second];
      first[second] = static_cast<uint8_t>(r);
      storedSecond[static_cast<unsigned char>(second + kScrambleOffset)] = true;
    }
  }
};
const RowIndex kRows;

// Every keyword is n characters long.
constexpr bool KeywordLengthsMatch() {
  for (const CommandRow& row : kCommands)
    if (std::char_traits<char>::length(row.keyword) != row.n) return false;
  return true;
}
static_assert(KeywordLengthsMatch());

// Whether the line begins with the row's keyword, once its first two characters are known to.
bool RestMatches(const std::string& line, const CommandRow& row) {
  if (line.size() < row.n) return false;
  for (unsigned k = 2; k < row.n; ++k)
    if (line[k] != row.keyword[k]) return false;
  return true;
}

}  // namespace

bool MayStartCommand(std::string_view line) {
  return line.size() >= 2 && line[0] == '*' && kRows.first[static_cast<unsigned char>(line[1])] != RowIndex::kNone;
}

namespace {

// Tests the rows in order against ScriptLine; after a handler returns, testing goes on with the
// following rows against what the handler left in ScriptLine. Returns false when a handler left
// the interpreter.
bool Dispatch(Game& g) {
  size_t next = 0;
  for (;;) {
    const std::string& line = g.ScriptLine;
    if (line.size() < 2 || line[0] != '*') return true;  // no keyword can match
    unsigned r = kRows.first[static_cast<unsigned char>(line[1])];
    while (r != RowIndex::kNone && (r < next || !RestMatches(line, kCommands[r]))) r = kRows.next[r];
    if (r == RowIndex::kNone) return true;
    next = r + 1;
    switch (kCommands[r].handler(g)) {
      case After::Continue: break;
      case After::NextLine: return true;
      case After::Leave: return false;
    }
  }
}

std::string MessageFor(ScriptError::Kind k) {
  switch (k) {
    case ScriptError::OutOfMemory: return "Out of Memory!";
    case ScriptError::FileNotFound: return "KELMOOR files not found!";
    case ScriptError::LabelNotFound: return "File Error!";
    case ScriptError::Unknown: break;
  }
  return "Unknown Error!";
}

void Run(Game& g) {
  g.readin.Text1_0.SetVisible(false);
  g.readin.Text1_1.SetVisible(false);
  if (g.ModeWord() == "digit") {
    CheckDigit(g);
    return;
  }
  if (g.ResumePending == 1) {
    g.ResumePending = 0;
    g.ScriptLine = "*GOTO " + g.ResumeLabel.substr(0, g.ResumeLabel.empty() ? 0 : g.ResumeLabel.size() - 1);
    if (!Dispatch(g)) return;
  } else {
    ApplyChoiceEffects(g);
  }
  for (;;) {
    // Effects leave the interpreter when they start and re-enter it when they finish, so no
    // line is read while one is running.
    if (g.EffectRunning == 1 && g.EffectFinished == 0) return;
    if (g.RestartPending == 1) {
      g.ScriptLine = "*GOTO j1";
      g.RestartPending = 0;
    } else {
      // A line that does not start with '*' and a keyword's second character matches no row:
      // it only has to decode.
      const std::string_view raw = NextStoredLine(g, [](std::string_view stored) {
        return stored.size() >= 2 && static_cast<unsigned char>(stored[0]) == '*' + kScrambleOffset &&
               kRows.storedSecond[static_cast<unsigned char>(stored[1])];
      });
      Decode(g, raw);
    }
    if (!Dispatch(g)) return;
  }
}

}  // namespace

void ShowErrorAndEnd(Game& g, const std::string& text) {
  g.backend.MessageBox(kErrorTitle, text);
  g.ws.EndProgram();
}

void RunScript(Game& g) {
  std::string message;
  g.budget.Start();
  try {
    Run(g);
    return;
  } catch (const ScriptError& e) {
    message = MessageFor(e.kind);
  } catch (const std::bad_alloc&) {
    message = "Out of Memory!";
  } catch (const std::length_error&) {
    message = "Out of Memory!";
  }
  ShowErrorAndEnd(g, message);
}

void SpendStep(Game& g) {
  if (++g.budget.lines > g.budget.maxLines) Fail(ScriptError::Unknown);
}

void SpendPicture(Game& g) {
  if (++g.budget.pictures > g.budget.maxPictures) Fail(ScriptError::Unknown);
}

void CheckDrawing(Game& g) {
  if (PixelsDrawn() - g.budget.pixelsAtStart > g.budget.maxPixels) Fail(ScriptError::Unknown);
}

const std::string& NextNonEmptyLine(Game& g) {
  while (ReadRaw(g).empty()) {
  }
  Decode(g, g.rawLine);
  return g.ScriptLine;
}

void SkipToLine(Game& g, const std::string& line) {
  // A plain code above 255 - offset has no stored form, so then no line can match and the
  // search runs on to the end of the file.
  struct Skipping {
    ScriptChannel& channel;
    explicit Skipping(ScriptChannel& c) : channel(c) { channel.skipping = true; }
    ~Skipping() { channel.skipping = false; }
  } skipping(g.channel);
  NextStoredLine(g, [&](std::string_view raw) { return raw.size() == line.size() && IsStoredForm(raw, line); });
  g.ScriptLine = line;
}

const std::string& NextLine(Game& g) {
  Decode(g, ReadRaw(g));
  return g.ScriptLine;
}

void SkipRawLine(Game& g) { ReadRaw(g); }

int NumberLine(Game& g) { return WholeNumber(NextLine(g)); }

void SplitArgs(Game& g) {
  std::string* fields[3] = {&g.Arg1, &g.Arg2, &g.Arg3};
  for (std::string* f : fields) {
    size_t k = g.ScriptLine.find(' ');
    if (k == std::string::npos) Fail(ScriptError::Unknown);
    *f = g.ScriptLine.substr(0, k);
    g.ScriptLine.erase(0, k + 1);
  }
  g.Arg4 = g.ScriptLine;
}

namespace {

// Whether the channel is open on the version of the script file this player action finds.
bool ChannelOnScript(const Game& g) {
  const ScriptFile& script = g.folder.CheckScriptName(g.ScriptFileName);
  return script.regular && g.channel.IsOpen() && g.channel.Path() == script.path && g.channel.Stamp() == script.stamp;
}

}  // namespace

void SeekLabel(Game& g, const std::string& name) {
  const std::string key = name + ":";
  SpendLines(g, kIndexLines);  // a jump is charged for the index it may examine
  // The file stays open, and its index parsed, while the same version of it is there; a file
  // replaced or touched before this player action is opened and read again, as a fresh lookup
  // would.
  if (!ChannelOnScript(g)) {
    const ScriptFile& script = g.folder.CheckScriptName(g.ScriptFileName);
    g.channel.Close();
    if (!script.regular || !g.channel.Open(script.path)) Fail(ScriptError::FileNotFound);
  }
  const LabelIndex::Hit hit = g.channel.Labels().Find(key);
  switch (hit.outcome) {
    case LabelIndex::Outcome::Found: break;
    case LabelIndex::Outcome::NotFound: Fail(ScriptError::LabelNotFound);
    case LabelIndex::Outcome::Unreadable: Fail(ScriptError::Unknown);
  }
  if (!g.channel.Reposition(hit.pos)) Fail(ScriptError::Unknown);
  g.ResumeLabel = key;
}

bool LabelExists(const Game& g, const std::string& name) {
  const std::string key = name + ":";
  if (const LabelIndex* labels = g.channel.LabelsRead(); labels && ChannelOnScript(g))
    return labels->Find(key).outcome == LabelIndex::Outcome::Found;
  ScriptChannel channel;
  return channel.Open(g.folder.Resolve(g.ScriptFileName)) && channel.Labels().Find(key).outcome == LabelIndex::Outcome::Found;
}

}  // namespace km
