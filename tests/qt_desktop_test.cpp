// The real program on an X display (Xvfb, no window manager, so every window stands exactly at its
// catalogue position): kelmoor played with real mouse and keyboard input through xdotool, screens
// taken with ImageMagick's import, and kelc run --ui on the same display. Set KM_QT_SHOTS=DIR to
// keep the screenshots.
#include <gtest/gtest-spi.h>

#include "desktop_support.h"

namespace km::test {

namespace {

const char* const kStory =
    "j1:\n*TEXT\nAt the gate.\n*TEXT\n*KEY\nTake crowbar\nTake pipe\n*KEY\n*GOTO k12b\n"
    "k12:\n*TEXT\nBack at k12.\n*TEXT\n*KEY\nLeave\n*KEY\n*DONE\n"
    "k12b:\n*TALK\nWho are you?\nNice hat.\nHello. Gassa deru.\n*TALK\n"
    "*ANSWER0\nI am the keeper of the gate. Nobody passes.\n*ANSWER1\nThank you.\n*ANSWER2\nGassa "
    "deru.\n*ANSWER\n"
    "*TEXT\nThe keeper nods.\n*TEXT\n*KEY\nLook around\n*KEY\n*GOTO k12b\n";

const Box kNameBox = Screen({1110, 1665, 4095, 2055}, {240, 600, 3495, 495});

// The menu, then its save dialog (the screens kept as MENUSHOT and SAVESHOT); returns the name box
// as the dialog shows it.
QImage OpenSaveDialog(const Desktop& d, const std::string& menuShot, const std::string& saveShot) {
  d.Click(kMenuButton);
  d.ShotWhen(menuShot, [](const QImage& s) { return Light(s, kMenuArea); });
  d.Click(kSaveButton);
  return Part(d.ShotWhen(saveShot, [](const QImage& s) { return !Light(s, kMenuArea) && Light(s, kNameBox); }),
              kNameBox);
}

// Types `name` over what the name box holds until the box shows what `shows` wants (keys sent
// before the dialog has the focus, or a letter the keyboard map did not yet hold when the program
// read it, are typed again); returns the box.
QImage TypeName(const Desktop& d, const std::string& name, const std::function<bool(const QImage&)>& shows) {
  QImage box;
  if (!WaitUntil([&] {
        d.Run("xdotool key ctrl+a");
        d.Run("xdotool type --delay 30 " + name);
        box = Part(d.Shot("name-box"), kNameBox);
        return shows(box);
      }))
    ADD_FAILURE() << "the name box never showed " << name;
  return box;
}

// The save dialog, where `name` is typed and Enter pressed once the name box shows it.
void SaveFromMenu(const Desktop& d, const std::string& menuShot, const std::string& saveShot,
                  const std::string& name) {
  const QImage opened = OpenSaveDialog(d, menuShot, saveShot);
  TypeName(d, name, [&](const QImage& box) { return box != opened; });
  d.Run("xdotool key Return");
}

// The menu (its screen kept as MENUSHOT), then its button that opens the open dialog.
void OpenFromMenu(const Desktop& d, const std::string& menuShot) {
  d.Click(kMenuButton);
  d.ShotWhen(menuShot, [](const QImage& s) { return Light(s, kMenuArea); });
  d.Click(kLoadButton);
}

}  // namespace

// kelmoor under real mouse and keyboard input: a choice, a conversation, the menu, a save, a
// load, and the end from the menu.
TEST(QtDesktop, KelmoorPlaysWithRealInput) {
  REQUIRE_DESKTOP(x);
  TempGame game(kStory);
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));

  // The window opens at its place with the start picture and its buttons.
  const QImage start = d.ShotWhen("01-start", [](const QImage& s) { return Colours(Part(s, kScene)) > 50; });
  EXPECT_TRUE(Light(start, kMenuButton)) << "the Menu button is drawn";
  EXPECT_TRUE(Light(start, kNarration)) << "the narration box is drawn";

  // "Take crowbar" leads to a conversation: the reply buttons cover the narration box.
  d.Click(kAnswer1);
  const QImage talk =
      d.ShotWhen("02-talk", [&](const QImage& s) { return Part(s, kReply1) != Part(start, kReply1); });
  d.Click(kReply1);
  const QImage answer =
      d.ShotWhen("03-answer", [&](const QImage& s) { return Part(s, kNarration) != Part(talk, kNarration); });
  d.Click(kAnswer1);  // Continue
  const QImage nods =
      d.ShotWhen("04-nods", [&](const QImage& s) { return Part(s, kNarration) != Part(answer, kNarration); });

  // The menu opens over the game window; its save button opens the save dialog.
  SaveFromMenu(d, "05-menu", "06-save", "g1.kel");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(game.Path("g1.kel")); })) << "Enter in the save dialog saved the game";

  // The open dialog lists the game just saved; a double click loads it, back at k12.
  OpenFromMenu(d, "07-menu");
  d.ShotWhen("08-open", [](const QImage& s) { return Light(s, kFileList); });
  d.Click({kFileList.x, kFileList.y, kFileList.w, 16}, 2);
  d.ShotWhen("09-loaded", [&](const QImage& s) {
    return !Light(s, kFileList) && Part(s, kNarration) != Part(nods, kNarration);
  });

  // "&End Game" ends the program.
  d.Click(kMenuButton);
  d.ShotWhen("10-menu", [](const QImage& s) { return Light(s, kMenuArea); });
  d.Click(kEndButton);
  const int status = WaitExit(pid);
  Stop(pid);
  EXPECT_EQ(status, 0) << ReadText(game.Path("kelmoor.log"));
}

