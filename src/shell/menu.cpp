// The main menu: opening it with the pocket, and its buttons.
#include "commands/pocket.h"
#include "commands/sound.h"
#include "commands/surfaces.h"
#include "game/game.h"
#include "persistence/dialogs.h"
#include "shell/shell.h"

namespace km {

void OpenMenu(Game& g) {
  auto timers = g.readin.PauseOrder();
  for (size_t i = 0; i < timers.size(); ++i) {
    g.pause.timers[i] = timers[i]->Enabled();
    timers[i]->SetEnabled(false);
  }
  g.Form2.List1.Clear();
  AddPocketRows(g);
  g.pause.bubble0 = g.readin.Text1_0.Visible();
  g.pause.bubble1 = g.readin.Text1_1.Visible();
  g.readin.Text1_0.SetVisible(false);
  g.readin.Text1_1.SetVisible(false);
  Blit(g.WorkBuffer, 0, 0, kSceneWidth, kSceneHeight, g.readin.scene, 0, 0, Rop::SrcCopy);
  g.readin.SetEnabled(false);
  g.Form2.Show();
}

namespace {

// Hands the screen from the menu to one of the dialogs. Hiding the menu over the enabled game
// window lets the activation pass to it for a moment; entry 0 then holds no keyword.
void SwitchToDialog(Game& g, Window& dialog) {
  g.readin.SetEnabled(true);
  g.Form2.Hide();
  g.readin.SetEnabled(false);
  dialog.Show();
}

}  // namespace

void WireMenu(Game& g) {
  MenuWindow& m = g.Form2;
  m.clicks.emplace_back("Command1", [&g] { SwitchToDialog(g, g.SaveForm); });
  m.clicks.emplace_back("Command2", [&g] {
    if (!g.LoadForm) CreateLoadForm(g);
    // A game saved a moment ago must be listed, so the lists read their folder again.
    RefreshLoadForm(g);
    SwitchToDialog(g, *g.LoadForm);
  });
  m.clicks.emplace_back("Command3", [&g] { ToggleSound(g); });
  m.clicks.emplace_back("Command5", [&g] {
    g.readin.SetEnabled(true);
    g.Form2.Hide();
    g.SetModeWord("cancel");
  });
  m.clicks.emplace_back("Command6", [&g] { g.ws.EndProgram(); });
}

}  // namespace km
