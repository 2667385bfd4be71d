// The fuzzing entry points. Each takes one input and plays it on a fresh headless game; a
// crash, a hang, a leak or a sanitizer report is a finding. The libFuzzer programs call them,
// and the test suite replays the kept corpus (fuzz/corpus/<name>/) through the same functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace km::fuzz {

// The bytes are the script file KMWIN.dat; the first enabled buttons are pressed a few times.
int ScriptFile(const uint8_t* data, size_t size);
// The bytes are a saved game, loaded over a small game that is under way.
int SavedGame(const uint8_t* data, size_t size);
// The bytes are a bitmap file.
int Bitmap(const uint8_t* data, size_t size);
// Script source up to the first zero byte (built as the authoring tool builds it), then one
// byte per player action: buttons, the menu, the code window, the dialogs, the clock.
int Play(const uint8_t* data, size_t size);

struct Harness {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};
inline constexpr std::array<Harness, 4> kHarnesses = {{
    {"script", ScriptFile},
    {"save", SavedGame},
    {"bitmap", Bitmap},
    {"play", Play},
}};

}  // namespace km::fuzz
