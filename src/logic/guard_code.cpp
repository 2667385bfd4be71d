/*
 * Provides functions that return at once, so calling them leaves the game unchanged.
 */
#include "logic/guard_code.h"

#include "shell/game.h"

namespace km {
void RevealDigit(Game&, int) {}
void StartCodeEntry(Game&) {}
void AskDigit(Game&) {}
void CheckDigit(Game&) {}
void CodeOkClick(Game&) {}
}  // namespace km

namespace km {
void WireCodeWindow(Game&) {}
}  // namespace km
