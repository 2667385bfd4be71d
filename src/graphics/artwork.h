// The built-in pictures: the start picture, the player's walking frames, the initial slot images.
#pragma once

#include <future>

#include "platform/surface.h"

namespace km {
struct SpriteHolder;
struct GuestHolder;
void LoadBuiltInSprites(SpriteHolder& s);
void LoadBuiltInGuests(GuestHolder& g);
// The 640 x 378 picture of the game window before the first scene.
void DrawStartPicture(Surface& s);
// A scene-sized back buffer holding what capturing the start picture gives (its top rows): made
// once and shared, as every start captures the same picture.
void CaptureStartPicture(Surface& back);
// Paints the built-in pictures, each painted once per process, on a thread of their own: the
// program's other start-up work runs meanwhile, and a first user waits for the picture it needs.
// The future is ready when they are painted (at once, when no thread can be started).
std::future<void> PaintBuiltInArtAhead();
}  // namespace km
