// The player's desktop, on a private X display with real input: the window scaled by a whole
// factor (sharp pixels, clicks landing on the right button), full screen between black bars, the
// keys that press buttons, the code window played with the keyboard alone, and the sound switch
// silencing a sound that plays.
#include "audio_support.h"
#include "desktop_support.h"

namespace km::test {

namespace {

// A control of the game window on the screen when its content is scaled by `f` from `origin`.
Box Scaled(const Rect& controlTwips, int f, QPoint origin = {18, 5}) {
  return {origin.x() + Px(controlTwips.x) * f, origin.y() + Px(controlTwips.y) * f, Px(controlTwips.w) * f,
          Px(controlTwips.h) * f};
}
const Rect kCommand1{0, 5640, 2055, 375}, kCommand2{0, 6000, 2055, 375}, kMenu{8640, 5640, 855, 1455},
    kText2{2040, 5640, 6615, 1455}, kSceneTwips{0, 0, 640 * 15, 370 * 15};

// Blocks of f x f screen pixels that are not all one colour.
int MixedBlocks(const QImage& image, const Box& area, int f) {
  int mixed = 0;
  for (int y = area.y; y + f <= area.y + area.h; y += f)
    for (int x = area.x; x + f <= area.x + area.w; x += f) {
      const QRgb c = image.pixel(x, y);
      bool same = true;
      for (int j = 0; j < f && same; ++j)
        for (int i = 0; i < f && same; ++i) same = image.pixel(x + i, y + j) == c;
      mixed += !same;
    }
  return mixed;
}

bool AllBlack(const QImage& image, const Box& b) {
  const QImage part = Part(image, b);
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x)
      if ((part.pixel(x, y) & 0xffffff) != 0) return false;
  return true;
}

const char* const kChoice =
    "j1:\n*TEXT\nAt the gate.\n*TEXT\n*KEY\nLeave\nTalk\n*KEY\n*IF Leave\n*DONE\n*ENDIF Leave\n"
    "*TALK\nWho are you?\nNice hat.\nGood night.\n*TALK\n*ANSWER0\nThe keeper.\n*ANSWER1\nThank you kindly.\n*ANSWER2\nNight.\n*ANSWER\n"
    "*TEXT\nThe keeper nods and says nothing more.\n*TEXT\n*KEY\nLeave\nTalk\n*KEY\n*IF Leave\n*DONE\n"
    "*ENDIF Leave\n*GOTO j1\n";

}  // namespace

// On a screen that holds two factors the first start picks 2: the start picture's pixels are
// 2 x 2 blocks, and a click on the scaled second answer button presses that button (the first
// would end the game). F11 then shows the same content centred between black bars.
TEST(QtPlayer, ScaledTwiceAndFullScreen) {
  REQUIRE_DESKTOP_SIZED(x, "1600x1200x24");
  TempGame game(kChoice);
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  const Box scene = Scaled(kSceneTwips, 2), narration = Scaled(kText2, 2);
  const QImage start = d.ShotWhen("scaled-start", [&](const QImage& s) {
    return Colours(Part(s, scene)) > 50 && Light(s, Scaled(kMenu, 2));
  });
  EXPECT_EQ(MixedBlocks(start, scene, 2), 0) << "the scene's pixels are not sharp 2 x 2 blocks";
  EXPECT_GT(MixedBlocks(start, scene, 4), 1000) << "the scene is not drawn at factor 2";

  d.Click(Scaled(kCommand2, 2));
  const QImage talk =
      d.ShotWhen("scaled-talk", [&](const QImage& s) { return Part(s, narration) != Part(start, narration); });
  EXPECT_EQ(WaitExit(pid, 0), -1) << "the click pressed the first answer button";

  d.Run("xdotool key F11");
  const Box bar{0, 0, 160, 1200};  // (1600 - 2 x 640) / 2
  const QImage full = d.ShotWhen("fullscreen", [&](const QImage& s) { return AllBlack(s, bar); });
  const Box centred = Scaled(kSceneTwips, 2, {160, (1200 - 2 * 477) / 2});  // the window is 640 x 477
  EXPECT_EQ(Part(full, centred), Part(talk, scene)) << "the scene is not centred between the bars";
  EXPECT_TRUE(AllBlack(full, {1440, 0, 160, 1200}));
  d.Run("xdotool key F11");
  d.ShotWhen("windowed-again", [&](const QImage& s) { return Part(s, scene) == Part(talk, scene); });
  Stop(pid);
}