// A screen condition: `area` differs from `from`, and the screen is the same as the one before,
// so nothing is moving any more and the next choice is up.
std::function<bool(const QImage&)> ChangedAndStill(const QImage& from, const Box& area) {
  return [from, area, previous = QImage()](const QImage& s) mutable {
    const bool still = !previous.isNull() && previous == s;
    previous = s;
    return still && Part(s, area) != Part(from, area);
  };
}

// In the demo, a game saved with real clicks in the airport after the tax is paid (label ap1b)
// and loaded again from the open dialog resumes at ap1: the airport hall with its clerk and its
// narration, as when the player first came in.
TEST(QtDesktop, DemoSavedInASubSectionLoadsAtItsScene) {
  REQUIRE_DESKTOP(x);
  TempGame game("");
  const fs::path demo = fs::path(KM_KELC).parent_path() / "game";
  ASSERT_TRUE(fs::exists(demo / "KMWIN.dat")) << demo;
  fs::copy(demo, game.Dir(), fs::copy_options::recursive);
  Desktop d(x, game.Dir());
  std::vector<std::string> env = d.Env();
  env.push_back("SDL_AUDIODRIVER=dummy");
  const pid_t pid = Spawn({KM_KELMOOR, game.Dir().string()}, game.Dir(), env, game.Path("kelmoor.log"));

  // After the flight, "Land at the airport", then "Pay air tax".
  // The first screen is taken with the program held, so it shows the taxi in flight, however
  // slow the screens; the landing is the first still screen with other narration.
  QImage flight;
  ASSERT_TRUE(WaitUntil([&] {
    Hold(pid);
    flight = d.Shot("demo-1-flight");
    Release(pid);
    return Colours(Part(flight, kScene)) > 8;
  }));
  const QImage landing = d.ShotWhen("demo-2-landing", ChangedAndStill(flight, kNarration));
  d.Click(kAnswer1);
  const QImage hall = d.ShotWhen("demo-3-hall", ChangedAndStill(landing, kNarration));
  d.Click(kAnswer1);
  const QImage paid = d.ShotWhen("demo-4-paid", ChangedAndStill(hall, kNarration));

  // Saved from the menu's save dialog under a typed name...
  SaveFromMenu(d, "demo-5-menu", "demo-6-save", "airport.kel");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(game.Path("airport.kel")); })) << "the game was not saved";
  std::string label;
  const std::string saved = ReadText(game.Path("airport.kel"));
  ASSERT_TRUE(Unscramble(saved.substr(0, saved.find('\r')), label));
  EXPECT_EQ(label, "ap1");

  // ...and loaded with a double click in the open dialog's file list.
  OpenFromMenu(d, "demo-7-menu");
  d.ShotWhen("demo-8-open", [](const QImage& s) { return Light(s, kFileList); });
  d.Click({kFileList.x, kFileList.y, kFileList.w, 16}, 2);
  const QImage loaded = d.ShotWhen("demo-9-loaded", ChangedAndStill(paid, kNarration));
  EXPECT_EQ(Part(loaded, kNarration), Part(hall, kNarration)) << "the hall's narration";
  EXPECT_EQ(Part(loaded, kScene), Part(hall, kScene)) << "the hall's picture, clerk and figure";
  Stop(pid);
}

