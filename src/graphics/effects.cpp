// Timed screen effects and the view commands.
#include "script/commands.h"
#include "shell/game.h"

namespace km {

// These handlers leave the game untouched and answer After::Continue, with which a command lets
// the interpreter read on, so none of them ends the run.
After CmdFloat(Game&) { return After::Continue; }
After CmdFly(Game&) { return After::Continue; }
After CmdFlicker(Game&) { return After::Continue; }
After CmdPLoad(Game&) { return After::Continue; }
After CmdPFade(Game&) { return After::Continue; }
After CmdRFade(Game&) { return After::Continue; }
After CmdResetB(Game&) { return After::Continue; }
After CmdWindow(Game&) { return After::Continue; }
After CmdLWindow(Game&) { return After::Continue; }
After CmdFlash(Game&) { return After::Continue; }

}  // namespace km

#include "graphics/effects.h"

namespace km {
// Attaches no timer, so calling it changes nothing.
void WireEffectTimers(Game&) {}
}  // namespace km
