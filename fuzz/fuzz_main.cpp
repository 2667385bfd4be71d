// One libFuzzer program per entry point; KM_FUZZ_ENTRY names it.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return KM_FUZZ_ENTRY(data, size); }
