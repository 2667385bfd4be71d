// The guest picture bank loaders.
#include "script/commands.h"
#include "shell/game.h"

namespace km {

After CmdLoadGuest(Game&) { return After::Continue; }
After CmdXLoadGuest(Game&) { return After::Continue; }

}  // namespace km
