// kelc run --ui: the run transcript, with the actions carried out on the real Qt windows.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "runner.h"

namespace km {

struct UiRunOptions {
  RunOptions run;
  std::string windowShotsDir;  // "" = none; else NNNN-screen.png and NNNN-WINDOW.png per line
};

// The same transcript as RunTranscript, with `t` in real milliseconds since start-up. Creates
// the QApplication when there is none (platform from QT_QPA_PLATFORM / DISPLAY).
// Runs the Qt event loop for `ms` real milliseconds, or until `done` holds (checked every 5 ms).
void RunFor(int64_t ms, const std::function<bool()>& done = {});

int RunUiTranscript(const UiRunOptions& options, std::istream& actions, std::ostream& out, std::ostream& err);

}  // namespace km
