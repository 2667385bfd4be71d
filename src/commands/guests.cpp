// The guest picture bank loaders *LOADGUEST and *XLOADGUEST.
#include "commands/handlers.h"
#include "commands/surfaces.h"
#include "game/game.h"

namespace km {

After CmdLoadGuest(Game& g) {
  g.FrameCount = NumberLine(g);
  g.PicWidth = NumberLine(g);
  g.PicHeight = NumberLine(g);
  // SlotNumber is the loop counter and is left one past the series.
  const std::string pictures = NextLine(g);
  for (g.SlotNumber = 1; g.SlotNumber <= g.FrameCount; ++g.SlotNumber)
    LoadSlot(g, pictures + std::to_string(g.SlotNumber) + ".dat", GuestPicture(g, g.SlotNumber - 1));
  const std::string masks = NextLine(g);
  for (g.SlotNumber = 1; g.SlotNumber <= g.FrameCount; ++g.SlotNumber)
    LoadSlot(g, masks + std::to_string(g.SlotNumber) + ".dat", GuestMask(g, g.SlotNumber - 1));
  return After::Continue;
}

After CmdXLoadGuest(Game& g) {
  g.FrameCount = 1;
  g.PicWidth = NumberLine(g);
  g.PicHeight = NumberLine(g);
  // The slot follows whatever the previous command left in SlotNumber.
  const int64_t s = int64_t{g.SlotNumber} - 1;
  const std::string picture = NextLine(g) + ".dat";
  LoadSlot(g, picture, GuestPicture(g, s));
  LoadSlot(g, NextLine(g) + ".dat", GuestMask(g, s));
  return After::Continue;
}

}  // namespace km
