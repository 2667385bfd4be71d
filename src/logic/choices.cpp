#include "logic/choices.h"

#include "shell/game.h"

namespace km {
void ApplyChoiceEffects(Game&) {}
void GiveDrak(Game&) {}
}  // namespace km
