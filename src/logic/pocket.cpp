#include "logic/pocket.h"

#include "shell/game.h"

namespace km {
void AddPocketRows(Game&) {}
}  // namespace km
