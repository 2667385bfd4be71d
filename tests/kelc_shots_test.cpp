// kelc run --shots: each shot is the scene area exactly, an unchanged scene gives the same file,
// and a shot that cannot be written is named.
#include <QImage>
#include <fstream>
#include <iterator>

#include "graphics/artwork.h"
#include "test_support.h"

namespace km::test {

namespace {
std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST(KelcShots, ShotsAreTheSceneAreaAndFailuresAreNamed) {
  TempGame game("j1:\n*KEY\nGo\n*KEY\n*KEY\nGo on\n*KEY\n*DONE\n");
  const fs::path shots = game.Path("shots");
  fs::create_directories(shots / "0002.png");  // a folder where the third shot should go
  RunOptions opt;
  opt.gameDir = game.Dir().string();
  opt.shotsDir = shots.string();
  std::istringstream in("choose Go\nchoose Go on\n");
  std::ostringstream out, err;
  const fs::path old = fs::current_path();
  EXPECT_EQ(RunTranscript(opt, in, out, err), 0);
  fs::current_path(old);

  Surface start;
  DrawStartPicture(start);
  const QImage first(QString::fromStdString((shots / "0000.png").string()));
  ASSERT_EQ(first.size(), QSize(kSceneWidth, kSceneHeight));
  int wrong = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) wrong += (first.pixel(x, y) & 0xFFFFFF) != start.At(x, y);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Bytes(shots / "0001.png"), Bytes(shots / "0000.png"));
  EXPECT_EQ(err.str(), "kelc run: cannot write shot '" + (shots / "0002.png").string() + "'\n");
}

}  // namespace km::test
