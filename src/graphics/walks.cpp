// Walks of the player and the guest figure.
#include "script/commands.h"
#include "shell/game.h"

namespace km {

After CmdRight(Game&) { return After::Continue; }
After CmdLeft(Game&) { return After::Continue; }
After CmdUp(Game&) { return After::Continue; }
After CmdDown(Game&) { return After::Continue; }
After CmdGRight(Game&) { return After::Continue; }
After CmdGLeft(Game&) { return After::Continue; }
After CmdXGLeft(Game&) { return After::Continue; }
After CmdGUp(Game&) { return After::Continue; }
After CmdGDown(Game&) { return After::Continue; }
After CmdPwSet(Game&) { return After::Continue; }

}  // namespace km
