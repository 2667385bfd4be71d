// Draws every picture and writes every sound of the demo adventure into one folder, and the
// program's icon when a PNG file is named:
//   artgen OUTDIR [ICON.png]
#include <cstdio>
#include <functional>
#include <string>

#include "canvas.h"
#include "figures.h"
#include "icon.h"
#include "sound.h"
#include "stage.h"

using namespace art;
namespace P = art::pal;
using art::stage::CounterIn;
using art::stage::GroundTop;

namespace {

// Size in pixels of a full scene. The scene functions place things with absolute numbers worked
// out for 640 by 370, and some write 640 or 370 literally in their polygons, so changing these
// constants alone would not rescale the pictures.
constexpr int kW = 640, kH = 370;
// Set once by main before anything is drawn. Save, SaveMasked and Sounds put it and a slash in
// front of their file names, while the icon's path is used just as it was typed.
std::string gOut;
// Counts failed writes. A failure does not stop the run, so one run reports each picture that
// could not be written, and main turns a non-zero count into exit code 1.
int gFailures = 0;

void Save(const std::string& name, const Canvas& c) {
  if (!WritePicture(gOut + "/" + name, c)) {
    std::fprintf(stderr, "artgen: cannot write %s\n", name.c_str());
    ++gFailures;
  }
}
// Writes a picture and its mask in one call. WriteMasked gives one result for the pair, so a
// failure counts once and is reported under the picture's name even if the mask was the trouble.
void SaveMasked(const std::string& pic, const std::string& mask, const Canvas& c) {
  if (!WriteMasked(gOut + "/" + pic, gOut + "/" + mask, c)) {
    std::fprintf(stderr, "artgen: cannot write %s\n", pic.c_str());
    ++gFailures;
  }
}

// ---------------------------------------------------------------- scenery helpers

void Stars(Canvas& c, int bottom, int count, uint32_t seed) {
  // The seed fixes the whole pattern, so a scene comes out the same on each run. That matters
  // where a patch cropped from a second drawing has to fit over the first.
  Rng r(seed);
  for (int k = 0; k < count; ++k) {
    const int x = r.Int(0, c.W() - 1), y = r.Int(0, bottom);
    c.Put(x, y, r.Int(0, 3) == 0 ? P::Pale : P::White);
    // About one star in ten gets a small cross of four dimmer pixels. For a star in column 0 or
    // row 0 an arm falls at -1, so this relies on Put coping with coordinates outside the canvas.
    if (r.Int(0, 9) == 0) {
      c.Put(x - 1, y, P::Mist);
      c.Put(x + 1, y, P::Mist);
      c.Put(x, y - 1, P::Mist);
      c.Put(x, y + 1, P::Mist);
    }
  }
}

// Fills a disc of radius r with `core`, then thins `halo` out by dithering until it ends at 1.6 r.
// With r = 10, a pixel 13 away gets a density of 1 - 3 / 6 = 0.5. The half pixels measure from
// pixel centres. The loops span 2 r each way, which is wider than the halo needs.
void Glow(Canvas& c, double cx, double cy, double r, Rgb core, Rgb halo) {
  for (int j = int(cy - r * 2); j <= int(cy + r * 2); ++j)
    for (int i = int(cx - r * 2); i <= int(cx + r * 2); ++i) {
      const double d = std::hypot(i + 0.5 - cx, j + 0.5 - cy);
      if (d <= r)
        c.Put(i, j, core);
      else if (d <= r * 1.6 && Canvas::Dither(i, j, 1.0 - (d - r) / (r * 0.6)))
        c.Put(i, j, halo);
    }
}

// Five puffs sit at 12, 31, 50, 69 and 88 per cent of the width, the middle one larger, and a flat
// shaded ellipse goes on last to form the underside. `y` is near the base of the cloud and not its
// top: with y = 200 and w = 180 the middle puff is centred on row 185.6 and the shade on row 209.
void Cloud(Canvas& c, double x, double y, double w, Rgb lit, Rgb shade) {
  for (int k = 0; k < 5; ++k) {
    const double cx = x + w * (0.12 + k * 0.19), r = w * (k == 2 ? 0.2 : 0.14);
    c.Ellipse(cx, y - r * 0.4, r, r * 0.7, lit);
  }
  c.Ellipse(x + w / 2, y + w * 0.05, w / 2, w * 0.1, shade);
}

// A building with a lit-window grid, a darker side face and an outline.
void Building(Canvas& c, int x, int top, int w, int bottom, Rgb wall, Rgb side, Rgb win, uint32_t seed,
              int roof = 0) {
  Rng r(seed);
  // The side face takes a sixth of the width, but at least 4 pixels, which matters for walls
  // narrower than 24. It is drawn one pixel inside the outline so that the outline survives.
  const int sideW = std::max(4, w / 6);
  c.OutlinedRect(x, top, w, bottom - top, wall);
  c.Rect(x + w - sideW, top + 1, sideW - 1, bottom - top - 2, side);
  if (roof == 1)
    c.OutlinedPolygon({{x - 4.0, top + 1.0}, {x + w / 2.0, top - w * 0.35}, {x + w + 4.0, top + 1.0}},
                      P::Terra);
  // Roof 1 is a gable with eaves 4 pixels beyond the walls, rising 0.35 of the width above `top`;
  // roof 2 is a mast with a red light, reaching 20 rows above `top`. Any other value leaves the
  // top flat.
  if (roof == 2) {
    c.OutlinedRect(x + w / 2 - 2, top - 18, 4, 18, P::Steel);
    c.Put(x + w / 2, top - 20, P::Red);
    c.Put(x + w / 2, top - 19, P::Red);
  }
  // Windows of 8 by 10 sit on a grid of 14 by 16 and stop short of the side face and the bottom.
  // For x = 470, top = 80, w = 40 and bottom = 150 the side is 6 wide, which gives columns 476 and
  // 490 and rows 88, 104 and 120.
  for (int y = top + 8; y + 10 < bottom - 4; y += 16)
    for (int i = x + 6; i + 8 < x + w - sideW; i += 14) {
      // Each window takes exactly one draw, lit or not, so resizing a building so that its grid
      // changes also reshuffles which windows are lit.
      const bool lit = r.Int(0, 2) != 0;
      c.OutlinedRect(i, y, 8, 10, lit ? win : P::Slate);
      if (lit) c.Rect(i + 1, y + 1, 6, 2, P::White);
    }
}

void Ground(Canvas& c, int top, const std::vector<Rgb>& stops) {
  c.VGradient(0, top, c.W(), c.H() - top, stops);
}

// `foot` is the first row below the lamp, which stands 122 rows high in all. The base is drawn
// last because it covers the bottom of the post.
void Lamp(Canvas& c, int x, int foot) {
  c.OutlinedRect(x - 2, foot - 110, 5, 110, P::Slate);
  c.OutlinedRect(x - 8, foot - 122, 17, 12, P::Steel);
  Glow(c, x + 0.5, foot - 116, 5, P::Pale, P::Gold);
  c.OutlinedRect(x - 6, foot - 4, 13, 4, P::Slate);
}

// `foot` is the row below the trunk and `size` is the trunk's height, with the crown on top of
// that. For size 90 the six blobs are centred up to 30 pixels to either side, and from 15 rows
// below the trunk's top to 22 above it.
void Tree(Canvas& c, int x, int foot, int size, uint32_t seed) {
  Rng r(seed);
  c.OutlinedRect(x - size / 10, foot - size, size / 5, size, P::Umber);
  for (int k = 0; k < 6; ++k) {
    const double cx = x + r.Int(-size / 3, size / 3), cy = foot - size - r.Int(-size / 6, size / 4);
    c.Ellipse(cx, cy, size / 3.0 + 1, size / 3.5 + 1, P::Ink);
  }
  // A second generator with the same seed repeats the blob positions, so each green blob lands on
  // its ink blob, which is one pixel larger. Laying down all the ink first leaves an outline only
  // around the crown; a single loop would leave ink rings inside it. Both loops must draw the same
  // numbers in the same order.
  Rng r2(seed);
  for (int k = 0; k < 6; ++k) {
    const double cx = x + r2.Int(-size / 3, size / 3), cy = foot - size - r2.Int(-size / 6, size / 4);
    c.ShadedEllipse(cx, cy, size / 3.0, size / 3.5, P::Lime, P::Leaf);
  }
}

void Floor(Canvas& c, int top, Rgb a, Rgb b) {
  for (int y = top; y < c.H(); ++y) {
    // Depth runs from 0 at the top row to almost 1 at the bottom and widens the tiles twice over,
    // through `tile` and through the divisor of px. A tile is 16 * 0.4 = 6.4 pixels wide at the
    // top, and 36 * 0.9 = 32.4 halfway down. If `top` equals the height the loop does not run, so
    // the division by zero is not reached.
    const double depth = double(y - top) / (c.H() - top);
    const int tile = 16 + int(depth * 40);
    for (int x = 0; x < c.W(); ++x) {
      const double px = (x - c.W() / 2.0) / (0.4 + depth);
      // px is negative left of the centre. Floor keeps the tiles there the same width, whereas
      // plain truncation would join the two tiles next to the centre into one of double width.
      const bool odd = (int(std::floor(px / tile)) + int(std::floor((y - top) / (6 + depth * 14)))) & 1;
      c.Put(x, y, odd ? a : b);
    }
  }
  c.Rect(0, top, c.W(), 2, P::Ink);
}

// A pavement from row `top` down, with its kerb.
void Pavement(Canvas& c, int top) {
  Ground(c, top, {P::Slate, P::BlueGrey, P::Slate});
  c.Rect(0, top, c.W(), 3, P::Mist);
  c.Rect(0, top + 3, c.W(), 1, P::Ink);
}

// The counter of `scene`, `height` rows deep, with a lighter top edge; people stand behind it.
void Counter(Canvas& c, std::string_view scene, int height, Rgb front, Rgb edge) {
  // `scene` must be a picture for which CounterIn has a counter, because the result is used
  // without a test. `right` is exclusive, since the width is right - left.
  const auto& k = *CounterIn(scene);
  c.OutlinedRect(k.left, k.top, k.right - k.left, height, front);
  c.Rect(k.left, k.top, k.right - k.left, 6, edge);
  // The light edge has just painted over the top of the outline, so the ink line is put back.
  c.Rect(k.left, k.top, k.right - k.left, 1, P::Ink);
}

void Wall(Canvas& c, int bottom, Rgb a, Rgb b) { c.VGradient(0, 0, c.W(), bottom, {a, b}); }

void Bricks(Canvas& c, int x, int y, int w, int h, Rgb brick, Rgb mortar) {
  // The mortar fills the panel first and shows wherever no brick covers it. Bricks are 14 by 6 on
  // a grid of 16 by 8, with odd rows shifted by half a brick. The last brick of a row is cut at
  // the right edge: in a panel 220 wide at x = 0, the one that starts at 209 is 11 wide.
  c.Rect(x, y, w, h, mortar);
  for (int j = y, row = 0; j < y + h; j += 8, ++row)
    for (int i = x - (row % 2) * 8; i < x + w; i += 16)
      c.Rect(std::max(x, i + 1), j + 1, std::min(14, x + w - std::max(x, i + 1)), 6, brick);
}

// ---------------------------------------------------------------- the scenes

Canvas SceneSky() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, kH, {P::Night, P::Indigo, P::Violet, P::Rose, P::Peach});
  Stars(c, 140, 160, 1);
  Glow(c, 500, 70, 26, P::Pale, P::Cream);
  c.Ellipse(508, 64, 6, 5, P::Cream);
  c.Ellipse(492, 80, 4, 3, P::Cream);
  Cloud(c, 40, 200, 180, P::Rose, P::Violet);
  Cloud(c, 380, 250, 220, P::Peach, P::Rose);
  Cloud(c, 230, 150, 120, P::Violet, P::Indigo);
  Rng r(7);
  // The step (10 to 26) and the width (10 to 24) are drawn separately, so neighbouring towers may
  // overlap or leave a gap, which breaks up the skyline.
  for (int x = 0; x < kW; x += r.Int(10, 26)) {
    const int h = r.Int(20, 70), w = r.Int(10, 24);
    c.Rect(x, kH - h, w, h, P::Indigo);
    for (int y = kH - h + 4; y < kH - 4; y += 8)
      if (r.Int(0, 2) == 0) c.Rect(x + 3, y, 2, 2, P::Gold);
  }
  // Drawn last so that the haze hides the feet of the towers. It is 22 rows deep, so a tower no
  // higher than that disappears behind it.
  c.VGradient(0, kH - 22, kW, 22, {P::Violet, P::Night});
  return c;
}

