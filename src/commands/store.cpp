// The picture store and restore commands.
#include "commands/handlers.h"
#include "commands/surfaces.h"
#include "game/game.h"

namespace km {

// *PUTUP adds this to its height line before rounding. Whole heights stay as written; a half
// rounds up, so an object is never drawn a row short of what the script asked for.
constexpr double kPutUpHeightAddend = 0.1;

namespace {

constexpr int kMaxStoredRow = 275;

int ClampRow(int64_t y) { return Coord(y > kMaxStoredRow ? kMaxStoredRow : y); }

// A slot of CLIP, BCLIP or rbclip: digits 1 and 2 name slots 0 and 1.
Surface& PatchSlot(Surface (&slots)[2], int n) {
  if (n < 1 || n > 2) Fail(ScriptError::Unknown);
  return slots[n - 1];
}

// A copy of a scene-buffer rectangle into the top-left of a patch slot.
void Take(Surface& slot, const Surface& from, int x, int y, int w, int h) {
  Blit(slot, 0, 0, w, h, from, x, y, Rop::SrcCopy);
}
void Put(Surface& to, int x, int y, int w, int h, const Surface& slot) {
  Blit(to, x, y, w, h, slot, 0, 0, Rop::SrcCopy);
}

// The placing commands' two argument lines.
void ReadPlace(Game& g) {
  g.PicX = NumberLine(g);
  g.PicY = RowLine(g, 400);
}

void StoreClipPosition(Game& g, int n) {
  g.ClipX[static_cast<size_t>(n)] = g.WalkX2;
  g.ClipY[static_cast<size_t>(n)] = ClampRow(g.WalkY2);
}

}  // namespace

After CmdShow(Game& g) {
  const std::string name = g.ScriptLine.size() > 6 ? g.ScriptLine.substr(6) : std::string();
  g.ViewMode = 0;
  g.readin.Text1_0.SetVisible(false);
  g.readin.Text1_1.SetVisible(false);
  // The picture goes onto a white window at its top-left, clipped; the window keeps its
  // surface. A picture that cannot be loaded ends the game, so the page may be cleared first.
  Surface& scene = g.readin.scene;
  scene.Fill(kWhite);
  LoadSlot(g, name, scene);
  g.backend.ScenePresented({0, 0, scene.Width(), scene.Height()});
  CaptureScene(g);
  return After::Continue;
}

After CmdHSave(Game& g) {
  CaptureScene(g);
  return After::Continue;
}

After CmdBShow(Game& g) {
  BlitToWindow(g, 0, 0, kSceneWidth, kSceneHeight, g.BackBuffer, 0, 0, Rop::SrcCopy);
  return After::Continue;
}

After CmdCopyBackToWork(Game& g) {
  Blit(g.WorkBuffer, 0, 0, kSceneWidth, kSceneHeight, g.BackBuffer, 0, 0, Rop::SrcCopy);
  return After::Continue;
}

After CmdDisplayWork(Game& g) {
  ShowWork(g);
  return After::Continue;
}

After CmdSave(Game& g) {
  const int n = SlotDigit(g);
  const auto i = static_cast<size_t>(n);
  g.SaveX[i] = g.WalkX2;
  g.SaveY[i] = ClampRow(g.WalkY2);
  Take(PatchSlot(g.screen2.CLIP, n), g.BackBuffer, g.WalkX2, g.SaveY[i], 61, 101);
  CaptureScene(g);
  return After::Continue;
}

After CmdLoad(Game& g) {
  const int n = SlotDigit(g);
  const auto i = static_cast<size_t>(n);
  Put(g.BackBuffer, g.SaveX[i], g.SaveY[i], 61, 101, PatchSlot(g.screen2.CLIP, n));
  return After::Continue;
}

After CmdBSaXY(Game& g) {
  StoreClipPosition(g, SlotDigit(g));
  return After::Continue;
}

After CmdBSave(Game& g) {
  const int n = SlotDigit(g);
  StoreClipPosition(g, n);
  Take(PatchSlot(g.screen2.BCLIP, n), g.BackBuffer, g.WalkX2, g.ClipY[static_cast<size_t>(n)], 61, 101);
  return After::Continue;
}

After CmdBLoad(Game& g) {
  const int n = SlotDigit(g);
  const auto i = static_cast<size_t>(n);
  Put(g.BackBuffer, g.ClipX[i], g.ClipY[i], 61, 101, PatchSlot(g.screen2.BCLIP, n));
  return After::Continue;
}

After CmdXBSetSave(Game& g) {
  const int n = SlotDigit(g);
  const auto i = static_cast<size_t>(n);
  ReadPlace(g);
  g.ClipX[i] = g.PicX;
  g.ClipY[i] = ClampRow(g.PicY);
  Take(PatchSlot(g.screen2.BCLIP, n), g.BackBuffer, g.ClipX[i], g.ClipY[i], 61, 101);
  return After::Continue;
}

After CmdGSave(Game& g) {
  const int n = SlotDigit(g);
  StoreClipPosition(g, n);
  const int y = Coord(int64_t{g.ClipY[static_cast<size_t>(n)]} + 30);
  Take(PatchSlot(g.screen2.rbclip, n), g.BackBuffer, g.WalkX2, y, 130, 121);
  return After::Continue;
}

After CmdGLoad(Game& g) {
  const int n = SlotDigit(g);
  const auto i = static_cast<size_t>(n);
  Put(g.BackBuffer, g.ClipX[i], Coord(int64_t{g.ClipY[i]} + 30), 130, 121, PatchSlot(g.screen2.rbclip, n));
  return After::Continue;
}

After CmdBigSave(Game& g) {
  const int n = SlotDigit(g);
  StoreClipPosition(g, n);
  Take(PatchSlot(g.screen2.rbclip, n), g.BackBuffer, g.WalkX2, g.ClipY[static_cast<size_t>(n)], 91, 101);
  return After::Continue;
}

After CmdBigLoad(Game& g) {
  const int n = SlotDigit(g);
  const auto i = static_cast<size_t>(n);
  Put(g.BackBuffer, g.ClipX[i], g.ClipY[i], 91, 101, PatchSlot(g.screen2.rbclip, n));
  return After::Continue;
}

After CmdXSave(Game& g) {
  SlotDigit(g);  // read but not used
  g.ClipX[3] = g.WalkX2;
  g.ClipY[3] = ClampRow(int64_t{g.WalkY2} - 100);
  Take(g.guest.guestmat[10], g.BackBuffer, g.ClipX[3], g.ClipY[3], 161, 201);
  return After::Continue;
}

After CmdXLoad(Game& g) {
  SlotDigit(g);  // read but not used
  Put(g.BackBuffer, g.ClipX[3], g.ClipY[3], 161, 201, g.guest.guestmat[10]);
  g.PicHeight = 161;
  g.PicWidth = 201;
  return After::Continue;
}

After CmdWPut(Game& g) {
  const int n = SlotDigit(g);
  ReadPlace(g);
  Put(g.BackBuffer, g.PicX, g.PicY, g.PicWidth, g.PicHeight, GuestPicture(g, n - 1));
  return After::Continue;
}

After CmdBSet(Game& g) {
  const int n = SlotDigit(g);
  ReadPlace(g);
  DrawMasked(g.BackBuffer, g.PicX, g.PicY, g.PicWidth, g.ViewMode == 1 ? 50 : 88, GuestMask(g, n - 1),
             GuestPicture(g, n - 1));
  return After::Continue;
}

After CmdWSet(Game& g) {
  const int n = SlotDigit(g);
  ReadPlace(g);
  DrawMasked(g.WorkBuffer, g.PicX, g.PicY, g.PicWidth, g.PicHeight, GuestMask(g, n - 1), GuestPicture(g, n - 1));
  return After::Continue;
}

After CmdPutUp(Game& g) {
  g.ObjX = NumberLine(g);
  g.ObjY = RowLine(g, 400);
  g.ObjWidth = NumberLine(g);
  g.ObjHeight = RoundHalfEven(LeadingNumber(NextLine(g)) + kPutUpHeightAddend);
  LoadSlot(g, NextLine(g), g.screen2.tclip);
  LoadSlot(g, NextLine(g), g.screen2.TMAT);
  Restore(g, g.WorkBuffer, g.ObjX, g.ObjY, g.ObjWidth, g.ObjHeight);
  DrawMasked(g.WorkBuffer, g.ObjX, g.ObjY, g.ObjWidth, g.ObjHeight, g.screen2.TMAT, g.screen2.tclip);
  Present(g, g.ObjX, g.ObjY, g.ObjWidth, g.ObjHeight);
  return After::Continue;
}

After CmdLoadBmp(Game& g) {
  g.FrameCount = NumberLine(g);
  g.PicWidth = NumberLine(g);
  g.PicHeight = NumberLine(g);
  const std::string file = NextLine(g) + ".dat";
  // SlotNumber is the loop counter, as in the other loading commands.
  for (g.SlotNumber = 1; g.SlotNumber <= g.FrameCount; ++g.SlotNumber)
    LoadSlot(g, file, GuestPicture(g, g.SlotNumber - 1));
  return After::Continue;
}

After CmdStoreClip(Game& g) {
  g.PicWidth = NumberLine(g);
  g.PicHeight = NumberLine(g);
  LoadSlot(g, NextLine(g), g.guest.guest[0]);
  LoadSlot(g, NextLine(g), g.guest.guest[1]);
  return After::Continue;
}

}  // namespace km
