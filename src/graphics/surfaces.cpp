#include "graphics/surfaces.h"

#include "shell/game.h"

namespace km {

const char* const kBufferMemoryText =
    "Insufficient memory.  Kelmoor cannot continue. Close other Windows applications to free up more RAM.";
const char* const kNotReadyTitle = "Kelmoor not ready";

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
  if (!g.backend.AllowBufferAllocation()) {
    g.backend.MessageBox(kNotReadyTitle, kBufferMemoryText);
    return;
  }
  g.BackBuffer.Resize(kSceneWidth, kSceneHeight, kWhite);
  g.WorkBuffer.Resize(kSceneWidth, kSceneHeight, kWhite);
  g.BuffersReady = true;
}

void CaptureScene(Game& g) {
  Blit(g.BackBuffer, 0, 0, kSceneWidth, kSceneHeight, g.readin.scene, 0, 0, Rop::SrcCopy);
}

void ShowWork(Game& g) {
  if (!g.BuffersReady) return;
  if (g.ViewMode == 1) {
    BlitToWindow(g, g.ViewArg1, g.ViewArg2, kSceneWidth - g.ViewArg3, kSceneHeight - g.ViewArg4,
                 g.WorkBuffer, g.ViewArg1, g.ViewArg2, Rop::SrcCopy);
  } else {
    Present(g, 0, 0, kSceneWidth, kSceneHeight);
  }
}

}  // namespace km
