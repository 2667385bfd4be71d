// Picture store and restore commands: patches and their positions, placing, *PUTUP, *SHOW,
// and the slot digit rule.
#include "commands/surfaces.h"
#include "graphics_fixtures.h"

namespace km::test {
namespace {

std::string Script(const std::string& body) { return std::string("j1:\n") + body + kPause; }

// Every pixel of the w x h rectangle of `s` at (x, y) is the background's own.
bool IsBackground(const Surface& s, int x, int y, int w, int h) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (s.At(i, j) != PlaceColour(i, j)) return false;
  return true;
}

// A player whose every frame is one solid block, so that walks visibly change the scene.
void SolidPlayer(Game& g) {
  for (auto* frames : {&g.screen2.MATR, &g.screen2.MATL})
    for (Surface& m : *frames) m.Fill(kBlack);
  for (auto* frames : {&g.screen2.PIRR, &g.screen2.PIRL})
    for (Surface& p : *frames) p.Fill(0x00FF00FF);
}

TEST(GraphicsStore, SaveParksTheFigureAndLoadReleasesIt) {
  TempGame t(Script("*SHOW bg.bmp\n") + "*RIGHT 200 86 200 86\n*SAVE1\n" + kPause + "*RIGHT 400 86 400 86\n*LOAD1\n" + kPause,
             {{"bg.bmp", PlaceBmp()}});
  GfxSession s(t);
  Game& g = s.g();
  SolidPlayer(g);
  ASSERT_TRUE(s.Continue());
  // The walk ended at (200, 300): the stored row is clamped to 275 and the patch taken there
  // from the background before the window (figure included) became the background.
  EXPECT_EQ(g.SlotNumber, 1);
  EXPECT_EQ(g.SaveX[1], 200);
  EXPECT_EQ(g.SaveY[1], 275);
  EXPECT_EQ(g.screen2.CLIP[0].At(0, 0), PlaceColour(200, 275));
  EXPECT_EQ(g.screen2.CLIP[0].At(56, 94), PlaceColour(256, 369));
  EXPECT_EQ(g.BackBuffer.At(210, 310), 0x00FF00FFu);  // the parked figure
  ASSERT_TRUE(s.Continue());
  // *LOAD1 after another walk puts the patch back where *SAVE1 took it; the window is not touched.
  EXPECT_TRUE(IsBackground(g.BackBuffer, 200, 275, 57, 95));
  EXPECT_EQ(g.readin.scene.At(210, 310), 0x00FF00FFu);
  EXPECT_FALSE(s.Ended()) << s.LastBoxText();
}

TEST(GraphicsStore, PatchesGoBackWhereTheirPositionWasStored) {
  // *GSAVE1 at a walk ending on row 100 takes the patch 30 rows lower; *BSAVE2 at (40, 50),
  // then *BSAXY2 at (300, 200) moves the place *BLOAD2 puts that patch.
  TempGame t(Script("*SHOW bg.bmp\n*RIGHT 120 286 120 286\n*GSAVE1\n*RIGHT 40 336 40 336\n*BSAVE2\n"
                    "*RIGHT 300 186 300 186\n*BSAXY2\n*RIGHT 500 186 500 186\n*BLOAD2\n*GLOAD1\n"),
             {{"bg.bmp", PlaceBmp()}});
  GfxSession s(t);
  Game& g = s.g();
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  EXPECT_EQ(g.ClipX[1], 120);
  EXPECT_EQ(g.ClipY[1], 100);
  EXPECT_EQ(g.screen2.rbclip[0].At(0, 0), PlaceColour(120, 130));
  EXPECT_EQ(g.screen2.rbclip[0].At(129, 96), PlaceColour(249, 226));
  EXPECT_TRUE(IsBackground(g.BackBuffer, 120, 130, 130, 97));  // *GLOAD1 at the same place
  EXPECT_EQ(g.ClipX[2], 300);
  EXPECT_EQ(g.ClipY[2], 200);
  EXPECT_EQ(g.BackBuffer.At(300, 200), PlaceColour(40, 50));
  EXPECT_EQ(g.BackBuffer.At(356, 294), PlaceColour(96, 144));
  EXPECT_EQ(g.BackBuffer.At(357, 200), PlaceColour(357, 200));  // the 57-wide slot wrote only what fits
}

TEST(GraphicsStore, XSaveUsesTheLastMaskSlotAndXLoadSwapsTheSize) {
  TempGame t(Script("*SHOW bg.bmp\n*RIGHT 300 136 300 136\n*XSAVE7\n*XLOAD\n*RIGHT 10 0 10 0\n*BSAXY5\n*XSAVE\n"),
             {{"bg.bmp", PlaceBmp()}});
  GfxSession s(t);
  Game& g = s.g();
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  EXPECT_EQ(g.PicWidth, 201);
  EXPECT_EQ(g.PicHeight, 161);
  // The second *XSAVE (digit E, 0) is not refused; its row 386 - 100 is clamped to 275.
  EXPECT_EQ(g.SlotNumber, 0);
  EXPECT_EQ(g.ClipX[3], 10);
  EXPECT_EQ(g.ClipY[3], 275);
  EXPECT_EQ(g.ClipY[5], 275);
  EXPECT_EQ(g.guest.guestmat[10].At(0, 0), PlaceColour(10, 275));
  EXPECT_EQ(g.guest.guestmat[10].At(160, 94), PlaceColour(170, 369));
}

TEST(GraphicsStore, PlacingCommandsDrawTheBankSlotOfTheirDigit) {
  const std::string place = "10\n300\n";  // (10, 100)
  TempGame t(Script("*SHOW bg.bmp\n*LOADGUEST\n2\n80\n120\nP\nM\n*BSET2\n" + place + "*WINDOW 1 0 0 0\n*BSET1\n"
                    "200\n300\n*WINDOW 0 0 0 0\n*WSET2\n400\n300\n*WPUT1\n500\n300\n"),
             {{"bg.bmp", PlaceBmp()},
              {"P1.dat", SolidBmp(80, 120, 0x00FF0000)},
              {"P2.dat", Bmp24(80, 120, [](int x, int) { return x < 40 ? 0x0000FF00 : kBlack; })},
              {"M1.dat", SolidBmp(80, 120, kBlack)},
              {"M2.dat", Bmp24(80, 120, [](int x, int) { return x < 40 ? kBlack : kWhite; })}});
  GfxSession s(t);
  Game& g = s.g();
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  const Surface& B = g.BackBuffer;
  // *BSET draws 88 rows (50 in viewport mode) whatever PicHeight is, masked, on BackBuffer.
  EXPECT_EQ(B.At(10, 187), 0x0000FF00u);
  EXPECT_EQ(B.At(10, 188), PlaceColour(10, 188));
  EXPECT_EQ(B.At(60, 150), PlaceColour(60, 150));  // the mask's white half
  EXPECT_EQ(B.At(200, 149), 0x00FF0000u);
  EXPECT_EQ(B.At(200, 150), PlaceColour(200, 150));
  // *WSET draws PicHeight rows on WorkBuffer only.
  EXPECT_EQ(g.WorkBuffer.At(400, 219), 0x0000FF00u);
  EXPECT_EQ(B.At(400, 219), PlaceColour(400, 219));
  // *WPUT copies the picture without its mask.
  EXPECT_EQ(B.At(500, 100), 0x00FF0000u);
  EXPECT_EQ(B.At(579, 219), 0x00FF0000u);
  EXPECT_EQ(B.At(580, 219), PlaceColour(580, 219));
  EXPECT_EQ(g.SlotNumber, 1);
}

TEST(GraphicsStore, PutUpDrawsItsObjectAndPresentsIt) {
  struct Case {
    const char* height;
    int expect;
  } cases[] = {{"20", 20}, {"20.5", 21}, {"21.5", 22}, {"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    TempGame t(Script(std::string("*SHOW bg.bmp\n*COPYBACKTOWORK\n*PUTUP\n20\n300\n30\n") + c.height +
                      "\nT.bmp\nTM.bmp\n"),
               {{"bg.bmp", PlaceBmp()}, {"T.bmp", SolidBmp(56, 95, 0x0000FF00)}, {"TM.bmp", SolidBmp(56, 95, kBlack)}});
    GfxSession s(t);
    Game& g = s.g();
    ASSERT_FALSE(s.Ended()) << s.LastBoxText();
    EXPECT_EQ(g.ObjHeight, c.expect);
    ASSERT_FALSE(s.backend.shown.empty());
    if (c.expect > 0) {
      EXPECT_EQ(s.backend.shown.back().r, (Rect{20, 100, 30, c.expect}));
      EXPECT_EQ(g.readin.scene.At(49, 100 + c.expect - 1), 0x0000FF00u);
    } else {
      EXPECT_EQ(s.backend.shown.back().r, (Rect{0, 0, 640, 378}));  // only *SHOW reached the window
    }
    EXPECT_EQ(g.readin.scene.At(20, 100 + c.expect), PlaceColour(20, 100 + c.expect));
    EXPECT_EQ(g.readin.scene.At(50, 100), PlaceColour(50, 100));
  }
}

