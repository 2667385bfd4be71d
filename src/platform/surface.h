// Fixed-size 32-bit pixel buffers and the one raster-copy primitive everything is drawn with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

// Pixels are 0x00RRGGBB; the top byte is kept zero.
using Pixel = uint32_t;

constexpr Pixel kWhite = 0x00FFFFFF;
constexpr Pixel kBlack = 0x00000000;

class Surface {
 public:
  Surface() = default;
  Surface(int w, int h, Pixel fill = kBlack) { Resize(w, h, fill); }
  void Resize(int w, int h, Pixel fill = kBlack);
  int Width() const { return w_; }
  int Height() const { return h_; }
  bool Empty() const { return w_ == 0 || h_ == 0; }
  Pixel At(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
  Pixel& At(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
  const Pixel* Row(int y) const { return px_.data() + static_cast<size_t>(y) * w_; }
  Pixel* Row(int y) { return px_.data() + static_cast<size_t>(y) * w_; }
  void Fill(Pixel p);
  const std::vector<Pixel>& Data() const { return px_; }

 private:
  int w_ = 0, h_ = 0;
  std::vector<Pixel> px_;
};

enum class Rop : uint32_t {
  SrcCopy = 0x00CC0020,    // dest = src
  SrcAnd = 0x008800C6,     // dest = dest AND src
  SrcInvert = 0x00660046,  // dest = dest XOR src
};

// Copies the w x h rectangle at (sx, sy) of src to (dx, dy) of dest. The rectangle is clipped
// to both surfaces; destination pixels with no source pixel are left unchanged.
void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy,
          Rop rop);

}  // namespace km
