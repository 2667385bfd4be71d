// The blit compositions and shared drawing routines of the scene.
#pragma once

#include <cstdint>
#include <string>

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

// Coordinate arithmetic is done in 64 bits and brought back into int range here; anything this
// far out lies off every surface anyway.
inline int Coord(int64_t v) {
  constexpr int64_t kFar = int64_t{1} << 30;
  return static_cast<int>(v < -kFar ? -kFar : (v > kFar ? kFar : v));
}
// A script y value turned into a pixel row: base - v.
inline int FlipRow(int base, int v) { return Coord(int64_t{base} - v); }

// Loads a bitmap file (name resolved as the old desktop did) into a slot at its top-left.
// Inside an interpreter call: a missing file fails with FileNotFound, an undecodable or
// oversized one with Unknown.
void LoadSlot(Game& g, const std::string& name, Surface& dest);

// Slot i of the guest bank; a number naming no slot fails with Unknown.
Surface& GuestPicture(Game& g, int64_t i);
Surface& GuestMask(Game& g, int64_t i);

// Argument helpers of the graphics commands.
// Cuts g.ScriptLine down to the text after its keyword (n characters) and one blank.
void CutKeyword(Game& g, size_t n);
// The slot digit: the numeric value of the command line's last character (0 for a non-digit);
// also stored in SlotNumber.
int SlotDigit(Game& g);
// A y argument line flipped against its base line.
int RowLine(Game& g, int base);

extern const char* const kBufferMemoryText;
extern const char* const kNotReadyTitle;

}  // namespace km
