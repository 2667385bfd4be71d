// The lock of the answer, menu and reply buttons, and the click actions of the answer and
// reply buttons.
#pragma once

namespace km {
class Game;
// Disables the answer buttons and the menu button and hides the reply buttons.
void LockButtons(Game& g);
// Enables the answer and menu buttons again, unless DrapesFlag keeps them locked.
void UnlockButtons(Game& g);
void AnswerClick(Game& g, int i);  // the click action of Command1..Command4
void ReplyClick(Game& g, int i);   // Command6..Command8 as 0..2
}  // namespace km
