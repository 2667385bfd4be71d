// Blit's three raster operations and clipping, DrawMasked, ShowWork and buffer creation.
#include <algorithm>
#include <climits>
#include <thread>

#include "commands/interpreter.h"
#include "commands/surfaces.h"
#include "graphics/artwork.h"
#include "graphics_fixtures.h"

namespace km::test {
namespace {

Surface Pattern(int w, int h, Pixel base) {
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.At(x, y) = base + static_cast<Pixel>(y * 16 + x);
  return s;
}

Pixel Apply(Rop rop, Pixel d, Pixel s) {
  switch (rop) {
    case Rop::SrcCopy: return s;
    case Rop::SrcAnd: return d & s;
    case Rop::SrcInvert: return d ^ s;
  }
  return d;
}

// Pixel by pixel over the destination: a pixel takes the operation when it lies in the copy
// rectangle and has a source pixel behind it.
Surface Reference(const Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, Rop rop) {
  Surface out = dest;
  for (int ty = 0; ty < dest.Height(); ++ty)
    for (int tx = 0; tx < dest.Width(); ++tx) {
      const int64_t i = int64_t{tx} - dx, j = int64_t{ty} - dy;
      if (i < 0 || j < 0 || i >= w || j >= h) continue;
      const int64_t fx = sx + i, fy = sy + j;
      if (fx < 0 || fy < 0 || fx >= src.Width() || fy >= src.Height()) continue;
      out.At(tx, ty) = Apply(rop, dest.At(tx, ty), src.At(static_cast<int>(fx), static_cast<int>(fy)));
    }
  return out;
}

TEST(GraphicsBlit, RasterOperationsAreExactPerPixel) {
  Surface src(2, 2);
  src.At(0, 0) = 0x00FF0000, src.At(1, 0) = 0x0000FF00, src.At(0, 1) = 0x000000FF, src.At(1, 1) = 0x00123456;
  struct Case {
    Rop rop;
    Pixel expect[4];
  } cases[] = {
      {Rop::SrcCopy, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456}},
      {Rop::SrcAnd, {0x00F00000, 0x0000CC00, 0x0000000F, 0x00100406}},
      {Rop::SrcInvert, {0x000FCC0F, 0x00F0330F, 0x00F0CCF0, 0x00E2F859}},
  };
  for (const Case& c : cases) {
    Surface dest(3, 3, 0x00F0CC0F);
    Blit(dest, 1, 1, 2, 2, src, 0, 0, c.rop);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        const Pixel want = x == 0 || y == 0 ? 0x00F0CC0F : c.expect[(y - 1) * 2 + (x - 1)];
        EXPECT_EQ(dest.At(x, y), want) << "rop " << std::hex << static_cast<uint32_t>(c.rop) << " at " << x << "," << y;
      }
  }
}

