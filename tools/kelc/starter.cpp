/*
 * Carries out kelc new by filling a folder with a small story, three drawn pictures and a bell
 * sound. RunNew parses the words against NewCommand and passes the folder to WriteStarter, which
 * writes the story text, the pictures from Scene and the samples from Bell. File names are
 * repeated in the writer, the help and the final message, and street.dat in the story too, so a
 * renamed file has to be changed in each.
 */
#include "starter.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "canvas.h"
#include "sound.h"

namespace km {
namespace {

namespace fs = std::filesystem;
using art::Canvas;
namespace pal = art::pal;

constexpr int kSceneWidth = 640, kSceneHeight = 370;

// A placeholder scene: sky, ground and one landmark, so each scene is told apart at a glance.
enum class Landmark { Lamp, Tree, Door };

// The horizon lies at row 250, which leaves 120 rows of ground fading to Ink. Each landmark's foot
// is at row 260 (90 + 170 for the lamp post), so it stands a little way into the ground.
Canvas Scene(art::Rgb skyTop, art::Rgb skyLow, art::Rgb ground, Landmark landmark) {
  Canvas c(kSceneWidth, kSceneHeight);
  c.VGradient(0, 0, kSceneWidth, 250, {skyTop, skyLow});
  c.VGradient(0, 250, kSceneWidth, kSceneHeight - 250, {ground, pal::Ink});
  switch (landmark) {
    case Landmark::Lamp:
      c.OutlinedRect(520, 90, 8, 170, pal::Slate);
      c.OutlinedEllipse(524, 86, 16, 12, pal::Gold);
      break;
    case Landmark::Tree:
      c.OutlinedRect(500, 150, 24, 110, pal::Umber);
      c.OutlinedEllipse(512, 130, 70, 60, pal::Leaf);
      break;
    case Landmark::Door:
      c.OutlinedRect(420, 60, 200, 200, pal::Terra);
      c.OutlinedRect(480, 130, 70, 130, pal::Umber);
      c.Line(480, 190, 550, 200, pal::Steel, 3.0);
      break;
  }
  return c;
}

// A short bell: a decaying tone with one overtone.
std::vector<double> Bell() {
  const int rate = 22050, n = rate / 2;
  std::vector<double> s(n);
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    // The decay has fallen to about 0.05 at the end of the half second, so the sound is nearly
    // silent where it is cut. The two amplitudes add up to 0.85, which keeps the samples within -1
    // and 1.
    s[i] = std::exp(-6.0 * t) * (0.6 * std::sin(2 * M_PI * 880 * t) + 0.25 * std::sin(2 * M_PI * 2200 * t));
  }
  return s;
}

}  // namespace

// The *IF and *ENDIF lines repeat the *KEY caption word for word, so reword them together.
const std::string& StarterStory() {
  static const std::string story =
      "j1:\n"
      "*SHOW street.dat\n"
      "*TEXT\n"
      "You stand in a quiet street at dusk. \n"
      "*TEXT\n"
      "k1:\n"
      "*KEY\n"
      "Look around\n"
      "Go home\n"
      "*KEY\n"
      "*IF Look around\n"
      "*TEXT\n"
      "A lamp, a bench, and a path east to the park. \n"
      "*TEXT\n"
      "*GOTO k1\n"
      "*ENDIF Look around\n"
      "*RIGHT 16 130 200 130\n"
      "*DONE\n";
  return story;
}

bool WriteStarter(const std::string& dir, std::string& error) {
  std::error_code ec;
  // Refusing a folder with contents keeps the truncating writes below from replacing files that
  // are already there.
  if (fs::exists(dir, ec) && !fs::is_empty(dir, ec)) {
    error = "'" + dir + "' is not empty; kelc new writes only into a new or empty folder";
    return false;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create '" + dir + "': " + ec.message();
    return false;
  }
  const fs::path d(dir);
  std::ofstream story(d / "story.src", std::ios::binary | std::ios::trunc);
  story << StarterStory();
  story.close();
  // The chain stops at the first failure, and files written before it stay in the folder. The
  // stream is tested after close, so a failed flush counts as well.
  const bool ok = bool(story) &&
                  art::WritePicture((d / "street.dat").string(), Scene(pal::Indigo, pal::Rose, pal::Slate, Landmark::Lamp)) &&
                  art::WritePicture((d / "park.dat").string(), Scene(pal::Steel, pal::Mist, pal::Leaf, Landmark::Tree)) &&
                  art::WritePicture((d / "shop.dat").string(), Scene(pal::Night, pal::Violet, pal::Umber, Landmark::Door)) &&
                  snd::WriteWav((d / "bell.wav").string(), Bell());
  if (!ok) error = "cannot write the starter files into '" + dir + "'";
  return ok;
}

const cli::Command& NewCommand() {
  static const cli::Command c{
      "kelc new",
      "Starts a story: a folder with story.src, placeholder pictures and a sound.",
      {},
      {"DIR"},
      1,
      "It writes story.src (one scene with a picture, a choice and a walk), the pictures street.dat,\n"
      "park.dat and shop.dat (640 x 370 Windows bitmaps) and the sound bell.wav. Then:\n"
      "  kelc build DIR/story.src -o DIR/KMWIN.dat && kelc play DIR/story.src\n"
      "docs/writing-a-story.md goes on from there."};
  return c;
}

int RunNew(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  cli::Args args;
  // When Parse gives a status the run ends here with it; operands[0] is read only when it gives
  // none.
  if (auto status = cli::Parse(NewCommand(), words, args, out, err)) return *status;
  std::string error;
  if (!WriteStarter(args.operands[0], error)) {
    err << "kelc new: " << error << '\n';
    return 1;
  }
  out << "wrote " << args.operands[0] << "/story.src, street.dat, park.dat, shop.dat and bell.wav\n";
  return 0;
}

}  // namespace km
