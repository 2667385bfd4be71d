// The main menu, the game window's activation action and start-up.
#include "commands/interpreter.h"
#include "graphics_fixtures.h"
#include "persistence/dialogs.h"
#include "shell/shell.h"
#include "test_support.h"

namespace km::test {

namespace {

// *FLY (TimerID1, 100 ms, 6 repeats) keeps running under the choice menu, and the sound repeat
// (Timer1) runs from *OPEN + *PLAY.
const char* kRunningTimers =
    "j1:\n*OPEN\nbeep.wav\n*PLAY\n*GOTO k1\n"
    "k1:\n*FLY\n100\n6\n10\n100\n*KEY\nTake ball\nLook around\n*KEY\n*GOTO k1\n";

const char* kChoice = "j1:\n*TEXT\nHere.\n*TEXT\n*KEY\nTake ball\nLook around\n*KEY\n*GOTO j1\n";

}  // namespace

TEST(ShellMenu, GoldenPauseSwitchAndEnd) {
  TempGame game(kRunningTimers, {{"beep.wav", "RIFF"}});
  int status = -1;
  const std::string t = Transcript(game.Dir(),
                                   "wait 250\n"
                                   "click readin.Command5\n"
                                   "wait 500\n"
                                   "click Form2.Command3\n"
                                   "click Form2.Command3\n"
                                   "key Form2 Escape\n"
                                   "wait 450\n"
                                   "wait 100\n"
                                   "click readin.Command5\n"
                                   "click Form2.Command5\n"
                                   "choose Take ball\n"
                                   "click readin.Command5\n"
                                   "click Form2.Command6\n",
                                   &status);
  EXPECT_EQ(status, 0);
  ExpectGolden("shell_menu.jsonl", t);
}

// Each closing action writes its word after hiding its window; the activation that follows
// sees it and acts only on "save", "load" and "cancel".
TEST(ShellActivation, ActsOnlyOnItsKeywords) {
  struct Case {
    const char* word;
    bool restores;
  } cases[] = {{"cancel", true}, {"give", false}, {"gavedigit", false}, {"ball", false}, {"", false}};
  for (const Case& c : cases) {
    TempGame game(kChoice);
    Session s(game.Dir());
    Game& g = s.g();
    g.readin.Timer2.SetInterval(100000);
    g.readin.Timer2.SetEnabled(true);
    g.readin.Text1_0.SetVisible(true);
    ASSERT_TRUE(s.Click("readin", "Command5"));
    ASSERT_FALSE(g.readin.Timer2.Enabled());
    ASSERT_FALSE(g.readin.Text1_0.Visible());
    int runs = 0;
    g.ws.onActivateMain = [&g, &runs] {
      ++runs;
      GameWindowActivated(g);
    };
    const std::string word = c.word;
    g.ws.Dispatch([&g, &word] {
      g.readin.SetEnabled(true);
      g.Form2.Hide();
      g.Form2.List1.Clear();
      g.SetModeWord(word);
    });
    EXPECT_EQ(runs, 1) << c.word;
    EXPECT_EQ(g.readin.Timer2.Enabled(), c.restores) << c.word;
    EXPECT_EQ(g.readin.Text1_0.Visible(), c.restores) << c.word;
    EXPECT_EQ(g.ModeWord(), c.word) << "the activation leaves the word in place";
  }
}

// The picture and bubbles come back before the file is written, the timers only afterwards.
TEST(ShellActivation, SaveWritesBeforeTheTimersResume) {
  TempGame game(kChoice);
  Session s(game.Dir());
  Game& g = s.g();
  g.readin.Timer2.SetInterval(100000);
  g.readin.Timer2.SetEnabled(true);
  g.readin.Text1_1.SetVisible(true);
  bool bubbleWhileWriting = false, timerWhileWriting = true;
  SavedLineFault watch(s.backend, [&](int line) {
    if (line == 1) {
      bubbleWhileWriting = g.readin.Text1_1.Visible();
      timerWhileWriting = g.readin.Timer2.Enabled();
    }
    return false;
  });
  ASSERT_TRUE(s.Click("readin", "Command5"));
  ASSERT_TRUE(s.Click("Form2", "Command1"));
  g.SaveForm.FilenameBox.SetText("order.kel");
  ASSERT_TRUE(s.Click("SaveForm", "OKButton"));
  EXPECT_TRUE(fs::exists(game.Path("order.kel")));
  EXPECT_TRUE(bubbleWhileWriting);
  EXPECT_FALSE(timerWhileWriting);
  EXPECT_TRUE(g.readin.Timer2.Enabled());
  EXPECT_TRUE(g.readin.Enabled());
}

TEST(ShellStartup, WindowsAndTheMissingScript) {
  {
    TempGame game(kChoice);
    Session s(game.Dir());
    Game& g = s.g();
    EXPECT_TRUE(g.readin.Visible());
    for (Window* w : {static_cast<Window*>(&g.Form2), static_cast<Window*>(&g.SaveForm),
                      static_cast<Window*>(g.LoadForm.get())}) {
      ASSERT_NE(w, nullptr);
      EXPECT_FALSE(w->Visible()) << w->Name();
    }
    EXPECT_EQ(g.FindWindow("Form5"), nullptr) << "the code window is created on first use";
    EXPECT_EQ(g.readin.Timer1.Interval(), 55);
    EXPECT_TRUE(g.readin.Timer1.Enabled()) << "the start-up sound request starts the repeat";
  }
  TempGame empty("");
  Session s(empty.Dir());
  EXPECT_TRUE(s.g().ws.Ended());
  ASSERT_EQ(s.backend.boxes.size(), 1u);
  EXPECT_EQ(s.backend.boxes[0].title, kErrorTitle);
}

}  // namespace km::test