TEST(GraphicsBlit, ClipsAtEveryEdgeOfBothSurfaces) {
  const Surface src = Pattern(3, 3, 0x00500000);
  struct Case {
    const char* what;
    int dx, dy, w, h, sx, sy;
  } cases[] = {
      {"inside", 1, 1, 2, 2, 0, 0},
      {"dest left", -2, 1, 3, 2, 0, 0},
      {"dest right", 3, 1, 3, 2, 0, 0},
      {"dest top", 1, -2, 2, 3, 0, 0},
      {"dest bottom", 1, 3, 2, 3, 0, 0},
      {"source left", 1, 1, 3, 2, -1, 0},
      {"source right", 0, 0, 3, 3, 2, 0},
      {"source top", 1, 1, 2, 3, 0, -2},
      {"source bottom", 0, 0, 3, 3, 0, 2},
      {"larger than both", -1, -1, 9, 9, -1, -1},
      {"both sides at once", -1, 2, 9, 9, 1, -1},
      {"wholly outside dest", 4, 4, 3, 3, 0, 0},
      {"wholly outside source", 0, 0, 3, 3, 3, 3},
      {"zero size", 1, 1, 0, 2, 0, 0},
      {"negative size", 1, 1, -2, -2, 0, 0},
      {"far negative origin", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
      {"far source origin", 0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
      {"far positive", INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
  };
  for (const Rop rop : {Rop::SrcCopy, Rop::SrcAnd, Rop::SrcInvert})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Surface dest = Pattern(4, 4, 0x00A0A000);
      const Surface expect = Reference(dest, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, rop);
      Blit(dest, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, rop);
      EXPECT_EQ(dest.Data(), expect.Data());
    }
}

TEST(GraphicsBlit, CopyWithinOneSurfaceReadsTheSourceAsItWas) {
  for (const Rop rop : {Rop::SrcCopy, Rop::SrcInvert})
    for (const auto [dx, dy, sx, sy] : {std::array{1, 1, 0, 0}, std::array{0, 0, 1, 1}, std::array{2, 0, 0, 0},
                                        std::array{0, 0, 2, 0}, std::array{0, 2, 0, 0}}) {
      Surface s = Pattern(5, 5, 0x00010101);
      const Surface snapshot = s;
      const Surface expect = Reference(s, dx, dy, 4, 4, snapshot, sx, sy, rop);
      Blit(s, dx, dy, 4, 4, s, sx, sy, rop);
      EXPECT_EQ(s.Data(), expect.Data()) << dx << "," << dy << " from " << sx << "," << sy;
    }
}

TEST(GraphicsBlit, DrawMaskedShowsTheFigureAndKeepsTheBackground) {
  // Background pattern; a 3x3 figure slot whose middle column is the figure.
  Surface dest = Pattern(5, 4, 0x00402000);
  const Surface before = dest;
  Surface mask(3, 3, kWhite), picture(3, 3, kBlack);
  for (int y = 0; y < 3; ++y) {
    mask.At(1, y) = kBlack;
    picture.At(1, y) = 0x00C00000 + static_cast<Pixel>(y);
  }
  // Drawn at (3, 2): the slot's right column and bottom row fall outside the destination.
  DrawMasked(dest, 3, 2, 3, 3, mask, picture);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool figure = x == 4 && y >= 2;
      EXPECT_EQ(dest.At(x, y), figure ? 0x00C00000 + static_cast<Pixel>(y - 2) : before.At(x, y)) << x << "," << y;
    }
}

TEST(GraphicsBlit, DrawMaskedIsTheAndCopyThenTheXorCopyWhereverItIsClipped) {
  struct Case {
    int x, y, w, h, pictureW, pictureH;
  } cases[] = {
      {2, 3, 20, 9, 20, 9},   {-5, -4, 20, 9, 20, 9},  {15, 8, 20, 9, 20, 9},  {-30, 0, 20, 9, 20, 9},
      {3, 2, 40, 40, 20, 9},  {0, 0, 20, 9, 13, 12},   {-3, 5, 18, 7, 13, 12}, {4, -2, 0, 5, 20, 9},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 20, 9},     {INT_MAX, 0, 10, 10, 20, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    const Surface mask = Pattern(20, 9, 0x00F0F000), picture = Pattern(c.pictureW, c.pictureH, 0x000F0F00);
    Surface dest = Pattern(24, 14, 0x00ABCDEF - 0x400);
    Surface expect = dest;
    Blit(expect, c.x, c.y, c.w, c.h, mask, 0, 0, Rop::SrcAnd);
    Blit(expect, c.x, c.y, c.w, c.h, picture, 0, 0, Rop::SrcInvert);
    DrawMasked(dest, c.x, c.y, c.w, c.h, mask, picture);
    EXPECT_EQ(dest.Data(), expect.Data());
  }
  // A slot drawn onto itself takes the two copies in turn.
  Surface self = Pattern(8, 8, 0x00102030), expect = self;
  const Surface picture = Pattern(8, 8, 0x00001100);
  Blit(expect, 1, 1, 6, 6, Surface(expect), 0, 0, Rop::SrcAnd);
  Blit(expect, 1, 1, 6, 6, picture, 0, 0, Rop::SrcInvert);
  DrawMasked(self, 1, 1, 6, 6, self, picture);
  EXPECT_EQ(self.Data(), expect.Data());
}

TEST(GraphicsBlit, ACopyLargerThanASlotWritesOnlyWhatFits) {
  Surface clip(57, 97, kBlack);
  const Surface from = Pattern(100, 120, 0x00100000);
  Blit(clip, 0, 0, 61, 101, from, 10, 10, Rop::SrcCopy);
  EXPECT_EQ(clip.Width(), 57);
  EXPECT_EQ(clip.At(56, 96), from.At(66, 106));
  EXPECT_EQ(clip.At(0, 0), from.At(10, 10));
}

// Surfaces store only the block drawn into; the same drawing on twins that store every pixel
// must give the same pixels, whatever the copies overlap, share or grow.
TEST(GraphicsSurfaces, PartlyStoredSurfacesDrawLikeWholeOnes) {
  const Pixel fills[] = {kWhite, kBlack, 0x00336699, 0x00F0F0F0};
  const int sizes[][2] = {{40, 30}, {40, 30}, {17, 23}, {12, 9}};
  Surface lazy[4], whole[4];
  auto reset = [&](int i) {
    lazy[i].Resize(sizes[i][0], sizes[i][1], fills[i]);
    whole[i] = lazy[i];
    (void)whole[i].Row(0);
  };
  for (int i = 0; i < 4; ++i) reset(i);
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const Rop rops[] = {Rop::SrcCopy, Rop::SrcAnd, Rop::SrcInvert};
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const int d = next(4), s = next(4), kind = next(10);
    const int x = next(60) - 10, y = next(40) - 10, w = next(50), h = next(40), sx = next(30) - 5, sy = next(30) - 5;
    if (kind == 0) {
      reset(d);
    } else if (kind == 1) {
      // A scattered pixel, written through the whole-surface access.
      const int px = next(sizes[d][0]), py = next(sizes[d][1]);
      lazy[d].At(px, py) = whole[d].At(px, py) = static_cast<Pixel>(step * 7919) & 0x00FFFFFF;
    } else if (kind == 2) {
      const int m = next(4);
      DrawMasked(lazy[d], x, y, w, h, lazy[m], lazy[s]);
      DrawMasked(whole[d], x, y, w, h, whole[m], whole[s]);
    } else if (kind <= 4) {
      // The whole of a source, mostly where it fits and often onto a fresh surface: the
      // destination may take the pixels as the source stores them.
      if (kind == 4) reset(d);
      const int fx = next(4) ? next(std::max(1, sizes[d][0] - sizes[s][0] + 1)) : x;
      const int fy = next(4) ? next(std::max(1, sizes[d][1] - sizes[s][1] + 1)) : y;
      Blit(lazy[d], fx, fy, sizes[s][0], sizes[s][1], lazy[s], 0, 0, Rop::SrcCopy);
      Blit(whole[d], fx, fy, sizes[s][0], sizes[s][1], whole[s], 0, 0, Rop::SrcCopy);
    } else {
      const Rop rop = rops[next(3)];
      Blit(lazy[d], x, y, w, h, lazy[s], sx, sy, rop);
      Blit(whole[d], x, y, w, h, whole[s], sx, sy, rop);
    }
    (void)whole[d].Row(0);
    for (int i = 0; i < 4; ++i)
      for (int py = 0; py < sizes[i][1]; ++py) {
        std::vector<Pixel> scratch(static_cast<size_t>(sizes[i][0]));
        const Pixel* row = lazy[i].Span(0, py, sizes[i][0], scratch.data());
        ASSERT_TRUE(std::equal(row, row + sizes[i][0], whole[i].Row(py))) << "surface " << i << " row " << py;
      }
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lazy[i].Data(), whole[i].Data());
}