// In a folder without a script the program shows its fatal message box over the game window, waits for OK
// (Enter), and ends with a failure status.
TEST(QtDesktop, FatalBoxWaitsForOk) {
  REQUIRE_DESKTOP(x);
  TempGame game("");
  Desktop d(x, game.Dir());
  // Named, since without a folder kelmoor would play the demo.
  const pid_t pid = Spawn({KM_KELMOOR, game.Dir().string()}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  const Box middle{kScene.x + 220, kScene.y + 160, 200, 50};  // where the box stands, centred
  d.ShotWhen("fatal-box", [&](const QImage& s) { return Light(s, middle); });
  EXPECT_EQ(WaitExit(pid, 500), -1) << "the program ended before OK was pressed";
  d.Run("xdotool key Return");
  const int status = WaitExit(pid);
  Stop(pid);
  EXPECT_EQ(status, 1);
}

// What changed in the scene between two screens: the figure, when one walks.
struct Change {
  int pixels = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  int w() const { return right - left + 1; }
  int h() const { return bottom - top + 1; }
};
Change SceneChange(const QImage& before, const QImage& after) {
  Change c;
  for (int y = 0; y < kScene.h; ++y)
    for (int x = 0; x < kScene.w; ++x) {
      if (before.pixel(kScene.x + x, kScene.y + y) == after.pixel(kScene.x + x, kScene.y + y)) continue;
      ++c.pixels;
      c.left = std::min(c.left, x), c.right = std::max(c.right, x);
      c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
    }
  return c;
}

// A walk in the real window is paced, so the screen catches the figure on its way: a whole figure
// over the background, not a black box.
TEST(QtDesktop, WalkSeenMidway) {
  REQUIRE_DESKTOP(x);
  TempGame game(
      "j1:\n*KEY\nWalk\n*KEY\n*RIGHT 20 150 600 150\n*TEXT\nArrived.\n*TEXT\n*KEY\nWalk\n*KEY\n*GOTO j1\n");
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  const QImage before =
      d.ShotWhen("walk-before", [](const QImage& s) { return Colours(Part(s, kScene)) > 50; });
  d.Click(kAnswer1);
  // The program is held still for each screen, so however slow the screens, one catches the
  // figure after it has left its place and before it arrives.
  QImage mid;
  ASSERT_TRUE(WaitUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Hold(pid);
    mid = d.Shot("walk-mid");
    Release(pid);
    const Change c = SceneChange(before, mid);
    return c.pixels > 300 && c.left > 100;
  })) << "the figure was never seen walking";
  Stop(pid);
  const Change c = SceneChange(before, mid);
  EXPECT_LE(c.w(), 61);
  EXPECT_LE(c.h(), 101);
  EXPECT_LT(c.right, 600) << "caught at the end, not on its way";
  EXPECT_LT(c.pixels * 10, c.w() * c.h() * 9)
      << "the figure fills its whole box: the mask did not cut it out";
}

// Clicks during a walk land on locked buttons and are lost; they do not wait to press whatever
// button stands there once the walk is over.
TEST(QtDesktop, ClicksDuringAWalkAreLost) {
  REQUIRE_DESKTOP(x);
  TempGame game("j1:\n*KEY\nWalk\n*KEY\n*RIGHT 20 150 596 150\n*KEY\nStop here\n*KEY\n*DONE\n");
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  const QImage start =
      d.ShotWhen("lost-start", [](const QImage& s) { return Colours(Part(s, kScene)) > 50; });
  d.Click(kAnswer1);
  // Held still while the figure is seen walking, the program gets the click as soon as it goes on,
  // during the walk, however loaded the machine.
  QImage walking;
  ASSERT_TRUE(WaitUntil([&] {
    Hold(pid);
    walking = d.Shot("lost-walking");
    if (SceneChange(start, walking).pixels > 300 && SceneChange(start, walking).right < 590) return true;
    Release(pid);
    return false;
  })) << "the figure was never seen walking";
  d.Click(kAnswer1);  // "Walk", locked while the figure walks
  Release(pid);
  // The walk is over when the button shows its next caption; a held-back click would now choose it.
  d.ShotWhen("lost-after", [&](const QImage& s) { return Part(s, kAnswer1) != Part(walking, kAnswer1); });
  EXPECT_EQ(WaitExit(pid, 700), -1) << "a click made during the walk chose \"Stop here\" afterwards";
  d.Click(kAnswer1);  // "Stop here"
  const int status = WaitExit(pid);
  Stop(pid);
  EXPECT_EQ(status, 0);
}