Canvas SceneAirport() {
  Canvas c(kW, kH);
  Wall(c, 250, P::BlueGrey, P::Steel);
  // big window on the landing pad
  c.OutlinedRect(30, 30, 330, 170, P::Ink);
  c.VGradient(33, 33, 324, 164, {P::Indigo, P::Rose, P::Peach});
  Stars(c, 90, 0, 2);
  c.Polygon({{33, 170}, {357, 150}, {357, 197}, {33, 197}}, P::Slate);
  c.Rect(120, 160, 140, 4, P::Gold);
  for (int i = 0; i < 6; ++i) c.Rect(60 + i * 50, 182, 20, 3, P::Gold);
  // The window bars come after the sky and the landing pad because they stand in front of them.
  for (int i = 1; i < 4; ++i) c.Rect(30 + i * 82, 30, 4, 170, P::Ink);
  c.Rect(30, 110, 330, 3, P::Ink);
  // tax desk
  Sign(c, 430, 40, 170, 36, "AIR TAX", P::Gold, P::Ink, 3);
  Counter(c, "AIRPORT.dat", 80, P::Terra, P::Sand);
  // These panels have fixed coordinates, while the counter they decorate takes its rectangle from
  // CounterIn. If the counter moves, they have to be moved by hand.
  for (int i = 0; i < 5; ++i) c.OutlinedRect(412 + i * 44, 190, 34, 48, P::Umber);
  c.OutlinedRect(470, 120, 70, 50, P::Cyan);
  c.Rect(472, 122, 66, 10, P::White);
  Text(c, 478, 140, "20", P::Ink, 2);
  Text(c, 504, 140, "D", P::Ink, 2);
  Floor(c, GroundTop("AIRPORT.dat"), P::Mist, P::Steel);
  // queue posts
  for (int i = 0; i < 4; ++i) {
    const int x = 90 + i * 70;
    c.OutlinedRect(x, 262, 5, 48, P::Gold);
    c.OutlinedEllipse(x + 2.5, 262, 5, 4, P::Gold);
    // The posts are 70 apart, so a rope from x + 3 to x + 73 ends on the next post, which is drawn
    // afterwards and covers the rope's end. The last post has no neighbour and gets no rope.
    if (i < 3) c.Line(x + 3, 272, x + 73, 272, P::Red, 2);
  }
  return c;
}

Canvas SceneRoad() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 210, {P::Indigo, P::Violet, P::Rose, P::Peach, P::Pale});
  Glow(c, 120, 170, 30, P::Pale, P::Gold);
  Cloud(c, 260, 70, 160, P::Rose, P::Violet);
  // desert on the left, city walls on the right
  c.Polygon({{0, 210}, {120, 186}, {250, 205}, {250, 230}, {0, 230}}, P::Dune2);
  c.Polygon({{380, 212}, {380, 150}, {640, 150}, {640, 230}}, P::Terra);
  for (int x = 380; x < 640; x += 40) {
    c.OutlinedRect(x, 130, 24, 30, P::Terra);
    c.OutlinedRect(x + 4, 118, 16, 14, P::Sand);
  }
  c.Rect(380, 150, 260, 1, P::Ink);
  Building(c, 470, 80, 40, 150, P::Steel, P::BlueGrey, P::Gold, 3, 2);
  Building(c, 540, 60, 50, 150, P::Mist, P::Steel, P::Gold, 4, 2);
  // The top of the ground comes from GroundTop, looked up by the picture's file name, but the road
  // over it starts at a fixed row 210. A new ground row for this scene means adjusting the road as
  // well.
  Ground(c, GroundTop("ROAD.dat"), {P::Dune2, P::Dune, P::Terra});
  // the road in perspective
  c.Polygon({{300, 210}, {340, 210}, {560, 370}, {80, 370}}, P::Slate);
  c.Polygon({{318, 214}, {322, 214}, {330, 370}, {312, 370}}, P::Gold);
  for (int y = 222; y < 370; y += 22) c.Rect(312 + (y - 214) / 40, y, 8, 10, P::Slate);
  // signpost
  c.OutlinedRect(146, 150, 8, 170, P::Umber);
  c.OutlinedPolygon({{156, 160}, {246, 160}, {258, 172}, {246, 184}, {156, 184}}, P::Cream);
  Text(c, 166, 166, "CITY", P::Ink, 2);
  c.OutlinedPolygon({{144, 192}, {60, 192}, {48, 204}, {60, 216}, {144, 216}}, P::Cream);
  Text(c, 62, 198, "DESERT", P::Ink, 2);
  c.OutlinedPolygon({{156, 224}, {228, 224}, {240, 236}, {228, 248}, {156, 248}}, P::Cream);
  Text(c, 166, 230, "MAPS", P::Ink, 2);
  Rng r(9);
  for (int k = 0; k < 60; ++k) c.Put(r.Int(0, kW - 1), r.Int(240, kH - 1), P::Umber);
  return c;
}

Canvas SceneGate() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 200, {P::Night, P::Indigo, P::Violet, P::Rose});
  Stars(c, 90, 80, 4);
  // searchlight beams
  c.Polygon({{110, 60}, {20, 0}, {60, 0}}, P::Violet);
  c.Polygon({{530, 60}, {600, 0}, {640, 0}, {640, 20}}, P::Violet);
  Bricks(c, 0, 90, kW, 170, P::Terra, P::Umber);
  c.Rect(0, 90, kW, 2, P::Ink);
  for (int x = 0; x < kW; x += 32) c.OutlinedRect(x, 76, 18, 16, P::Terra);
  // towers
  for (int t = 0; t < 2; ++t) {
    // The second tower is the first one shifted 400 pixels to the right. Everything in the loop is
    // placed from x, so the two stay alike.
    const int x = t ? 470 : 70;
    Bricks(c, x, 40, 100, 220, P::Sand, P::Umber);
    c.Frame(x, 40, 100, 220, P::Ink);
    for (int k = 0; k < 4; ++k) c.OutlinedRect(x + k * 26, 26, 18, 16, P::Sand);
    c.OutlinedRect(x + 38, 90, 24, 36, P::Night);
    Glow(c, x + 50, 60, 6, P::Pale, P::Gold);
  }
  // arched gate with a portcullis
  c.Polygon({{230, 260}, {230, 140}, {260, 104}, {320, 90}, {380, 104}, {410, 140}, {410, 260}}, P::Ink);
  // This shape lies about 6 pixels inside the ink one before it, and the rim left over is the
  // outline of the arch. The bars of the portcullis come after both.
  c.Polygon({{236, 260}, {236, 142}, {264, 110}, {320, 97}, {376, 110}, {404, 142}, {404, 260}}, P::Night);
  for (int x = 244; x < 404; x += 16) c.Rect(x, 104, 3, 156, P::Steel);
  for (int y = 120; y < 260; y += 20) c.Rect(236, y, 168, 3, P::Steel);
  Sign(c, 270, 60, 100, 24, "CITY", P::Cream, P::Ink, 2);
  Ground(c, GroundTop("GATE.dat"), {P::Slate, P::BlueGrey, P::Slate});
  c.Rect(0, 260, kW, 2, P::Ink);
  // Marks alternate between rows 300 and 330: x = 48 gives 48 / 48 % 2 = 1 and so row 330.
  for (int x = 0; x < kW; x += 48) c.Rect(x, 300 + (x / 48 % 2) * 30, 24, 3, P::Steel);
  // police booth
  c.OutlinedRect(540, 180, 70, 90, P::Mist);
  c.OutlinedRect(548, 192, 54, 30, P::Cyan);
  Text(c, 553, 240, "POL", P::Red, 2);
  c.OutlinedPolygon({{534, 182}, {575, 164}, {616, 182}}, P::Red);
  return c;
}

