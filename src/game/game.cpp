/*
 * Lays out the game's five windows with their controls and gives Game its way into the event
 * system. Each window constructor fixes captions, positions, fonts and starting visibility, but
 * attaches no actions. Start, Click and FindWindow then go through the one WindowSystem that the
 * windows were built with. Start dispatches the load action, so that action has to be wired before
 * it is called.
 */
#include "game/game.h"

namespace km {

namespace {
// Both bubble boxes use this font, so a change of size affects the two alike.
const Font kTimesBubble{"Times New Roman", 15, true};
const Font kTimesNarration{"Times New Roman", 13.5, false};
const Font kFixedsys{"Fixedsys", 9, true};
const Font kSansSerif12{"MS Sans Serif", 12, true};
const Font kSansSerif18{"MS Sans Serif", 18, true};
const Font kDialog{"MS Sans Serif", 8.25, false};
const Font kTimes18{"Times New Roman", 18, true};
}  // namespace

// The Window base is built before the controls, so each of them can be handed `this` as its
// parent. Controls are built in the order the header declares them, whatever the order of this
// list.
GameWindow::GameWindow(WindowSystem* ws)
    : Window(ws, "readin", "", {270, 75, 9285, 6915}, kSystemBold),
      Command1(this, "Command1", "Continue", {0, 5640, 2055, 375}, kSystemBold, 0),
      Command2(this, "Command2", "", {0, 6000, 2055, 375}, kSystemBold, 1),
      Command3(this, "Command3", "", {0, 6360, 2055, 375}, kSystemBold, 2),
      Command4(this, "Command4", "", {0, 6720, 2055, 375}, kSystemBold, 3),
      Command5(this, "Command5", "&Menu", {8640, 5640, 855, 1455}, kSystemBold, 4),
      Text1_0(this, "Text1(0)", "THIS IS A VERY LONG TEST.", {3360, 1200, 4335, 2175}, kTimesBubble, 5, true,
              true),
      Text2(this, "Text2", "", {2040, 5640, 6615, 1455}, kTimesNarration, 6, true, true),
      Command6(this, "Command6", "Command6", {2040, 5760, 6375, 375}, kSystemBold, 7),
      Command7(this, "Command7", "Command7", {2040, 6120, 6375, 375}, kSystemBold, 8),
      Command8(this, "Command8", "Command8", {2040, 6480, 6375, 375}, kSystemBold, 9),
      Text1_1(this, "Text1(1)", "THIS IS A VERY LONG TEST.", {5040, 3240, 4335, 2175}, kTimesBubble, 10, true,
              true) {
  Text1_0.SetVisible(false);
  Text1_1.SetVisible(false);
  // These three buttons lie inside the narration box: Text2 runs from 5640 to 5640 + 1455 = 7095,
  // and Command8 ends at 6480 + 375 = 6855. Showing them together with Text2 makes them overlap.
  Command6.SetVisible(false);
  Command7.SetVisible(false);
  Command8.SetVisible(false);
  scene.Resize(kSceneWidth, kStartPictureHeight, kWhite);
  // Points into this same object, so the window must stay at its address while the picture is in
  // use.
  picture = &scene;
}

// Counts from 1, and any other number gives null, so callers with an unchecked index must test the
// result. Command5, the menu button, is not an answer.
Button* GameWindow::Answer(int i) {
  switch (i) {
    case 1:
      return &Command1;
    case 2:
      return &Command2;
    case 3:
      return &Command3;
    case 4:
      return &Command4;
    default:
      return nullptr;
  }
}

// Two controls here also hold game state. SoundOn compares Command3's caption with "S&OUND OFF",
// so the starting caption means sound is on, and rewording it can change that result. Entry 0 of
// List1 is the mode word.
MenuWindow::MenuWindow(WindowSystem* ws)
    : Window(ws, "Form2", "", {1905, 270, 5655, 6750}, kFixedsys),
      Command1(this, "Command1", "&SAVE GAME", {360, 960, 1935, 735}, kSystemBold, 0),
      Command2(this, "Command2", "&LOAD GAME", {360, 1800, 1935, 735}, kSystemBold, 1),
      Command3(this, "Command3", "S&OUND ON", {360, 3360, 1935, 495}, kSystemBold, 2),
      Command5(this, "Command5", "&Done Lookin", {360, 4680, 1935, 975}, kSystemBold, 3),
      Command6(this, "Command6", "&End Game", {360, 6120, 1935, 495}, kSystemBold, 4),
      List1(this, "List1", {3120, 1320, 2175, 5310}, kSystemBold, 5, true),
      Label1(this, "Label1", "Stuff in Yer Pocket", {3360, 960, 2175, 375}, kFixedsys, -1),
      Label2(this, "Label2", "KELMOOR  MAIN  MENU", {840, 0, 5415, 615}, kTimes18, -1) {
  Command5.isCancel = true;
}

CodeWindow::CodeWindow(WindowSystem* ws)
    : Window(ws, "Form5", "Guard Code Entry System", {1590, 2355, 3855, 2445}, kSansSerif12),
      Label1(this, "Label1", "Please Enter the first digit.", {240, 240, 3375, 375}, kSansSerif12, 1),
      Text1(this, "Text1", "Text1", {1560, 840, 615, 495}, kSansSerif12, 0, false, false),
      Command1(this, "Command1", "&OK", {1320, 1800, 1095, 495}, kSansSerif12, 2) {}

SaveWindow::SaveWindow(WindowSystem* ws)
    : Window(ws, "SaveForm", "Save Game File As..", {1110, 1665, 4095, 2055}, kDialog),
      FilenameBox(this, "FilenameBox", ".kel", {240, 600, 3495, 495}, kDialog, 0, false, false),
      OKButton(this, "OKButton", "&OK", {240, 1200, 1215, 495}, kDialog, 1),
      CancelButton(this, "CancelButton", "&Cancel", {2520, 1200, 1215, 495}, kDialog, 2),
      Label1(this, "Label1", "Save File As:", {240, 240, 1215, 255}, kDialog, 3) {
  FilenameBox.selectAllWhenShown = true;  // typing a name replaces ".kel"
  OKButton.isDefault = true;
  CancelButton.isCancel = true;
}

LoadWindow::LoadWindow(WindowSystem* ws)
    : Window(ws, "LoadForm", "Open Game File..", {2895, 585, 5145, 6540}, kDialog),
      Drive1(this, "Drive1", {120, 240, 1215, 315}, kDialog, 0),
      Dir1(this, "Dir1", {1560, 240, 1575, 1575}, kDialog, 1),
      File1(this, "File1", "*.kel", {3360, 240, 1575, 6075}, kDialog, 2),
      OKButton(this, "OKButton", "&OK", {720, 3000, 1935, 1095}, kSansSerif18, 3),
      CancelButton(this, "CancelButton", "&Cancel", {1080, 4680, 1215, 495}, kDialog, 4) {
  OKButton.isDefault = true;
  CancelButton.isCancel = true;
}

// Members go in reverse order of declaration, so the windows are destroyed before `ws`, whose
// address they were given.
Game::~Game() = default;

void Game::Start() { ws.Dispatch(ws.onLoad); }

Window* Game::FindWindow(const std::string& name) {
  Window* w = ws.Find(name);
  // Form5 is built along with Game, so the lookup can find it too early. Until form5Created is
  // set, asking for it gives null, the same result as when Find itself returns null.
  return w == &Form5 && !form5Created ? nullptr : w;  // the code window exists once opened
}

bool Game::Click(Window& w, const std::string& control) { return ws.Click(w, control); }

}  // namespace km