// The bands of rows that hold text (dark pixels) in `area`, top to bottom, inside its frame.
std::vector<Box> TextRows(const QImage& screen, const Box& area) {
  std::vector<Box> rows;
  constexpr int kFrame = 3;
  for (int y = area.y + kFrame; y < area.y + area.h - kFrame; ++y) {
    bool dark = false;
    for (int x = area.x + kFrame; !dark && x < area.x + area.w - kFrame; ++x)
      dark = qGray(screen.pixel(x, y)) < 128;
    if (!dark) continue;
    if (!rows.empty() && rows.back().y + rows.back().h == y)
      ++rows.back().h;
    else
      rows.push_back({area.x + kFrame, y, area.w - 2 * kFrame, 1});
  }
  return rows;
}

// A name typed with a letter beyond ASCII is saved under its UTF-8 name; the open dialog shows it
// as typed (its row differs from the row of the same name without the accent by the accent alone,
// where a character it could not show would shift the rest of the name), and a double click on it
// loads that game.
TEST(QtDesktop, NonAsciiSavedGameName) {
  REQUIRE_DESKTOP(x);
  // The unaccented neighbour resumes at the start, so loading the wrong file shows as well.
  std::string neighbour;
  for (const std::string& plain : std::vector<std::string>(kStoryCount + 1, " 0")) {
    std::string line;
    ASSERT_TRUE(Scramble(neighbour.empty() ? "j1" : plain, line));
    neighbour += line + "\r\n";
  }
  TempGame game(kStory, {{"cafe.kel", neighbour}});
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  const QImage start =
      d.ShotWhen("name-1-start", [](const QImage& s) { return Colours(Part(s, kScene)) > 50; });
  d.Click(kAnswer1);  // to the conversation at k12b, which locks the menu until it is over
  const QImage talk =
      d.ShotWhen("name-2-talk", [&](const QImage& s) { return Part(s, kReply1) != Part(start, kReply1); });
  d.Click(kReply1);
  const QImage answer = d.ShotWhen(
      "name-2-answer", [&](const QImage& s) { return Part(s, kNarration) != Part(talk, kNarration); });
  d.Click(kAnswer1);  // Continue
  const QImage nods = d.ShotWhen(
      "name-2-nods", [&](const QImage& s) { return Part(s, kNarration) != Part(answer, kNarration); });

  // The accented name is typed over its plain neighbour until the box differs from it by the
  // accent alone: columns that differ in a few pixels, within one letter's width (a column that
  // differs over the text's height is the blinking cursor).
  const QImage opened = OpenSaveDialog(d, "name-3-menu", "name-4-save");
  const QImage plain = TypeName(d, "cafe.kel", [&](const QImage& box) { return box != opened; });
  TypeName(d, "caf\u00e9.kel", [&](const QImage& box) {
    int left = box.width(), right = -1;
    for (int x = 0; x < box.width(); ++x) {
      int differ = 0;
      for (int y = 0; y < box.height(); ++y) differ += box.pixel(x, y) != plain.pixel(x, y);
      if (differ == 0 || differ > 6) continue;
      left = std::min(left, x), right = std::max(right, x);
    }
    return right >= 0 && right - left < 8;
  });
  d.Run("xdotool key Return");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(game.Path("caf\xC3\xA9.kel")); }))
      << "not saved under its UTF-8 name";

  OpenFromMenu(d, "name-5-menu");
  std::vector<Box> rows;
  const QImage open = d.ShotWhen("name-6-open", [&](const QImage& s) {
    rows = Light(s, kFileList) ? TextRows(s, kFileList) : std::vector<Box>{};
    return rows.size() == 2;
  });
  ASSERT_EQ(rows.size(), 2u);
  const QImage plainRow = open.copy(rows[0].x, rows[0].y, rows[0].w, rows[0].h);
  const QImage accented = open.copy(rows[0].x, rows[1].y, rows[0].w, rows[1].h);
  // Both rows end at the base line (the accent may reach above the tall letters).
  Change c;
  for (int y = 0; y < plainRow.height(); ++y)
    for (int x = 0; x < plainRow.width(); ++x) {
      if (plainRow.pixel(x, y) == accented.pixel(x, y + accented.height() - plainRow.height())) continue;
      ++c.pixels;
      c.left = std::min(c.left, x), c.right = std::max(c.right, x);
      c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
    }
  EXPECT_GT(c.pixels, 0) << "no accent in the second name";
  EXPECT_LE(c.w(), 8) << "the second name differs from cafe.kel by more than one letter";

  d.Click(rows[1], 2);
  const QImage loaded = d.ShotWhen("name-7-loaded", ChangedAndStill(nods, kNarration));
  EXPECT_NE(Part(loaded, kNarration), Part(start, kNarration)) << "cafe.kel was loaded, not caf\u00e9.kel";
  Stop(pid);
}

