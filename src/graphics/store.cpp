// The picture store and restore commands.
#include "script/commands.h"
#include "shell/game.h"

namespace km {

// The handlers in this group take the game unnamed and return After::Continue, so scene buffers,
// picture slots and saved coordinates stay as they were and the script goes on.
After CmdShow(Game&) { return After::Continue; }
After CmdLoadBmp(Game&) { return After::Continue; }
After CmdSave(Game&) { return After::Continue; }
After CmdBSave(Game&) { return After::Continue; }
After CmdXBSetSave(Game&) { return After::Continue; }
After CmdBSaXY(Game&) { return After::Continue; }
After CmdGSave(Game&) { return After::Continue; }
After CmdBigSave(Game&) { return After::Continue; }
After CmdXSave(Game&) { return After::Continue; }
// Loading does not depend on an earlier save, as neither side reads or writes a slot.
After CmdBLoad(Game&) { return After::Continue; }
After CmdGLoad(Game&) { return After::Continue; }
After CmdXLoad(Game&) { return After::Continue; }
After CmdBigLoad(Game&) { return After::Continue; }
After CmdLoad(Game&) { return After::Continue; }
After CmdPutUp(Game&) { return After::Continue; }
After CmdBSet(Game&) { return After::Continue; }
After CmdWSet(Game&) { return After::Continue; }
After CmdWPut(Game&) { return After::Continue; }
After CmdBShow(Game&) { return After::Continue; }
After CmdHSave(Game&) { return After::Continue; }
After CmdStoreClip(Game&) { return After::Continue; }
After CmdCopyBackToWork(Game&) { return After::Continue; }
// Does not call ShowWork, so the window keeps its picture.
After CmdDisplayWork(Game&) { return After::Continue; }

}  // namespace km
