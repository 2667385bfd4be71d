// *GOTO, *JUMP, *IF and *DONE.
#include "commands/handlers.h"
#include "game/game.h"

namespace km {

namespace {
// The line without its first n characters; a shorter line cannot be cut.
std::string Cut(const std::string& line, size_t n) {
  if (line.size() < n) Fail(ScriptError::Unknown);
  return line.substr(n);
}
}  // namespace

After CmdGoto(Game& g) {
  SeekLabel(g, Cut(g.ScriptLine, 6));
  return After::Continue;
}

After CmdJump(Game& g) { return CmdGoto(g); }

After CmdIf(Game& g) {
  g.readin.PUTTIMER.SetEnabled(false);
  if (g.ScriptLine.size() < 4) Fail(ScriptError::Unknown);
  if (std::string_view(g.ScriptLine).substr(4) == g.ChoiceCaption) return After::Continue;
  // The closing line is "*ENDIF " and the same text.
  g.ScriptLine.replace(0, 4, "*ENDIF ");
  SkipToLine(g, g.ScriptLine);
  return After::Continue;
}

After CmdDone(Game& g) { g.ws.EndProgram(); }

}  // namespace km
