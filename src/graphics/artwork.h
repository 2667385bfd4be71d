// The built-in pictures: the start picture, the player's walking frames, the initial slot images.
#pragma once

#include "platform/surface.h"

namespace km {
struct SpriteHolder;
struct GuestHolder;
void LoadBuiltInSprites(SpriteHolder& s);
void LoadBuiltInGuests(GuestHolder& g);
// The 640 x 378 picture of the game window before the first scene.
void DrawStartPicture(Surface& s);
}  // namespace km
