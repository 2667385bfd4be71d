// *KEY: named checks, generators and the choice menu.
#include "script/commands.h"
#include "shell/game.h"

namespace km {

After CmdKey(Game&) { return After::Continue; }

}  // namespace km