// Ctrl+Minus steps the factor down, and the next start keeps the factor chosen.
TEST(QtPlayer, ChosenFactorIsRemembered) {
  REQUIRE_DESKTOP_SIZED(x, "1600x1200x24");
  TempGame game(kChoice);
  Desktop d(x, game.Dir());
  auto twice = [](const QImage& s) { return Light(s, Scaled(kMenu, 2)); };
  auto once = [](const QImage& s) { return Light(s, Scaled(kMenu, 1)) && !Light(s, Scaled(kMenu, 2)); };
  pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  d.ShotWhen("remember-2x", twice);
  d.Run("xdotool key ctrl+minus");
  d.ShotWhen("remember-1x", once);
  Stop(pid);
  pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  d.ShotWhen("remember-restart", [&](const QImage& s) { return once(s) && Colours(Part(s, kScene)) > 50; });
  Stop(pid);
}

// On a screen of device pixel ratio 2 each scene pixel is a sharp 2 x 2 block of device pixels
// (kelc run --ui grabs the window at the device's resolution).
TEST(QtPlayer, SceneStaysSharpAtDevicePixelRatioTwo) {
  TempGame game(kChoice);
  const fs::path shots = game.Path("shots");
  fs::create_directories(shots);
  std::vector<std::string> env = OffscreenEnv(game.Path("config"));
  env.push_back("QT_SCALE_FACTOR=2");
  WriteText(game.Path("none.actions"), "");
  const pid_t pid = Spawn({KM_KELC, "run", "--ui", "--seed", "1", "--actions", "none.actions", "--window-shots",
                           shots.string()},
                          game.Dir(), env, game.Path("run.log"));
  ASSERT_EQ(WaitExit(pid, 30000), 0) << ReadText(game.Path("run.log"));
  const QImage window = QImage(QString::fromStdString((shots / "0000-readin.png").string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(window.width(), 2 * 640);
  const Box scene{0, 0, 2 * 640, 2 * 370};
  EXPECT_GT(Colours(Part(window, scene)), 50);
  EXPECT_EQ(MixedBlocks(window, scene, 2), 0);
}

// Keys 1 to 4 press the answer buttons and 6 to 8 the reply buttons, but only an enabled, visible
// one; Alt+M, the Menu button's mnemonic, opens the menu.
TEST(QtPlayer, KeysPressTheButtons) {
  REQUIRE_DESKTOP(x);
  TempGame game(kChoice);
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  const Box narration = Scaled(kText2, 1);
  const Box buttons = Scaled({0, 5640, 8640, 1455}, 1);  // the answer buttons, the narration and the replies
  const QImage start = d.ShotWhen("keys-start", [](const QImage& s) { return Colours(Part(s, kScene)) > 50; });
  // An empty answer button and a hidden reply button, then Talk (1 would have ended the game):
  // what Talk shows is compared below with Talk pressed alone.
  d.Run("xdotool key 3 6 2");
  const QImage talk = d.ShotWhen("keys-talk", [&](const QImage& s) { return Part(s, kReply1) != Part(start, kReply1); });
  d.Run("xdotool key 7");  // Nice hat.
  const QImage answer =
      d.ShotWhen("keys-answer", [&](const QImage& s) { return Part(s, narration) != Part(talk, narration); });
  EXPECT_EQ(WaitExit(pid, 0), -1);
  d.Run("xdotool key 1");  // Continue, which also unlocks the Menu button
  const QImage continued =
      d.ShotWhen("keys-continued", [&](const QImage& s) { return Part(s, narration) != Part(answer, narration); });
  d.Run("xdotool key alt+m");
  d.ShotWhen("keys-menu", [](const QImage& s) { return Light(s, kMenuArea); });
  d.Run("xdotool key Escape");
  d.ShotWhen("keys-menu-closed", [](const QImage& s) { return !Light(s, kMenuArea); });
  d.Run("xdotool key 2");  // Talk, which leads back to the gate
  d.ShotWhen("keys-gate", [&](const QImage& s) { return Part(s, narration) != Part(continued, narration); });
  d.Run("xdotool key 2");
  const QImage talkAlone =
      d.ShotWhen("keys-talk-alone", [&](const QImage& s) { return Part(s, kReply1) != Part(start, kReply1); });
  EXPECT_EQ(Part(talk, buttons), Part(talkAlone, buttons)) << "keys 3 and 6 changed something";
  d.Run("xdotool key 7");
  d.ShotWhen("keys-answer-again", [&](const QImage& s) { return Part(s, narration) != Part(talkAlone, narration); });
  d.Run("xdotool key 1");  // Continue
  d.ShotWhen("keys-continued-again", [&](const QImage& s) { return Part(s, narration) == Part(continued, narration); });
  d.Run("xdotool key 1");  // Leave
  EXPECT_EQ(WaitExit(pid), 0);
  Stop(pid);
}

// The code window opens with its text box focused: a digit typed and Enter, with no click, put
// the digit in the box and press OK.
TEST(QtPlayer, CodeWindowByKeyboardAlone) {
  REQUIRE_DESKTOP(x);
  TempGame game("j1:\n*KEY\nGo to the gate\n*KEY\n*KEY\ngetdigit1\n*KEY\n*TEXT\nThe gate opens.\n*TEXT\n"
                "*KEY\nWalk through\n*KEY\n*DONE\n");
  Desktop d(x, game.Dir());
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), d.Env(), game.Path("kelmoor.log"));
  d.ShotWhen("code-start", [](const QImage& s) { return Colours(Part(s, kScene)) > 50; });
  d.Run("xdotool key 1");
  const Rect form5{1590, 2355, 3855, 2445};
  const Box label = Screen(form5, {240, 240, 3375, 375}), box = Screen(form5, {1560, 840, 615, 495});
  const QImage asked = d.ShotWhen("code-window", [&](const QImage& s) { return Light(s, label); });
  d.Run("xdotool type --delay 50 5");
  const QImage typed = d.ShotWhen("code-typed", [&](const QImage& s) { return Part(s, box) != Part(asked, box); });
  d.Run("xdotool key Return");
  // OK checks the digit: the window either closes or says the digit was wrong.
  d.ShotWhen("code-checked", [&](const QImage& s) { return Part(s, label) != Part(typed, label); });
  Stop(pid);
}