Canvas SceneStall() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 220, {P::Violet, P::Rose, P::Peach, P::Pale});
  Cloud(c, 420, 60, 140, P::Peach, P::Rose);
  Building(c, 0, 70, 120, 240, P::Sand, P::Terra, P::Gold, 11, 1);
  Building(c, 520, 90, 120, 240, P::Cream, P::Sand, P::Gold, 12, 1);
  Ground(c, GroundTop("STALL.dat"), {P::Dune, P::Terra, P::Umber});
  // the stall
  c.OutlinedRect(160, 120, 330, 140, P::Umber);
  c.Rect(164, 124, 322, 132, P::Terra);
  for (int i = 0; i < 11; ++i)
    c.OutlinedPolygon({{150.0 + i * 32, 80},
                       {182.0 + i * 32, 80},
                       {182.0 + i * 32, 112},
                       {166.0 + i * 32, 122},
                       {150.0 + i * 32, 112}},
                      i % 2 ? P::Cream : P::Red);
  // The width is that of the awning, 11 stripes of 32 pixels. It has to follow if the number or
  // the width of the stripes changes.
  c.Rect(150, 78, 352, 3, P::Ink);
  Sign(c, 255, 40, 140, 30, "MAPS", P::Gold, P::Ink, 3);
  // hanging maps
  for (int i = 0; i < 4; ++i) {
    const int x = 180 + i * 60;
    c.Line(x + 18, 122, x + 18, 132, P::Ink);
    c.OutlinedRect(x, 132, 38, 44, P::Cream);
    c.Line(x + 6, 140, x + 30, 166, P::Red);
    c.Line(x + 8, 162, x + 30, 146, P::Teal);
    c.Ellipse(x + 26, 150, 3, 3, P::Red);
  }
  // hanging gars (fish)
  for (int i = 0; i < 3; ++i) {
    const int x = 430 + i * 16;
    c.Line(x, 122, x, 134, P::Ink);
    c.OutlinedPolygon(
        {{x - 4.0, 134}, {x + 4.0, 134}, {x + 2.0, 176}, {x + 6.0, 186}, {x - 6.0, 186}, {x - 2.0, 176}},
        P::Mist);
    c.Put(x - 1, 140, P::Ink);
  }
  // counter and stove with the kettle
  Counter(c, "STALL.dat", 50, P::Sand, P::Cream);
  // The stove and the kettle come after the counter because they stand in front of it. Their
  // positions are fixed and do not follow CounterIn.
  c.OutlinedRect(390, 190, 60, 20, P::Slate);
  Glow(c, 420, 194, 4, P::Gold, P::Red);
  c.Paste(Object(Thing::Kettle), 398, 160);
  return c;
}

Canvas SceneDesert() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 230, {P::Violet, P::Rose, P::Peach, P::Pale, P::Dune3});
  Glow(c, 470, 120, 40, P::Pale, P::Gold);
  // the far launch tower on the left and the city wall with its desert gate on the right
  c.Rect(60, 90, 10, 120, P::Indigo);
  c.Polygon({{56, 90}, {65, 60}, {74, 90}}, P::Indigo);
  c.Rect(78, 120, 4, 90, P::Indigo);
  c.Polygon({{540, 230}, {540, 150}, {640, 150}, {640, 230}}, P::Terra);
  // A frame 101 wide puts its right side in column 640, just off the canvas, so the city wall
  // seems to run on beyond the picture.
  c.Frame(540, 150, 101, 81, P::Ink);
  c.Polygon({{572, 230}, {572, 186}, {588, 172}, {604, 186}, {604, 230}}, P::Night);
  for (int x = 576; x < 604; x += 7) c.Rect(x, 178, 2, 52, P::Steel);
  // dunes
  c.Polygon({{0, 220}, {140, 190}, {300, 214}, {460, 196}, {640, 226}, {640, 370}, {0, 370}}, P::Dune3);
  Ground(c, GroundTop("DESERT.dat"), {P::Dune2, P::Dune, P::Terra});
  c.Polygon({{0, 240}, {200, 228}, {380, 246}, {640, 236}, {640, 250}, {0, 250}}, P::Dune2);
  // y / 14 grows by one from row to row (262 gives 18, 276 gives 19), so every other row of
  // ripples starts 20 pixels further in. The step of y and the divisor must stay equal for this to
  // work.
  for (int y = 262; y < kH; y += 14)
    for (int x = (y / 14 % 2) * 20; x < kW; x += 40) c.Line(x, y, x + 18, y - 3, P::Sand);
  // rock arch
  c.OutlinedPolygon({{280, 250},
                     {290, 150},
                     {330, 120},
                     {390, 126},
                     {420, 160},
                     {430, 250},
                     {405, 250},
                     {396, 180},
                     {360, 160},
                     {320, 170},
                     {308, 250}},
                    P::Terra);
  c.Polygon({{392, 130}, {418, 162}, {428, 248}, {410, 248}, {400, 180}}, P::Umber);
  // alien plants
  for (int k = 0; k < 3; ++k) {
    const int x = 90 + k * 190, foot = 300 + (k % 2) * 20;
    c.OutlinedRect(x - 5, foot - 60, 10, 60, P::Leaf);
    c.OutlinedRect(x - 20, foot - 44, 10, 18, P::Leaf);
    c.OutlinedRect(x - 20, foot - 30, 16, 8, P::Leaf);
    c.OutlinedRect(x + 10, foot - 52, 10, 22, P::Leaf);
    c.OutlinedRect(x + 4, foot - 36, 16, 8, P::Leaf);
    c.Ellipse(x, foot - 62, 4, 4, P::Neon);
  }
  return c;
}

Canvas SceneStreet() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 200, {P::Night, P::Indigo, P::Violet});
  Stars(c, 60, 50, 5);
  Building(c, 0, 20, 110, 250, P::BlueGrey, P::Slate, P::Gold, 21, 2);
  Building(c, 110, 60, 130, 250, P::Terra, P::Umber, P::Pale, 22);
  Building(c, 240, 90, 150, 250, P::Steel, P::BlueGrey, P::Gold, 23, 2);
  Building(c, 390, 40, 120, 250, P::Sand, P::Terra, P::Pale, 24, 1);
  Building(c, 510, 10, 130, 250, P::Violet, P::Indigo, P::Gold, 25, 2);
  // shop fronts
  c.OutlinedRect(120, 180, 110, 70, P::Umber);
  c.OutlinedRect(150, 196, 40, 54, P::Night);
  Sign(c, 130, 160, 90, 22, "KEYS", P::Gold, P::Ink, 2);
  c.OutlinedRect(250, 170, 130, 80, P::Mist);
  for (int i = 0; i < 4; ++i) c.OutlinedRect(258 + i * 30, 186, 12, 64, P::White);
  Sign(c, 270, 150, 90, 22, "BANK", P::Cyan, P::Ink, 2);
  c.OutlinedRect(400, 180, 100, 70, P::Night);
  c.OutlinedRect(430, 196, 40, 54, P::Umber);
  Sign(c, 400, 160, 100, 22, "ALLEY", P::Cream, P::Ink, 2);
  // The pavement goes on before the lamps and the mailbox, since it would otherwise paint over
  // whatever of them reaches below its top row.
  Pavement(c, GroundTop("STREET.dat"));
  for (int x = 0; x < kW; x += 60) c.Rect(x, 320, 32, 4, P::Gold);
  Lamp(c, 60, 262);
  Lamp(c, 590, 262);
  // the mailbox
  c.OutlinedRect(536, 200, 34, 52, P::Red);
  c.OutlinedEllipse(553, 200, 17, 10, P::Red);
  c.Rect(542, 208, 22, 3, P::Ink);
  Text(c, 540, 222, "MAIL", P::Cream);
  return c;
}

