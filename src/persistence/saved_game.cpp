#include "persistence/dialogs.h"

#include "shell/game.h"

namespace km {
void SaveGame(Game&) {}
void LoadGame(Game&) {}
void WireDialogs(Game&) {}
void CreateLoadForm(Game& g) { g.LoadForm = std::make_unique<LoadWindow>(&g.ws); }
std::string DialogAction(Game&, const std::string&, const std::string&, const std::string&, const std::string&) {
  return "not available";
}
}  // namespace km
