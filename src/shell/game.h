// The game: the window set with its controls, and the state that belongs to the game window
// (interpreter, story, graphics). Every subsystem works on one Game.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "logic/story_state.h"
#include "platform/controls.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "script/reader.h"

namespace km {

constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 370;
constexpr int kStartPictureHeight = 378;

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

// The never-shown holder of the player frames and patch stores.
struct SpriteHolder {
  SpriteHolder();
  struct Blank {};
  explicit SpriteHolder(Blank) {}
  Surface BIGCLIP[2], BCLIP[2], rbclip[2], TMAT, tclip, CLIP[2];
  Surface MATD[3], PIRD[3], MATL[3], PIRL[3], MATU[3], PIRU[3], MATR[3], PIRR[3];
};

// The never-shown guest window: the guest picture bank.
struct GuestHolder {
  GuestHolder();
  static constexpr int kSlots = 11;
  Surface guest[kSlots], guestmat[kSlots];
};

struct PauseRecord {
  std::array<bool, 7> timers{};
  bool bubble0 = false, bubble1 = false;
};

// Failures inside one interpreter call, caught by its single handler.
struct ScriptError {
  enum Kind { OutOfMemory, FileNotFound, LabelNotFound, Unknown } kind;
};
[[noreturn]] inline void Fail(ScriptError::Kind k) { throw ScriptError{k}; }

class Game {
 public:
  explicit Game(Backend& backend);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  WindowSystem ws;
  Backend& backend;

  GameWindow readin{&ws};
  MenuWindow Form2{&ws};
  CodeWindow Form5{&ws};
  SaveWindow SaveForm{&ws};
  std::unique_ptr<LoadWindow> LoadForm;  // recreated after each successful save
  SpriteHolder screen2;
  GuestHolder guest;
  bool form5Created = false;

  // Script reader and interpreter.
  std::string ScriptFileName = "KMWIN.dat";
  ScriptChannel channel;
  std::string ResumeLabel = "j1:";
  std::string ScriptLine;  // the plain text of the current line
  std::string rawLine;     // read buffer of the script channel
  int jumpsThisCall = 0;   // label jumps since the interpreter was entered
  int ResumePending = 0;
  int RestartPending = 0;
  int AnswerIndex = 99;
  int EffectRunning = 0;
  int EffectFinished = 0;
  std::string ChoiceCaption;
  std::string Arg1, Arg2, Arg3, Arg4;

  // Sound.
  int SoundOpen = 0;
  std::string SoundName;
  std::vector<std::string> mciLog;  // command strings sent, for transcripts

  // Story and choices.
  StoryState story;
  std::array<std::string, 5> KeyLines;
  std::array<std::string, 4> OfferText;  // OfferText1..OfferText4
  int DrapesFlag = 0;

  // Guard code.
  std::string DigitText;
  int DigitIndex = 0;
  int CodeFailed = 0;

  // Graphics.
  Surface BackBuffer, WorkBuffer;
  bool BuffersReady = false;
  int ViewMode = 0;
  int ViewArg1 = 0, ViewArg2 = 0, ViewArg3 = 0, ViewArg4 = 0;
  int WalkX1 = 0, WalkY1 = 0, WalkX2 = 0, WalkY2 = 0;
  int PicX = 0, PicY = 0, PicWidth = 0, PicHeight = 0;
  int FrameCount = 0, FrameDelay = 0, RepeatCount = 0, FrameNumber = 0, RepeatNumber = 0;
  int SlotNumber = 0;
  std::array<int, 9> walkFrame{};  // one frame counter per walk routine
  std::array<int, 11> SaveX{}, SaveY{}, ClipX{}, ClipY{};
  int ObjX = 0, ObjY = 0, ObjWidth = 0, ObjHeight = 0;

  PauseRecord pause;

  // ModeWord: entry 0 of the menu's list.
  std::string ModeWord() const { return Form2.List1.Entry(0); }
  void SetModeWord(const std::string& w) { Form2.List1.SetEntry(0, w); }

  Random& random() { return backend.GetRandom(); }
  Media& media() { return backend.GetMedia(); }
  bool SoundOn() const { return Form2.Command3.Caption() != "S&OUND OFF"; }

  // Runs the load action of the game window (start-up), through the event boundary.
  void Start();
  // Clicks a control through the event boundary; false when it is disabled or hidden.
  bool Click(Window& w, const std::string& control);
  Window* FindWindow(const std::string& name);

  // Game-window routines shared by several subsystems.
  void LockButtons();
  void UnlockButtons();
  void AnswerClick(int i);  // the click action of Command1..Command4
  void ReplyClick(int i);   // Command6..Command8 as 0..2
  void ShowErrorAndEnd(const std::string& text);
};

}  // namespace km