// With `opened` the barrel has a dark mouth and its lid lies beside it. Main saves the closed
// scene whole and only a crop of the opened one, so the two drawings must differ in nothing but
// the barrel and the lid; the fixed seed keeps the stars equal.
Canvas SceneAlley(bool opened = false) {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 80, {P::Night, P::Indigo});
  Stars(c, 60, 30, 6);
  Bricks(c, 0, 20, 220, 260, P::Terra, P::Umber);
  Bricks(c, 420, 10, 220, 270, P::Terra, P::Umber);
  c.Polygon({{220, 20}, {300, 70}, {300, 240}, {220, 280}}, P::Umber);
  c.Polygon({{420, 10}, {340, 70}, {340, 240}, {420, 280}}, P::Umber);
  c.VGradient(300, 70, 40, 170, {P::Violet, P::Indigo});
  Glow(c, 320, 120, 6, P::Pale, P::Gold);
  // fire escape
  for (int y = 60; y < 220; y += 50) {
    c.Rect(440, y, 150, 3, P::Ink);
    for (int x = 440; x < 590; x += 10) c.Rect(x, y - 20, 2, 20, P::Ink);
    c.Rect(440, y - 20, 150, 2, P::Ink);
  }
  c.Line(580, 60, 460, 210, P::Ink, 2);
  // pipes
  c.OutlinedRect(30, 20, 10, 260, P::Steel);
  c.OutlinedRect(30, 120, 60, 8, P::Steel);
  const int cobbles = GroundTop("ALLEY.dat");
  Ground(c, cobbles, {P::Slate, P::Night});
  c.Rect(0, cobbles, kW, 4, P::Ink);
  c.Ellipse(330, 330, 60, 8, P::Indigo);
  c.Ellipse(320, 328, 30, 3, P::Violet);
  // cans
  for (int i = 0; i < 3; ++i) {
    const int x = 80 + i * 50;
    c.OutlinedRect(x, 244, 40, 52, P::Steel);
    c.Rect(x + 26, 245, 13, 50, P::BlueGrey);
    for (int y = 254; y < 292; y += 10) c.Rect(x + 1, y, 38, 1, P::Slate);
    c.OutlinedRect(x - 3, 238, 46, 8, P::Mist);
    c.OutlinedRect(x + 14, 234, 12, 5, P::Mist);
  }
  // the barrel
  c.OutlinedEllipse(520, 300, 32, 8, P::Umber);
  c.OutlinedRect(488, 236, 64, 64, P::Terra);
  c.Rect(530, 237, 21, 62, P::Umber);
  c.Rect(488, 248, 64, 4, P::Ink);
  c.Rect(488, 284, 64, 4, P::Ink);
  if (opened) {
    c.OutlinedEllipse(520, 236, 32, 8, P::Night);
    c.Ellipse(520, 237, 26, 5, P::Ink);
    c.OutlinedPolygon({{556, 296}, {590, 280}, {600, 288}, {566, 304}}, P::Sand);
  } else {
    c.OutlinedEllipse(520, 236, 32, 8, P::Sand);
  }
  return c;
}

// Copies a rectangle pixel by pixel into a canvas of its own size. The boxes main passes all lie
// within the 640 by 370 scene; the barrel's, for one, ends at column 609 and row 319.
Canvas Crop(const Canvas& src, int x, int y, int w, int h) {
  Canvas c(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) c.Put(i, j, src.Get(x + i, y + j));
  return c;
}

// The patch of the alley with the barrel's lid off, pasted in once it has been opened.
constexpr int kBarrelX = 480, kBarrelY = 220, kBarrelW = 130, kBarrelH = 100;

Canvas SceneBank() {
  Canvas c(kW, kH);
  Wall(c, 250, P::Cream, P::Sand);
  for (int i = 0; i < 5; ++i) {
    const int x = 30 + i * 140;
    c.OutlinedRect(x, 20, 36, 230, P::White);
    c.Rect(x + 24, 21, 11, 228, P::Mist);
    c.OutlinedRect(x - 6, 12, 48, 10, P::Mist);
    c.OutlinedRect(x - 6, 240, 48, 10, P::Mist);
  }
  Sign(c, 230, 30, 180, 40, "BANK", P::Teal, P::White, 4);
  // counter with a glass screen
  Counter(c, "BANK.dat", 80, P::Umber, P::Terra);
  c.OutlinedRect(170, 90, 300, 80, P::Cyan);
  c.Rect(172, 92, 296, 76, P::Mist);
  for (int x = 190; x < 470; x += 60) c.Line(x, 95, x + 30, 165, P::White);
  c.OutlinedRect(300, 150, 40, 20, P::Slate);
  Floor(c, GroundTop("BANK.dat"), P::Cream, P::Sand);
  return c;
}

// The hedge's leaves and its gate are placed from this row. It leaves 40 rows to the bottom of the
// picture, and the gate bars rely on that: they start 16 rows higher and are 56 long, so they end
// exactly at the edge.
constexpr int kParkHedge = 330;

Canvas ScenePark() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 200, {P::Indigo, P::Violet, P::Rose, P::Peach});
  Cloud(c, 80, 60, 150, P::Rose, P::Violet);
  Ground(c, GroundTop("PARK.dat"), {P::Leaf, P::Moss});
  Tree(c, 60, 230, 90, 31);
  Tree(c, 250, 200, 70, 32);
  Tree(c, 590, 240, 100, 33);
  // the pond with a reflection
  c.OutlinedEllipse(130, 300, 100, 30, P::Teal);
  c.Ellipse(130, 302, 86, 23, P::Cyan);
  c.Ellipse(112, 296, 34, 4, P::White);
  c.OutlinedEllipse(170, 310, 9, 4, P::Lime);
  // the well
  c.OutlinedRect(430, 200, 70, 50, P::Mist);
  Bricks(c, 431, 201, 68, 48, P::Mist, P::Steel);
  c.Frame(430, 200, 70, 50, P::Ink);
  c.OutlinedRect(436, 140, 6, 60, P::Umber);
  c.OutlinedRect(488, 140, 6, 60, P::Umber);
  c.OutlinedPolygon({{420, 142}, {465, 110}, {510, 142}}, P::Red);
  c.Line(465, 142, 465, 180, P::Ink);
  c.OutlinedRect(458, 180, 14, 12, P::Umber);
  // bench
  c.OutlinedRect(300, 216, 100, 8, P::Umber);
  c.OutlinedRect(300, 196, 100, 6, P::Umber);
  c.OutlinedRect(306, 224, 6, 18, P::Ink);
  c.OutlinedRect(388, 224, 6, 18, P::Ink);
  // The lamp is drawn before the hedge, whose leaves reach up to row 326 and so lap over its base.
  Lamp(c, 540, 330);
  // the low hedge along the front, with the chained iron gate in it
  c.Rect(0, kParkHedge, kW, kH - kParkHedge, P::Moss);
  Rng r(34);
  // Starting left of the canvas and running past its right side keeps the row of leaves unbroken
  // at both edges.
  for (int x = -6; x < kW + 6; x += 12)
    c.ShadedEllipse(x + r.Int(-2, 2), kParkHedge + 4 + r.Int(0, 3), 10, 8, P::Leaf, P::Moss);
  for (int k = 0; k < 120; ++k) c.Put(r.Int(0, kW - 1), r.Int(kParkHedge + 6, kH - 1), P::Lime);
  c.Rect(0, kParkHedge - 6, kW, 1, P::Moss);
  for (int x = 600; x < 640; x += 8) c.Rect(x, kParkHedge - 16, 3, 56, P::Ink);
  c.Rect(598, kParkHedge - 6, 42, 3, P::Ink);
  c.Line(600, kParkHedge, 636, kParkHedge + 14, P::Gold, 2);
  c.OutlinedRect(614, kParkHedge + 4, 8, 8, P::Gold);
  return c;
}

Canvas SceneSams() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 220, {P::Night, P::Indigo, P::Violet, P::Rose});
  Stars(c, 100, 70, 8);
  Glow(c, 90, 60, 18, P::Pale, P::Cream);
  Ground(c, GroundTop("SAMS.dat"), {P::Leaf, P::Moss});
  // Sam's round house
  c.OutlinedRect(180, 110, 280, 130, P::Cream);
  c.Rect(400, 111, 59, 128, P::Sand);
  c.OutlinedPolygon({{160, 112}, {320, 30}, {480, 112}}, P::Teal);
  c.Polygon({{320, 40}, {470, 110}, {320, 110}}, P::Slate);
  c.OutlinedRect(400, 40, 30, 50, P::Terra);
  for (int k = 0; k < 4; ++k) c.Ellipse(420 + k * 8, 30 - k * 8, 8 + k * 2, 5 + k, P::Mist);
  // The door is an ellipse whose lower half is squared off by the rectangle from row 200 down,
  // which leaves the upper half as an arch.
  c.OutlinedEllipse(320, 200, 30, 40, P::Terra);
  c.Rect(290, 200, 61, 40, P::Terra);
  c.Frame(290, 200, 61, 40, P::Ink);
  c.Ellipse(338, 214, 3, 3, P::Gold);
  c.OutlinedEllipse(230, 160, 24, 24, P::Gold);
  c.Rect(206, 159, 48, 2, P::Ink);
  c.Rect(229, 136, 2, 48, P::Ink);
  c.OutlinedEllipse(410, 160, 24, 24, P::Gold);
  c.Rect(386, 159, 48, 2, P::Ink);
  c.Rect(409, 136, 2, 48, P::Ink);
  // house mail box on a post
  c.OutlinedRect(520, 200, 6, 50, P::Umber);
  c.OutlinedRect(500, 180, 46, 24, P::Teal);
  c.OutlinedRect(540, 168, 4, 14, P::Red);
  // path
  c.Polygon({{300, 240}, {340, 240}, {400, 370}, {240, 370}}, P::Sand);
  Tree(c, 60, 250, 80, 41);
  return c;
}

