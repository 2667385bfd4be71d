// The guard-code puzzle: revealed digits and the three-digit code entry.
#pragma once

namespace km {
class Game;
void RevealDigit(Game& g, int n);
void StartCodeEntry(Game& g);
void AskDigit(Game& g);
void CheckDigit(Game& g);
void CodeOkClick(Game& g);  // Form5.Command1
}  // namespace km

namespace km {
// Wires the code window's OK button.
void WireCodeWindow(Game& g);
}  // namespace km
