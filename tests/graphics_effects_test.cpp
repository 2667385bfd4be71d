// Timed effects over the virtual clock: the frames each tick draws, pass counting, the finish
// that resumes the script, sound replays; *PLOAD, *RESETB and the view commands.
#include "commands/surfaces.h"
#include "graphics_fixtures.h"

namespace km::test {
namespace {

constexpr Pixel kBg = 0x00000040;
const Pixel kFrame[4] = {0x00A00000, 0x0000A000, 0x000000A0, 0x00A0A000};

// Frames F1..F4 (pictures) and FM1..FM4 (masks, all figure) of 20 x 20, and the background.
std::map<std::string, std::string> EffectFiles() {
  std::map<std::string, std::string> f = {{"bg.bmp", SolidBmp(640, 378, kBg)}, {"snd.wav", "RIFF"}};
  for (int i = 0; i < 4; ++i) {
    f["F" + std::to_string(i + 1) + ".dat"] = SolidBmp(20, 20, kFrame[i]);
    f["FM" + std::to_string(i + 1) + ".dat"] = SolidBmp(20, 20, kBlack);
    f["DRAPES" + std::to_string(i + 1) + ".dat"] = SolidBmp(20, 20, kFrame[i]);
    f["DRAPEX" + std::to_string(i + 1) + ".dat"] = SolidBmp(20, 20, kFrame[i]);
  }
  return f;
}

// A name for what a presented copy left at its corner: "0".."3" for a frame, "bg" for the
// background, "?" for anything else.
std::string Name(Pixel p) {
  for (int i = 0; i < 4; ++i)
    if (p == kFrame[i]) return std::to_string(i);
  return p == kBg ? "bg" : "?";
}

// Runs ticks of `ms` until the script has resumed (or `limit` ticks); one entry per tick with
// the copies made to the effect's rectangle at (100, 100).
std::vector<std::string> Ticks(GfxSession& s, int ms, int limit, int* finishedAt = nullptr) {
  std::vector<std::string> out;
  for (int i = 1; i <= limit; ++i) {
    s.backend.shown.clear();
    s.backend.Advance(ms);
    std::string tick;
    for (const Shown& sh : s.backend.shown)
      if (sh.r.x == 100 && sh.r.y == 100) tick += (tick.empty() ? "" : "+") + Name(sh.topLeft);
    out.push_back(tick.empty() ? "-" : tick);
    if (s.g().readin.Command6.Visible()) {  // the *TALK after the effect has run
      if (finishedAt) *finishedAt = i;
      break;
    }
  }
  return out;
}

using Seq = std::vector<std::string>;

TEST(GraphicsEffects, FrameSequencesOfTheSuspendingEffects) {
  struct Case {
    const char* what;
    const char* lines;  // after the background and the bank are loaded
    Seq ticks;          // the last tick is the one that finishes and resumes the script
  } cases[] = {
      {"*PFADE 3 frames x 2 passes", "*PFADE\n2\n10\n100\n269\n", {"0", "1", "2", "-", "0", "1", "2", "-"}},
      {"*PFADE with repeats 0 makes one pass", "*PFADE\n0\n10\n100\n269\n", {"0", "1", "2", "-"}},
      {"*RFADE 3 frames x 1", "*RFADE\n1\n10\n100\n269\n", {"1", "0", "-"}},
      {"*RFADE 3 frames x 2", "*RFADE\n2\n10\n100\n269\n", {"1", "0", "-", "1", "0", "-"}},
      {"*RFADE with one frame", "*LOADBMP\n1\n20\n20\nF1\n*RFADE\n3\n10\n100\n269\n", {"-", "-", "-"}},
      {"*FLOAT masked frames on WorkBuffer", "*FLOAT\n1\n10\n100\n300\n", {"0", "1", "2", "-"}},
      {"*FLASH: frame, then background", "*FLASH\n1\n10\n100\n300\n", {"0+bg", "1+bg", "2+bg", "-"}},
      {"*FLASH counts on from FrameNumber", "*PFADE\n1\n10\n100\n269\n*FLASH\n1\n10\n100\n300\n",
       {"0", "1", "2", "-", "-"}},
      {"FrameCount 0 draws nothing", "*LOADBMP\n0\n20\n20\nF1\n*FLOAT\n3\n10\n100\n300\n", {"-", "-", "-"}},
      {"*FLICKER: guest(1), then background", "*FLICKER\n10\n2\n100\n300\n", {"1+bg", "-", "1+bg", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempGame t(std::string("j1:\n*SHOW bg.bmp\n*COPYBACKTOWORK\n*LOADGUEST\n3\n20\n20\nF\nFM\n") + c.lines + kPause,
               EffectFiles());
    GfxSession s(t);
    ASSERT_FALSE(s.Ended()) << s.LastBoxText();
    int finished = 0;
    Seq got;
    // An effect that follows another one starts when the first finishes.
    for (int guard = 0; guard < 3 && !s.g().readin.Command6.Visible(); ++guard) {
      const Seq part = Ticks(s, 10, 40, &finished);
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, c.ticks);
    EXPECT_TRUE(s.g().readin.Command6.Visible());
    EXPECT_EQ(s.g().EffectRunning, 0);
    EXPECT_EQ(s.g().EffectFinished, 1);
  }
}

TEST(GraphicsEffects, MaskedFramesShowTheBackgroundAroundTheFigure) {
  auto files = EffectFiles();
  files["HM1.dat"] = Bmp24(20, 20, [](int x, int) { return x < 10 ? kBlack : kWhite; });
  files["HP1.dat"] = Bmp24(20, 20, [](int x, int) { return x < 10 ? kFrame[3] : kBlack; });
  for (const char* effect : {"*FLOAT", "*FLASH"}) {
    SCOPED_TRACE(effect);
    TempGame t(std::string("j1:\n*SHOW bg.bmp\n*COPYBACKTOWORK\n*LOADGUEST\n1\n20\n20\nHP\nHM\n") + effect +
                   "\n1\n10\n100\n300\n" + kPause,
               files);
    GfxSession s(t);
    Game& g = s.g();
    s.backend.Advance(10);
    EXPECT_EQ(g.WorkBuffer.At(109, 110), kFrame[3]);
    EXPECT_EQ(g.WorkBuffer.At(110, 110), kBg);
    // *FLOAT leaves the frame on the window; *FLASH puts the background back over it.
    EXPECT_EQ(g.readin.scene.At(109, 110), std::string(effect) == "*FLOAT" ? kFrame[3] : kBg);
    EXPECT_EQ(g.readin.scene.At(110, 110), kBg);
  }
}

TEST(GraphicsEffects, ASuspendingEffectLocksUntilItsFinishResumesTheScript) {
  TempGame t(std::string("j1:\n*LOADGUEST\n3\n20\n20\nF\nFM\n*PFADE\n1\n0\n100\n269\n") + kPause, EffectFiles());
  GfxSession s(t);
  Game& g = s.g();
  Timer& timer = g.readin.PUTTIMER;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1);  // a delay of 0 is taken as 1 ms
  EXPECT_EQ(g.EffectRunning, 1);
  EXPECT_FALSE(g.readin.Command1.Enabled());
  EXPECT_FALSE(g.readin.Command5.Enabled());
  EXPECT_FALSE(g.readin.Command6.Visible());  // the script waits
  s.backend.Advance(3);
  EXPECT_FALSE(g.readin.Command6.Visible());
  s.backend.Advance(1);  // the fourth tick finishes
  EXPECT_FALSE(timer.Enabled());
  EXPECT_TRUE(g.readin.Command6.Visible());
  EXPECT_EQ(g.ChoiceCaption, "Continue");  // resumed as a click on Command1
  EXPECT_FALSE(s.Ended()) << s.LastBoxText();
}

TEST(GraphicsEffects, FlyAlternatesItsTwoPicturesWhileTheScriptGoesOn) {
  TempGame t(std::string("j1:\n*STORECLIP\n20\n20\nF1.dat\nF2.dat\n*FLY\n10\n4\n100\n300\n") + kPause, EffectFiles());
  GfxSession s(t);
  Game& g = s.g();
  EXPECT_TRUE(g.readin.Command6.Visible());  // *FLY does not suspend the script
  EXPECT_EQ(g.EffectRunning, 0);
  EXPECT_TRUE(g.readin.TimerID1.Enabled());
  EXPECT_FALSE(g.readin.Command1.Enabled());
  Seq got;
  for (int i = 0; i < 6; ++i) {
    s.backend.shown.clear();
    s.backend.Advance(10);
    got.push_back(s.backend.shown.empty() ? "-" : Name(s.backend.shown[0].topLeft));
  }
  EXPECT_EQ(got, (Seq{"1", "0", "1", "0", "-", "-"}));
  EXPECT_FALSE(g.readin.TimerID1.Enabled());
  EXPECT_TRUE(g.readin.Command1.Enabled());  // unlocked, not resumed
  EXPECT_EQ(g.EffectFinished, 0);
}

TEST(GraphicsEffects, FlickerReplaysTheOpenSoundOnEveryTick) {
  TempGame t(std::string("j1:\n*OPEN\nsnd.wav\n*STORECLIP\n20\n20\nF1.dat\nF2.dat\n*FLICKER\n10\n2\n100\n300\n") +
                 kPause,
             EffectFiles());
  GfxSession s(t);
  Game& g = s.g();
  ASSERT_EQ(g.SoundOpen, 1);
  auto plays = [&g] {
    return std::count(g.mciLog.begin(), g.mciLog.end(), std::string("Play snd.wav"));
  };
  const auto before = plays();
  s.backend.Advance(10);
  EXPECT_EQ(plays(), before + 1);
  EXPECT_TRUE(g.readin.Timer1.Enabled());  // the play routine keeps the repeat timer going
  s.backend.Advance(10);
  EXPECT_EQ(plays(), before + 2);  // also on the tick that draws nothing
  g.Form2.Command3.SetCaption("S&OUND OFF");
  s.backend.Advance(20);
  EXPECT_EQ(plays(), before + 2);
  EXPECT_TRUE(g.readin.Command6.Visible());
}

TEST(GraphicsEffects, FadesRestartTheOpenSoundOnce) {
  for (const char* fade : {"*PFADE", "*RFADE"}) {
    SCOPED_TRACE(fade);
    TempGame t(std::string("j1:\n*OPEN\nsnd.wav\n*LOADGUEST\n3\n20\n20\nF\nFM\n") + fade + "\n1\n10\n100\n269\n" +
                   kPause,
               EffectFiles());
    GfxSession s(t);
    Game& g = s.g();
    ASSERT_FALSE(g.mciLog.empty());
    EXPECT_EQ(g.mciLog.back(), "Play snd.wav");
    const size_t sent = g.mciLog.size();
    s.backend.Advance(30);
    EXPECT_EQ(g.mciLog.size(), sent);  // the frames themselves send nothing
  }
}

TEST(GraphicsEffects, PLoadLoadsTheSeriesAndRaisesOrLowersTheDrapes) {
  // The choice menu after the effect unlocks the buttons unless the drapes are up.
  struct Case {
    const char* loads;
    int drapes;
  } cases[] = {
      {"*PLOAD\n4\n20\n20\nDRAPES\n", 1},
      {"*PLOAD\n4\n20\n20\nDRAPES\n*PLOAD\n2\n20\n20\nDRAPEX\n", 0},
      {"*PLOAD\n4\n20\n20\nDRAPES\n*PLOAD\n2\n20\n20\nF\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loads);
    TempGame t(std::string("j1:\n") + c.loads + "*PFADE\n1\n10\n100\n269\n*KEY\nGo\nStay\n*KEY\n", EffectFiles());
    GfxSession s(t);
    Game& g = s.g();
    EXPECT_EQ(g.DrapesFlag, c.drapes);
    EXPECT_EQ(g.SlotNumber, g.FrameCount + 1);
    EXPECT_EQ(g.guest.guest[3].At(0, 0), kFrame[3]);
    s.backend.Advance(100);
    ASSERT_EQ(g.readin.Command1.Caption(), "Go");  // the script has reached the menu
    EXPECT_EQ(g.readin.Command5.Enabled(), c.drapes == 0);
  }
}

TEST(GraphicsEffects, ResetBPatchesTheBackgroundWithoutPresenting) {
  TempGame t(std::string("j1:\n*SHOW bg.bmp\n*RESETB\nF3.dat\n15\n10\n30\n269\n") + kPause, EffectFiles());
  GfxSession s(t);
  Game& g = s.g();
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  EXPECT_EQ(g.BackBuffer.At(30, 100), kFrame[2]);
  EXPECT_EQ(g.BackBuffer.At(44, 109), kFrame[2]);
  EXPECT_EQ(g.BackBuffer.At(45, 109), kBg);
  EXPECT_EQ(g.BackBuffer.At(44, 110), kBg);
  EXPECT_EQ(g.readin.scene.At(30, 100), kBg);
  EXPECT_EQ(g.guest.guest[1].At(0, 0), kFrame[2]);
}

TEST(GraphicsEffects, ViewCommandsSetTheModeAndKeepArgumentsOnZero) {
  TempGame t(std::string("j1:\n*LWINDOW 5 6 7 8\n") + kPause + "*WINDOW 0 1 2 3\n" + kPause + "*WINDOW 9 10 11 12.5\n" +
             kPause);
  GfxSession s(t);
  Game& g = s.g();
  EXPECT_EQ(g.ViewMode, 2);
  EXPECT_EQ(g.ViewArg1, 5);
  EXPECT_EQ(g.ViewArg4, 8);
  ASSERT_TRUE(s.Continue());
  EXPECT_EQ(g.ViewMode, 0);
  EXPECT_EQ(g.ViewArg1, 0);
  EXPECT_EQ(g.ViewArg2, 6);
  EXPECT_EQ(g.ViewArg4, 8);
  ASSERT_TRUE(s.Continue());
  EXPECT_EQ(g.ViewMode, 1);
  EXPECT_EQ(g.ViewArg3, 11);
  EXPECT_EQ(g.ViewArg4, 12);  // halves to the even neighbour
}

TEST(GraphicsEffects, LoadingFailuresEndTheGame) {
  auto files = EffectFiles();
  for (int i = 1; i <= 12; ++i) files["S" + std::to_string(i) + ".dat"] = SolidBmp(2, 2, kBg);
  struct Case {
    const char* lines;
    const char* box;
  } cases[] = {
      {"*PLOAD\n12\n2\n2\nS\n", "Unknown Error!"},
      {"*PLOAD\n5\n2\n2\nF\n", "KELMOOR files not found!"},
      {"*RESETB\nnothing\n1\n1\n1\n1\n", "KELMOOR files not found!"},
      {"*WINDOW 1 2 3\n", "Unknown Error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempGame t(std::string("j1:\n") + c.lines + kPause, files);
    GfxSession s(t);
    EXPECT_TRUE(s.Ended());
    EXPECT_EQ(s.LastBoxText(), c.box);
  }
}

}  // namespace
}  // namespace km::test