Canvas SceneShop() {
  Canvas c(kW, kH);
  Wall(c, 250, P::Violet, P::Indigo);
  Sign(c, 200, 16, 240, 36, "BUDDAH", P::Gold, P::Ink, 4);
  for (int s = 0; s < 3; ++s) {
    const int y = 80 + s * 56;
    c.OutlinedRect(20, y + 44, s == 2 ? 360 : 600, 8, P::Umber);
    for (int i = 0; i < 9; ++i) {
      const int x = 40 + i * 66 + (s % 2) * 20;
      // On the bottom shelf x runs 40, 106, 172, 238, 304 and then 370, which fails the test
      // because 370 + 40 is past 380. That shelf therefore holds five figures and the other two
      // nine each.
      if (s == 2 && x + 40 > 380) break;  // the counter stands in front of the bottom shelf
      Canvas b = Object(Thing::Buddah);
      c.Paste(b, x, y - 10);
    }
  }
  Counter(c, "SHOP.dat", 70, P::Terra, P::Sand);
  Glow(c, 400, 160, 3, P::Gold, P::Red);
  c.Line(400, 160, 396, 120, P::Mist);
  Floor(c, GroundTop("SHOP.dat"), P::Umber, P::Terra);
  return c;
}

Canvas SceneTemple() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 210, {P::Violet, P::Rose, P::Peach, P::Pale});
  Glow(c, 120, 80, 28, P::Pale, P::Cream);
  Tree(c, 560, 220, 80, 51);
  // pagoda
  for (int k = 0; k < 3; ++k) {
    // Each storey is 70 narrower and 55 rows higher than the one below. Taking half of w from 320
    // keeps them all on one axis, with widths 300, 230 and 160 starting at x = 170, 205 and 240.
    const int w = 300 - k * 70, y = 200 - k * 55, x = 320 - w / 2;
    c.OutlinedRect(x + 20, y - 30, w - 40, 34, P::Cream);
    c.Rect(x + w - 60, y - 29, 39, 32, P::Sand);
    c.OutlinedPolygon(
        {{x - 10.0, y - 26.0}, {x + 10.0, y - 44.0}, {x + w - 10.0, y - 44.0}, {x + w + 10.0, y - 26.0}},
        P::Red);
  }
  c.OutlinedRect(316, 30, 8, 30, P::Gold);
  c.OutlinedRect(296, 176, 48, 58, P::Umber);
  Sign(c, 292, 150, 56, 20, "ZEN", P::Gold, P::Ink, 2);
  Ground(c, GroundTop("TEMPLE.dat"), {P::Cream, P::Sand});
  // raked sand
  for (int y = 246; y < kH; y += 8) c.Line(0, y, kW, y + 2, P::Dune2);
  c.OutlinedEllipse(140, 300, 30, 14, P::Steel);
  c.OutlinedEllipse(470, 330, 22, 10, P::Steel);
  // stone lanterns
  for (int k = 0; k < 2; ++k) {
    const int x = k ? 520 : 100;
    c.OutlinedRect(x - 4, 200, 8, 40, P::Mist);
    c.OutlinedRect(x - 12, 184, 24, 16, P::Mist);
    Glow(c, x, 192, 4, P::Gold, P::Peach);
    c.OutlinedPolygon({{x - 18.0, 184}, {x + 0.0, 170}, {x + 18.0, 184}}, P::Steel);
  }
  // gong
  c.OutlinedRect(200, 170, 4, 70, P::Umber);
  c.OutlinedRect(250, 170, 4, 70, P::Umber);
  c.OutlinedRect(196, 166, 62, 6, P::Umber);
  c.ShadedEllipse(227, 200, 18, 18, P::Gold, P::Sand);
  return c;
}

// The cinema screen area that the curtain frames cover.
constexpr int kScreenX = 160, kScreenY = 40, kScreenW = 320, kScreenH = 200;

Canvas SceneCinema() {
  Canvas c(kW, kH);
  Wall(c, kH, P::Night, P::Indigo);
  // proscenium and side curtains
  c.OutlinedRect(130, 24, 380, 236, P::Gold);
  // Film and Curtain make pictures of exactly kScreenW by kScreenH, so a still laid at kScreenX,
  // kScreenY covers this rectangle, outline included.
  c.OutlinedRect(kScreenX, kScreenY, kScreenW, kScreenH, P::White);
  c.Rect(kScreenX + 1, kScreenY + 1, kScreenW - 2, kScreenH - 2, P::Mist);
  for (int i = 0; i < 4; ++i) {
    c.OutlinedRect(60 + i * 16, 20, 16, 260, i % 2 ? P::Red : P::Neon);
    c.OutlinedRect(516 + i * 16, 20, 16, 260, i % 2 ? P::Red : P::Neon);
  }
  // seats in silhouette
  for (int row = 0; row < 3; ++row)
    for (int x = -20 + row * 14; x < kW; x += 36) {
      // Rows are 30 apart but seats are 40 deep, so each nearer row hides the bottom 10 rows of
      // the one behind. The outer loop therefore has to run from back to front.
      const int y = GroundTop("CINEMA.dat") + row * 30;
      c.OutlinedRect(x, y, 30, 40, row % 2 ? P::Red : P::Umber);
      c.Rect(x + 2, y + 2, 26, 6, P::Terra);
    }
  // This blank board has the size of the canvas in Neon, 176 by 20, so either state of the sign
  // fits over it.
  c.OutlinedRect(232, 2, 176, 20, P::Slate);
  return c;
}

// Both states have the same size and the same lettering position, so swapping one for the other
// changes only the colour of the letters and the row of bulbs.
Canvas Neon(bool on) {
  Canvas c(176, 20, P::Slate);
  c.Frame(0, 0, 176, 20, P::Ink);
  Text(c, (176 - TextWidth("CINEMA", 2)) / 2, 3, "CINEMA", on ? P::Neon : P::Violet, 2);
  if (on)
    for (int x = 4; x < 172; x += 8) c.Put(x, 2, P::Gold);
  return c;
}

// A film still: `film` 0 = empty screen, 1 = beach, 2 = the robot model.
Canvas Film(int film) {
  // The canvas starts out filled, so film 0 needs no branch of its own: it keeps the plain colour
  // and gets just the frame at the end.
  Canvas c(kScreenW, kScreenH, P::Mist);
  if (film == 1) {
    c.VGradient(0, 0, kScreenW, 110, {P::Cyan, P::Pale});
    Glow(c, 240, 50, 18, P::White, P::Pale);
    c.VGradient(0, 110, kScreenW, 40, {P::Teal, P::Cyan});
    for (int x = 0; x < kScreenW; x += 20) c.Line(x, 130, x + 10, 128, P::White);
    c.VGradient(0, 150, kScreenW, 50, {P::Dune3, P::Dune2});
    c.OutlinedRect(60, 70, 6, 90, P::Umber);
    // Five palm leaves fan out at angles from 3.3 to 6.5 radians. Rows grow downwards, so the
    // negative sines in the middle point up: the third leaf ends near row 62, while the outer two
    // droop to about rows 79 and 86.
    for (int k = 0; k < 5; ++k)
      c.Line(63, 70, 63 + 30 * std::cos(k * 0.8 + 3.3), 70 + 20 * std::sin(k * 0.8 + 3.3) + 12, P::Leaf, 4);
    c.OutlinedPolygon({{180, 170}, {214, 120}, {248, 170}}, P::Red);
  } else if (film == 2) {
    c.VGradient(0, 0, kScreenW, kScreenH, {P::Violet, P::Indigo});
    Glow(c, 160, 40, 20, P::Pale, P::Gold);
    Look bot;
    bot.robot = true;
    bot.coat = P::Mist;
    bot.coatDark = P::Steel;
    bot.legs = P::Steel;
    Canvas b = Person(bot, 1);
    // Enlarges the 56 by 95 figure to double size by halving the target coordinates, so each
    // source pixel becomes a block of 2 by 2. Unset pixels are skipped to let the backdrop show.
    // The result is 112 wide and starts at 104, which centres it on the 320 wide screen.
    for (int j = 0; j < 95 * 2; ++j)
      for (int i = 0; i < 56 * 2; ++i)
        if (b.IsSet(i / 2, j / 2)) c.Put(104 + i, 6 + j, b.Get(i / 2, j / 2));
    Text(c, 210, 170, "701.5", P::Gold, 2);
  }
  c.Frame(0, 0, kScreenW, kScreenH, P::White);
  return c;
}

// Curtains drawn over a still; closed = 0 (open) .. 1 (shut).
Canvas Curtain(const Canvas& still, double closed) {
  Canvas c = still;
  // Width of each curtain in pixels, from 8 when open to half the screen when shut. A third closed
  // gives 8 + 152 / 3, rounded to 59. `closed` has to stay within 0 to 1, because beyond 1 the two
  // curtains would cross the middle.
  const int half = kScreenW / 2, cover = int(std::lround(8 + (half - 8) * closed));
  for (int side = 0; side < 2; ++side)
    for (int x = 0; x < cover; ++x) {
      // x counts inwards from the outer edge of either side, so the right curtain mirrors the left
      // one. The shift of 3 in the fold pattern keeps the two from being exact mirror images.
      const int px = side ? kScreenW - 1 - x : x;
      const bool fold = ((x + side * 3) / 10) % 2 != 0;
      for (int y = 0; y < kScreenH; ++y) c.Put(px, y, fold ? P::Red : P::Neon);
      // The innermost column is repainted in ink to give the curtain a visible edge. When shut,
      // the two edges lie side by side in columns 159 and 160.
      if (x == cover - 1)
        for (int y = 0; y < kScreenH; ++y) c.Put(px, y, P::Ink);
    }
  // The valance comes after the curtains because it hangs in front of their upper ends.
  for (int x = 0; x < kScreenW; ++x)
    for (int y = 0; y < 14; ++y) c.Put(x, y, (x / 12) % 2 ? P::Gold : P::Sand);
  c.Rect(0, 14, kScreenW, 1, P::Ink);
  return c;
}

