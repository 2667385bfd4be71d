// The game window's own actions: start-up, activation, the menu and its hand-over channel.
#pragma once

namespace km {
class Game;
void StartGameWindow(Game& g);
void GameWindowActivated(Game& g);
// Wires the game window's buttons and timers and the other windows' actions.
void WireEvents(Game& g);
void OpenMenu(Game& g);
// Wires the main menu's buttons.
void WireMenu(Game& g);
}  // namespace km