// Display numbers whose abstract sockets something else holds (as a server in another root
// does: no lock file, no socket file here) are never the test's display; the server the test
// starts is proved its own by the process behind its sockets, and once it is gone nothing more
// is sent to that display.
TEST(QtDesktop, ForeignServersOnTheSameNumbersAreNeverUsed) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "no Xvfb tools";
  std::vector<int> held, numbers;
  for (int n = 0; numbers.size() < 3 && n < 1000; ++n) {
    if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    sockaddr_un sa;
    const socklen_t len = LocalAddress(DisplaySockets(n)[0], sa);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0 && ::listen(fd, 1) == 0) {
      held.push_back(fd);
      numbers.push_back(n);
      EXPECT_EQ(ListenerPid(DisplaySockets(n)[0]), ::getpid());
    } else {
      ::close(fd);
    }
  }
  ASSERT_EQ(numbers.size(), 3u);
  {
    Xvfb x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const int number = std::stoi(x.Display().substr(1));
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), number), 0) << x.Display();
    for (const std::string& s : DisplaySockets(number)) EXPECT_EQ(ListenerPid(s), x.Pid()) << s;
    TempGame dir("");
    Desktop d(x, dir.Dir());
    EXPECT_TRUE(d.Run("xdotool getmouselocation"));
    ::kill(x.Pid(), SIGTERM);
    EXPECT_GE(WaitExit(x.Pid()), 0);
    EXPECT_FALSE(x.Ours());
    EXPECT_NONFATAL_FAILURE(d.Run("xdotool getmouselocation"), "no longer the test's own");
  }
  for (int fd : held) ::close(fd);
}

// kelc run --ui on a real display prints the headless transcript and grabs every window.
TEST(QtDesktop, UiRunOnDisplay) {
  REQUIRE_DESKTOP(x);
  TempGame game(kStory);
  const std::string actions =
      "choose Take crowbar\nchoose Who are you?\nchoose Continue\nclick readin.Command5\nclick "
      "Form2.Command1\n"
      "type SaveForm.FilenameBox g1.kel\nkey SaveForm Enter\nclick readin.Command5\nclick Form2.Command2\n"
      "dblclick LoadForm.File1 g1.kel\nchoose Leave\n";
  WriteText(game.Path("actions.txt"), actions);
  const std::string headless = Transcript(game.Dir(), actions);
  fs::remove(game.Path("g1.kel"));
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELC, "run", "--ui", "--seed", "1", "--actions", "actions.txt",
                           "--window-shots", game.Dir().string()},
                          game.Dir(), d.Env(), game.Path("ui.jsonl"));
  ASSERT_EQ(WaitExit(pid), 0) << ReadText(game.Path("ui.jsonl"));
  Stop(pid);
  // Real time passes between the lines, so the times and the sound repeat timer's requests differ.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] != '{') continue;  // Qt's own notes on stderr
      const size_t t = line.find("\"t\":");
      line.erase(t, line.find(',', t) - t + 1);
      out.push_back(line.substr(0, line.rfind(",\"mci\":")));
    }
    return out;
  };
  const auto ui = lines(ReadText(game.Path("ui.jsonl"))), expected = lines(headless);
  ASSERT_EQ(ui.size(), expected.size());
  for (size_t i = 0; i < ui.size(); ++i) ASSERT_EQ(ui[i], expected[i]) << "line " << i;
  // A screen per line, with the menu over the game window on the line that opened it.
  const QImage menu(QString::fromStdString(game.Path("0004-screen.png").string()));
  ASSERT_FALSE(menu.isNull());
  EXPECT_TRUE(fs::exists(game.Path("0004-Form2.png")));
  EXPECT_GT(Colours(menu), 50);
}

}  // namespace km::test