// A larger source drawn only where it meets the destination (the start picture under the back
// buffer) is shared, not copied; a later drawing on either leaves the other as it was.
TEST(GraphicsSurfaces, AWholeCopyFromALargerSourceDrawnOnlyThereIsShared) {
  Surface source(40, 30, 0x00336699), dest(20, 10, kBlack);
  Blit(source, 2, 3, 6, 5, Pattern(6, 5, 0x00200000), 0, 0, Rop::SrcCopy);
  const uint64_t before = PixelsDrawn();
  Blit(dest, 0, 0, 40, 30, source, 0, 0, Rop::SrcCopy);
  EXPECT_EQ(PixelsDrawn(), before);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(dest.At(x, y), source.At(x, y)) << x << "," << y;
  Blit(dest, 3, 4, 2, 2, Surface(2, 2, kWhite), 0, 0, Rop::SrcCopy);
  EXPECT_EQ(source.At(3, 4), Pattern(6, 5, 0x00200000).At(1, 1));
  EXPECT_EQ(dest.At(3, 4), kWhite);
}

// A start shares one capture of the start picture instead of copying it: the back buffer holds
// what capturing the scene would have left there.
TEST(Artwork, TheSharedStartCaptureIsTheCapturedScene) {
  RecordingBackend backend;
  Game g(backend);
  DrawStartPicture(g.readin.scene);
  CreateBuffers(g);
  CaptureScene(g);
  Surface shared;
  CaptureStartPicture(shared);
  EXPECT_EQ(shared.Width(), g.BackBuffer.Width());
  EXPECT_EQ(shared.Height(), g.BackBuffer.Height());
  EXPECT_EQ(shared.Data(), g.BackBuffer.Data());
}