TEST(GraphicsStore, ShowReplacesTheScenePictureAndCapturesIt) {
  TempGame t(Script("*LWINDOW 5 6 7 8\n*SHOW small.bmp\n*TALK\na\nb\nc\nd\n*SHOW Sub\\Pic.BMP\n"),
             {{"small.bmp", SolidBmp(100, 50, 0x00123456)}, {"sub/pic.bmp", SolidBmp(700, 400, 0x00654321)}});
  GfxSession s(t);
  Game& g = s.g();
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  EXPECT_EQ(g.ViewMode, 0);
  EXPECT_EQ(g.ViewArg4, 8);
  EXPECT_FALSE(g.readin.Text1_0.Visible());
  const Surface& scene = g.readin.scene;
  EXPECT_EQ(scene.Width(), 640);
  EXPECT_EQ(scene.Height(), 378);
  EXPECT_EQ(scene.At(99, 49), 0x00123456u);
  EXPECT_EQ(scene.At(100, 49), kWhite);
  EXPECT_EQ(scene.At(0, 377), kWhite);
  EXPECT_EQ(g.BackBuffer.At(99, 49), 0x00123456u);
  EXPECT_EQ(g.BackBuffer.At(100, 0), kWhite);
  ASSERT_FALSE(s.backend.shown.empty());
  EXPECT_EQ(s.backend.shown.back().r, (Rect{0, 0, 640, 378}));
  // A picture larger than the window is clipped; the name is matched as the old desktop did.
  ASSERT_TRUE(s.Continue());
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  EXPECT_EQ(g.readin.scene.Width(), 640);
  EXPECT_EQ(g.readin.scene.At(639, 377), 0x00654321u);
}

