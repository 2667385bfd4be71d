// A small software canvas for the demo's artwork: a fixed palette, ordered dithering between
// palette colours, filled shapes with outlines, and writers for 24-bit Windows bitmaps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace art {

// Draws into an in-memory grid of colours and saves the result as uncompressed bitmap files. The
// shape methods come down to single-pixel writes through Put, which clips to the grid and marks
// the pixel in a parallel coverage array. That coverage lets a figure be drawn on an empty canvas,
// outlined once all its parts are in place, and then pasted or written with a mask so that
// untouched pixels stay see-through. Gradients and shaded balls choose one of two colours per
// pixel instead of blending, so no new colours appear.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Takes 0xRRGGBB; the casts keep the low byte of each shift, so 0x161624 gives r 0x16, g 0x16, b
// 0x24.
constexpr Rgb Hex(uint32_t v) {
  return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The demo's palette: every pixel of every picture is one of these.
namespace pal {
constexpr Rgb Ink = Hex(0x161624);  // outlines
constexpr Rgb Night = Hex(0x1b1f3b), Indigo = Hex(0x3b2f63), Violet = Hex(0x6b4f8f);
constexpr Rgb Rose = Hex(0xc8728a), Peach = Hex(0xf2a878), Pale = Hex(0xf7d59c);
constexpr Rgb Slate = Hex(0x2e3a4f), BlueGrey = Hex(0x4a5a73), Steel = Hex(0x6f8197),
              Mist = Hex(0xa3b4c4);
constexpr Rgb Umber = Hex(0x5a3a2a), Terra = Hex(0x9a5a3a), Sand = Hex(0xd29b5a),
              Cream = Hex(0xead6a8);
constexpr Rgb Moss = Hex(0x1f3d2b), Leaf = Hex(0x3f6b3a), Lime = Hex(0x7aa04a);
constexpr Rgb Dune = Hex(0xc98b4a), Dune2 = Hex(0xe0b070), Dune3 = Hex(0xf0d090);
constexpr Rgb Teal = Hex(0x2aa198), Cyan = Hex(0x6fd6d0), Neon = Hex(0xff5fa0),
              Gold = Hex(0xffd24a), Red = Hex(0xc0392b);
constexpr Rgb White = Hex(0xf4f4f0), Skin = Hex(0xe8b48a), SkinDark = Hex(0xa86a48);
}  // namespace pal

class Canvas {
 public:
  // The fill colour does not count as coverage: every pixel starts unset, so a covered Paste skips
  // the background.
  Canvas(int w, int h, Rgb fill = pal::Night) : w_(w), h_(h), px_(size_t(w) * h, fill), set_(size_t(w) * h, 0) {}
  int W() const { return w_; }
  int H() const { return h_; }
  bool In(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  // No bounds check here or in IsSet, so the caller must stay inside the canvas; Put is the call
  // that tolerates stray coordinates.
  Rgb Get(int x, int y) const { return px_[size_t(y) * w_ + x]; }
  bool IsSet(int x, int y) const { return set_[size_t(y) * w_ + x] != 0; }
  // The one place that changes a pixel after construction. Shapes rely on its clipping and may run
  // past the edges.
  void Put(int x, int y, Rgb c) {
    if (!In(x, y)) return;
    px_[size_t(y) * w_ + x] = c;
    set_[size_t(y) * w_ + x] = 1;
  }
  // Marks every pixel as unset (a transparent canvas for figures).
  void ClearCoverage() { std::fill(set_.begin(), set_.end(), 0); }

  // Ordered 4x4 dither: t in [0,1] picks between a and b at this pixel.
  static bool Dither(int x, int y, double t) {
    // Holds each threshold 0 to 15 once, scattered so that neighbouring cells differ widely. The &
    // 3 also wraps negative coordinates into 0..3.
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The 0.5 makes both ends exact: t = 0 picks a everywhere, and t = 1 gives 16 > 15.5 even at
    // the highest cell, so b everywhere. At t = 0.5, thresholds 0 to 7 pass, which is half the
    // cells.
    return t * 16.0 > m[y & 3][x & 3] + 0.5;
  }
  void PutMix(int x, int y, Rgb a, Rgb b, double t) { Put(x, y, Dither(x, y, t) ? b : a); }

  void Rect(int x, int y, int w, int h, Rgb c) {
    // Clipping the loop bounds avoids walking off-canvas area; a zero or negative width or height
    // draws nothing.
    for (int j = std::max(0, y); j < std::min(h_, y + h); ++j)
      for (int i = std::max(0, x); i < std::min(w_, x + w); ++i) Put(i, j, c);
  }
  // The border lies inside the w x h box, so it covers the outer pixels of a fill of the same
  // size.
  void Frame(int x, int y, int w, int h, Rgb c) {
    Rect(x, y, w, 1, c);
    Rect(x, y + h - 1, w, 1, c);
    Rect(x, y, 1, h, c);
    Rect(x + w - 1, y, 1, h, c);
  }
  void OutlinedRect(int x, int y, int w, int h, Rgb fill, Rgb ink = pal::Ink) {
    Rect(x, y, w, h, fill);
    Frame(x, y, w, h, ink);
  }
  // Vertical gradient through a list of colours, dithered between neighbours.
  void VGradient(int x, int y, int w, int h, const std::vector<Rgb>& stops) {
    // An empty list must stop here, because size() - 1 would wrap round to a huge unsigned value.
    if (h <= 0 || stops.empty()) return;
    for (int j = 0; j < h; ++j) {
      // Maps the rows onto 0..stops-1, with h == 1 handled apart to avoid dividing by zero. With 3
      // stops and h = 5, row 3 gives pos 1.5: k = 1, t = 0.5, an even mix of the second and third
      // colours.
      const double pos = (stops.size() - 1) * (h == 1 ? 0.0 : double(j) / (h - 1));
      const size_t k = std::min(stops.size() - 1, size_t(pos));
      const double t = pos - double(k);
      // On the last row k is already the final stop, so the next index is clamped to it.
      const Rgb a = stops[k], b = stops[std::min(stops.size() - 1, k + 1)];
      for (int i = x; i < x + w; ++i) PutMix(i, y + j, a, b, t);
    }
  }
  void Ellipse(double cx, double cy, double rx, double ry, Rgb c) {
    // int() cuts towards zero, so the box is widened by one pixel each way; the distance test
    // decides what is painted.
    for (int j = int(cy - ry) - 1; j <= int(cy + ry) + 1; ++j)
      for (int i = int(cx - rx) - 1; i <= int(cx + rx) + 1; ++i) {
        // Tests the pixel's centre, hence the 0.5, in units of the radius, so the edge lies at 1.
        const double dx = (i + 0.5 - cx) / rx, dy = (j + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) Put(i, j, c);
      }
  }
  void OutlinedEllipse(double cx, double cy, double rx, double ry, Rgb fill, Rgb ink = pal::Ink) {
    // Ink goes first and the smaller fill covers its middle, leaving a ring about 1.2 pixels wide.
    Ellipse(cx, cy, rx, ry, ink);
    Ellipse(cx, cy, rx - 1.2, ry - 1.2, fill);
  }
  // Shaded ball: lit from the upper left.
  void ShadedEllipse(double cx, double cy, double rx, double ry, Rgb lit, Rgb dark) {
    for (int j = int(cy - ry) - 1; j <= int(cy + ry) + 1; ++j)
      for (int i = int(cx - rx) - 1; i <= int(cx + rx) + 1; ++i) {
        const double dx = (i + 0.5 - cx) / rx, dy = (j + 0.5 - cy) / ry;
        const double d = dx * dx + dy * dy;
        if (d > 1.0) continue;
        // The rim begins at the square root of 0.86, about 0.93 of the radius. Inside it, dx = dy
        // = -0.6 clamps to 0 (all lit), the centre gives 0.45, and dx = dy = 0.6 clamps to 1 (all
        // dark).
        if (d > 0.86) Put(i, j, pal::Ink);
        else PutMix(i, j, lit, dark, std::clamp((dx + dy) * 0.5 + 0.45, 0.0, 1.0));
      }
  }
  // Even-odd scanline fill: each row collects its crossings with the edges and fills between
  // pairs, so concave outlines work.
  void Polygon(const std::vector<std::pair<double, double>>& p, Rgb c) {
    if (p.size() < 3) return;
    double ymin = p[0].second, ymax = p[0].second;
    for (auto& q : p) ymin = std::min(ymin, q.second), ymax = std::max(ymax, q.second);
    for (int j = int(std::floor(ymin)); j <= int(std::ceil(ymax)); ++j) {
      const double yc = j + 0.5;
      std::vector<double> xs;
      for (size_t k = 0; k < p.size(); ++k) {
        auto a = p[k], b = p[(k + 1) % p.size()];
        // One end is inclusive and the other strict, so a vertex shared by two edges is not
        // counted twice where the outline passes through it. Horizontal edges never match, which
        // keeps the division below from hitting zero.
        if ((a.second <= yc && b.second > yc) || (b.second <= yc && a.second > yc))
          xs.push_back(a.first + (yc - a.second) / (b.second - a.second) * (b.first - a.first));
      }
      std::sort(xs.begin(), xs.end());
      // Spans are half-open after rounding: crossings at 2.4 and 5.6 fill columns 2 to 5, and
      // shapes sharing an edge do not overlap along it.
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int i = int(std::lround(xs[k])); i < int(std::lround(xs[k + 1])); ++i) Put(i, j, c);
    }
  }
  void Line(double x0, double y0, double x1, double y1, Rgb c, double width = 1.0) {
    const double len = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    // Two steps per pixel along the longer axis leave no gaps; the minimum of 1 keeps the division
    // valid for a zero-length line.
    const int n = std::max(1, int(len * 2));
    const double r = width / 2.0;
    for (int k = 0; k <= n; ++k) {
      const double x = x0 + (x1 - x0) * k / n, y = y0 + (y1 - y0) * k / n;
      // floor, unlike a plain cast, keeps -0.5 out of column 0. Thicker lines are a row of
      // overlapping discs, so their ends are round.
      if (width <= 1.0) Put(int(std::floor(x)), int(std::floor(y)), c);
      else Ellipse(x, y, r, r, c);
    }
  }
  void OutlinedPolygon(const std::vector<std::pair<double, double>>& p, Rgb fill, Rgb ink = pal::Ink) {
    Polygon(p, fill);
    // The modulo joins the last point back to the first.
    for (size_t k = 0; k < p.size(); ++k) {
      auto a = p[k], b = p[(k + 1) % p.size()];
      Line(a.first, a.second, b.first, b.second, ink);
    }
  }
  // Draws a 1-pixel ink border round every set pixel that touches an unset one (figures).
  void OutlineCoverage(Rgb ink = pal::Ink) {
    // Edge pixels are gathered first and inked afterwards. Put marks pixels as set, so inking
    // during the scan would make the outline spread into itself.
    std::vector<uint8_t> edge(set_.size(), 0);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        if (IsSet(x, y)) continue;
        // The bounds tests must come before IsSet, which does not check. Diagonal neighbours do
        // not count, and a figure touching the canvas edge gets no ink beyond it.
        const bool near = (x > 0 && IsSet(x - 1, y)) || (x + 1 < w_ && IsSet(x + 1, y)) ||
                          (y > 0 && IsSet(x, y - 1)) || (y + 1 < h_ && IsSet(x, y + 1));
        if (near) edge[size_t(y) * w_ + x] = 1;
      }
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (edge[size_t(y) * w_ + x]) Put(x, y, ink);
  }
  // Copies another canvas at (x, y); only its set pixels when `covered`.
  void Paste(const Canvas& c, int x, int y, bool covered = true) {
    // x and y may be negative, since Put clips in the target; copied pixels become set there too.
    for (int j = 0; j < c.H(); ++j)
      for (int i = 0; i < c.W(); ++i)
        if (!covered || c.IsSet(i, j)) Put(x + i, y + j, c.Get(i, j));
  }

 private:
  int w_, h_;
  std::vector<Rgb> px_;
  std::vector<uint8_t> set_;
};