// "S&OUND OFF" silences the WAV that plays: what SDL's disk audio driver writes after the switch
// is silence.
TEST(QtPlayer, SoundOffSilencesThePlayingSound) {
  REQUIRE_DESKTOP(x);
  TempGame game("j1:\n*OPEN\ntone.wav\n*PLAY\n*KEY\nWait\n*KEY\n*GOTO j1\n", {{"tone.wav", Wav(20000, 0)}});
  Desktop d(x, game.Dir());
  const fs::path raw = game.Path("out.raw");
  std::vector<std::string> env = d.Env();
  env.insert(env.end(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string()});
  const pid_t pid = Spawn({KM_KELMOOR}, game.Dir(), env, game.Path("kelmoor.log"));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(raw) && !Bursts(Samples(raw)).empty(); })) << "no sound played";
  d.Click(kMenuButton);
  d.ShotWhen("sound-menu", [](const QImage& s) { return Light(s, kMenuArea); });
  const Box soundSwitch = Screen(kForm2, {360, 3360, 1935, 495});
  const QImage on = d.Shot("sound-on");
  d.Click(soundSwitch);
  d.ShotWhen("sound-off", [&](const QImage& s) { return Part(s, soundSwitch) != Part(on, soundSwitch); });
  // What was mixed before the switch may still be on its way; after that, only silence.
  const size_t offAt = fs::file_size(raw);
  ASSERT_TRUE(WaitUntil([&] { return fs::file_size(raw) >= offAt + 4 * kBufferBytes; }));
  const size_t quietFrom = fs::file_size(raw) / 2;
  ASSERT_TRUE(WaitUntil([&] { return fs::file_size(raw) / 2 >= quietFrom + kSamplesPerSecond / 2; }));
  EXPECT_TRUE(Silent(Samples(raw), quietFrom)) << "the sound played on after the switch";
  Stop(pid);
}

}  // namespace km::test
