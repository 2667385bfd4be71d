// *OPEN, *PLAY, *STOP and the media command strings behind them.
#include "commands/sound.h"

#include "commands/handlers.h"
#include "game/game.h"

namespace km {

std::string SendMci(Game& g, const std::string& command) {
  Media& m = g.media();
  if (g.keepMciLog) {
    if (g.mciLog.size() < SoundState::kMciLogLimit)
      g.mciLog.push_back(command);
    else
      ++g.mciDropped;
  }
  const int code = m.SendString(command);
  if (code == 0) return "";
  std::string text = m.ErrorText(code);
  return text.empty() ? "Unknown error" : text;
}

std::string SendPlay(Game& g, const std::string& name) { return SendMci(g, "Play " + name); }

void PlaySound(Game& g) {
  if (!g.SoundOn()) return;
  if (g.SoundOpen == 1) {
    g.readin.Timer1.SetInterval(55);
    g.readin.Timer1.SetEnabled(true);
  }
  SendPlay(g, g.SoundName);
}

void RepeatSound(Game& g) {
  if (g.SoundOn()) SendPlay(g, g.SoundName);
}

void ToggleSound(Game& g) {
  Button& sound = g.Form2.Command3;
  sound.SetCaption(sound.Caption() == "S&OUND ON" ? "S&OUND OFF" : "S&OUND ON");
  if (!g.SoundOn()) SendMci(g, "Stop all");
}

After CmdOpen(Game& g) {
  if (!g.SoundOn()) return After::Continue;
  g.SoundName = NextLine(g);
  // The flag goes up when the open succeeds, so the repeats and the close act on an open sound.
  if (SendMci(g, "Open " + g.SoundName + "\r").empty()) g.SoundOpen = 1;
  return After::Continue;
}

After CmdPlay(Game& g) {
  PlaySound(g);
  return After::Continue;
}

After CmdStop(Game& g) {
  if (!g.SoundOn()) return After::Continue;
  const std::string name = NextLine(g);
  if (g.SoundOpen == 1) SendMci(g, "Close " + name + "\r");
  g.readin.Timer1.SetEnabled(false);
  g.SoundOpen = 0;
  return After::Continue;
}

}  // namespace km
