// The main menu: opening it with the pocket, and its buttons.
#include "graphics/surfaces.h"
#include "logic/pocket.h"
#include "shell/game.h"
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

void WireMenu(Game&) {}

}  // namespace km