namespace km::test {

// Each game reads its script, pictures and sounds from its own folder and saves there, whatever
// the current folder is, so two of them play side by side in one process.
TEST(ShellStartup, GamesInTwoFoldersPlaySideBySide) {
  const char* script =
      "j1:\n*SHOW scene.bmp\n*OPEN\nbeep.wav\n*KEY\nTake ball\nLook around\n*KEY\n*GOTO j1\n";
  TempGame red(script, {{"scene.bmp", SolidBmp(640, 378, 0x00FF0000)}, {"beep.wav", "x"}});
  TempGame blue(script, {{"Scene.BMP", SolidBmp(640, 378, 0x000000FF)}});
  TempGame elsewhere("");
  ScopedChdir cd(elsewhere.Dir());
  Session a(red.Dir()), b(blue.Dir());
  ASSERT_FALSE(a.g().ws.Ended()) << a.LastBoxText();
  ASSERT_FALSE(b.g().ws.Ended()) << b.LastBoxText();
  EXPECT_EQ(a.g().readin.scene.At(10, 10), 0x00FF0000u);
  EXPECT_EQ(b.g().readin.scene.At(10, 10), 0x000000FFu);
  EXPECT_EQ(a.g().SoundOpen, 1);  // the sound is in red's folder only
  EXPECT_EQ(b.g().SoundOpen, 0);
  for (Session* s : {&a, &b}) {
    ASSERT_TRUE(s->Click("readin", "Command5"));
    ASSERT_TRUE(s->Click("Form2", "Command1"));
    s->g().SaveForm.FilenameBox.SetText(s == &a ? "red.kel" : "blue.kel");
    ASSERT_TRUE(s->Click("SaveForm", "OKButton"));
    EXPECT_EQ(s->g().LoadForm->Dir1.path, fs::canonical(s == &a ? red.Dir() : blue.Dir()).string());
  }
  EXPECT_TRUE(fs::exists(red.Path("red.kel")));
  EXPECT_TRUE(fs::exists(blue.Path("blue.kel")));
  EXPECT_TRUE(fs::is_empty(elsewhere.Dir()));
}

}  // namespace km::test
