#include "graphics/artwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "graphics/state.h"

namespace km {

namespace {

// ---------------------------------------------------------------------------------------------
// Pixel grids: one character per pixel, one text line per row, in the 16 classic colours.
// '.' is where the background shows: the mask is white there and the picture black. Every other
// character is figure: the mask is black and the picture takes the character's colour (so 'k'
// draws an opaque black outline).

struct PaletteEntry {
  char key;
  Pixel rgb;
};

constexpr char kClear = '.';
// k black, r maroon, g green, o olive, n navy, p purple, t teal, s silver,
// d grey, R red, G lime, Y yellow, B blue, M fuchsia, C aqua, W white.
constexpr PaletteEntry kPalette[] = {
    {'k', 0x000000}, {'r', 0x800000}, {'g', 0x008000}, {'o', 0x808000}, {'n', 0x000080}, {'p', 0x800080},
    {'t', 0x008080}, {'s', 0xC0C0C0}, {'d', 0x808080}, {'R', 0xFF0000}, {'G', 0x00FF00}, {'Y', 0xFFFF00},
    {'B', 0x0000FF}, {'M', 0xFF00FF}, {'C', 0x00FFFF}, {'W', 0xFFFFFF},
};

constexpr bool InPalette(char c) {
  for (const auto& e : kPalette)
    if (e.key == c) return true;
  return false;
}

constexpr Pixel ColourOf(char c) {
  for (const auto& e : kPalette)
    if (e.key == c) return e.rgb;
  return kBlack;
}

constexpr std::string_view kPlayerRight[] = {
#include "graphics/art/player_right.inc"
};
constexpr std::string_view kPlayerDown[] = {
#include "graphics/art/player_down.inc"
};
constexpr std::string_view kPlayerUp[] = {
#include "graphics/art/player_up.inc"
};
constexpr std::string_view kGuestFigure[] = {
#include "graphics/art/guest.inc"
};
constexpr std::string_view kStreetLamp[] = {
#include "graphics/art/lamp.inc"
};

// A grid literal starts with a line break and holds `h` rows of exactly `w` known characters,
// each ended by a line break.
constexpr bool GridIs(std::string_view g, int w, int h) {
  if (g.empty() || g.front() != '\n') return false;
  size_t pos = 1;
  int rows = 0;
  while (pos < g.size()) {
    const size_t end = g.find('\n', pos);
    if (end == std::string_view::npos || end - pos != static_cast<size_t>(w)) return false;
    for (size_t i = pos; i < end; ++i)
      if (g[i] != kClear && !InPalette(g[i])) return false;
    ++rows;
    pos = end + 1;
  }
  return rows == h;
}

template <size_t N>
constexpr bool AllGridsAre(const std::string_view (&grids)[N], int w, int h) {
  for (const auto& g : grids)
    if (!GridIs(g, w, h)) return false;
  return true;
}

static_assert(std::size(kPlayerRight) == 3 && AllGridsAre(kPlayerRight, 56, 95));
static_assert(std::size(kPlayerDown) == 3 && AllGridsAre(kPlayerDown, 56, 95));
static_assert(std::size(kPlayerUp) == 3 && AllGridsAre(kPlayerUp, 48, 88));
static_assert(std::size(kGuestFigure) == 1 && AllGridsAre(kGuestFigure, 56, 95));
static_assert(std::size(kStreetLamp) == 1 && AllGridsAre(kStreetLamp, 56, 95));

// A surface's pixels, written in place while a built-in picture is painted (the surface stores
// them all).
class Canvas {
 public:
  explicit Canvas(Surface& s) : px_(s.Row(0)), w_(s.Width()), h_(s.Height()) {}
  int Width() const { return w_; }
  int Height() const { return h_; }
  Pixel& At(int x, int y) {
    return px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
  }