TEST(GraphicsSurfaces, ASlotHoldingASmallPictureStoresThePictureOnly) {
  Surface slot(345, 417, kBlack);
  const Surface picture = Pattern(150, 80, 0x00200000);
  Blit(slot, 0, 0, 150, 80, picture, 0, 0, Rop::SrcCopy);
  Blit(slot, 10, 70, 56, 25, Pattern(56, 25, 0x00400000), 0, 0, Rop::SrcCopy);
  size_t stride;
  EXPECT_EQ(slot.Stored(0, 0, 345, 417, stride), nullptr);
  EXPECT_NE(slot.Stored(0, 0, 150, 95, stride), nullptr);
  EXPECT_EQ(slot.At(149, 79), picture.At(149, 79));
  EXPECT_EQ(slot.At(344, 416), kBlack);
  EXPECT_EQ(slot.At(65, 94), 0x00400000 + static_cast<Pixel>(24 * 16 + 55));
}

TEST(GraphicsSurfaces, ShowWorkInViewportModeCopiesTheViewportOnly) {
  HeadlessBackend backend;
  Game g(backend);
  CreateBuffers(g);
  g.readin.scene.Fill(kBlack);
  g.WorkBuffer.Fill(kWhite);
  g.ViewMode = 1;
  g.ViewArg1 = 10, g.ViewArg2 = 20, g.ViewArg3 = 30, g.ViewArg4 = 40;
  ShowWork(g);
  int white = 0;
  for (int y = 0; y < g.readin.scene.Height(); ++y)
    for (int x = 0; x < g.readin.scene.Width(); ++x) {
      const bool inside = x >= 10 && x < 620 && y >= 20 && y < 350;
      white += g.readin.scene.At(x, y) == kWhite;
      ASSERT_EQ(g.readin.scene.At(x, y), inside ? kWhite : kBlack) << x << "," << y;
    }
  EXPECT_EQ(white, 610 * 330);

  g.ViewMode = 2;  // any other mode shows the whole scene area
  g.WorkBuffer.Fill(0x00123456);
  ShowWork(g);
  EXPECT_EQ(g.readin.scene.At(0, 0), 0x00123456u);
  EXPECT_EQ(g.readin.scene.At(639, 369), 0x00123456u);
  EXPECT_EQ(g.readin.scene.At(0, 370), kBlack);  // below the scene area
}

