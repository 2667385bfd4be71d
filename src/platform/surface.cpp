#include "platform/surface.h"

#include <algorithm>
#include <cstring>

namespace km {

void Surface::Resize(int w, int h, Pixel fill) {
  w_ = std::max(0, w);
  h_ = std::max(0, h);
  px_.assign(static_cast<size_t>(w_) * h_, fill);
}

void Surface::Fill(Pixel p) { std::fill(px_.begin(), px_.end(), p); }

void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy,
          Rop rop) {
  // Clip against the source, then the destination, moving both origins together.
  auto clip = [&](int& d, int& s, int& len, int srcLimit, int destLimit) {
    if (s < 0) {
      d -= s;
      len += s;
      s = 0;
    }
    if (d < 0) {
      s -= d;
      len += d;
      d = 0;
    }
    len = std::min({len, srcLimit - s, destLimit - d});
  };
  clip(dx, sx, w, src.Width(), dest.Width());
  clip(dy, sy, h, src.Height(), dest.Height());
  if (w <= 0 || h <= 0) return;

  const bool overlap = &dest == &src;
  if (overlap && dy > sy) {
    // Copy bottom-up so an overlapping move within one surface reads unchanged rows.
    for (int row = h - 1; row >= 0; --row) {
      Pixel* d = dest.Row(dy + row) + dx;
      const Pixel* s = src.Row(sy + row) + sx;
      switch (rop) {
        case Rop::SrcCopy: std::memmove(d, s, static_cast<size_t>(w) * sizeof(Pixel)); break;
        case Rop::SrcAnd: for (int i = 0; i < w; ++i) d[i] &= s[i]; break;
        case Rop::SrcInvert: for (int i = 0; i < w; ++i) d[i] ^= s[i]; break;
      }
    }
    return;
  }
  for (int row = 0; row < h; ++row) {
    Pixel* d = dest.Row(dy + row) + dx;
    const Pixel* s = src.Row(sy + row) + sx;
    switch (rop) {
      case Rop::SrcCopy: std::memmove(d, s, static_cast<size_t>(w) * sizeof(Pixel)); break;
      case Rop::SrcAnd:
        for (int i = 0; i < w; ++i) d[i] &= s[i];
        break;
      case Rop::SrcInvert:
        for (int i = 0; i < w; ++i) d[i] ^= s[i];
        break;
    }
  }
}

}  // namespace km