 private:
  Pixel* px_;
  int w_, h_;
};

// Sizes a mask/picture pair to its slot (white/black surround) and paints the grid at the top-left.
void PaintPair(Surface& mask, Surface& picture, int slotW, int slotH, std::string_view grid, bool mirror) {
  const size_t w = grid.find('\n', 1) - 1;
  const int rows = static_cast<int>((grid.size() - 1) / (w + 1));
  // Painted at the grid's size, then copied in: the slot stores only the figure's block.
  Surface m(std::min(static_cast<int>(w), slotW), std::min(rows, slotH), kWhite);
  Surface p(m.Width(), m.Height(), kBlack);
  Canvas mc(m), pc(p);
  size_t pos = 1;
  for (int y = 0; pos < grid.size() && y < slotH; ++y, pos += w + 1) {
    for (size_t i = 0; i < w; ++i) {
      const char c = grid[pos + i];
      if (c == kClear) continue;
      const int x = static_cast<int>(mirror ? w - 1 - i : i);
      if (x >= slotW) continue;
      mc.At(x, y) = kBlack;
      pc.At(x, y) = ColourOf(c);
    }
  }
  mask.Resize(slotW, slotH, kWhite);
  picture.Resize(slotW, slotH, kBlack);
  Blit(mask, 0, 0, m.Width(), m.Height(), m, 0, 0, Rop::SrcCopy);
  Blit(picture, 0, 0, p.Width(), p.Height(), p, 0, 0, Rop::SrcCopy);
}

// A slot of the catalogued size holding a plain built-in image of the given size.
void PlainSlot(Surface& s, int slotW, int slotH, int imgW, int imgH, Pixel fill) {
  s.Resize(slotW, slotH, kBlack);
  if (fill == kBlack) return;  // the image is the slot's own colour
  const Surface image(std::min(imgW, slotW), std::min(imgH, slotH), fill);
  Blit(s, 0, 0, image.Width(), image.Height(), image, 0, 0, Rop::SrcCopy);
}

// ---------------------------------------------------------------------------------------------
// The start picture: a city skyline by night under the moon, with the name above it.

struct Rgb {
  double r, g, b;
};

// std::lround's rounding (halves away from zero) without the library call: for the finite
// channel values met here, v less its truncation is exact, so the half is decided exactly.
long RoundHalfAway(double v) {
  long r = static_cast<long>(v);
  const double f = v - static_cast<double>(r);
  if (f >= 0.5)
    ++r;
  else if (f <= -0.5)
    --r;
  return r;
}

Pixel ToPixel(Rgb c) {
  auto ch = [](double v) { return static_cast<Pixel>(std::clamp(RoundHalfAway(v), 0L, 255L)); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

Rgb FromPixel(Pixel p) {
  return {static_cast<double>((p >> 16) & 0xFF), static_cast<double>((p >> 8) & 0xFF),
          static_cast<double>(p & 0xFF)};
}

Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Blends `c` over the pixel at (x, y) with opacity t; points outside the surface are ignored.
void Blend(Canvas& s, int x, int y, Rgb c, double t) {
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return;
  s.At(x, y) = ToPixel(Mix(FromPixel(s.At(x, y)), c, t));
}

// One colour blended at one opacity over pixels that come in runs of one colour: the result for
// the last pixel met is kept, since it depends on that pixel alone.
class Glaze {
 public:
  Glaze(Rgb c, double t) : c_(c), t_(t) {}
  void Over(Canvas& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return;
    Pixel& p = s.At(x, y);
    if (p != from_) {
      from_ = p;
      to_ = ToPixel(Mix(FromPixel(p), c_, t_));
    }
    p = to_;
  }

 private:
  Rgb c_;
  double t_;
  Pixel from_ = 0;
  Pixel to_ = ToPixel(Mix(FromPixel(0), c_, t_));
};

// The distance of an offset from the origin. The offsets met here are multiples of a half, so the
// sum of their squares is exact and its rounded root is what std::hypot gives, at a fraction of
// the cost.
double Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

void FillRect(Canvas& s, int x0, int y0, int w, int h, Pixel p) {
  const int left = std::max(0, x0), right = std::min(s.Width(), x0 + w);
  if (left >= right) return;
  for (int y = std::max(0, y0); y < std::min(s.Height(), y0 + h); ++y)
    std::fill_n(&s.At(left, y), right - left, p);
}

// A small fixed-seed generator, so the picture is the same at every start.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : s_(seed) {}
  uint32_t Next() {
    s_ = s_ * 1664525u + 1013904223u;
    return s_ >> 8;
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
  double Unit() { return static_cast<double>(Next() % 100000u) / 100000.0; }

 private:
  uint32_t s_;
};

constexpr int kHorizon = 312;  // where the buildings stand on the river bank

const Rgb kSkyTop{6, 8, 30}, kSkyMid{30, 24, 78}, kSkyLow{92, 44, 86}, kHaze{150, 74, 84};
const Rgb kMoonLight{255, 248, 214};

void DrawSky(Canvas& s) {
  for (int y = 0; y < kHorizon; ++y) {
    const double t = static_cast<double>(y) / kHorizon;
    Rgb c = t < 0.55 ? Mix(kSkyTop, kSkyMid, t / 0.55) : Mix(kSkyMid, kSkyLow, (t - 0.55) / 0.35);
    if (t > 0.9) c = Mix(kSkyLow, kHaze, (t - 0.9) / 0.1);
    const Pixel p = ToPixel(c);
    std::fill_n(&s.At(0, y), s.Width(), p);
  }
}

void DrawStars(Canvas& s, Lcg& rng) {
  for (int i = 0; i < 320; ++i) {
    const int x = rng.Range(0, s.Width() - 1);
    // Denser high up, thinning towards the glow of the city.
    const double u = rng.Unit();
    const int y = static_cast<int>(u * u * 230);
    const double bright = 0.35 + 0.65 * rng.Unit() * (1.0 - y / 300.0);
    const Rgb c = rng.Range(0, 5) == 0 ? Rgb{255, 226, 180} : Rgb{220, 228, 255};
    Blend(s, x, y, c, bright);
    if (bright > 0.8) {
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) Blend(s, x + dx, y + dy, c, 0.45);
      if (rng.Range(0, 2) == 0)
        for (auto [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) Blend(s, x + dx, y + dy, c, 0.2);
    }
  }
}

constexpr double kMoonX = 578, kMoonY = 52, kMoonR = 29;

void DrawMoon(Canvas& s) {
  // Halo first, then the disc with a few darker maria and a soft shaded rim.
  const int reach = static_cast<int>(kMoonR * 3.2);
  for (int y = static_cast<int>(kMoonY) - reach; y <= kMoonY + reach; ++y) {
    for (int x = static_cast<int>(kMoonX) - reach; x <= kMoonX + reach; ++x) {
      const double d = Distance(x + 0.5 - kMoonX, y + 0.5 - kMoonY);
      if (d > kMoonR - 0.5 && d < reach) {
        const double t = 1.0 - (d - kMoonR) / (reach - kMoonR);
        Blend(s, x, y, Rgb{190, 190, 230}, 0.42 * t * t);
      }
    }
  }
  struct Spot {
    double x, y, r, depth;
  };
  // Soft-edged seas and a few small craters.
  const Spot maria[] = {{-8, -7, 11, 0.34},   {-14, 3, 7, 0.26}, {7, -10, 7, 0.28},  {5, 4, 9, 0.30},
                        {-3, 13, 6, 0.22},    {14, 9, 4, 0.20},  {-1, -20, 3, 0.25}, {17, -6, 2.5, 0.3},
                        {-18, -10, 2.5, 0.3}, {9, 18, 2, 0.3}};
  for (int y = static_cast<int>(kMoonY - kMoonR) - 1; y <= kMoonY + kMoonR + 1; ++y) {
    for (int x = static_cast<int>(kMoonX - kMoonR) - 1; x <= kMoonX + kMoonR + 1; ++x) {
      const double dx = x + 0.5 - kMoonX, dy = y + 0.5 - kMoonY;
      const double d = Distance(dx, dy);
      if (d > kMoonR + 0.5) continue;
      Rgb c = kMoonLight;
      for (const Spot& m : maria) {
        // Not within the spot's square, not within the spot: the distance is at least each offset.
        if (std::abs(dx - m.x) >= m.r || std::abs(dy - m.y) >= m.r) continue;
        const double q = Distance(dx - m.x, dy - m.y) / m.r;
        if (q < 1.0) c = Mix(c, Rgb{150, 146, 140}, m.depth * (1.0 - q * q));
      }
      // Light from the upper left: the lower right limb darkens.
      const double shade = std::clamp((dx + dy) / (kMoonR * 1.6), 0.0, 1.0);
      c = Mix(c, Rgb{200, 188, 170}, shade * 0.6);
      const double edge = std::clamp(kMoonR + 0.5 - d, 0.0, 1.0);
      Blend(s, x, y, c, edge);
    }
  }
}

struct Building {
  int x, w, h;
  int roof;  // 0 flat, 1 antenna, 2 spire, 3 water tank, 4 stepped
};

void DrawWindows(Canvas& s, const Building& b, Lcg& rng, double lit, bool near) {
  const int top = kHorizon - b.h;
  const int cellW = near ? 7 : 6, cellH = near ? 9 : 8;
  for (int y = top + 6; y + 4 < kHorizon - 4; y += cellH) {
    for (int x = b.x + 4; x + 3 <= b.x + b.w - 4; x += cellW) {
      const double r = rng.Unit();
      Pixel p;
      if (r < lit) {
        const int tone = rng.Range(0, 9);
        p = tone < 6 ? 0xFFD860 : tone < 9 ? 0xF0A040 : 0xD8F0FF;
        if (!near) p = ToPixel(Mix(FromPixel(p), Rgb{60, 40, 70}, 0.45));
      } else {
        p = near ? 0x1A1626 : 0x2A2448;
      }
      FillRect(s, x, y, 3, near ? 4 : 3, p);
    }
  }
}

void DrawBuilding(Canvas& s, const Building& b, Pixel body, Pixel edge, Lcg& rng, double lit, bool near) {
  const int top = kHorizon - b.h;
  FillRect(s, b.x, top, b.w, b.h, body);
  FillRect(s, b.x, top, b.w, 1, edge);  // moonlit roof edge
  FillRect(s, b.x + b.w - 1, top, 1, b.h, edge);
  const int mid = b.x + b.w / 2;
  switch (b.roof) {
    case 1:  // antenna with a red warning light
      FillRect(s, mid, top - 18, 1, 18, body);
      FillRect(s, mid - 1, top - 20, 3, 2, 0xFF3020);
      Blend(s, mid, top - 22, Rgb{255, 60, 40}, 0.4);
      break;
    case 2:  // spire
      for (int i = 0; i < 26; ++i) {
        const int half = (26 - i) * (b.w / 2 - 2) / 26;
        FillRect(s, mid - half, top - i, 2 * half + 1, 1, body);
      }
      FillRect(s, mid, top - 34, 1, 8, body);
      break;
    case 3:  // water tank on legs
      FillRect(s, mid - 7, top - 16, 14, 10, body);
      FillRect(s, mid - 8, top - 18, 16, 2, body);
      FillRect(s, mid - 6, top - 6, 1, 6, body);
      FillRect(s, mid + 5, top - 6, 1, 6, body);
      break;
    case 4:  // stepped top
      FillRect(s, b.x + b.w / 5, top - 10, b.w * 3 / 5, 10, body);
      FillRect(s, b.x + b.w / 3, top - 18, b.w / 3, 8, body);
      break;
    default:
      break;
  }
  DrawWindows(s, b, rng, lit, near);
}

void DrawSkyline(Canvas& s, Lcg& rng) {
  // Far row: tall pale silhouettes with few lights.
  for (int x = -10; x < s.Width();) {
    Building b{x, rng.Range(22, 46), rng.Range(50, 120), rng.Range(0, 6) == 0 ? 1 : 0};
    if (rng.Range(0, 9) == 0) b.roof = 2;
    DrawBuilding(s, b, 0x2A2250, 0x3C3468, rng, 0.12, false);
    x += b.w + rng.Range(-4, 2);
  }
  // Near row: dark blocks full of windows, with a few landmarks.
  for (int x = -6; x < s.Width();) {
    Building b{x, rng.Range(30, 64), rng.Range(28, 96), 0};
    const int r = rng.Range(0, 9);
    b.roof = r < 2 ? 1 : r < 3 ? 3 : r < 4 ? 4 : 0;
    DrawBuilding(s, b, 0x0E0C1C, 0x2C2A48, rng, 0.36, true);
    x += b.w + rng.Range(0, 3);
  }
  // A clock tower a little left of centre.
  const Building tower{236, 30, 104, 2};
  DrawBuilding(s, tower, 0x100E20, 0x34324E, rng, 0.2, true);
  const double cx = tower.x + tower.w / 2.0, cy = kHorizon - tower.h + 16;
  for (int y = static_cast<int>(cy) - 10; y <= cy + 10; ++y)
    for (int x = static_cast<int>(cx) - 10; x <= cx + 10; ++x) {
      const double d = Distance(x + 0.5 - cx, y + 0.5 - cy);
      if (d < 9.0) s.At(x, y) = d > 7.8 ? 0x806A40 : 0xF4E2A0;
    }
  // Hands at ten to two.
  for (int i = 0; i < 6; ++i) s.At(static_cast<int>(cx) - i, static_cast<int>(cy) - i / 2) = 0x201810;
  for (int i = 0; i < 7; ++i) s.At(static_cast<int>(cx) + i / 2, static_cast<int>(cy) - i) = 0x201810;
}

void DrawRiver(Canvas& s, Lcg& rng) {
  // The bank mirrored in rippling water: each row reads a row of the skyline above the quay,
  // shifted sideways by a small wave and darkened with depth.
  const int h = s.Height();
  for (int y = kHorizon; y < h; ++y) {
    const double t = static_cast<double>(y - kHorizon) / (h - kHorizon);
    const Rgb water = Mix(Rgb{30, 20, 50}, Rgb{6, 8, 24}, t);
    const int srcY = std::max(0, kHorizon - 1 - (y - kHorizon) * 2);
    const int shift = static_cast<int>(std::lround(std::sin(y * 1.7) * (1.0 + 3.0 * t)));
    const bool dark = (y - kHorizon) % 3 == 2;  // thin gaps between the ripples
    const double a = (dark ? 0.15 : 0.45) * (1.0 - 0.6 * t);
    // Within a row the result depends on the mirrored pixel alone, and the skyline comes in runs
    // of one colour: a run is mixed once.
    Pixel last = 0, mixed = ToPixel(Mix(water, FromPixel(0), a));
    for (int x = 0; x < s.Width(); ++x) {
      const Pixel mirrored = s.At(std::clamp(x + shift, 0, s.Width() - 1), srcY);
      if (mirrored != last) {
        last = mirrored;
        mixed = ToPixel(Mix(water, FromPixel(mirrored), a));
      }
      s.At(x, y) = mixed;
    }
  }
  FillRect(s, 0, kHorizon, s.Width(), 2, 0x05040C);  // the quay
  // The moon's path on the water.
  for (int y = kHorizon + 4; y < h; y += 2) {
    const double t = static_cast<double>(y - kHorizon) / (h - kHorizon);
    const int half = static_cast<int>(6 + t * 26);
    for (int i = 0; i < 3; ++i) {
      const int x = static_cast<int>(kMoonX) + rng.Range(-half, half);
      const int len = rng.Range(3, 9);
      for (int j = 0; j < len; ++j) Blend(s, x + j, y, kMoonLight, 0.55 * (1.0 - 0.5 * t));
    }
  }
}

// Letters of the name: seven rows, strokes two cells wide so that diagonals stay joined.
struct Glyph {
  char c;
  std::string_view rows[7];
};
constexpr Glyph kFont[] = {
    {'K', {"XX..XX", "XX.XX.", "XXXX..", "XXX...", "XXXX..", "XX.XX.", "XX..XX"}},
    {'E', {"XXXXXX", "XX....", "XX....", "XXXXX.", "XX....", "XX....", "XXXXXX"}},
    {'L', {"XX....", "XX....", "XX....", "XX....", "XX....", "XX....", "XXXXXX"}},
    {'M', {"XX...XX", "XXX.XXX", "XXXXXXX", "XX.X.XX", "XX...XX", "XX...XX", "XX...XX"}},
    {'O', {".XXXX.", "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", ".XXXX."}},
    {'R', {"XXXXX.", "XX..XX", "XX..XX", "XXXXX.", "XXXX..", "XX.XX.", "XX..XX"}},
};

// The text laid out as rows of cells, one blank column between letters.
std::array<std::string, 7> LayOut(std::string_view text) {
  std::array<std::string, 7> rows;
  for (char c : text) {
    for (const Glyph& g : kFont) {
      if (g.c != c) continue;
      for (int r = 0; r < 7; ++r) rows[r] += std::string(g.rows[r]) + ".";
    }
  }
  for (auto& r : rows)
    if (!r.empty()) r.pop_back();
  return rows;
}

void DrawTitle(Canvas& s, std::string_view text, int y0, int block) {
  const std::array<std::string, 7> cells = LayOut(text);
  const int cols = static_cast<int>(cells[0].size());
  const int x0 = (s.Width() - cols * block) / 2;
  auto cell = [&](int col, int row) {
    return col >= 0 && row >= 0 && row < 7 && col < cols && cells[row][col] == 'X';
  };
  // Drop shadow, then a dark outline, then bevelled gold blocks.
  Glaze shadow(Rgb{0, 0, 8}, 0.55);
  for (int pass = 0; pass < 3; ++pass) {
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < cols; ++col) {
        if (!cell(col, row)) continue;
        const int bx = x0 + col * block, by = y0 + row * block;
        if (pass == 0) {
          for (int y = 0; y < block; ++y)
            for (int x = 0; x < block; ++x) shadow.Over(s, bx + x + 7, by + y + 7);
        } else if (pass == 1) {
          FillRect(s, bx - 3, by - 3, block + 6, block + 6, 0x1A0C04);
        } else {
          const bool up = cell(col, row - 1), down = cell(col, row + 1);
          const bool left = cell(col - 1, row), right = cell(col + 1, row);
          for (int y = 0; y < block; ++y) {
            const double t = (row * block + y) / (7.0 * block);
            const Rgb c = Mix(Rgb{255, 236, 140}, Rgb{232, 128, 30}, t);
            // The row's four shades, by [lit edge][shaded edge].
            const Rgb lit = Mix(c, Rgb{255, 255, 230}, 0.6);
            const Pixel shade[2][2] = {{ToPixel(c), ToPixel(Mix(c, Rgb{120, 50, 10}, 0.55))},
                                       {ToPixel(lit), ToPixel(Mix(lit, Rgb{120, 50, 10}, 0.55))}};
            for (int x = 0; x < block; ++x) {
              const bool light = (!up && y < 2) || (!left && x < 2);
              const bool dark = (!down && y >= block - 2) || (!right && x >= block - 2);
              s.At(bx + x, by + y) = shade[light][dark];
            }
          }
        }
      }
    }
  }
  // A thin rule under the name, fading out at both ends.
  const int ry = y0 + 7 * block + 16;
  for (int x = x0; x < x0 + cols * block; ++x) {
    const double t = 1.0 - std::abs((x - x0) / static_cast<double>(cols * block) * 2 - 1);
    Blend(s, x, ry, Rgb{255, 210, 120}, 0.8 * t);
    Blend(s, x, ry + 1, Rgb{120, 60, 20}, 0.5 * t);
  }
}

}  // namespace

SpriteHolder::SpriteHolder() { LoadBuiltInSprites(*this); }
GuestHolder::GuestHolder() { LoadBuiltInGuests(*this); }

void LoadBuiltInSprites(SpriteHolder& s) {
  // Painted once; every game's slots share these pixels until a command overwrites them.
  static const SpriteHolder* const kBuiltIn = [] {
    auto* p = new SpriteHolder(SpriteHolder::Blank{});
    for (int i = 0; i < 2; ++i) {
      PlainSlot(p->BIGCLIP[i], 105, 73, 104, 73, kBlack);
      PlainSlot(p->BCLIP[i], 57, 97, 56, 95, kBlack);
      PlainSlot(p->rbclip[i], 137, 97, 136, 70, kBlack);
      PlainSlot(p->CLIP[i], 57, 97, 56, 95, kBlack);
    }
    PaintPair(p->TMAT, p->tclip, 57, 97, kStreetLamp[0], false);
    for (int i = 0; i < 3; ++i) {
      PaintPair(p->MATR[i], p->PIRR[i], 57, 97, kPlayerRight[i], false);
      PaintPair(p->MATL[i], p->PIRL[i], 57, 97, kPlayerRight[i], true);
      PaintPair(p->MATD[i], p->PIRD[i], 57, 97, kPlayerDown[i], false);
      PaintPair(p->MATU[i], p->PIRU[i], 49, 89, kPlayerUp[i], false);
    }
    return p;
  }();
  s = *kBuiltIn;
}

void LoadBuiltInGuests(GuestHolder& g) {
  static const std::pair<Surface, Surface> kBuiltIn = [] {
    std::pair<Surface, Surface> maskAndPicture;
    PaintPair(maskAndPicture.first, maskAndPicture.second, 345, 417, kGuestFigure[0], false);
    return maskAndPicture;
  }();
  for (int i = 0; i < GuestHolder::kSlots; ++i) {
    g.guestmat[i] = kBuiltIn.first;
    g.guest[i] = kBuiltIn.second;
  }
}

std::future<void> PaintBuiltInArtAhead() {
  auto paint = [] {
    Surface start;
    DrawStartPicture(start);
    const SpriteHolder sprites;
    const GuestHolder guests;
  };
  try {
    return std::async(std::launch::async, paint);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, [] {});
  }
}

void DrawStartPicture(Surface& s) {
  // Drawn once: the picture is the same at every start.
  static const Surface picture = [] {
    Surface drawn(kSceneWidth, kStartPictureHeight, kBlack);
    Canvas p(drawn);
    Lcg rng(0x4B454C4Du);
    DrawSky(p);
    DrawStars(p, rng);
    DrawMoon(p);
    DrawSkyline(p, rng);
    DrawRiver(p, rng);
    DrawTitle(p, "KELMOOR", 80, 9);
    return drawn;
  }();
  s = picture;
}

void CaptureStartPicture(Surface& back) {
  static const Surface captured = [] {
    Surface start, top(kSceneWidth, kSceneHeight, kWhite);
    DrawStartPicture(start);
    Blit(top, 0, 0, kSceneWidth, kSceneHeight, start, 0, 0, Rop::SrcCopy);
    return top;
  }();
  back = captured;
}

}  // namespace km