// The guard's chair behind the fence, its seat's back at `x`, its feet on row `floor`.
constexpr int kChairX = 320;
// `x` is the left edge of the seat and the backrest rises at x + 30, so the chair faces left.
// `floor` is the first row below the legs.
void Chair(Canvas& c, int x, int floor) {
  c.OutlinedRect(x, floor - 24, 34, 5, P::Umber);
  c.OutlinedRect(x + 30, floor - 52, 5, 32, P::Umber);
  c.OutlinedRect(x + 2, floor - 20, 4, 20, P::Umber);
  c.OutlinedRect(x + 28, floor - 20, 4, 20, P::Umber);
}

// The guard asleep in his chair with his headphones on.
void DozingGuard(Canvas& c, int x, int floor) {
  // The same seat row as in Chair, and all of the figure is placed from it or from `floor`. If the
  // chair's height changes, this has to change with it. The chair must be drawn first, since the
  // body covers part of it.
  const int seat = floor - 24;
  c.OutlinedPolygon(
      {{x + 4.0, seat - 30.0}, {x + 26.0, seat - 30.0}, {x + 28.0, seat + 1.0}, {x + 2.0, seat + 1.0}},
      P::BlueGrey);
  c.Rect(x + 4, seat - 6, 22, 3, P::Gold);
  c.OutlinedPolygon(
      {{x + 2.0, seat - 2.0}, {x - 18.0, seat - 2.0}, {x - 18.0, seat + 6.0}, {x + 2.0, seat + 6.0}},
      P::Night);
  c.OutlinedRect(x - 22, seat + 2, 7, 22, P::Night);
  c.OutlinedRect(x - 28, floor - 4, 13, 4, P::Ink);
  c.ShadedEllipse(x + 13, seat - 40, 9, 10, P::Skin, P::SkinDark);
  c.Rect(x + 7, seat - 41, 4, 1, P::Ink);  // eyes shut
  c.Rect(x + 15, seat - 41, 4, 1, P::Ink);
  // The cap covers the top of the head, and the headphones after it run across the cap.
  c.Polygon(
      {{x + 3.0, seat - 42.0}, {x + 5.0, seat - 52.0}, {x + 21.0, seat - 52.0}, {x + 23.0, seat - 42.0}},
      P::Slate);
  c.Line(x + 3, seat - 44, x + 13, seat - 54, P::Red, 2);  // headphones
  c.Line(x + 13, seat - 54, x + 23, seat - 44, P::Red, 2);
  c.OutlinedRect(x + 1, seat - 44, 4, 7, P::Red);
  c.OutlinedRect(x + 21, seat - 44, 4, 7, P::Red);
  Text(c, x + 30, seat - 62, "Z", P::White);
  Text(c, x + 38, seat - 74, "Z", P::White, 2);
}

// One drawing serves three pictures: the whole scene, the patch with the door open and the patch
// with the empty chair. The flags must alter nothing outside those patches, or a patch would show
// a seam against the scene.
Canvas SceneTower(bool opened = false, bool dozing = true) {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 250, {P::Night, P::Night, P::Indigo, P::Violet});
  Stars(c, 200, 200, 10);
  Ground(c, GroundTop("TOWER.dat"), {P::Dune, P::Terra, P::Umber});
  // the rocket on its gantry
  for (int y = 40; y < 250; y += 20) {
    c.Line(440, y, 470, y + 20, P::Steel);
    c.Line(470, y, 440, y + 20, P::Steel);
  }
  c.Rect(438, 30, 4, 220, P::Steel);
  c.Rect(468, 30, 4, 220, P::Steel);
  c.OutlinedRect(500, 80, 60, 160, P::White);
  c.Rect(540, 81, 19, 158, P::Mist);
  c.OutlinedPolygon({{500, 82}, {530, 20}, {560, 82}}, P::Red);
  c.OutlinedPolygon({{500, 200}, {480, 250}, {500, 240}}, P::Red);
  c.OutlinedPolygon({{560, 200}, {580, 250}, {560, 240}}, P::Red);
  c.OutlinedEllipse(530, 120, 12, 12, P::Cyan);
  // The chair and the guard come before the fence, so that its bars pass in front of them. The
  // chair is drawn whether he sits in it or not, which is what gives the empty chair its picture.
  Chair(c, kChairX, GroundTop("TOWER.dat"));
  if (dozing) DozingGuard(c, kChairX, GroundTop("TOWER.dat"));
  // fence and the guard's door
  for (int x = 0; x < 420; x += 12) c.Rect(x, 190, 2, 62, P::Steel);
  c.Rect(0, 190, 420, 2, P::Steel);
  c.Rect(0, 220, 420, 2, P::Steel);
  c.OutlinedRect(150, 140, 140, 112, P::BlueGrey);
  c.Rect(260, 141, 29, 110, P::Slate);
  c.OutlinedRect(190, 180, 50, 72, P::Steel);
  c.OutlinedRect(226, 208, 10, 14, P::Red);
  Sign(c, 160, 150, 120, 20, "GATE 7", P::Gold, P::Ink, 2);
  Glow(c, 120, 150, 6, P::Pale, P::Gold);
  if (opened) {  // the door swung inwards against its frame
    // The dark opening covers the closed door and its red plate but leaves the frame. The door
    // leaf then shrinks to a strip 13 wide, seen almost edge on, with a smaller plate.
    c.VGradient(191, 181, 48, 70, {P::Night, P::Indigo});
    c.OutlinedPolygon({{191, 181}, {204, 188}, {204, 244}, {191, 251}}, P::Steel);
    c.Rect(199, 214, 3, 6, P::Red);
  }
  return c;
}

// The guard's door once it is open, and his chair once he has got up from it.
constexpr int kDoorX = 180, kDoorY = 170, kDoorW = 70, kDoorH = 90;
// Columns 290 to 389. The left edge is just right of the door's building, which ends at column
// 289, and two pixels left of the guard's shoe at kChairX - 28 = 292. The patch thus holds nothing
// of the door and does not overlap the door's patch, so the state of one does not show in the
// other.
constexpr int kChairPatchX = 290, kChairPatchY = 160, kChairPatchW = 100, kChairPatchH = 92;

// The key store's front: its window of keys, the door with its sign, and the keysmith's window.
Canvas SceneKeys() {
  Canvas c(kW, kH);
  const int pavement = GroundTop("KEYS.dat");
  Bricks(c, 0, 0, kW, pavement, P::Terra, P::Umber);
  Sign(c, 50, 24, 220, 40, "KEYS", P::Gold, P::Ink, 4);
  // shop window with keys on hooks
  c.OutlinedRect(40, 90, 230, 150, P::Night);
  c.VGradient(44, 94, 222, 142, {P::Indigo, P::Violet});
  for (int k = 0; k < 8; ++k) {
    // Eight keys in two rows of four: k = 5 is in column 1 of row 1, at x = 108 and y = 168.
    const int x = 56 + (k % 4) * 52, y = 104 + (k / 4) * 64;
    c.Line(x + 12, y - 6, x + 12, y + 2, P::Steel);
    c.Paste(Object(Thing::Key), x, y);
  }
  c.OutlinedRect(30, 240, 250, 10, P::Mist);
  // the door and its sign
  c.OutlinedRect(300, 100, 100, pavement - 100, P::Umber);
  c.OutlinedRect(316, 116, 68, 40, P::Night);
  c.Ellipse(388, 200, 4, 4, P::Gold);
  c.Line(330, 162, 350, 150, P::Ink);
  c.Line(370, 162, 350, 150, P::Ink);
  c.OutlinedRect(290, 162, 120, 42, P::Cream);
  Text(c, 350 - TextWidth("BACK IN A", 2) / 2, 166, "BACK IN A", P::Red, 2);
  Text(c, 350 - TextWidth("WHILE", 2) / 2, 186, "WHILE", P::Red, 2);
  // the keysmith's window upstairs
  const auto& sill = *CounterIn("KEYS.dat");
  c.OutlinedRect(sill.left, 50, sill.right - sill.left, sill.top - 50, P::Night);
  c.VGradient(sill.left + 3, 53, sill.right - sill.left - 6, sill.top - 56, {P::Pale, P::Peach});
  c.OutlinedRect(sill.left - 6, sill.top, sill.right - sill.left + 12, 8, P::Mist);
  Pavement(c, pavement);
  Lamp(c, 560, pavement + 20);
  return c;
}

// The park seen from the street: a tall hedge with the chained iron gate in it.
Canvas ScenePGate() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, 200, {P::Indigo, P::Violet, P::Rose, P::Peach});
  Cloud(c, 420, 50, 150, P::Rose, P::Violet);
  Tree(c, 120, 130, 70, 35);
  Tree(c, 520, 120, 80, 36);
  const int pavement = GroundTop("PGATE.dat");
  c.Rect(0, 110, kW, pavement - 110, P::Moss);
  Rng r(37);
  for (int x = -6; x < kW + 6; x += 14)
    c.ShadedEllipse(x + r.Int(-2, 2), 112 + r.Int(0, 4), 12, 10, P::Leaf, P::Moss);
  // The flecks continue the random sequence that placed the leaves, so changing the number of
  // leaves also moves the flecks.
  for (int k = 0; k < 400; ++k) c.Put(r.Int(0, kW - 1), r.Int(120, pavement - 1), k % 2 ? P::Leaf : P::Lime);
  // the gate: stone pillars, a glimpse of the park through the bars, and the chain
  c.VGradient(254, 90, 132, pavement - 90, {P::Peach, P::Lime, P::Leaf});
  c.OutlinedEllipse(320, pavement - 40, 40, 10, P::Cyan);
  for (const int x : {228, 386}) {
    c.OutlinedRect(x, 70, 26, pavement - 70, P::Mist);
    c.OutlinedRect(x - 4, 60, 34, 12, P::Steel);
  }
  for (int x = 256; x < 386; x += 10) c.Rect(x, 90, 3, pavement - 90, P::Ink);
  c.Rect(254, 90, 132, 4, P::Ink);
  c.Rect(254, 150, 132, 3, P::Ink);
  c.Rect(254, pavement - 12, 132, 3, P::Ink);
  // The chain is a zigzag between rows 200 and 204. The end of each link uses (x / 8 + 1) % 2,
  // which is the start of the next: x = 258 runs from 200 to 204, and x = 266 from 204 back to
  // 200. The step must stay 8 for the links to join.
  for (int x = 258; x < 380; x += 8)
    c.Line(x, 200 + (x / 8) % 2 * 4, x + 8, 200 + (x / 8 + 1) % 2 * 4, P::Gold, 2);
  c.OutlinedEllipse(320, 212, 7, 8, P::Night, P::Gold);
  // The lock's body covers the lower half of the ellipse, and what remains above it is the
  // shackle.
  c.OutlinedRect(312, 214, 16, 16, P::Gold);
  c.Rect(319, 219, 2, 5, P::Ink);
  Sign(c, 270, 40, 100, 22, "PARK", P::Cream, P::Ink, 2);
  Pavement(c, pavement);
  return c;
}

