/*
 * Builds the scene in memory and copies the result to the window. BackBuffer holds the background
 * and WorkBuffer the picture in progress: Restore erases from the first, DrawMasked adds a figure,
 * BlitToWindow shows the result and tells the backend. CreateBuffers must have given both buffers
 * their size before that.
 */
#include "graphics/surfaces.h"

#include "platform/platform.h"
#include "script/interpreter.h"
#include "script/reader.h"
#include "shell/game.h"

namespace km {

const char* const kBufferMemoryText =
    "Insufficient memory.  Kelmoor cannot continue. Close other Windows applications to free up more RAM.";
const char* const kNotReadyTitle = "Kelmoor not ready";

// The AND must come first: it clears the target where the mask is 0, and the XOR then sets the
// picture there. Target 0x55, mask 0x00, picture 0x3C gives 0x3C; mask 0xFF with picture 0x00
// keeps 0x55.
void DrawMasked(Surface& dest, int x, int y, int w, int h, const Surface& mask, const Surface& picture) {
  Blit(dest, x, y, w, h, mask, 0, 0, Rop::SrcAnd);
  Blit(dest, x, y, w, h, picture, 0, 0, Rop::SrcInvert);
}

void Restore(Game& g, Surface& dest, int x, int y, int w, int h) {
  Blit(dest, x, y, w, h, g.BackBuffer, x, y, Rop::SrcCopy);
}

void BlitToWindow(Game& g, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, Rop rop) {
  Blit(g.readin.scene, dx, dy, w, h, src, sx, sy, rop);
  g.backend.ScenePresented({dx, dy, w, h});
}

void Present(Game& g, int x, int y, int w, int h) {
  BlitToWindow(g, x, y, w, h, g.WorkBuffer, x, y, Rop::SrcCopy);
}

void CreateBuffers(Game& g) {
  if (g.BuffersReady) return;
  // The platform decides whether the two bitmaps can be had (the old memory compaction and
  // allocation); a refusal leaves the game running without buffers.
  if (!g.backend.AllowBufferAllocation()) {
    g.backend.MessageBox(kNotReadyTitle, kBufferMemoryText);
    return;
  }
  g.BackBuffer.Resize(kSceneWidth, kSceneHeight, kWhite);
  g.WorkBuffer.Resize(kSceneWidth, kSceneHeight, kWhite);
  // Set last, so a refused allocation leaves it false and a later call asks again.
  g.BuffersReady = true;
}

void CaptureScene(Game& g) {
  Blit(g.BackBuffer, 0, 0, kSceneWidth, kSceneHeight, g.readin.scene, 0, 0, Rop::SrcCopy);
}

void ShowWork(Game& g) {
  if (!g.BuffersReady) return;
  if (g.ViewMode == 1) {
    // ViewArg3 and ViewArg4 are amounts taken off the full size: 40 and 70 show 600 x 300. The
    // subtraction is done in 64 bits because an extreme argument would overflow int.
    BlitToWindow(g, g.ViewArg1, g.ViewArg2, Coord(int64_t{kSceneWidth} - g.ViewArg3),
                 Coord(int64_t{kSceneHeight} - g.ViewArg4), g.WorkBuffer, g.ViewArg1, g.ViewArg2, Rop::SrcCopy);
  } else {
    Present(g, 0, 0, kSceneWidth, kSceneHeight);
  }
}

void LoadSlot(Game& g, const std::string& name, Surface& dest) {
  (void)g;
  switch (LoadPicture(ResolvePath(name), dest)) {
    case LoadResult::Ok: return;
    // Relies on Fail not returning; otherwise control would run on into the general error.
    case LoadResult::NotFound: Fail(ScriptError::FileNotFound);
    case LoadResult::Undecodable:
    case LoadResult::TooLarge: break;
  }
  Fail(ScriptError::Unknown);
}

Surface& GuestPicture(Game& g, int64_t i) {
  if (i < 0 || i >= GuestHolder::kSlots) Fail(ScriptError::Unknown);
  return g.guest.guest[i];
}

Surface& GuestMask(Game& g, int64_t i) {
  if (i < 0 || i >= GuestHolder::kSlots) Fail(ScriptError::Unknown);
  return g.guest.guestmat[i];
}

void CutKeyword(Game& g, size_t n) {
  if (g.ScriptLine.size() < n + 1) Fail(ScriptError::Unknown);
  // Also drops the one character after the keyword; a line of exactly n + 1 characters becomes
  // empty.
  g.ScriptLine.erase(0, n + 1);
}

int SlotDigit(Game& g) {
  const std::string& line = g.ScriptLine;
  g.SlotNumber = line.empty() ? 0 : WholeNumber(line.substr(line.size() - 1));
  return g.SlotNumber;
}

int RowLine(Game& g, int base) { return FlipRow(base, NumberLine(g)); }

}  // namespace km
