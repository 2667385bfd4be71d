// Timed screen effects, the frame loader *PLOAD, *RESETB and the view commands.
#include "commands/effects.h"

#include <limits>

#include "commands/dialogue.h"
#include "commands/handlers.h"
#include "commands/sound.h"
#include "commands/surfaces.h"
#include "game/game.h"

namespace km {

namespace {

// A timer with interval 0 never ticks, so a delay of 0 or below is taken as 1 ms.
int TimerInterval(int delay) { return delay < 1 ? 1 : delay; }

// Expects FrameDelay to be read already. With suspends set, EffectRunning holds the interpreter
// back until Finish clears it; without it the script goes on while the timer ticks.
void StartTimer(Game& g, Timer& t, bool suspends) {
  t.SetInterval(TimerInterval(g.FrameDelay));
  LockButtons(g);
  t.SetEnabled(true);
  if (suspends) g.EffectRunning = 1;
}

// The four argument lines shared by the effects; the order of the first two differs.
enum class Order { RepeatsFirst, DelayFirst };
void ReadEffect(Game& g, Order order, int base) {
  if (order == Order::RepeatsFirst) {
    g.RepeatCount = NumberLine(g);
    g.FrameDelay = NumberLine(g);
  } else {
    g.FrameDelay = NumberLine(g);
    g.RepeatCount = NumberLine(g);
  }
  g.PicX = NumberLine(g);
  g.PicY = RowLine(g, base);
}

// The timer stops and the flags change before AnswerClick, because that runs the script, which may
// start another effect on the same timer; stopping it afterwards would end the new one. The click
// also makes Command1's caption the current ChoiceCaption.
void Finish(Game& g, Timer& t) {
  g.EffectFinished = 1;
  g.EffectRunning = 0;
  t.SetEnabled(false);
  UnlockButtons(g);
  AnswerClick(g, 1);
}

// Bank slot k, or null for a number naming no slot (a tick cannot fail, so it skips the copy).
const Surface* Picture(Game& g, int64_t k) {
  return k >= 0 && k < GuestHolder::kSlots ? &g.guest.guest[k] : nullptr;
}
const Surface* Mask(Game& g, int64_t k) {
  return k >= 0 && k < GuestHolder::kSlots ? &g.guest.guestmat[k] : nullptr;
}

void CopyToWindow(Game& g, const Surface* picture) {
  if (picture) BlitToWindow(g, g.PicX, g.PicY, g.PicWidth, g.PicHeight, *picture, 0, 0, Rop::SrcCopy);
}

void BackgroundToWindow(Game& g) {
  BlitToWindow(g, g.PicX, g.PicY, g.PicWidth, g.PicHeight, g.BackBuffer, g.PicX, g.PicY, Rop::SrcCopy);
}

// Restore, masked frame k, present: the step of TIMERFLOAT and of FLICKER.
void DrawMaskedFrame(Game& g, int64_t k) {
  const Surface* mask = Mask(g, k);
  const Surface* picture = Picture(g, k);
  Restore(g, g.WorkBuffer, g.PicX, g.PicY, g.PicWidth, g.PicHeight);
  if (mask && picture) DrawMasked(g.WorkBuffer, g.PicX, g.PicY, g.PicWidth, g.PicHeight, *mask, *picture);
  Present(g, g.PicX, g.PicY, g.PicWidth, g.PicHeight);
}

// The forward pass counting; returns true when the tick draws frame FrameNumber - 1.
bool ForwardTick(Game& g, Timer& t) {
  g.EffectFinished = 0;
  ++g.FrameNumber;
  // Starting from FrameNumber 0 with FrameCount 3 and RepeatCount 2, ticks 1 to 3 draw slots 0 to
  // 2, tick 4 only counts the pass, ticks 5 to 7 draw again and tick 8 finishes. A RepeatCount of
  // 0 or 1 still gives one pass.
  if (g.FrameNumber > g.FrameCount) {
    ++g.RepeatNumber;
    if (g.RepeatNumber < g.RepeatCount)
      g.FrameNumber = 0;
    else
      Finish(g, t);
    return false;
  }
  return true;
}

void RestartSound(Game& g) {
  if (g.SoundOn() && g.SoundOpen == 1) SendPlay(g, g.SoundName);
}

}  // namespace

void WireEffectTimers(Game& g) {
  GameWindow& r = g.readin;
  r.TIMERFLOAT.onTick = [&g] {
    if (ForwardTick(g, g.readin.TIMERFLOAT)) DrawMaskedFrame(g, int64_t{g.FrameNumber} - 1);
  };
  r.PUTTIMER.onTick = [&g] {
    if (ForwardTick(g, g.readin.PUTTIMER)) CopyToWindow(g, Picture(g, int64_t{g.FrameNumber} - 1));
  };
  // Counts down before drawing: from FrameCount 3 the ticks draw slots 1 and 0, and the third tick
  // ends the pass.
  r.RPUTTIMER.onTick = [&g] {
    g.EffectFinished = 0;
    // FrameCount comes from the script and could be the smallest int, which cannot be lowered
    // without overflow.
    if (g.FrameNumber > std::numeric_limits<int>::min()) --g.FrameNumber;
    if (g.FrameNumber < 1) {
      ++g.RepeatNumber;
      if (g.RepeatNumber < g.RepeatCount)
        g.FrameNumber = g.FrameCount;
      else
        Finish(g, g.readin.RPUTTIMER);
      return;
    }
    CopyToWindow(g, Picture(g, int64_t{g.FrameNumber} - 1));
  };
  r.FLICKER.onTick = [&g] {
    if (!ForwardTick(g, g.readin.FLICKER)) return;
    DrawMaskedFrame(g, int64_t{g.FrameNumber} - 1);
    // The background returns within the same tick, so the frame shows only as a brief flash.
    BackgroundToWindow(g);
  };
  r.Timer2.onTick = [&g] {
    // Comes before the counting, so the sound is also played on ticks that draw nothing.
    if (g.SoundOn() && g.SoundOpen == 1) PlaySound(g);
    if (!ForwardTick(g, g.readin.Timer2)) return;
    CopyToWindow(g, &g.guest.guest[1]);
    BackgroundToWindow(g);
  };
  // Counts ticks rather than passes: a RepeatCount of 5 draws five pictures and the sixth tick
  // stops the timer. Finish is not called, as the script did not wait for this effect.
  r.TimerID1.onTick = [&g] {
    ++g.RepeatNumber;
    if (g.RepeatNumber > g.RepeatCount) {
      g.readin.TimerID1.SetEnabled(false);
      UnlockButtons(g);
      return;
    }
    // A leftover value other than 0 becomes 0, so the slot is 0 or 1 whatever ran before.
    g.FrameNumber = g.FrameNumber == 0 ? 1 : 0;
    CopyToWindow(g, &g.guest.guest[g.FrameNumber]);
  };
}

After CmdFloat(Game& g) {
  ReadEffect(g, Order::RepeatsFirst, 400);
  g.FrameNumber = 0;
  g.RepeatNumber = 0;
  StartTimer(g, g.readin.TIMERFLOAT, true);
  return After::Leave;
}

After CmdFly(Game& g) {
  ReadEffect(g, Order::DelayFirst, 400);
  g.RepeatNumber = 0;
  StartTimer(g, g.readin.TimerID1, false);
  return After::Continue;
}

After CmdPFade(Game& g) {
  ReadEffect(g, Order::RepeatsFirst, 369);
  g.FrameNumber = 0;
  g.RepeatNumber = 0;
  StartTimer(g, g.readin.PUTTIMER, true);
  RestartSound(g);
  return After::Leave;
}

After CmdRFade(Game& g) {
  ReadEffect(g, Order::RepeatsFirst, 369);
  g.FrameNumber = g.FrameCount;
  g.RepeatNumber = 0;
  StartTimer(g, g.readin.RPUTTIMER, true);
  RestartSound(g);
  return After::Leave;
}

After CmdFlicker(Game& g) {
  ReadEffect(g, Order::DelayFirst, 400);
  g.FrameCount = 1;
  g.RepeatNumber = 0;
  StartTimer(g, g.readin.Timer2, true);
  return After::Leave;
}

After CmdFlash(Game& g) {
  ReadEffect(g, Order::RepeatsFirst, 400);
  g.RepeatNumber = 0;
  StartTimer(g, g.readin.FLICKER, true);
  return After::Leave;
}

After CmdPLoad(Game& g) {
  g.FrameCount = NumberLine(g);
  g.PicWidth = NumberLine(g);
  g.PicHeight = NumberLine(g);
  const std::string base = NextLine(g);
  // SlotNumber ends one past the series: after 3 frames it is 4, and an *XLOADGUEST that follows
  // fills slot 3.
  for (g.SlotNumber = 1; g.SlotNumber <= g.FrameCount; ++g.SlotNumber) {
    const std::string file = base + std::to_string(g.SlotNumber) + ".dat";
    // While the flag is 1, UnlockButtons does nothing, so the buttons stay locked even after the
    // effect finishes; a name beginning with DRAPEX lets it work again.
    if (file.compare(0, 6, "DRAPES") == 0) g.DrapesFlag = 1;
    if (file.compare(0, 6, "DRAPEX") == 0) g.DrapesFlag = 0;
    LoadSlot(g, file, GuestPicture(g, g.SlotNumber - 1));
  }
  return After::Continue;
}

After CmdResetB(Game& g) {
  // Replaces the picture in slot 1, which *FLICKER and *FLY draw from, so they show this one until
  // the slot is loaded again.
  LoadSlot(g, NextLine(g), g.guest.guest[1]);
  g.PicWidth = NumberLine(g);
  g.PicHeight = NumberLine(g);
  g.PicX = NumberLine(g);
  g.PicY = RowLine(g, 369);
  Blit(g.BackBuffer, g.PicX, g.PicY, g.PicWidth, g.PicHeight, g.guest.guest[1], 0, 0, Rop::SrcCopy);
  return After::Continue;
}

namespace {
// All four fields must be present even when the first is 0, since SplitArgs fails without three
// blanks. A first field of 0 sets ViewMode to 0 and leaves ViewArg2 to ViewArg4 as they were.
After ViewCommand(Game& g, size_t keywordLength, int mode) {
  CutKeyword(g, keywordLength);
  SplitArgs(g);
  g.ViewArg1 = WholeNumber(g.Arg1);
  if (g.ViewArg1 == 0) {
    g.ViewMode = 0;
    return After::Continue;
  }
  g.ViewMode = mode;
  g.ViewArg2 = WholeNumber(g.Arg2);
  g.ViewArg3 = WholeNumber(g.Arg3);
  g.ViewArg4 = WholeNumber(g.Arg4);
  return After::Continue;
}
}  // namespace

After CmdWindow(Game& g) { return ViewCommand(g, 7, 1); }
After CmdLWindow(Game& g) { return ViewCommand(g, 8, 2); }

}  // namespace km