// The rocket's hatch close up, with the keypad that takes the guard code. Nobody stands here.
Canvas SceneKeypad() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, kH, {P::Night, P::Indigo});
  Stars(c, kH, 90, 13);
  c.OutlinedRect(20, 20, 600, 340, P::White);
  c.Rect(500, 21, 119, 338, P::Mist);
  for (int x = 36; x < 610; x += 40) {
    c.Put(x, 30, P::Steel);
    c.Put(x, 349, P::Steel);
  }
  c.OutlinedEllipse(220, 190, 130, 150, P::Mist);
  c.OutlinedEllipse(220, 190, 112, 132, P::Steel);
  c.OutlinedEllipse(220, 120, 40, 34, P::Cyan);
  c.Ellipse(206, 110, 10, 6, P::White);
  c.OutlinedRect(120, 186, 200, 10, P::BlueGrey);
  // the keypad
  c.OutlinedRect(400, 60, 180, 250, P::Slate);
  c.OutlinedRect(416, 76, 148, 34, P::Night);
  // Column 490 is the middle of the keypad. The panel, the display and the warning plate are all
  // centred on it, so their texts are placed by taking half their width from 490.
  Text(c, 490 - TextWidth("- - -", 3) / 2, 82, "- - -", P::Neon, 3);
  // Read left to right in rows of three; a dash stands for a key without a label, which still gets
  // its plate. The 0 is k = 10, so it sits in the middle of the fourth row, at x = 468 and y =
  // 256.
  const char* keys = "123456789-0-";
  for (int k = 0; k < 12; ++k) {
    const int x = 420 + (k % 3) * 48, y = 124 + (k / 3) * 44;
    c.OutlinedRect(x, y, 40, 36, P::Steel);
    c.Rect(x + 1, y + 1, 38, 3, P::Mist);
    if (keys[k] != '-') Text(c, x + 15, y + 12, std::string(1, keys[k]), P::White, 2);
  }
  c.OutlinedRect(396, 318, 188, 34, P::Gold);
  Text(c, 490 - TextWidth("ONE WRONG DIGIT") / 2, 324, "ONE WRONG DIGIT", P::Red);
  Text(c, 490 - TextWidth("AND YOU VANISH") / 2, 338, "AND YOU VANISH", P::Red);
  return c;
}

// The last picture: who made the game.
Canvas SceneCredits() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, kH, {P::Night, P::Indigo, P::Violet});
  Stars(c, kH, 220, 14);
  Text(c, (kW - TextWidth("KELMOOR", 6)) / 2, 24, "KELMOOR", P::Gold, 6);
  Text(c, (kW - TextWidth("THE END", 3)) / 2, 80, "THE END", P::Pale, 3);
  const std::pair<const char*, const char*> credits[] = {
      {"STORY", "THE KELMOOR DEMO TEAM"},
      {"ART", "DRAWN IN CODE BY ARTGEN"},
      {"SOUND", "THEME, ZAP AND GONG, SYNTHESISED"},
      {"ENGINE", "KELMOOR: C++20, QT 6, SDL2 MIXER"},
  };
  // Four entries 40 rows apart take rows 140 to 260. A fifth would land on row 300, right above
  // the closing line at 320, and a sixth would go past it.
  int y = 140;
  for (const auto& [role, who] : credits) {
    Text(c, 40, y, role, P::Gold, 2);
    Text(c, 150, y, who, P::White, 2);
    y += 40;
  }
  Text(c, (kW - TextWidth("THANK YOU FOR PLAYING!", 2)) / 2, 320, "THANK YOU FOR PLAYING!", P::Cyan, 2);
  // a small rocket climbing away in the corner
  c.OutlinedPolygon({{586, 346}, {606, 318}, {614, 312}, {612, 322}, {592, 350}}, P::White);
  Glow(c, 584, 350, 3, P::Gold, P::Neon);
  return c;
}

Canvas SceneEnding() {
  Canvas c(kW, kH);
  c.VGradient(0, 0, kW, kH, {P::Night, P::Night, P::Indigo});
  Stars(c, kH, 300, 12);
  // Only the top of this huge ellipse is on the canvas: it is centred on row 560 with a height
  // radius of 260, so the horizon peaks at row 300.
  c.ShadedEllipse(320, 560, 420, 260, P::Dune2, P::Terra);
  // Roughens the lit part of the planet by lightening some of its pixels. The colour test leaves
  // the shaded part, the sky and the stars alone, and starting at row 296 is enough because the
  // planet begins at about row 300.
  for (int x = 0; x < kW; ++x)
    for (int y = 296; y < kH; ++y)
      if (c.Get(x, y) == P::Dune2 && Canvas::Dither(x, y, 0.3)) c.Put(x, y, P::Dune3);
  // the rocket with its trail
  for (int k = 0; k < 12; ++k)
    c.Ellipse(250 - k * 16, 210 + k * 9, 6 + k, 4 + k * 0.6, k % 2 ? P::Mist : P::White);
  c.OutlinedPolygon({{268, 200}, {318, 160}, {344, 150}, {334, 176}, {284, 216}}, P::White);
  c.OutlinedPolygon({{334, 176}, {344, 150}, {362, 138}}, P::Red);
  c.OutlinedPolygon({{276, 206}, {258, 196}, {270, 214}}, P::Red);
  Glow(c, 262, 212, 5, P::Gold, P::Neon);
  Glow(c, 520, 80, 20, P::Cyan, P::Teal);
  return c;
}

Canvas Poster() {
  Canvas c(54, 68, P::Cream);
  c.Frame(0, 0, 54, 68, P::Ink);
  c.Rect(1, 1, 52, 12, P::Red);
  Text(c, (54 - TextWidth("WANTED")) / 2, 3, "WANTED", P::Cream);
  Look l;
  l.coat = P::Steel;
  Canvas p = Person(l, 1);
  // Takes only the upper 40 rows of the figure, which fill rows 15 to 54, above the price. Column
  // 53 holds the frame, so the last four of the figure's 56 columns are left out.
  for (int j = 0; j < 40; ++j)
    for (int i = 0; i < 56; ++i)
      if (p.IsSet(i, j) && 1 + i < 53) c.Put(1 + i, 15 + j, p.Get(i, j));
  Text(c, (54 - TextWidth("100 D")) / 2, 57, "100 D", P::Red);
  return c;
}

Canvas Beam(bool strong) {
  Canvas c(260, 24, P::Night);
  for (int x = 0; x < 260; ++x) {
    // Half the height of the beam around row 12. The strong beam fills rows 4 to 20 with white on
    // 9 to 15; the weak one fills rows 8 to 16 with white on 11 to 13.
    const int h = strong ? 8 : 4;
    for (int y = 12 - h; y <= 12 + h; ++y) c.Put(x, y, std::abs(y - 12) < h / 2 ? P::White : P::Neon);
    if (strong && x % 13 == 0) c.Line(x, 2, x + 6, 22, P::Gold);
  }
  return c;
}

// ---------------------------------------------------------------- sounds

