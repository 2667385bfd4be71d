// One libFuzzer program per entry point; KM_FUZZ_ENTRY names it.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return KM_FUZZ_ENTRY(data, size); }

// A process's one-time set-up (the game folder, the start picture, the script the saved games
// load into) is done on an empty input before the first real one, which would otherwise be
// charged for it: every job of a forked run is a new process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const uint8_t none = 0;
  KM_FUZZ_ENTRY(&none, 0);
  return 0;
}
