// Building a game: the window system's actions, the game window's activation action and the
// wiring of its timers and buttons.
#include "commands/dialogue.h"
#include "commands/effects.h"
#include "commands/guard_code.h"
#include "commands/interpreter.h"
#include "commands/sound.h"
#include "commands/surfaces.h"
#include "game/game.h"
#include "persistence/dialogs.h"
#include "shell/shell.h"

namespace km {

// Connects one Game to its window system and decides what happens when the game window is
// activated. The constructor makes readin the main window and installs callbacks that capture
// this, then WireEvents hooks up timers, buttons, menu, code window and dialogs. On activation the
// menu's mode word either runs the script or ends a save, load or cancel using the pause record
// that OpenMenu filled.
Game::Game(Backend& b, std::string root) : backend(b), folder(std::move(root)) {
  backend.windows = &ws;
  ws.SetMainWindow(&readin);
  ws.onLoad = [this] { StartGameWindow(*this); };
  ws.onActivateMain = [this] { GameWindowActivated(*this); };
  ws.onPlayerAction = [this] { folder.NewAction(); };
  ws.onListAction = [this](const std::string& verb, const std::string& window, const std::string& control,
                           const std::string& arg) {
    return DialogAction(*this, verb, window, control, arg);
  };
  WireEvents(*this);
}

void GameWindowActivated(Game& g) {
  if (g.ModeWord() == "digit") {
    RunScript(g);
    return;
  }
  const std::string w = g.ModeWord();
  // Other words return before anything is restored, so the brief activation while the menu hands
  // over to a dialog leaves timers and bubbles paused.
  if (w != "save" && w != "load" && w != "cancel") return;
  g.readin.Text1_0.SetVisible(g.pause.bubble0);
  g.readin.Text1_1.SetVisible(g.pause.bubble1);
  Present(g, 0, 0, kSceneWidth, kSceneHeight);
  auto resumeTimers = [&g] {
    auto timers = g.readin.PauseOrder();
    for (size_t i = 0; i < timers.size(); ++i) timers[i]->SetEnabled(g.pause.timers[i]);
  };
  // Saving runs before the timers resume; loading restores them first, so the pause record cannot
  // overwrite timer state that LoadGame sets.
  if (w == "save") {
    SaveGame(g);
    resumeTimers();
  } else if (w == "load") {
    resumeTimers();
    UnlockButtons(g);
    LoadGame(g);
  } else {
    resumeTimers();
  }
}

void WireEvents(Game& g) {
  GameWindow& r = g.readin;
  r.Timer1.onTick = [&g] { RepeatSound(g); };
  WireEffectTimers(g);
  for (Timer* t : r.PauseOrder()) g.backend.Attach(*t);
  // i is captured by value because the handlers run after the loop has ended.
  for (int i = 1; i <= 4; ++i)
    r.clicks.emplace_back("Command" + std::to_string(i), [&g, i] { AnswerClick(g, i); });
  r.clicks.emplace_back("Command5", [&g] { OpenMenu(g); });
  for (int i = 0; i < 3; ++i)
    r.clicks.emplace_back("Command" + std::to_string(6 + i), [&g, i] { ReplyClick(g, i); });
  WireMenu(g);
  WireCodeWindow(g);
  WireDialogs(g);
}

}  // namespace km