void Sounds() {
  const uint32_t rate = 22050;
  std::vector<double> zap;
  double phase = 0;
  for (int i = 0; i < int(rate * 0.45); ++i) {
    const double t = double(i) / rate, f = 1800.0 * std::exp(-6.0 * t) + 120.0;
    // The pitch falls from 1920 Hz towards 120 Hz, so the phase is added up sample by sample.
    // Computing it as frequency times time would give the wrong pitch while the frequency is
    // changing. The sign of the sine then makes it a square wave.
    phase += 2 * M_PI * f / rate;
    zap.push_back(0.6 * std::exp(-5.0 * t) * (std::sin(phase) > 0 ? 1.0 : -1.0) * 0.7);
  }
  std::vector<double> ding;
  for (int i = 0; i < int(rate * 1.2); ++i) {
    const double t = double(i) / rate;
    // Three steady tones under one decay. Their weights add up to 0.9, which keeps the sum inside
    // the range of -1 to 1. The pitches do not change, so the phase can come straight from t.
    ding.push_back(std::exp(-3.5 * t) *
                   (0.5 * std::sin(2 * M_PI * 880 * t) + 0.25 * std::sin(2 * M_PI * 1320 * t) +
                    0.15 * std::sin(2 * M_PI * 1760 * t)));
  }
  if (!snd::WriteWav(gOut + "/ZAP.wav", zap, rate) || !snd::WriteWav(gOut + "/GONG.wav", ding, rate))
    ++gFailures;

  // The Kelmoor theme: a lilting tune in D dorian over a walking bass, 8 bars twice.
  const uint32_t q = 240;
  std::vector<snd::Note> notes;
  const int melody[] = {62, 65, 69, 67, 65, 64, 62, 60, 62, 65, 69, 72, 71, 69, 67, 69,
                        74, 72, 69, 67, 65, 67, 69, 65, 64, 62, 64, 65, 67, 64, 62, 62};
  const int bass[] = {38, 45, 41, 45, 36, 43, 40, 43, 38, 45, 41, 45, 43, 40, 45, 38};
  for (int rep = 0; rep < 2; ++rep) {
    // A repeat lasts 32 * 240 = 7680 ticks. The melody's 32 steps of q and the bass's 16 steps of
    // 2 q both fill it, so the tables and the loop counts must change together to keep the voices
    // in step.
    const uint32_t base = uint32_t(rep) * 32 * q;
    for (int k = 0; k < 32; ++k) {
      const uint32_t len = (k % 8 == 7) ? q * 2 : q;
      // An ordinary step sounds for 220 of its 240 ticks, and the short rest separates repeated
      // notes. Notes are added voice by voice within a repeat, so the list is not in order of
      // starting time.
      notes.push_back({base + uint32_t(k) * q, len - 20, uint8_t(melody[k]), 92, 0});
    }
    for (int k = 0; k < 16; ++k)
      notes.push_back({base + uint32_t(k) * 2 * q, 2 * q - 30, uint8_t(bass[k]), 80, 1});
  }
  if (!snd::WriteMidi(gOut + "/THEME.mid", notes, q, 520000, {73, 32})) ++gFailures;
}

}  // namespace

// Writes the optional icon, then the scenes, the masked figures and objects, the loose patches and
// stills, and last the sounds. It returns 2 for a wrong number of arguments, 1 if any write was
// counted as failed and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: artgen OUTDIR [ICON.png]\n");
    return 2;
  }
  gOut = argv[1];
  if (argc == 3 && !WritePng(argv[2], DrawIcon())) {
    std::fprintf(stderr, "artgen: cannot write %s\n", argv[2]);
    ++gFailures;
  }

  // Pairs each file name with the function that draws it. SceneAlley and SceneTower are wrapped in
  // lambdas because default arguments are not part of a function's type, so the functions
  // themselves would not fit std::function<Canvas()>.
  const std::pair<const char*, std::function<Canvas()>> scenes[] = {
      {"SKY.dat", SceneSky},
      {"AIRPORT.dat", SceneAirport},
      {"ROAD.dat", SceneRoad},
      {"GATE.dat", SceneGate},
      {"STALL.dat", SceneStall},
      {"DESERT.dat", SceneDesert},
      {"STREET.dat", SceneStreet},
      {"ALLEY.dat", [] { return SceneAlley(); }},
      {"BANK.dat", SceneBank},
      {"PARK.dat", ScenePark},
      {"SAMS.dat", SceneSams},
      {"SHOP.dat", SceneShop},
      {"TEMPLE.dat", SceneTemple},
      {"CINEMA.dat", SceneCinema},
      {"TOWER.dat", [] { return SceneTower(); }},
      {"ENDING.dat", SceneEnding},
      {"KEYS.dat", SceneKeys},
      {"PGATE.dat", ScenePGate},
      {"KEYPAD.dat", SceneKeypad},
      {"CREDITS.dat", SceneCredits}};
  for (const auto& [name, draw] : scenes) Save(name, draw());

  // Guest series: pictures NAMEn.dat with masks NAMEMn.dat.
  auto series = [](const std::string& base, int n, const std::function<Canvas(int)>& frame) {
    // Files are numbered from 1 and frames from 0: for "SAM" and 3 the frames 0 to 2 become
    // SAM1.dat to SAM3.dat, with masks SAMM1.dat to SAMM3.dat.
    for (int i = 1; i <= n; ++i)
      SaveMasked(base + std::to_string(i) + ".dat", base + "M" + std::to_string(i) + ".dat", frame(i - 1));
  };
  // The cast: three walking frames each; people behind a counter show only what is above it.
  const struct {
    const char* base;
    // Filled with designated initialisers, which C++20 requires in the order in which Look
    // declares its members. Members left out keep their defaults.
    Look look;
    bool behindCounter;
  } cast[] = {
      {"SAM",
       {.hair = P::Gold,
        .coat = P::Leaf,
        .coatDark = P::Moss,
        .legs = P::Umber,
        .trim = P::Red,
        .hat = Look::Cap},
       false},
      {"LADY",
       {.hair = P::Mist,
        .coat = P::Violet,
        .coatDark = P::Indigo,
        .trim = P::Neon,
        .hat = Look::Brim,
        .robe = true},
       false},
      {"MONK",
       {.skin = P::SkinDark, .coat = P::Sand, .coatDark = P::Terra, .hat = Look::Hood, .robe = true},
       false},
      {"GUARD",
       {.coat = P::BlueGrey, .coatDark = P::Slate, .legs = P::Night, .trim = P::Gold, .hat = Look::Helmet},
       false},
      {"WALKER",
       {.hair = P::Terra, .coat = P::Cyan, .coatDark = P::Teal, .legs = P::Indigo, .trim = P::Gold},
       false},
      {"USHER",
       {.coat = P::Red, .coatDark = P::Umber, .legs = P::Night, .trim = P::Gold, .hat = Look::Cap},
       false},
      {"CLERK",
       {.hair = P::Ink, .coat = P::Red, .coatDark = P::Umber, .trim = P::Gold, .hat = Look::Bun},
       true},
      {"TELLER", {.hair = P::Terra, .coat = P::Teal, .coatDark = P::Slate, .trim = P::White}, true},
      {"SELLER",
       {.hair = P::Ink,
        .coat = P::Terra,
        .coatDark = P::Umber,
        .legs = P::Slate,
        .trim = P::Cream,
        .hat = Look::Cap},
       true},
      {"KEEPER",
       {.skin = P::SkinDark,
        .hair = P::Ink,
        .coat = P::Gold,
        .coatDark = P::Sand,
        .legs = P::Umber,
        .trim = P::Red,
        .hat = Look::Bun},
       true},
  };
  // One cut-off height for everybody behind a counter and for the keysmith at his window.
  const int above = art::stage::kAboveCounter;
  for (const auto& person : cast)
    series(person.base, 3, [&](int i) {
      return person.behindCounter ? Above(Person(person.look, i), above) : Person(person.look, i);
    });
  // The keysmith in his doorway (1) and at his window upstairs (2).
  const Look smith{.hair = P::Mist, .coat = P::Umber, .coatDark = P::Ink, .legs = P::Slate, .trim = P::Gold};
  series("SMITH", 2, [&](int i) { return i == 0 ? Person(smith, 1) : Above(Person(smith, 1), above); });
  series("COP", 3, [](int i) { return CopRobot(i); });
  series("DOG", 3, [](int i) { return RobotDog(i); });
  series("TAXI", 4, [](int i) { return AirTaxi(i); });
  // The strengths are 0.45, 1.0 and 0.65, so the spark flares up in the second frame and fades in
  // the third. Each frame has its own seed, 70 to 72.
  series("SPARK", 3, [](int i) { return Spark(i == 1 ? 1.0 : 0.45 + 0.1 * i, 70 + uint32_t(i)); });

  // Single objects: NAME.dat with mask NAMEM.dat.
  const std::pair<const char*, Thing> things[] = {
      {"CROWBAR", Thing::Crowbar}, {"BAG", Thing::Bag},       {"CELL", Thing::Cell},
      {"LAZOR", Thing::Lazor},     {"THINGY", Thing::Thingy}, {"CARD", Thing::Card},
      {"BUDDAH", Thing::Buddah},   {"KETTLE", Thing::Kettle}, {"KEY", Thing::Key}};
  for (const auto& [name, t] : things)
    SaveMasked(std::string(name) + ".dat", std::string(name) + "M.dat", Object(t));

  Save("POSTER.dat", Poster());
  Save("NEON1.dat", Neon(true));
  Save("NEON2.dat", Neon(false));
  Save("BEAM1.dat", Beam(false));
  Save("BEAM2.dat", Beam(true));
  // The box spans columns 480 to 609 and rows 220 to 319, which takes in the open barrel and the
  // lid beside it, whose right end is at column 600.
  Save("BARRELO.dat", Crop(SceneAlley(true), kBarrelX, kBarrelY, kBarrelW, kBarrelH));
  Save("DOORO.dat", Crop(SceneTower(true), kDoorX, kDoorY, kDoorW, kDoorH));
  Save("CHAIR.dat", Crop(SceneTower(false, false), kChairPatchX, kChairPatchY, kChairPatchW, kChairPatchH));
  // Each still is drawn once and reused for its four curtain frames, since Curtain works on a
  // copy.
  const Canvas empty = Film(0), beach = Film(1), bot = Film(2);
  for (int i = 1; i <= 4; ++i) {
    // Goes 0, 1/3, 2/3, 1. The empty screen starts a quarter closed, with curtains 46, 84, 122 and
    // 160 wide; the films start open, with 8, 59, 109 and 160. At 1 the curtains hide the whole
    // still, so the fourth frames of the three sets are identical and one set can follow another
    // without a jump.
    const double closed = (i - 1) / 3.0;
    Save("DRAPES" + std::to_string(i) + ".dat", Curtain(empty, 0.25 + 0.75 * closed));
    Save("DRAPEXB" + std::to_string(i) + ".dat", Curtain(beach, closed));
    Save("DRAPEXN" + std::to_string(i) + ".dat", Curtain(bot, closed));
  }
  Sounds();
  return gFailures == 0 ? 0 : 1;
}
