// The blit compositions and shared drawing routines of the scene.
#pragma once

#include "platform/surface.h"

namespace km {

class Game;

// AND the mask, then XOR the picture, both from (0, 0) of their slots.
void DrawMasked(Surface& dest, int x, int y, int w, int h, const Surface& mask, const Surface& picture);
// Copies the same rectangle of BackBuffer to dest.
void Restore(Game& g, Surface& dest, int x, int y, int w, int h);
// Copies a rectangle of WorkBuffer to the game window.
void Present(Game& g, int x, int y, int w, int h);
// Copies a rectangle of any surface to the game window's scene (and tells the backend).
void BlitToWindow(Game& g, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, Rop rop);
void CreateBuffers(Game& g);
void CaptureScene(Game& g);
void ShowWork(Game& g);

extern const char* const kBufferMemoryText;
extern const char* const kNotReadyTitle;

}  // namespace km
