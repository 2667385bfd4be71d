// kelc play in the real window (Xvfb): two inputs, then a caption changed in the source; the rebuilt
// game comes back at the same spot with the new caption. Set KM_QT_SHOTS=DIR to keep the screens.
#include "desktop_support.h"

namespace km::test {

namespace {

const char* const kStory =
    "j1:\n*TEXT\nFirst. \n*TEXT\n*KEY\nWalk on\n*KEY\n"
    "*TEXT\nSecond. \n*TEXT\n*KEY\nFurther\n*KEY\n"
    "*TEXT\nThird and last. \n*TEXT\n*KEY\nOld caption\n*KEY\n*DONE\n";

bool LogHas(const fs::path& log, const std::string& text) {
  return WaitUntil([&] { return ReadText(log).find(text) != std::string::npos; });
}

}  // namespace

TEST(KelcPlay, AChangedCaptionComesBackAtTheSameSpot) {
  REQUIRE_DESKTOP(x);
  TempGame game("", {{"story.src", kStory}});
  Desktop d(x, game.Dir());
  const fs::path log = game.Path("play.log");
  const pid_t pid = Spawn({KM_KELC, "play", "--seed", "1", "story.src"}, game.Dir(), d.Env(), log);

  const QImage first = d.ShotWhen("play-1-first", [](const QImage& s) { return Light(s, kAnswer1); });
  d.Click(kAnswer1);
  const QImage second = d.ShotWhen(
      "play-2-second", [&](const QImage& s) { return Part(s, kNarration) != Part(first, kNarration); });
  d.Click(kAnswer1);
  const QImage third = d.ShotWhen(
      "play-3-third", [&](const QImage& s) { return Part(s, kNarration) != Part(second, kNarration); });

  std::string story = kStory;
  story.replace(story.find("Old caption"), 11, "New caption");
  WriteText(game.Path("story.src"), story);
  ASSERT_TRUE(LogHas(log, "kelc play: rebuilt story.src; replayed all 2 inputs\n")) << ReadText(log);
  const QImage rebuilt = d.ShotWhen("play-4-rebuilt", [&](const QImage& s) {
    return Part(s, kAnswer1) != Part(third, kAnswer1) && Part(s, kNarration) == Part(third, kNarration);
  });
  EXPECT_TRUE(Part(rebuilt, kNarration) == Part(third, kNarration)) << "back at the third menu";

  // A version whose first choice is gone replays up to it and says where it stopped fitting.
  story.replace(story.find("Further"), 7, "Elsewhere");
  WriteText(game.Path("story.src"), story);
  EXPECT_TRUE(LogHas(log, "replayed 1 of 2 inputs; input 2 (choose Further) no longer fits"))
      << ReadText(log);
  d.ShotWhen("play-5-second", [&](const QImage& s) { return Part(s, kNarration) == Part(second, kNarration); });
  Stop(pid);
}

}  // namespace km::test
