// Tick actions of the effect timers.
#pragma once

namespace km {
class Game;
// Sets the onTick actions of Timer2, TIMERFLOAT, PUTTIMER, RPUTTIMER, FLICKER and TimerID1.
void WireEffectTimers(Game& g);
}  // namespace km
