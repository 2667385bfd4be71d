// kelmoor: plays the game in a folder (KMWIN.dat and its pictures and sounds) in the real window.
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/options.h"
#include "commands/interpreter.h"
#include "game/game.h"
#include "graphics/artwork.h"
#include "platform/qt/qt_backend.h"

#if __has_include("platform/sdl/sdl_media.h")
#include "platform/sdl/sdl_media.h"
#define KM_HAVE_SDL_MEDIA 1
#endif

#ifndef KM_DEMO_FROM_BIN
#define KM_DEMO_FROM_BIN "../share/kelmoor/demo"
#endif

namespace fs = std::filesystem;

namespace {

const km::cli::Command kKelmoor{
    "kelmoor",
    "Plays the adventure in GAME_DIR, the folder that holds its KMWIN.dat.",
    {},
    {"GAME_DIR"},
    0,
    "Without GAME_DIR it plays the game in the current folder, or the bundled demo when the current\n"
    "folder holds none. Ctrl+Plus and Ctrl+Minus scale the window, F11 switches to full screen, keys\n"
    "1 to 4 press the answer buttons and 6 to 8 the reply buttons."};

bool HoldsGame(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "KMWIN.dat", ec);
}

// The demo installed beside the program (PREFIX/share/kelmoor/demo), or the one a build assembles
// next to it (build/game).
fs::path BundledDemo() {
  std::error_code ec;
  const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) return {};
  for (const fs::path& dir : {bin / KM_DEMO_FROM_BIN, bin / "game"})
    if (HoldsGame(dir)) return fs::weakly_canonical(dir, ec);
  return {};
}

std::unique_ptr<km::Media> MakeMedia() {
#ifdef KM_HAVE_SDL_MEDIA
  if (auto media = km::CreateSdlMedia()) return media;
#endif
  return std::make_unique<km::RecordingMedia>();
}

}  // namespace

int main(int argc, char** argv) {
  // Options are read before Qt starts, so --help and --version work without a display.
  km::cli::Args args;
  if (auto status = km::cli::Parse(kKelmoor, std::vector<std::string>(argv + 1, argv + argc), args, std::cout,
                                   std::cerr))
    return *status;
  fs::path dir = args.operands.empty() ? fs::path(".") : fs::path(args.operands[0]);
  if (args.operands.empty() && !HoldsGame(dir))
    if (fs::path demo = BundledDemo(); !demo.empty()) dir = demo;
  std::error_code ec;
  const fs::path shown = fs::absolute(dir, ec).lexically_normal();
  if (!HoldsGame(dir)) {
    const fs::path demo = BundledDemo();
    std::cerr << "kelmoor: no game in " << shown.string() << " (KMWIN.dat is missing); "
              << (demo.empty() ? std::string("build the demo with \"make\" and play it with \"make play\"")
                               : "play the bundled demo with \"kelmoor " + demo.string() + "\"")
              << '\n';
  }
  // The engine reads the game's files relative to the current folder. A folder that cannot be
  // entered has been named above already.
  if (::chdir(dir.c_str()) != 0) return 1;
  // While Qt starts up, another core paints the start picture and the built-in sprites.
  const std::future<void> art = km::PaintBuiltInArtAhead();

  // Whole pixels of the device: the scaled scene keeps its pixels sharp on every screen.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  app.setQuitOnLastWindowClosed(false);
  km::QtOptions qt;
  qt.fatalTitle = km::kErrorTitle;
  qt.rememberScale = true;
  km::QtBackend backend(MakeMedia(), qt);
  int status = 0;
  {
    km::Game game(backend);
    backend.Bind(game.ws);
    backend.Start();
    if (!game.ws.Ended())
      status = app.exec();
    else
      status = backend.FatalBoxShown() ? 1 : 0;
    backend.Unbind();
  }
  return status;
}
