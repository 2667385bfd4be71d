// The real program on an X display (Xvfb, no window manager, so every window stands exactly at its
// catalogue position): kelmoor played with real mouse and keyboard input through xdotool, screens
// taken with ImageMagick's import, and kelc run --ui on the same display. Set KM_QT_SHOTS=DIR to
// keep the screenshots.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "test_support.h"

extern char** environ;

namespace km::test {

namespace {

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The environment for a child on `display`: no offscreen platform, the given DISPLAY.
std::vector<std::string> ChildEnv(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("DISPLAY=" + display);
  return env;
}

// Starts `argv` in `dir` with `env`, output to `log`; returns the child's id.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& env,
            const fs::path& log) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string where = dir.string(), logName = log.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits up to `ms` for the child to end; returns its exit status, or -1 if it still runs.
int WaitExit(pid_t pid, int ms) {
  for (int waited = 0; waited <= ms; waited += 50) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  if (WaitExit(pid, 0) != -1) return;
  ::kill(pid, SIGTERM);
  if (WaitExit(pid, 3000) == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// A private X server on a free display.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() { Stop(pid_); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Pixel positions on the screen: the game window's client area starts at (18, 5).
struct Box {
  int x, y, w, h;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};
Box Screen(const Rect& windowTwips, const Rect& controlTwips) {
  return {Px(windowTwips.x) + Px(controlTwips.x), Px(windowTwips.y) + Px(controlTwips.y), Px(controlTwips.w),
          Px(controlTwips.h)};
}
const Rect kReadin{270, 75, 9285, 6915}, kForm2{1905, 270, 5655, 6750}, kLoadForm{2895, 585, 5145, 6540};
const Box kScene{18, 5, 640, 370};
const Box kAnswer1 = Screen(kReadin, {0, 5640, 2055, 375});
const Box kMenuButton = Screen(kReadin, {8640, 5640, 855, 1455});
const Box kNarration = Screen(kReadin, {2040, 5640, 6615, 1455});
const Box kReply1 = Screen(kReadin, {2040, 5760, 6375, 375});
const Box kSaveButton = Screen(kForm2, {360, 960, 1935, 735});
const Box kLoadButton = Screen(kForm2, {360, 1800, 1935, 735});
const Box kEndButton = Screen(kForm2, {360, 6120, 1935, 495});
const Box kMenuArea = Screen(kForm2, {0, 0, 5400, 6600});
const Box kFileList = Screen(kLoadForm, {3360, 240, 1575, 6075});

class Desktop {
 public:
  Desktop(const Xvfb& x, const fs::path& dir) : display_(x.Display()), dir_(dir) {}
  ~Desktop() {
    // Keep the screens when asked to.
    if (const char* keep = std::getenv("KM_QT_SHOTS"); keep && *keep) {
      fs::create_directories(keep);
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().extension() == ".png")
          fs::copy_file(e.path(), fs::path(keep) / e.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
  bool Run(const std::string& command) const {
    return std::system(("DISPLAY=" + display_ + " " + command + " >/dev/null 2>&1").c_str()) == 0;
  }
  void Click(const Box& b, int times = 1) const {
    Run("xdotool mousemove " + std::to_string(b.cx()) + " " + std::to_string(b.cy()) + " click --repeat " +
        std::to_string(times) + " --delay 80 1");
  }
  QImage Shot(const std::string& name) const {
    const fs::path file = dir_ / (name + ".png");
    Run("import -window root " + file.string());
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
  }
  // Takes screens until `ready` holds for one (at most 10 s); the last one is kept as NAME.png.
  QImage ShotWhen(const std::string& name, const std::function<bool(const QImage&)>& ready) const {
    QImage image;
    for (int i = 0; i < 40; ++i) {
      image = Shot(name);
      if (!image.isNull() && ready(image)) return image;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ADD_FAILURE() << "the screen never got to " << name;
    return image;
  }
  std::vector<std::string> Env() const { return ChildEnv(display_); }

 private:
  std::string display_;
  fs::path dir_;
};

QImage Part(const QImage& image, const Box& b) { return image.copy(b.x, b.y, b.w, b.h); }

int Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

// Whether most of the area has the light face of a window or button.
bool Light(const QImage& image, const Box& b) {
  const QImage part = Part(image, b);
  int light = 0;
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x) light += qGray(part.pixel(x, y)) > 200;
  return light * 10 > part.width() * part.height() * 8;
}

const char* const kStory =
    "j1:\n*TEXT\nAt the gate.\n*TEXT\n*KEY\nTake crowbar\nTake pipe\n*KEY\n*GOTO k12b\n"
    "k12:\n*TEXT\nBack at k12.\n*TEXT\n*KEY\nLeave\n*KEY\n*DONE\n"
    "k12b:\n*TALK\nWho are you?\nNice hat.\nHello. Gassa deru.\n*TALK\n"
    "*ANSWER0\nI am the keeper of the gate. Nobody passes.\n*ANSWER1\nThank you.\n*ANSWER2\nGassa "
    "deru.\n*ANSWER\n"
    "*TEXT\nThe keeper nods.\n*TEXT\n*KEY\nLook around\n*KEY\n*GOTO k12b\n";

#define REQUIRE_DESKTOP(x)                                                                         \
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("import")) GTEST_SKIP() << "no Xvfb tools"; \
  Xvfb x;                                                                                          \
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start"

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
  d.Click(kMenuButton);
  d.ShotWhen("05-menu", [](const QImage& s) { return Light(s, kMenuArea); });
  d.Click(kSaveButton);
  d.ShotWhen("06-save", [](const QImage& s) { return !Light(s, kMenuArea); });
  d.Run("xdotool key ctrl+a");
  d.Run("xdotool type --delay 30 g1.kel");
  d.Run("xdotool key Return");
  for (int i = 0; i < 100 && !fs::exists(game.Path("g1.kel")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(game.Path("g1.kel"))) << "Enter in the save dialog saved the game";

  // The open dialog lists the game just saved; a double click loads it, back at k12.
  d.Click(kMenuButton);
  d.ShotWhen("07-menu", [](const QImage& s) { return Light(s, kMenuArea); });
  d.Click(kLoadButton);
  d.ShotWhen("08-open", [](const QImage& s) { return Light(s, kFileList); });
  d.Click({kFileList.x, kFileList.y, kFileList.w, 16}, 2);
  d.ShotWhen("09-loaded", [&](const QImage& s) {
    return !Light(s, kFileList) && Part(s, kNarration) != Part(nods, kNarration);
  });

  // "&End Game" ends the program.
  d.Click(kMenuButton);
  d.ShotWhen("10-menu", [](const QImage& s) { return Light(s, kMenuArea); });
  d.Click(kEndButton);
  const int status = WaitExit(pid, 10000);
  Stop(pid);
  EXPECT_EQ(status, 0) << ReadText(game.Path("kelmoor.log"));
}

// Without a script the program shows its fatal message box over the game window, waits for OK
// (Enter), and ends with a failure status.
TEST(QtDesktop, FatalBoxWaitsForOk) {
  REQUIRE_DESKTOP(x);
  TempGame game("");
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  const Box middle{kScene.x + 220, kScene.y + 160, 200, 50};  // where the box stands, centred
  d.ShotWhen("fatal-box", [&](const QImage& s) { return Light(s, middle); });
  EXPECT_EQ(WaitExit(pid, 500), -1) << "the program ended before OK was pressed";
  d.Run("xdotool key Return");
  const int status = WaitExit(pid, 10000);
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
  const QImage mid = d.ShotWhen("walk-mid", [&](const QImage& s) {
    const Change c = SceneChange(before, s);
    return c.pixels > 300 && c.left > 100;
  });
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
  const QImage walking =
      d.ShotWhen("lost-walking", [&](const QImage& s) { return SceneChange(start, s).pixels > 300; });
  d.Click(kAnswer1);  // "Walk", locked while the figure walks
  // The walk is over when the button shows its next caption; a held-back click would now choose it.
  d.ShotWhen("lost-after", [&](const QImage& s) { return Part(s, kAnswer1) != Part(walking, kAnswer1); });
  EXPECT_EQ(WaitExit(pid, 700), -1) << "a click made during the walk chose \"Stop here\" afterwards";
  d.Click(kAnswer1);  // "Stop here"
  const int status = WaitExit(pid, 10000);
  Stop(pid);
  EXPECT_EQ(status, 0);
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
  ASSERT_EQ(WaitExit(pid, 60000), 0) << ReadText(game.Path("ui.jsonl"));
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
