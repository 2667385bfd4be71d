// Walk routines: their step tables as data, the frame counters, the band, the closing step of
// *XGLEFT, and the pixels a walk leaves behind.
#include "commands/surfaces.h"
#include "commands/walks.h"
#include "graphics_fixtures.h"

namespace km::test {
namespace {

// Runs a plan to its end and draws nothing. WalkPlan reports through its reference argument, so
// the one WalkStep is reused and copied into the list each time. Planning is not free of effects:
// the frame counters live in the Game, so two calls for the same vertical walk can return
// different frames.
std::vector<WalkStep> Plan(Game& g, WalkKind kind) {
  std::vector<WalkStep> steps;
  WalkPlan plan(g, kind);
  WalkStep s;
  while (plan.Next(s)) steps.push_back(s);
  return steps;
}

// Reduces the steps to one field so that a single comparison checks length, order and values
// together.
std::vector<int> Frames(const std::vector<WalkStep>& steps) {
  std::vector<int> f;
  for (const auto& s : steps) f.push_back(s.frame);
  return f;
}
std::vector<int> Ks(const std::vector<WalkStep>& steps) {
  std::vector<int> k;
  for (const auto& s : steps) k.push_back(s.k);
  return k;
}

// Sets the loop range directly, without the row flip that script commands go through. A horizontal
// walk loops from x1 to x2 and a vertical one from y1 to y2; the other pair gives the rows or
// columns to draw on.
void SetWalk(Game& g, int x1, int y1, int x2, int y2) {
  g.WalkX1 = x1, g.WalkY1 = y1, g.WalkX2 = x2, g.WalkY2 = y2;
}

// The backend is declared before the game because the game is initialised from it, and members are
// built in declaration order. Each test gets a new fixture, so the walk counters do not leak from
// one test to the next.
class GraphicsWalkPlan : public testing::Test {
 protected:
  HeadlessBackend backend;
  Game g{backend};
};

// Steps are 8 pixels apart and the frames cycle 0, 1, 2, 1. A step that lands exactly on the end
// point shows frame 1 whatever the cycle says: 100 to 164 has nine steps, and the ninth would be 0
// but is 1. For 100 to 145 the last step is 140, since 148 would pass the end, and the cycle runs
// on undisturbed.
TEST_F(GraphicsWalkPlan, HorizontalPlayerFramesAndTheEndPointFrame) {
  struct Case {
    WalkKind kind;
    int x1, x2;
    std::vector<int> ks, frames;
  } cases[] = {
      {WalkKind::Right, 100, 140, {100, 108, 116, 124, 132, 140}, {0, 1, 2, 1, 0, 1}},
      {WalkKind::Right, 100, 145, {100, 108, 116, 124, 132, 140}, {0, 1, 2, 1, 0, 1}},
      {WalkKind::Right, 100, 164, {100, 108, 116, 124, 132, 140, 148, 156, 164}, {0, 1, 2, 1, 0, 1, 2, 1, 1}},
      {WalkKind::Right, 100, 124, {100, 108, 116, 124}, {0, 1, 2, 1}},
      {WalkKind::Right, 100, 116, {100, 108, 116}, {0, 1, 1}},
      {WalkKind::Left, 140, 100, {140, 132, 124, 116, 108, 100}, {0, 1, 2, 1, 0, 1}},
      {WalkKind::Left, 140, 99, {140, 132, 124, 116, 108, 100}, {0, 1, 2, 1, 0, 1}},
      {WalkKind::Right, 100, 99, {}, {}},
      {WalkKind::Left, 100, 101, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << " to " << c.x2);
    g.walkFrame.fill(2);  // horizontal walks reset their counter
    SetWalk(g, c.x1, 10, c.x2, 336);
    const auto steps = Plan(g, c.kind);
    EXPECT_EQ(Ks(steps), c.ks);
    EXPECT_EQ(Frames(steps), c.frames);
  }
}

// Vertical walks cycle 0, 1, 2 and keep one counter per direction between walks. The order of the
// walks below therefore matters: inserting or moving one shifts the frames expected of the later
// walks in that direction.
TEST_F(GraphicsWalkPlan, VerticalPlayerWalksCarryTheirCounterOn) {
  SetWalk(g, 50, 100, 60, 116);  // *DOWN: three steps, frames 0, 1, 2
  EXPECT_EQ(Frames(Plan(g, WalkKind::Down)), (std::vector<int>{0, 1, 2}));
  SetWalk(g, 50, 100, 60, 108);  // the next *DOWN continues: 0, 1
  EXPECT_EQ(Frames(Plan(g, WalkKind::Down)), (std::vector<int>{0, 1}));
  EXPECT_EQ(Frames(Plan(g, WalkKind::Down)), (std::vector<int>{2, 0}));
  // *DOWN has no end-point frame; *UP lands on frame 1 and draws two rows more there.
  SetWalk(g, 50, 116, 60, 100);
  // The cycle would give 0, 1, 2 here; the end-point frame replaces the 2 with 1. The counter
  // still advances three times and is back at 0, which is why the next *UP starts with frame 0.
  const auto up = Plan(g, WalkKind::Up);
  EXPECT_EQ(Ks(up), (std::vector<int>{116, 108, 100}));
  EXPECT_EQ(Frames(up), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(up[0].figure, (Rect{50, 116, 61, 89}));
  EXPECT_EQ(up[2].figure, (Rect{50, 100, 61, 91}));
  SetWalk(g, 50, 108, 60, 100);
  EXPECT_EQ(Frames(Plan(g, WalkKind::Up)), (std::vector<int>{0, 1}));
  SetWalk(g, 50, 116, 60, 100);
  EXPECT_EQ(Frames(Plan(g, WalkKind::Up)), (std::vector<int>{2, 0, 1}));  // its own counter, carried on
  // The earlier *DOWN walks took 3 + 2 + 2 = 7 steps, and 7 mod 3 = 1, so this one begins at frame
  // 1.
  SetWalk(g, 50, 100, 60, 108);
  EXPECT_EQ(Frames(Plan(g, WalkKind::Down)), (std::vector<int>{1, 2}));  // untouched by *UP
}

// Every start and end coordinate that matters differs, so a rectangle built from the wrong one
// shows up. Guest strips follow the picture size: a 40 x 70 guest restores 50 x 70 when moving
// sideways and 40 x 80 when moving up or down. The leftward guest kinds draw the figure on the
// start row, 200, but restore and present on the end row, 250.
TEST_F(GraphicsWalkPlan, FirstStepRectanglesOfEveryRoutine) {
  g.PicWidth = 40, g.PicHeight = 70, g.FrameCount = 3;
  struct Case {
    WalkKind kind;
    int x1, y1, x2, y2;
    Rect restore, figure, present;
  } cases[] = {
      {WalkKind::Right, 100, 200, 300, 250, {80, 250, 77, 101}, {100, 250, 61, 101}, {80, 250, 77, 101}},
      {WalkKind::Left, 300, 200, 100, 250, {300, 250, 77, 101}, {300, 250, 61, 101}, {300, 250, 77, 101}},
      {WalkKind::Up, 100, 250, 120, 50, {100, 250, 61, 101}, {100, 250, 61, 89}, {100, 250, 61, 101}},
      {WalkKind::Down, 100, 50, 120, 250, {100, 40, 61, 101}, {100, 50, 61, 89}, {100, 40, 61, 101}},
      {WalkKind::GuestRight, 100, 200, 300, 250, {80, 250, 50, 70}, {100, 250, 40, 70}, {80, 250, 50, 70}},
      {WalkKind::GuestLeft, 300, 200, 100, 250, {300, 250, 50, 70}, {300, 200, 40, 70}, {300, 250, 50, 70}},
      {WalkKind::GuestLeftEnd, 300, 200, 100, 250, {300, 250, 50, 70}, {300, 200, 40, 70}, {300, 250, 50, 70}},
      {WalkKind::GuestUp, 100, 250, 120, 50, {100, 250, 40, 80}, {100, 250, 40, 70}, {100, 250, 40, 80}},
      {WalkKind::GuestDown, 100, 50, 120, 250, {100, 40, 40, 80}, {100, 50, 40, 70}, {100, 40, 40, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SetWalk(g, c.x1, c.y1, c.x2, c.y2);
    const auto steps = Plan(g, c.kind);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0].restore, c.restore);
    EXPECT_EQ(steps[0].figure, c.figure);
    EXPECT_EQ(steps[0].present, c.present);
    EXPECT_FALSE(steps[0].band);
  }
}

// Mode 1 halves the presented height of player walks, 101 to 51. Mode 2 adds the foreground band
// to Right, Left and GuestRight in this table, and shortens the present for Left alone. The band
// is ViewArg1 wide and ViewArg3 high at row ViewArg2; it starts at column 0 for the player and at
// ViewArg4 for GuestRight.
TEST_F(GraphicsWalkPlan, ViewModesShortenPresentsAndAddTheBand) {
  g.PicWidth = 40, g.PicHeight = 70, g.FrameCount = 2;
  g.ViewArg1 = 200, g.ViewArg2 = 230, g.ViewArg3 = 60, g.ViewArg4 = 15;
  struct Case {
    int mode;
    WalkKind kind;
    int presentH;
    bool band;
    Rect bandRect;
  } cases[] = {
      {1, WalkKind::Right, 51, false, {}},
      {1, WalkKind::Left, 51, false, {}},
      {1, WalkKind::Up, 51, false, {}},
      {1, WalkKind::Down, 51, false, {}},
      {1, WalkKind::GuestRight, 70, false, {}},  // guest walks ignore the viewport
      {1, WalkKind::GuestUp, 80, false, {}},
      {2, WalkKind::Right, 101, true, {0, 230, 200, 60}},
      {2, WalkKind::Left, 51, true, {0, 230, 200, 60}},
      {2, WalkKind::Up, 101, false, {}},
      {2, WalkKind::GuestRight, 70, true, {15, 230, 200, 60}},
      {2, WalkKind::GuestLeft, 70, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << static_cast<int>(c.kind));
    g.ViewMode = c.mode;
    // Puts a 16 pixel range on the axis the kind moves along, in its own direction. Each case then
    // gives three steps, for example 100, 108, 116, as the size check below requires.
    switch (c.kind) {
      case WalkKind::Left:
      case WalkKind::GuestLeft: SetWalk(g, 116, 0, 100, 250); break;
      case WalkKind::Up:
      case WalkKind::GuestUp: SetWalk(g, 100, 116, 0, 100); break;
      case WalkKind::Down: SetWalk(g, 100, 100, 0, 116); break;
      default: SetWalk(g, 100, 0, 116, 250); break;
    }
    const auto steps = Plan(g, c.kind);
    ASSERT_EQ(steps.size(), 3u);
    for (const auto& s : steps) {
      EXPECT_EQ(s.present.h, c.presentH);
      EXPECT_EQ(s.band, c.band);
      // The rectangle is compared only when a band is expected; the empty one in the other rows is
      // just a filler.
      if (c.band) {
        EXPECT_EQ(s.bandRect, c.bandRect);
      }
    }
  }
}

// GuestRight and GuestLeft cycle over all n frames, but only GuestRight changes the one on the end
// point: its seventh would be 0 and is 1. GuestLeftEnd cycles over the first n - 1 frames and
// keeps the last for its extra closing step, so n = 3 gives 0, 1 repeated and then 2. A count of 0
// yields frame 0 throughout for GuestLeft.
TEST_F(GraphicsWalkPlan, GuestFramesCycleOverTheSeries) {
  struct Case {
    WalkKind kind;
    int n;
    std::vector<int> frames;
  } cases[] = {
      // Seven steps 156 .. 108 left, or 100 .. 148 right; the last step lands on the end point.
      {WalkKind::GuestRight, 3, {0, 1, 2, 0, 1, 2, 1}},
      {WalkKind::GuestLeft, 3, {0, 1, 2, 0, 1, 2, 0}},
      {WalkKind::GuestLeft, 0, {0, 0, 0, 0, 0, 0, 0}},
      {WalkKind::GuestLeftEnd, 3, {0, 1, 0, 1, 0, 1, 0, 2}},
      {WalkKind::GuestLeftEnd, 2, {0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " n=" << c.n);
    g.FrameCount = c.n;
    g.PicWidth = 30, g.PicHeight = 50;
    if (c.kind == WalkKind::GuestRight)
      SetWalk(g, 100, 10, 148, 20);
    else
      SetWalk(g, 156, 10, 108, 20);
    EXPECT_EQ(Frames(Plan(g, c.kind)), c.frames);
  }
}

TEST_F(GraphicsWalkPlan, XGLeftClosesOneStepPastTheLastPosition) {
  g.FrameCount = 3, g.PicWidth = 30, g.PicHeight = 50;
  SetWalk(g, 140, 200, 121, 260);  // steps 140, 132, 124; the loop ends at 116
  const auto steps = Plan(g, WalkKind::GuestLeftEnd);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(Frames(steps), (std::vector<int>{0, 1, 0, 2}));
  const WalkStep& last = steps.back();
  EXPECT_TRUE(last.closing);
  EXPECT_EQ(last.figure, (Rect{116, 200, 30, 50}));  // 8 pixels left of 124, on the start row
  EXPECT_EQ(last.restore, (Rect{116, 260, 40, 50}));
  EXPECT_EQ(last.present, (Rect{116, 260, 40, 50}));

  SetWalk(g, 100, 200, 120, 260);  // no loop values: the closing step is at WalkX1
  const auto none = Plan(g, WalkKind::GuestLeftEnd);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].figure.x, 100);
}

// Adding or subtracting 8 from these starts would overflow an int, which is undefined behaviour.
// The plan has to notice that the next position is out of range before computing it, and stop
// after the single step at the start.
TEST_F(GraphicsWalkPlan, FarCoordinatesEndTheLoopWithoutOverflow) {
  SetWalk(g, std::numeric_limits<int>::max() - 3, 0, std::numeric_limits<int>::max(), 0);
  EXPECT_EQ(Plan(g, WalkKind::Right).size(), 1u);
  SetWalk(g, std::numeric_limits<int>::min() + 3, 0, std::numeric_limits<int>::min(), 0);
  EXPECT_EQ(Plan(g, WalkKind::Left).size(), 1u);
}

// A player figure whose frames differ in colour: mask black and picture coloured in a
// 20 x 60 body at (10, 20) of the slot, white and black around it.
void PaintPlayer(Surface (&mat)[3], Surface (&pir)[3]) {
  // The slots are painted for DrawMasked, which ANDs the mask and then XORs the picture. White in
  // the mask and black in the picture leave the destination unchanged, so only the body is
  // visible.
  for (int f = 0; f < 3; ++f) {
    mat[f].Fill(kWhite);
    pir[f].Fill(kBlack);
    for (int y = 20; y < 80; ++y)
      for (int x = 10; x < 30; ++x) {
        // Black in the mask clears the destination, so the XOR that follows leaves exactly the
        // picture's colour. Its lowest digit is the frame number: 0x00FF0001 on screen means frame
        // 1 was drawn.
        mat[f].At(x, y) = kBlack;
        pir[f].At(x, y) = 0x00FF0000u + static_cast<Pixel>(f);
      }
  }
}

// After a walk the window and the work buffer must agree everywhere: background restored along the
// whole path, and the figure left standing only where the walk ended.
TEST(GraphicsWalk, LeavesTheFigureAtItsEndAndTheBackgroundElsewhere) {
  RecordingBackend backend;
  Game g(backend);
  backend.scene = &g.readin.scene;
  CreateBuffers(g);
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) g.readin.scene.At(x, y) = PlaceColour(x, y);
  CaptureScene(g);
  // The work buffer has to start with the same background as the window, because the comparison
  // below also covers pixels the walk never touches.
  Blit(g.WorkBuffer, 0, 0, kSceneWidth, kSceneHeight, g.BackBuffer, 0, 0, Rop::SrcCopy);
  // A copy taken before the walk, to show that the walk only reads the back buffer. Restoring
  // would spread any damage there into later steps.
  const Surface background = g.BackBuffer;
  PaintPlayer(g.screen2.MATR, g.screen2.PIRR);
  SetWalk(g, 100, 0, 140, 200);

