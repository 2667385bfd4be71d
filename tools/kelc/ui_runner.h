// kelc run --ui: the run transcript, with the actions carried out on the real Qt windows.
#pragma once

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
int RunUiTranscript(const UiRunOptions& options, std::istream& actions, std::ostream& out, std::ostream& err);

}  // namespace km