// 24-bit bottom-up Windows bitmap.
inline bool WriteBmp(const std::string& path, int w, int h, const std::vector<Rgb>& px) {
  // Rows are padded to a multiple of 4 bytes: w = 5 needs 15, so the stride is 16.
  const int stride = (w * 3 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte info header.
  const uint32_t dataSize = uint32_t(stride) * h, fileSize = 54 + dataSize;
  // Zero filling supplies the row padding and the header fields not written below, such as "no
  // compression".
  std::vector<uint8_t> b(fileSize, 0);
  // Bytes are stored low first by hand, so the result does not depend on the machine's byte order.
  auto u16 = [&](size_t o, uint32_t v) { b[o] = uint8_t(v); b[o + 1] = uint8_t(v >> 8); };
  auto u32 = [&](size_t o, uint32_t v) { u16(o, v & 0xffff); u16(o + 2, v >> 16); };
  b[0] = 'B';
  b[1] = 'M';
  u32(2, fileSize);
  u32(10, 54);
  u32(14, 40);
  u32(18, uint32_t(w));
  u32(22, uint32_t(h));
  u16(26, 1);
  u16(28, 24);
  u32(34, dataSize);
  u32(38, 2835);
  u32(42, 2835);
  for (int y = 0; y < h; ++y) {
    // A positive height in the header means the bottom row is stored first, so picture row 0 lands
    // last.
    uint8_t* row = b.data() + 54 + size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const Rgb c = px[size_t(y) * w + x];
      // The format stores blue, green, red.
      row[x * 3] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  // A failed open leaves the stream in an error state, so the write does nothing and the result is
  // false.
  return bool(out);
}

inline bool WritePicture(const std::string& path, const Canvas& c) {
  std::vector<Rgb> px(size_t(c.W()) * c.H());
  for (int y = 0; y < c.H(); ++y)
    for (int x = 0; x < c.W(); ++x) px[size_t(y) * c.W() + x] = c.Get(x, y);
  return WriteBmp(path, c.W(), c.H(), px);
}

// A masked figure: the picture is black where the scene shows through and the mask white there;
// where the figure is, the mask is black and the picture carries its colours.
inline bool WriteMasked(const std::string& picPath, const std::string& maskPath, const Canvas& c) {
  std::vector<Rgb> pic(size_t(c.W()) * c.H()), mask(pic.size());
  for (int y = 0; y < c.H(); ++y)
    for (int x = 0; x < c.W(); ++x) {
      const size_t k = size_t(y) * c.W() + x;
      const bool on = c.IsSet(x, y);
      pic[k] = on ? c.Get(x, y) : Rgb{0, 0, 0};
      mask[k] = on ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    }
  // If the picture cannot be written, the mask is not attempted.
  return WriteBmp(picPath, c.W(), c.H(), pic) && WriteBmp(maskPath, c.W(), c.H(), mask);
}

// Deterministic pseudo-random numbers so every build draws the same pictures.
class Rng {
 public:
  // Seed 0 starts from state 1. A state of zero would repeat for ever, because shifting and xoring
  // zero gives zero.
  explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  // Both ends are included, and hi must not be below lo. Int(2, 5) takes the remainder by 4,
  // giving 2 to 5.
  int Int(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
  // Keeps 24 bits and divides by 2^24, so the result can be 0 but stays below 1.
  double Real() { return (Next() & 0xffffff) / double(0x1000000); }

 private:
  uint32_t s_;
};

}  // namespace art
