// The game: the window set with its controls, and the state records of the subsystems that
// belong to the game window (interpreter, sound, story, code entry, graphics). Every command and
// action works on one Game. The shell builds it: making a Game wires its windows' actions
// (shell/events.cpp).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphics/state.h"
#include "logic/state.h"
#include "platform/controls.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "script/state.h"

namespace km {

const Font kSystemBold{"System", 9.75, true};

// The game window `readin`.
struct GameWindow : Window {
  explicit GameWindow(WindowSystem* ws);
  Button Command1, Command2, Command3, Command4, Command5;
  TextBox Text1_0;  // bubble box 0
  TextBox Text2;    // narration box
  Button Command6, Command7, Command8;
  TextBox Text1_1;  // bubble box 1
  Timer Timer1{"Timer1"}, Timer2{"Timer2"}, TIMERFLOAT{"TIMERFLOAT"}, PUTTIMER{"PUTTIMER"},
      RPUTTIMER{"RPUTTIMER"}, FLICKER{"FLICKER"}, TimerID1{"TimerID1"};

  Button* Answer(int i);  // 1..4
  TextBox& Bubble(int i) { return i == 0 ? Text1_0 : Text1_1; }
  // The seven timers in the order of the pause record.
  std::array<Timer*, 7> PauseOrder() {
    return {&TimerID1, &FLICKER, &TIMERFLOAT, &PUTTIMER, &Timer2, &RPUTTIMER, &Timer1};
  }

  // The visible scene: the window's background picture with whatever was drawn over it.
  Surface scene;
};

// The main menu `Form2`.
struct MenuWindow : Window {
  explicit MenuWindow(WindowSystem* ws);
  Button Command1, Command2, Command3, Command5, Command6;
  ListBox List1;
  Label Label1, Label2;
};

// The code-entry window `Form5`.
struct CodeWindow : Window {
  explicit CodeWindow(WindowSystem* ws);
  Label Label1;
  TextBox Text1;
  Button Command1;
};

struct SaveWindow : Window {
  explicit SaveWindow(WindowSystem* ws);
  TextBox FilenameBox;
  Button OKButton, CancelButton;
  Label Label1;
};

struct LoadWindow : Window {
  explicit LoadWindow(WindowSystem* ws);
  DriveList Drive1;
  DirList Dir1;
  FileList File1;
  Button OKButton, CancelButton;
};

class Game : public ScriptState,
             public SoundState,
             public LogicState,
             public CodeEntryState,
             public GraphicsState {
 public:
  explicit Game(Backend& backend, std::string root = "");
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  WindowSystem ws;
  Backend& backend;
  GameFolder folder;  // where the game's files are

  GameWindow readin{&ws};
  MenuWindow Form2{&ws};
  CodeWindow Form5{&ws};
  SaveWindow SaveForm{&ws};
  std::unique_ptr<LoadWindow> LoadForm;  // recreated after each successful save

  // Every piece of state the records hold, and the visible scene.
  template <class V>
  void Visit(V& v) {
    v("script", static_cast<ScriptState&>(*this));
    v("story", static_cast<LogicState&>(*this));
    v("sound", static_cast<SoundState&>(*this));
    v("code", static_cast<CodeEntryState&>(*this));
    v("graphics", static_cast<GraphicsState&>(*this));
    v("scene", readin.scene);
  }

  // ModeWord: entry 0 of the menu's list.
  std::string ModeWord() const { return Form2.List1.Entry(0); }
  void SetModeWord(const std::string& w) { Form2.List1.SetEntry(0, w); }

  Random& random() { return backend.GetRandom(); }
  Media& media() {
    Media& m = backend.GetMedia();
    m.folder = &folder;
    return m;
  }
  bool SoundOn() const { return Form2.Command3.Caption() != "S&OUND OFF"; }

  // Runs the load action of the game window (start-up), through the event boundary.
  void Start();
  // Clicks a control through the event boundary; false when it is disabled or hidden.
  bool Click(Window& w, const std::string& control);
  Window* FindWindow(const std::string& name);
};

}  // namespace km
