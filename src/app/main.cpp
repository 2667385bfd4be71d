// kelmoor: plays KMWIN.dat from the current directory in the real window.
#include <QApplication>
#include <memory>

#include "platform/qt/qt_backend.h"
#include "shell/game.h"

#if __has_include("platform/sdl/sdl_media.h")
#include "platform/sdl/sdl_media.h"
#define KM_HAVE_SDL_MEDIA 1
#endif

namespace {
std::unique_ptr<km::Media> MakeMedia() {
#ifdef KM_HAVE_SDL_MEDIA
  if (auto media = km::CreateSdlMedia()) return media;
#endif
  return std::make_unique<km::RecordingMedia>();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  km::QtBackend backend(MakeMedia());
  int status = 0;
  {
    km::Game game(backend);
    backend.Bind(game);
    backend.Start();
    if (!game.ws.Ended())
      status = app.exec();
    else
      status = backend.FatalBoxShown() ? 1 : 0;
    backend.Unbind();
  }
  return status;
}
