#include "script/interpreter.h"

#include <new>
#include <vector>

#include "logic/choices.h"
#include "logic/guard_code.h"
#include "script/commands.h"
#include "shell/game.h"

namespace km {

const char* const kErrorTitle = "KELMOOR CANNOT continue!";

// The order of the rows is part of the behaviour: every row is tested in turn against what the
// handlers before it left in ScriptLine.
const std::array<CommandRow, kCommandCount> kCommands = {{
    {"*KEY", 4, CmdKey, Inline::None, "", Block::Key},
    {"*IF", 3, CmdIf, Inline::IfText, "", Block::None},
    {"*GOTO", 5, CmdGoto, Inline::Label, "", Block::None},
    {"*DONE", 5, CmdDone, Inline::None, "", Block::None},
    {"*JUMP", 5, CmdJump, Inline::Label, "", Block::None},
    {"*ANSWER", 7, CmdAnswer, Inline::None, "", Block::Answer},
    {"*BUBBLE", 7, CmdBubble, Inline::None, "", Block::Bubble},
    {"*XBUBBLE", 8, CmdXBubble, Inline::None, "", Block::None},
    {"*OPEN", 5, CmdOpen, Inline::None, "s", Block::None},
    {"*PLAY", 5, CmdPlay, Inline::None, "", Block::None},
    {"*STOP", 5, CmdStop, Inline::None, "s", Block::None},
    {"*TALK", 5, CmdTalk, Inline::None, "", Block::Talk},
    {"*TEXT", 5, CmdText, Inline::None, "", Block::Text},
    {"*SHOW", 5, CmdShow, Inline::FileName, "", Block::None},
    {"*RIGHT", 6, CmdRight, Inline::Fields4, "", Block::None},
    {"*LEFT", 5, CmdLeft, Inline::Fields4, "", Block::None},
    {"*UP", 3, CmdUp, Inline::Fields4, "", Block::None},
    {"*DOWN", 5, CmdDown, Inline::Fields4, "", Block::None},
    {"*LOADGUEST", 10, CmdLoadGuest, Inline::None, "nnnbb", Block::None},
    {"*XLOADGUEST", 11, CmdXLoadGuest, Inline::None, "nndd", Block::None},
    {"*LOADBMP", 8, CmdLoadBmp, Inline::None, "nnnd", Block::None},
    {"*GRIGHT", 7, CmdGRight, Inline::Fields4, "", Block::None},
    {"*GLEFT", 6, CmdGLeft, Inline::Fields4, "", Block::None},
    {"*XGLEFT", 7, CmdXGLeft, Inline::Fields4, "", Block::None},
    {"*GUP", 4, CmdGUp, Inline::Fields4, "", Block::None},
    {"*GDOWN", 6, CmdGDown, Inline::Fields4, "", Block::None},
    {"*SAVE", 5, CmdSave, Inline::SlotDigit, "", Block::None},
    {"*BSAVE", 6, CmdBSave, Inline::SlotDigit, "", Block::None},
    {"*XBSETSAVE", 10, CmdXBSetSave, Inline::SlotDigit, "nn", Block::None},
    {"*BSAXY", 6, CmdBSaXY, Inline::SlotDigit, "", Block::None},
    {"*GSAVE", 6, CmdGSave, Inline::SlotDigit, "", Block::None},
    {"*BIGSAVE", 8, CmdBigSave, Inline::SlotDigit, "", Block::None},
    {"*XSAVE", 6, CmdXSave, Inline::SlotDigit, "", Block::None},
    {"*BLOAD", 6, CmdBLoad, Inline::SlotDigit, "", Block::None},
    {"*GLOAD", 6, CmdGLoad, Inline::SlotDigit, "", Block::None},
    {"*XLOAD", 6, CmdXLoad, Inline::SlotDigit, "", Block::None},
    {"*BIGLOAD", 8, CmdBigLoad, Inline::SlotDigit, "", Block::None},
    {"*LOAD", 5, CmdLoad, Inline::SlotDigit, "", Block::None},
    {"*PUTUP", 6, CmdPutUp, Inline::None, "nnnnff", Block::None},
    {"*BSET", 5, CmdBSet, Inline::SlotDigit, "nn", Block::None},
    {"*WSET", 5, CmdWSet, Inline::SlotDigit, "nn", Block::None},
    {"*WPUT", 5, CmdWPut, Inline::SlotDigit, "nn", Block::None},
    {"*BSHOW", 6, CmdBShow, Inline::None, "", Block::None},
    {"*HSAVE", 6, CmdHSave, Inline::None, "", Block::None},
    {"*FLOAT", 6, CmdFloat, Inline::None, "nnnn", Block::None},
    {"*STORECLIP", 10, CmdStoreClip, Inline::None, "nnff", Block::None},
    {"*FLY", 4, CmdFly, Inline::None, "nnnn", Block::None},
    {"*FLICKER", 8, CmdFlicker, Inline::None, "nnnn", Block::None},
    {"*PLOAD", 6, CmdPLoad, Inline::None, "nnnb", Block::None},
    {"*PFADE", 6, CmdPFade, Inline::None, "nnnn", Block::None},
    {"*RFADE", 6, CmdRFade, Inline::None, "nnnn", Block::None},
    {"*RESETB", 7, CmdResetB, Inline::None, "fnnnn", Block::None},
    {"*COPYBACKTOWORK", 15, CmdCopyBackToWork, Inline::None, "", Block::None},
    {"*DISPLAYWORK", 12, CmdDisplayWork, Inline::None, "", Block::None},
    {"*WINDOW", 7, CmdWindow, Inline::Fields4, "", Block::None},
    {"*LWINDOW", 8, CmdLWindow, Inline::Fields4, "", Block::None},
    {"*FLASH", 6, CmdFlash, Inline::None, "nnnn", Block::None},
    {"*PWSET", 6, CmdPwSet, Inline::None, "nn", Block::None},
}};

namespace {

constexpr int kIndexLines = 200;  // label-index lines examined by a jump

void SpendLines(Game& g, int n = 1) {
  g.budget.lines += n;
  if (g.budget.lines > CallBudget::kMaxLines) Fail(ScriptError::Unknown);
}

// The raw line buffer, reused so that reading a line allocates nothing in the steady state.
std::string& ReadRaw(Game& g) {
  SpendLines(g);
  if (!g.channel.ReadLine(g.rawLine)) Fail(ScriptError::Unknown);  // read past the end of the file
  return g.rawLine;
}

// DecodeLine: the plain text goes straight into ScriptLine.
void Decode(Game& g, const std::string& raw) {
  if (!Unscramble(raw, g.ScriptLine)) Fail(ScriptError::Unknown);
}

// Row numbers by the second character of their keyword (every keyword starts with '*'), in
// table order, so that a line is tested only against the rows that can match it.
struct RowIndex {
  std::array<std::vector<uint8_t>, 256> bySecond;
  RowIndex() {
    for (size_t r = 0; r < kCommands.size(); ++r)
      bySecond[static_cast<unsigned char>(kCommands[r].keyword[1])].push_back(static_cast<uint8_t>(r));
  }
};

// Tests the rows in order against ScriptLine; after a handler returns, testing goes on with the
// following rows against what the handler left in ScriptLine. Returns false when a handler left
// the interpreter.
bool Dispatch(Game& g) {
  static const RowIndex index;
  size_t next = 0;
  for (;;) {
    const std::string& line = g.ScriptLine;
    if (line.size() < 2 || line[0] != '*') return true;  // no keyword can match
    const CommandRow* hit = nullptr;
    for (uint8_t r : index.bySecond[static_cast<unsigned char>(line[1])]) {
      if (r < next) continue;
      const CommandRow& row = kCommands[r];
      if (line.compare(0, row.n, row.keyword) == 0) {
        hit = &row;
        next = r + 1u;
        break;
      }
    }
    if (!hit) return true;
    switch (hit->handler(g)) {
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
      const std::string& raw = ReadRaw(g);
      if (raw.empty()) continue;
      // A line that does not start with '*' matches no row: check that it decodes, and go on.
      if (static_cast<unsigned char>(raw[0]) != '*' + kScrambleOffset) {
        if (!Decodable(raw)) Fail(ScriptError::Unknown);
        continue;
      }
      Decode(g, raw);
    }
    if (!Dispatch(g)) return;
  }
}

}  // namespace

void RunScript(Game& g) {
  std::string message;
  g.budget = {};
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
  g.ShowErrorAndEnd(message);
}

void SpendPicture(Game& g) {
  if (++g.budget.pictures > CallBudget::kMaxPictures) Fail(ScriptError::Unknown);
}

const std::string& NextNonEmptyLine(Game& g) {
  while (ReadRaw(g).empty()) {
  }
  Decode(g, g.rawLine);
  return g.ScriptLine;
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

void SeekLabel(Game& g, const std::string& name) {
  const std::string key = name + ":";
  SpendLines(g, kIndexLines);  // a jump is charged for the index it may examine
  // The file stays open, and its index parsed, while the same version of it is there; a file
  // replaced or touched since is opened and read again, as a fresh lookup would.
  const std::string path = ResolvePath(g.ScriptFileName);
  FileStamp stamp;
  if (!StampOf(path, stamp)) Fail(ScriptError::FileNotFound);
  if (!g.channel.IsOpen() || g.channel.Path() != path || !(g.channel.Stamp() == stamp)) {
    g.channel.Close();
    if (!g.channel.Open(path)) Fail(ScriptError::FileNotFound);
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
  ScriptChannel channel;
  return channel.Open(ResolvePath(g.ScriptFileName)) &&
         channel.Labels().Find(name + ":").outcome == LabelIndex::Outcome::Found;
}

}  // namespace km