TEST(GraphicsStore, LoadBmpAndStoreClipFillTheBank) {
  TempGame t(Script("*LOADBMP\n3\n40\n30\nPIC\n*STORECLIP\n25\n35\nA.bmp\nB.bmp\n"),
             {{"PIC.dat", SolidBmp(40, 30, 0x00AA0000)}, {"A.bmp", SolidBmp(4, 4, 0x000000AA)},
              {"B.bmp", SolidBmp(4, 4, 0x0000AA00)}});
  GfxSession s(t);
  Game& g = s.g();
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  EXPECT_EQ(g.FrameCount, 3);
  EXPECT_EQ(g.SlotNumber, 4);
  EXPECT_EQ(g.guest.guest[2].At(39, 29), 0x00AA0000u);
  EXPECT_NE(g.guest.guest[3].At(0, 0), 0x00AA0000u);
  EXPECT_EQ(g.guest.guest[0].At(0, 0), 0x000000AAu);
  EXPECT_EQ(g.guest.guest[1].At(3, 3), 0x0000AA00u);
  EXPECT_EQ(g.guest.guest[0].At(4, 0), 0x00AA0000u);  // the rest of the slot keeps what it had
  EXPECT_EQ(g.PicWidth, 25);
  EXPECT_EQ(g.PicHeight, 35);
}

TEST(GraphicsStore, SlotsThatDoNotExistAndMissingPicturesEndTheGame) {
  std::map<std::string, std::string> files = {{"P.dat", SolidBmp(4, 4, kBlack)},
                                              {"junk.bmp", "BM this is not a bitmap"}};
  struct Case {
    const char* lines;
    const char* box;  // "" when the game goes on
  } cases[] = {
      {"*SAVE\n", "Unknown Error!"},  // the digit of *SAVE is its E, 0
      {"*SAVE3\n", "Unknown Error!"},
      {"*LOAD0\n", "Unknown Error!"},
      {"*BSAVE3\n", "Unknown Error!"},
      {"*GLOAD9\n", "Unknown Error!"},
      {"*BIGSAVE3\n", "Unknown Error!"},
      {"*XBSETSAVE0\n1\n1\n", "Unknown Error!"},
      {"*WSET0\n1\n1\n", "Unknown Error!"},
      {"*BSET0\n1\n1\n", "Unknown Error!"},
      {"*WPUT0\n1\n1\n", "Unknown Error!"},
      {"*LOADBMP\n12\n4\n4\nP\n", "Unknown Error!"},  // slot 11 does not exist
      {"*SHOW nothing.bmp\n", "KELMOOR files not found!"},
      {"*SHOW\n", "KELMOOR files not found!"},
      {"*SHOW junk.bmp\n", "Unknown Error!"},
      {"*PUTUP\n1\n1\n1\n1\nnothing.bmp\nP.dat\n", "KELMOOR files not found!"},
      {"*STORECLIP\n1\n1\nP.dat\njunk.bmp\n", "Unknown Error!"},
      {"*LOADBMP\n1\n4\n4\nnothing\n", "KELMOOR files not found!"},
      {"*BSAXY7\n*XSAVE0\n*XLOAD9\n*WSET9\n1\n1\n*BIGLOAD2\n*GSAVE2\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempGame t(Script(c.lines), files);
    GfxSession s(t);
    EXPECT_EQ(s.Ended(), *c.box != '\0');
    EXPECT_EQ(s.LastBoxText(), c.box);
  }
}

}  // namespace
}  // namespace km::test
