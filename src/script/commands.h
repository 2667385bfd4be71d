// Handlers of the command table, one family per file.
#pragma once

#include "script/interpreter.h"

namespace km {

// Declares the functions that kCommands points to, which Dispatch calls when ScriptLine starts
// with their keyword. The returned After steers it: Continue tests the later rows against whatever
// ScriptLine now holds, NextLine ends work on this line, and Leave exits the interpreter. Matching
// follows the row order in kCommands, not the order here.
class Game;

// script/flow.cpp
After CmdIf(Game&);
// Run also reaches this without a script line, by putting "*GOTO j1" in ScriptLine on a restart.
After CmdGoto(Game&);
After CmdDone(Game&);
After CmdJump(Game&);
// script/dialogue.cpp
After CmdAnswer(Game&);
After CmdBubble(Game&);
After CmdXBubble(Game&);
After CmdTalk(Game&);
After CmdText(Game&);
// script/sound.cpp
After CmdOpen(Game&);
After CmdPlay(Game&);
After CmdStop(Game&);
// logic/key.cpp
After CmdKey(Game&);
// graphics/walks.cpp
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
// graphics/store.cpp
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
// Its five-character keyword is also a prefix of "*LOADBMP" and "*LOADGUEST", so its row must stay
// below theirs.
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
// graphics/effects.cpp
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
// graphics/guests.cpp
After CmdLoadGuest(Game&);
After CmdXLoadGuest(Game&);

}  // namespace km
