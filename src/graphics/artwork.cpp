#include "graphics/artwork.h"

#include "shell/game.h"

namespace km {

namespace {
// A slot of the catalogued size holding a plain built-in image of the given size.
void Slot(Surface& s, int slotW, int slotH, int imgW, int imgH, Pixel fill) {
  s.Resize(slotW, slotH, kBlack);
  for (int y = 0; y < imgH && y < slotH; ++y)
    for (int x = 0; x < imgW && x < slotW; ++x) s.At(x, y) = fill;
}
}  // namespace

void LoadBuiltInSprites(SpriteHolder& s) {
  for (int i = 0; i < 2; ++i) {
    Slot(s.BIGCLIP[i], 105, 73, 104, 73, kBlack);
    Slot(s.BCLIP[i], 57, 97, 56, 95, kBlack);
    Slot(s.rbclip[i], 137, 97, 136, 70, kBlack);
    Slot(s.CLIP[i], 57, 97, 56, 95, kBlack);
  }
  Slot(s.TMAT, 57, 97, 56, 95, kWhite);
  Slot(s.tclip, 57, 97, 56, 95, kBlack);
  for (int i = 0; i < 3; ++i) {
    Slot(s.MATD[i], 57, 97, 56, 95, kWhite);
    Slot(s.PIRD[i], 57, 97, 56, 95, kBlack);
    Slot(s.MATL[i], 57, 97, 56, 95, kWhite);
    Slot(s.PIRL[i], 57, 97, 56, 95, kBlack);
    Slot(s.MATU[i], 49, 89, 48, 88, kWhite);
    Slot(s.PIRU[i], 49, 89, 48, 88, kBlack);
    Slot(s.MATR[i], 57, 97, 56, 95, kWhite);
    Slot(s.PIRR[i], 57, 97, 56, 95, kBlack);
  }
}

void LoadBuiltInGuests(GuestHolder& g) {
  for (int i = 0; i < GuestHolder::kSlots; ++i) {
    Slot(g.guest[i], 345, 417, 56, 95, kBlack);
    Slot(g.guestmat[i], 345, 417, 56, 95, kWhite);
  }
}

void DrawStartPicture(Surface& s) { s.Resize(kSceneWidth, kStartPictureHeight, 0x00406080); }

}  // namespace km
