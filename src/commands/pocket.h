// The pocket: rows of the menu's list built from the story state.
#pragma once

namespace km {
class Game;
// Adds the pocket rows for the current story state to the menu's list.
void AddPocketRows(Game& g);
}  // namespace km
