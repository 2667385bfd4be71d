// Handlers of the command table, one family per file.
#pragma once

#include "commands/interpreter.h"

namespace km {

// Declares the functions that the command table calls when a script line begins with their
// keyword. A handler finds its arguments in ScriptLine or reads them from the lines that follow,
// works on the Game it is given, and returns what the interpreter does next: test the later table
// rows against whatever ScriptLine now holds, go on to a new line, or leave until the script is
// run again. A handler that changes ScriptLine can therefore change which later rows match.
class Game;

// commands/flow.cpp
After CmdIf(Game&);
After CmdGoto(Game&);
After CmdDone(Game&);
After CmdJump(Game&);
// commands/dialogue.cpp
After CmdAnswer(Game&);
After CmdBubble(Game&);
After CmdXBubble(Game&);
After CmdTalk(Game&);
After CmdText(Game&);
// commands/sound.cpp
After CmdOpen(Game&);
After CmdPlay(Game&);
After CmdStop(Game&);
// commands/key.cpp
After CmdKey(Game&);
// commands/walks.cpp
After CmdRight(Game&);
After CmdLeft(Game&);
After CmdUp(Game&);
After CmdDown(Game&);
After CmdGRight(Game&);
After CmdGLeft(Game&);
After CmdXGLeft(Game&);
After CmdGUp(Game&);
After CmdGDown(Game&);
After CmdPwSet(Game&);
// commands/store.cpp
After CmdShow(Game&);
After CmdLoadBmp(Game&);
After CmdSave(Game&);
After CmdBSave(Game&);
After CmdXBSetSave(Game&);
After CmdBSaXY(Game&);
After CmdGSave(Game&);
After CmdBigSave(Game&);
After CmdXSave(Game&);
After CmdBLoad(Game&);
After CmdGLoad(Game&);
After CmdXLoad(Game&);
After CmdBigLoad(Game&);
After CmdLoad(Game&);
After CmdPutUp(Game&);
After CmdBSet(Game&);
After CmdWSet(Game&);
After CmdWPut(Game&);
After CmdBShow(Game&);
After CmdHSave(Game&);
After CmdStoreClip(Game&);
After CmdCopyBackToWork(Game&);
After CmdDisplayWork(Game&);
// commands/effects.cpp
After CmdFloat(Game&);
After CmdFly(Game&);
After CmdFlicker(Game&);
After CmdPLoad(Game&);
After CmdPFade(Game&);
After CmdRFade(Game&);
After CmdResetB(Game&);
After CmdWindow(Game&);
After CmdLWindow(Game&);
After CmdFlash(Game&);
// commands/guests.cpp
After CmdLoadGuest(Game&);
After CmdXLoadGuest(Game&);

}  // namespace km