  Walk(g, WalkKind::Right);

  // From 100 to 140 there are 40 / 8 + 1 = 6 steps, each paced and presented once.
  EXPECT_EQ(backend.walkSteps, 6);
  EXPECT_EQ(backend.shown.size(), 6u);
  for (const Surface* s : {&g.readin.scene, &g.WorkBuffer})
    for (int y = 0; y < kSceneHeight; ++y)
      for (int x = 0; x < kSceneWidth; ++x) {
        // The painted body starts at (10, 20) in its slot and measures 20 x 60, so a slot drawn at
        // (140, 200) covers columns 150 to 169 and rows 220 to 279.
        const bool body = x >= 150 && x < 170 && y >= 220 && y < 280;  // the end frame at (140, 200)
        ASSERT_EQ(s->At(x, y), body ? 0x00FF0001u : PlaceColour(x, y))
            << (s == &g.WorkBuffer ? "work " : "window ") << x << "," << y;
      }
  EXPECT_EQ(g.BackBuffer.Data(), background.Data());
}

TEST(GraphicsWalk, BandHidesTheFigureBehindTheForeground) {
  HeadlessBackend backend;
  Game g(backend);
  CreateBuffers(g);
  g.readin.scene.Fill(0x00000080);
  CaptureScene(g);
  Blit(g.WorkBuffer, 0, 0, kSceneWidth, kSceneHeight, g.BackBuffer, 0, 0, Rop::SrcCopy);
  PaintPlayer(g.screen2.MATR, g.screen2.PIRR);
  g.ViewMode = 2;
  g.ViewArg1 = 640, g.ViewArg2 = 250, g.ViewArg3 = 40;  // rows 250 .. 289 are foreground
  // Start and end coincide, so the walk is one step, and as it lands on the end point it shows
  // frame 1. The body covers rows 220 to 279 and the band takes over from row 250: the pixel at
  // row 249 shows the figure and the one at 250 the background.
  SetWalk(g, 100, 0, 100, 200);
  Walk(g, WalkKind::Right);
  EXPECT_EQ(g.WorkBuffer.At(115, 249), 0x00FF0001u);
  EXPECT_EQ(g.WorkBuffer.At(115, 250), 0x00000080u);
  EXPECT_EQ(g.WorkBuffer.At(115, 279), 0x00000080u);
}

TEST(GraphicsWalk, CommandsParseTheirFieldsAndLockAroundTheWalk) {
  TempGame t(
      "j1:\n*BSAXY1\n*XLOADGUEST\n30\n50\nP\nM\n*RIGHT 100 50 140 50\n*GLEFT 300 10.5 280 20\n"
      "*XGLEFT 300 10 300 20\n*TALK\na\nb\nc\nd\n",
      {{"P.dat", SolidBmp(30, 50, 0x00FF0000)}, {"M.dat", SolidBmp(30, 50, kBlack)}});
  GfxSession s(t);
  Game& g = s.g();
  // Checked first, with the box text as the message, so that a script which stopped early is
  // reported as such and not as a row of wrong numbers.
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  // The coordinates still hold the fields of the last walk line, *XGLEFT.
  EXPECT_EQ(g.WalkX1, 300);
  EXPECT_EQ(g.WalkY1, 390);  // *XGLEFT flips against 400
  EXPECT_EQ(g.WalkY2, 380);
  // *RIGHT: six steps on row 336; *GLEFT: three; *XGLEFT (one and its closing step) lies below
  // the scene buffers and is not paced.
  ASSERT_EQ(s.backend.walkSteps, 6 + 3);
  // The backend hears of the part on the window: rows 336 .. 377 of the 101 presented.
  ASSERT_EQ(s.backend.shown.size(), 9u);  // *XGLEFT at row 380 is below the window
  // The strip starts 20 pixels left of the figure: 100 - 20 = 80 for the first step and 140 - 20 =
  // 120 for the sixth. Its height of 101 is cut to the rows left on the window, 378 - 336 = 42.
  EXPECT_EQ(s.backend.shown[0].r, (Rect{80, 336, 77, 42}));
  EXPECT_EQ(s.backend.shown[5].r, (Rect{120, 336, 77, 42}));
  EXPECT_EQ(s.backend.shown[6].r, (Rect{300, 366, 40, 12}));  // *GLEFT presents on the end row 386 - 20
  EXPECT_TRUE(g.readin.Command6.Visible());
}

// Walking right from 100 to 50 has no steps, yet the controls must still be handled as after a
// real walk. Command1 is enabled beforehand, so finding it disabled with drapes up shows that the
// walk locked it. Command5 is not set here; it enters the second round enabled by the first, so
// the order of the two rounds matters.
TEST(GraphicsWalk, UnlocksAfterAnEmptyWalkUnlessDrapesAreUp) {
  HeadlessBackend backend;
  Game g(backend);
  for (const int drapes : {0, 1}) {
    g.DrapesFlag = drapes;
    g.readin.Command1.SetEnabled(true);
    g.readin.Command6.SetVisible(true);
    SetWalk(g, 100, 0, 50, 0);
    Walk(g, WalkKind::Right);
    EXPECT_EQ(g.readin.Command1.Enabled(), drapes == 0);
    EXPECT_EQ(g.readin.Command5.Enabled(), drapes == 0);
    EXPECT_FALSE(g.readin.Command6.Visible());
  }
}

TEST(GraphicsWalk, PwSetDrawsTheBackViewOnWorkBufferOnly) {
  TempGame t("j1:\n*PWSET\n100\n300\n*TALK\na\nb\nc\nd\n");
  GfxSession s(t);
  Game& g = s.g();
  EXPECT_EQ(g.PicX, 100);
  EXPECT_EQ(g.PicY, 100);
  EXPECT_TRUE(s.backend.shown.empty());
  // The expected picture is built by hand: a white buffer with frame 1 of the back view drawn at
  // the converted position.
  Surface expect(kSceneWidth, kSceneHeight, kWhite);
  DrawMasked(expect, 100, 100, 61, 89, g.screen2.MATU[1], g.screen2.PIRU[1]);
  EXPECT_EQ(g.WorkBuffer.Data(), expect.Data());
}

TEST(GraphicsWalk, BadWalkLinesEndTheGame) {
  struct Case {
    const char* line;
    const char* files;
  } cases[] = {
      {"*RIGHT 1 2 3", ""},      // three fields: the splitter fails
      {"*RIGHT", ""},            // nothing after the keyword
      {"*XGLEFT 100 0 90 0", ""},  // FrameCount 0: the closing step names slot -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A line that did not fail would let the script reach *TALK and wait there with the game still
    // running, so Ended() below tells the two outcomes apart.
    TempGame t(std::string("j1:\n") + c.line + "\n*TALK\na\nb\nc\nd\n");
    GfxSession s(t);
    EXPECT_TRUE(s.Ended());
    EXPECT_EQ(s.LastBoxText(), "Unknown Error!");
  }
}


// Two games set up alike: a background that tells every place, distinct player frames and a
// guest series of `frames` coloured pictures.
struct WalkScene {
  RecordingBackend backend;
  Game g{backend};
  // Builds the same state on every call with the same arguments, so two instances can be compared
  // pixel by pixel after different ways of walking. The scene is painted before it is captured,
  // and the work buffer is copied from that capture.
  WalkScene(int frames, int viewMode) {
    backend.scene = &g.readin.scene;
    CreateBuffers(g);
    for (int y = 0; y < g.readin.scene.Height(); ++y)
      for (int x = 0; x < g.readin.scene.Width(); ++x) g.readin.scene.At(x, y) = PlaceColour(x, y);
    CaptureScene(g);
    Blit(g.WorkBuffer, 0, 0, kSceneWidth, kSceneHeight, g.BackBuffer, 0, 0, Rop::SrcCopy);
    PaintPlayer(g.screen2.MATR, g.screen2.PIRR);
    PaintPlayer(g.screen2.MATL, g.screen2.PIRL);
    PaintPlayer(g.screen2.MATU, g.screen2.PIRU);
    PaintPlayer(g.screen2.MATD, g.screen2.PIRD);
    // Every slot of the guest bank gets its own colour, so a wrong frame changes the pixels. The
    // masks are wholly black, so a guest is drawn as a solid 40 x 70 block.
    for (int i = 0; i < GuestHolder::kSlots; ++i) {
      g.guest.guest[i] = Surface(40, 70, 0x00008000u + static_cast<Pixel>(i));
      g.guest.guestmat[i] = Surface(40, 70, kBlack);
    }
    g.FrameCount = frames, g.PicWidth = 40, g.PicHeight = 70;
    g.ViewMode = viewMode;
    g.ViewArg1 = 640, g.ViewArg2 = 250, g.ViewArg3 = 40, g.ViewArg4 = 0;
  }
  // Runs the walk; "" or the error it ended with.
  template <typename F>
  std::string Run(F walk) {
    g.budget.Start();  // walks run inside an interpreter call
    try {
      walk(g);
    } catch (const ScriptError& e) {
      // The error becomes a text holding its kind, so a walk that fails can be compared with its
      // twin like any other result.
      return "error " + std::to_string(e.kind);
    }
    return "";
  }
};

// Walk may pass over steps that cannot touch the scene, while the reference draws every planned
// step. The two must still agree on the error, counters, both surfaces and the presented
// rectangles.
TEST(GraphicsWalk, WalksOffTheSceneEndAsSteppingThroughThemWould) {
  struct Case {
    int x1, y1, x2, y2;
  } horizontal[] = {
      {100, 250, 140, 250},        // short, on the scene
      {-5000, 200, 300, 200},      // in from far off
      {300, 200, 5003, 200},       // out to far off, not on a step
      {-9001, 100, -100, 100},     // wholly off before the scene
      {700, 100, 6000, 100},       // wholly off after it
      {-3000, 150, 3000, 150},     // right across
      {-3000, 2000, 3000, 2000},   // off below the scene all the way
      {-700, -300, 900, -300},     // off above it
      {-70000, 250, 70004, 250},   // long
  };
  const WalkKind kinds[] = {WalkKind::Right, WalkKind::Left, WalkKind::Up, WalkKind::Down, WalkKind::GuestRight,
                            WalkKind::GuestLeft, WalkKind::GuestUp, WalkKind::GuestDown, WalkKind::GuestLeftEnd};
  for (const WalkKind kind : kinds)
    for (const Case& c : horizontal)
      for (const int frames : {3, 20})  // 20: the series runs past the guest bank
        for (const int mode : {0, 2}) {
          const bool vertical = kind == WalkKind::Up || kind == WalkKind::Down || kind == WalkKind::GuestUp ||
                                kind == WalkKind::GuestDown;
          const bool decreasing = kind == WalkKind::Left || kind == WalkKind::Up || kind == WalkKind::GuestLeft ||
                                  kind == WalkKind::GuestUp || kind == WalkKind::GuestLeftEnd;
          // Vertical walks take the same table with the axes swapped; decreasing ones run it backwards.
          int x1 = vertical ? c.y1 : c.x1, y1 = vertical ? c.x1 : c.y1;
          int x2 = vertical ? c.y2 : c.x2, y2 = vertical ? c.x2 : c.y2;
          // Only the moving axis is swapped. The first row becomes, for Up, a walk at x 250 from y
          // 140 to y 100. Both conditionals name variables and so are lvalues, which lets
          // std::swap exchange the coordinates themselves.
          if (decreasing) std::swap(vertical ? y1 : x1, vertical ? y2 : x2);
          SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " from " << x1 << "," << y1
                                          << " to " << x2 << "," << y2 << " frames " << frames << " mode " << mode);
          WalkScene stepped(frames, mode), walked(frames, mode);
          for (WalkScene* w : {&stepped, &walked}) {
            SetWalk(w->g, x1, y1, x2, y2);
            // Starting from 1 rather than 0 tells a counter that is reset from one that is carried
            // on.
            w->g.walkFrame.fill(1);
          }
          const std::string steppedEnd = stepped.Run([kind](Game& g) {
            WalkPlan plan(g, kind);
            WalkStep step;
            while (plan.Next(step)) DrawWalkStep(g, kind, step);
          });
          const std::string walkedEnd = walked.Run([kind](Game& g) { Walk(g, kind); });
          EXPECT_EQ(walkedEnd, steppedEnd);
          // Steps that are passed over must still count: the next vertical walk picks its first
          // frame from this value.
          EXPECT_EQ(walked.g.walkFrame, stepped.g.walkFrame);
          EXPECT_TRUE(walked.g.WorkBuffer.Data() == stepped.g.WorkBuffer.Data());
          EXPECT_TRUE(walked.g.readin.scene.Data() == stepped.g.readin.scene.Data());
          // Must stop the test on a mismatch, since the loop below indexes both lists by the size
          // of one.
          ASSERT_EQ(walked.backend.shown.size(), stepped.backend.shown.size());
          for (size_t i = 0; i < walked.backend.shown.size(); ++i) {
            EXPECT_EQ(walked.backend.shown[i].r, stepped.backend.shown[i].r);
          }
          // With a scene 640 wide the bound is 2 + 840 / 8 = 107, while the longest row, -70000 to
          // 70004, has 17,501 steps.
          EXPECT_LE(walked.backend.walkSteps, 2 + (kSceneWidth + 200) / 8);  // only steps near the scene are paced
        }
}

TEST(GraphicsWalk, AWalkToTheFarEndOfTheNumbersIsOverAtOnce) {
  WalkScene w(3, 0);
  // The exact count is 1,999,999,900 / 8, rounded down, plus 1 = 249,999,988 steps, a multiple of
  // 4, so the counter of the four-step cycle ends at 0.
  SetWalk(w.g, 100, 250, 2000000000, 250);
  // Run() is not used here, so the budget is started by hand.
  w.g.budget.Start();
  Walk(w.g, WalkKind::Right);
  // 250,000,000 steps; the last lands on 1999999996 with frame counter (steps mod 4) = 0.
  EXPECT_EQ(w.g.walkFrame[static_cast<size_t>(WalkKind::Right)], static_cast<int>((2000000000 - 100) / 8 + 1) % 4);
  // On a scene 640 wide the figure and its restore strip, 20 pixels behind, are gone after about
  // 70 steps; the rest must not be paced.
  EXPECT_LE(w.backend.walkSteps, 80);
  // The walk ends far outside, so the last steps near the edge must have restored everything, and
  // no part of the figure may remain.
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) ASSERT_EQ(w.g.WorkBuffer.At(x, y), PlaceColour(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace km::test
