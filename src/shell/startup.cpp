// The load action of the game window.
#include "commands/interpreter.h"
#include "commands/sound.h"
#include "commands/surfaces.h"
#include "game/game.h"
#include "graphics/artwork.h"
#include "persistence/dialogs.h"
#include "shell/shell.h"

namespace km {

void StartGameWindow(Game& g) {
  for (Timer* t : g.readin.PauseOrder()) t->SetEnabled(false);
  g.RestartPending = 1;
  g.SoundOpen = 1;
  PlaySound(g);
  g.SoundOpen = 0;
  g.random().SeedFromTimeOfDay();
  g.ResumeLabel = "j1:";
  g.story.Reset();
  if (!g.LoadForm) CreateLoadForm(g);
  DrawStartPicture(g.readin.scene);
  g.readin.Show();
  CreateBuffers(g);
  // The scene is the start picture, the same at every start: the buffers share one capture of it.
  if (g.BuffersReady)
    CaptureStartPicture(g.BackBuffer);
  else
    CaptureScene(g);
  g.ScriptFileName = "KMWIN.dat";
  g.AnswerIndex = 99;
  if (!g.channel.Open(g.folder.Resolve(g.ScriptFileName))) {
    g.backend.MessageBox(kErrorTitle, "The script file " + g.ScriptFileName + " cannot be opened.");
    g.ws.EndProgram();
  }
  RunScript(g);
}

}  // namespace km
