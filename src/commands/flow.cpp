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
  const std::string target = Cut(g.ScriptLine, 4);
  if (target == g.ChoiceCaption) return After::Continue;
  SkipToLine(g, "*ENDIF " + target);
  return After::Continue;
}

After CmdDone(Game& g) { g.ws.EndProgram(); }

}  // namespace km