TEST(GraphicsSurfaces, RefusedBuffersShowTheMemoryBoxAndDrawNothing) {
  HeadlessBackend backend;
  backend.allowBuffers = false;
  Game g(backend);
  CreateBuffers(g);
  ASSERT_EQ(backend.boxes.size(), 1u);
  EXPECT_EQ(backend.boxes[0].title, "Kelmoor not ready");
  EXPECT_EQ(backend.boxes[0].text,
            "Insufficient memory.  Kelmoor cannot continue. Close other Windows applications to free up more RAM.");
  EXPECT_FALSE(g.BuffersReady);
  const Surface before = g.readin.scene;
  ShowWork(g);
  CaptureScene(g);
  Present(g, 0, 0, kSceneWidth, kSceneHeight);
  EXPECT_EQ(g.readin.scene.Data(), before.Data());

  backend.allowBuffers = true;  // a later call may still get them; a ready pair is kept
  CreateBuffers(g);
  EXPECT_TRUE(g.BuffersReady);
  g.WorkBuffer.At(0, 0) = 0x00ABCDEF;
  CreateBuffers(g);
  EXPECT_EQ(g.WorkBuffer.At(0, 0), 0x00ABCDEFu);
  EXPECT_EQ(backend.boxes.size(), 1u);
}

TEST(GraphicsSurfaces, TheGameKeepsRunningWithoutBuffers) {
  TempGame t("j1:\n*COPYBACKTOWORK\n*DISPLAYWORK\n*RIGHT 100 50 140 50\n*BSHOW\n*TALK\na\nb\nc\nd\n");
  ScopedChdir cd(t.Dir());
  HeadlessBackend backend;
  backend.allowBuffers = false;
  Game g(backend);
  g.Start();
  EXPECT_FALSE(g.ws.Ended());
  EXPECT_TRUE(g.readin.Command6.Visible());  // the script reached *TALK
  ASSERT_EQ(backend.boxes.size(), 1u);
  EXPECT_EQ(backend.boxes[0].title, "Kelmoor not ready");
}

}  // namespace
}  // namespace km::test

namespace km::test {

// The interpreter's work budget reads the count of pixels drawn; a game on another thread must
// not spend it.
TEST(GraphicsBlit, PixelsDrawnCountsTheDrawingOfThisThreadOnly) {
  Surface a(20, 10, kWhite), b(20, 10, kBlack);
  const uint64_t before = PixelsDrawn();
  std::thread other([&] { Blit(a, 0, 0, 20, 10, b, 0, 0, Rop::SrcAnd); });
  other.join();
  EXPECT_EQ(PixelsDrawn(), before);
  Blit(a, 0, 0, 18, 5, b, 0, 0, Rop::SrcAnd);
  EXPECT_EQ(PixelsDrawn(), before + 18 * 5);
  // A thin row costs as much as 16 pixels: a loop of thin copies is bounded by the budget too.
  Blit(a, 0, 0, 1, 5, b, 0, 0, Rop::SrcAnd);
  EXPECT_EQ(PixelsDrawn(), before + 18 * 5 + 16 * 5);
}

// Decoding a picture from its file is charged to the drawing budget, four a pixel in all; a copy
// the cache kept costs nothing more.
TEST(GraphicsBlit, ADecodedPictureIsChargedAndACachedOneIsNot) {
  TempGame dir("", {{"p.dat", SolidBmp(6, 5, 0x00112233)}});
  PictureCache cache;
  Surface slot(1, 1);
  for (const uint64_t charged : {uint64_t{4 * 6 * 5}, uint64_t{0}}) {
    const uint64_t before = PixelsDrawn();
    ASSERT_EQ(LoadPicture(dir.Path("p.dat").string(), slot, true, &cache), LoadResult::Ok);
    EXPECT_EQ(PixelsDrawn() - before, charged);  // the slot takes the picture's size: shared, not copied
  }
}

// A game's drawing budget counts from when the game is made: what this thread drew before
// (other games, earlier tests in the same process) is not charged to its first call.
TEST(GraphicsBlit, AFreshGameIsNotChargedForEarlierDrawing) {
  Surface a(10, 10, kWhite), b(10, 10, kBlack);
  Blit(a, 0, 0, 10, 10, b, 0, 0, Rop::SrcAnd);
  const uint64_t made = PixelsDrawn();
  RecordingBackend backend;
  Game g(backend);
  g.budget.maxPixels = PixelsDrawn() - made + 50;  // what making the game drew, and 50 more
  EXPECT_NO_THROW(CheckDrawing(g));
  Blit(a, 0, 0, 10, 10, b, 0, 0, Rop::SrcAnd);
  EXPECT_THROW(CheckDrawing(g), ScriptError);
}

}  // namespace km::test
