// Shared fixtures of the graphics suites: a bitmap writer for solid or patterned fixture
// pictures, and a headless game whose backend records every rectangle presented on the window.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace km {
inline bool operator==(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
inline std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
}  // namespace km

namespace km::test {

// A bottom-up 24-bit Windows bitmap, pixel (x, y) coloured by `at`.
inline std::string Bmp24(int w, int h, const std::function<Pixel(int, int)>& at) {
  const int row = (w * 3 + 3) / 4 * 4;
  const uint32_t data = static_cast<uint32_t>(row * h);
  std::string b;
  auto u16 = [&b](uint32_t v) { b += static_cast<char>(v & 255); b += static_cast<char>((v >> 8) & 255); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b += "BM";
  u32(54 + data); u32(0); u32(54);
  u32(40); u32(static_cast<uint32_t>(w)); u32(static_cast<uint32_t>(h)); u16(1); u16(24); u32(0); u32(data);
  u32(2835); u32(2835); u32(0); u32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const Pixel p = at(x, y);
      b += static_cast<char>(p & 255);
      b += static_cast<char>((p >> 8) & 255);
      b += static_cast<char>((p >> 16) & 255);
    }
    b.append(static_cast<size_t>(row - w * 3), '\0');
  }
  return b;
}

inline std::string SolidBmp(int w, int h, Pixel p) {
  return Bmp24(w, h, [p](int, int) { return p; });
}

// A colour that tells where on the scene a pixel came from.
inline Pixel PlaceColour(int x, int y) {
  return static_cast<Pixel>((x & 0x3FF) | ((y & 0x3FF) << 10));
}

// The 640 x 378 scene picture whose every pixel tells its place.
inline std::string PlaceBmp() { return Bmp24(640, 378, PlaceColour); }

// The lines of a *TALK menu that stops the script until Continue.
constexpr const char* kPause = "*TALK\na\nb\nc\nd\n";

// One presented rectangle and the colour left at its top-left pixel.
struct Shown {
  Rect r;
  Pixel topLeft;
};

class RecordingBackend : public HeadlessBackend {
 public:
  void ScenePresented(const Rect& r) override {
    Pixel p = 0xFF000000;  // outside the scene
    if (scene && r.x >= 0 && r.y >= 0 && r.x < scene->Width() && r.y < scene->Height()) p = scene->At(r.x, r.y);
    shown.push_back({r, p});
  }
  void WalkStepShown() override { ++walkSteps; }
  const Surface* scene = nullptr;
  std::vector<Shown> shown;
  int walkSteps = 0;
};

// A headless game over a script fixture; it starts like Session but records presents.
class GfxSession {
 public:
  explicit GfxSession(const TempGame& t) : cd_(t.Dir()) {
    backend.GetRandom().Pin(1);
    game = std::make_unique<Game>(backend);
    game->keepMciLog = true;
    backend.scene = &game->readin.scene;
    game->Start();
  }
  Game& g() { return *game; }
  // Clicks the first reply button of a *TALK menu, which runs the script on.
  bool Continue() { return game->Click(game->readin, "Command6"); }
  bool Ended() const { return game->ws.Ended(); }
  std::string LastBoxText() const { return backend.boxes.empty() ? "" : backend.boxes.back().text; }

  ScopedChdir cd_;
  RecordingBackend backend;
  std::unique_ptr<Game> game;
};

}  // namespace km::test
