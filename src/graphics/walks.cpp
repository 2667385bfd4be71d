// Walks of the player and the guest figure, and *PWSET.
#include "graphics/walks.h"

#include "graphics/surfaces.h"
#include "script/commands.h"
#include "shell/game.h"

namespace km {

namespace {

// Pixels the figure moves per step. The margins of the restore rectangles in WalkPlan::Next have
// to cover the figure's previous place, so a larger step needs wider margins.
constexpr int kStep = 8;

// A single comparison, so it depends on the enum listing the guest kinds from GuestRight on, after
// the player's four.
bool IsGuest(WalkKind k) { return k >= WalkKind::GuestRight; }
bool Increasing(WalkKind k) {
  return k == WalkKind::Right || k == WalkKind::Down || k == WalkKind::GuestRight || k == WalkKind::GuestDown;
}
bool Vertical(WalkKind k) {
  return k == WalkKind::Up || k == WalkKind::Down || k == WalkKind::GuestUp || k == WalkKind::GuestDown;
}

Rect R(int64_t x, int64_t y, int64_t w, int64_t h) { return {Coord(x), Coord(y), Coord(w), Coord(h)}; }

}  // namespace

// Up and Down start from the counter found in walkFrame, while the other kinds begin at frame 0.
// The position k_ is a row for vertical walks and a column for the rest.
WalkPlan::WalkPlan(Game& g, WalkKind kind)
    : g_(g), kind_(kind), f_(g.walkFrame[static_cast<size_t>(kind)]) {
  if (kind != WalkKind::Up && kind != WalkKind::Down) f_ = 0;
  k_ = Vertical(kind) ? g.WalkY1 : g.WalkX1;
}

// The end point is included but need not be hit: going right from 100 to 120 draws at 100, 108 and
// 116, and 124 ends the loop. A start already beyond the end gives no ordinary step.
bool WalkPlan::InLoop() const {
  const int64_t end = Vertical(kind_) ? g_.WalkY2 : g_.WalkX2;
  return Increasing(kind_) ? k_ <= end : k_ >= end;
}

bool WalkPlan::Next(WalkStep& s) {
  const Game& g = g_;
  const int64_t k = k_;
  const int64_t x1 = g.WalkX1, y1 = g.WalkY1, x2 = g.WalkX2, y2 = g.WalkY2;
  const int64_t w = g.PicWidth, h = g.PicHeight, n = g.FrameCount;
  s = WalkStep{};
  s.k = Coord(k);
  if (!InLoop()) {
    // Only GuestLeftEnd gets an extra step after the loop, and closed_ limits it to one, so the
    // next call returns false. From 120 down to 100 the steps are 120, 112 and 104, then the
    // closing one at 96.
    if (kind_ != WalkKind::GuestLeftEnd || closed_) return false;
    // The closing step, one step past the last drawn position, shows the series' last frame.
    closed_ = true;
    s.closing = true;
    s.restore = s.present = R(k, y2, w + 10, h);
    s.figure = R(k, y1, w, h);
    s.frame = Coord(n - 1);
    return true;
  }
  const int f = f_;
  // The player's horizontal frames run 0, 1, 2, 1 and land on 1 at the end point.
  const int horizontalFrame = k == x2 ? 1 : (f <= 2 ? f : 1);
  // View mode 1 shows just the upper 51 rows of the player, although the full 101 rows are
  // restored in WorkBuffer.
  const int presentH = g.ViewMode == 1 ? 51 : 101;
  switch (kind_) {
    case WalkKind::Right:
      // Starts 20 columns behind the figure to wipe its previous place: that one spans k - 8 to k
      // + 52, inside the restored k - 20 to k + 56.
      s.restore = R(k - 20, y2, 77, 101);
      s.figure = R(k, y2, 61, 101);
      s.frame = horizontalFrame;
      s.band = g.ViewMode == 2;
      s.bandRect = R(0, g.ViewArg2, g.ViewArg1, g.ViewArg3);
      s.present = R(k - 20, y2, 77, presentH);
      f_ = f + 1 > 3 ? 0 : f + 1;
      break;
    case WalkKind::Left:
      // Walking left, the previous figure lies to the right, from k + 8 to k + 68, so the 77
      // columns starting at k cover it without an offset.
      s.restore = R(k, y2, 77, 101);
      s.figure = R(k, y2, 61, 101);
      s.frame = horizontalFrame;
      s.band = g.ViewMode == 2;
      s.bandRect = R(0, g.ViewArg2, g.ViewArg1, g.ViewArg3);
      s.present = R(k, y2, 77, g.ViewMode == 1 || g.ViewMode == 2 ? 51 : 101);
      f_ = f + 1 > 3 ? 0 : f + 1;
      break;
    case WalkKind::Up:
      s.restore = R(x1, k, 61, 101);
      s.figure = R(x1, k, 61, k == y2 ? 91 : 89);
      s.frame = k == y2 ? 1 : f;
      s.present = R(x1, k, 61, presentH);
      // Vertical walks cycle through 0, 1, 2, unlike the four-count of the horizontal ones. Up
      // switches to frame 1 if it lands exactly on the end row.
      f_ = f + 1 > 2 ? 0 : f + 1;
      break;
    case WalkKind::Down:
      // The 10 rows above the figure wipe its previous place, which began at k - 8.
      s.restore = R(x1, k - 10, 61, 101);
      s.figure = R(x1, k, 61, 89);
      s.frame = f;
      s.present = R(x1, k - 10, 61, presentH);
      f_ = f + 1 > 2 ? 0 : f + 1;
      break;
    case WalkKind::GuestRight:
      s.restore = s.present = R(k - 20, y2, w + 10, h);
      s.figure = R(k, y2, w, h);
      s.frame = k == x2 ? 1 : f;
      s.band = g.ViewMode == 2;
      s.bandRect = R(g.ViewArg4, g.ViewArg2, g.ViewArg1, g.ViewArg3);
      break;
    case WalkKind::GuestLeft:
    case WalkKind::GuestLeftEnd:
      // The figure walks on the start row; the restored and presented band is on the end row.
      s.restore = s.present = R(k, y2, w + 10, h);
      s.figure = R(k, y1, w, h);
      s.frame = k == x2 ? 0 : f;
      break;
    case WalkKind::GuestUp:
      s.restore = s.present = R(x1, k, w, h + 10);
      s.figure = R(x1, k, w, h);
      s.frame = k == y2 ? 0 : f;
      break;
    case WalkKind::GuestDown:
      s.restore = s.present = R(x1, k - 10, w, h + 10);
      s.figure = R(x1, k, w, h);
      s.frame = k == y2 ? 0 : f;
      break;
  }
  if (IsGuest(kind_)) {
    // GuestWalkLeftEnd keeps the last frame of the series for its closing step.
    const int64_t last = kind_ == WalkKind::GuestLeftEnd ? n - 2 : n - 1;
    // With four pictures GuestLeft repeats 0 to 3, but GuestLeftEnd repeats 0 to 2 and leaves 3
    // for the closing step.
    f_ = f + 1 > last ? 0 : f + 1;
  }
  k_ = Increasing(kind_) ? k + kStep : k - kStep;
  return true;
}

void DrawWalkStep(Game& g, WalkKind kind, const WalkStep& s) {
  Surface& W = g.WorkBuffer;
  const Surface* mask = nullptr;
  const Surface* picture = nullptr;
  // The player's arrays have three elements and are indexed unchecked, so Next must keep those
  // frames within 0 to 2. Guest frames go through GuestMask and GuestPicture, which check the
  // range.
  const auto f = static_cast<size_t>(s.frame);
  SpriteHolder& h = g.screen2;
  switch (kind) {
    case WalkKind::Right: mask = &h.MATR[f]; picture = &h.PIRR[f]; break;
    case WalkKind::Left: mask = &h.MATL[f]; picture = &h.PIRL[f]; break;
    case WalkKind::Up: mask = &h.MATU[f]; picture = &h.PIRU[f]; break;
    case WalkKind::Down: mask = &h.MATD[f]; picture = &h.PIRD[f]; break;
    default:
      mask = &GuestMask(g, s.frame);
      picture = &GuestPicture(g, s.frame);
      break;
  }
  // The whole step is put together in WorkBuffer and presented afterwards, so the window does not
  // show the moment when the figure is erased.
  Restore(g, W, s.restore.x, s.restore.y, s.restore.w, s.restore.h);
  DrawMasked(W, s.figure.x, s.figure.y, s.figure.w, s.figure.h, *mask, *picture);
  // Must follow the figure: copying the background back over it makes the figure pass behind that
  // part of the scene.
  if (s.band) Restore(g, W, s.bandRect.x, s.bandRect.y, s.bandRect.w, s.bandRect.h);
  Present(g, s.present.x, s.present.y, s.present.w, s.present.h);
  g.backend.WalkStepShown();
}

void Walk(Game& g, WalkKind kind) {
  g.LockButtons();
  WalkPlan plan(g, kind);
  WalkStep step;
  while (plan.Next(step)) DrawWalkStep(g, kind, step);
  g.UnlockButtons();
}

namespace {

// Reads the four inline fields of a walk command and runs its routine.
After WalkCommand(Game& g, size_t keywordLength, WalkKind kind) {
  // Script rows count upwards from a base line: field 100 becomes row 286 with base 386, or 300
  // with base 400. Halves go to the even row, so 100.5 gives 285.5 and then 286.
  const int base = kind == WalkKind::GuestLeftEnd ? 400 : 386;
  CutKeyword(g, keywordLength);
  SplitArgs(g);
  g.WalkX1 = WholeNumber(g.Arg1);
  g.WalkY1 = RoundHalfEven(base - LeadingNumber(g.Arg2));
  g.WalkX2 = WholeNumber(g.Arg3);
  g.WalkY2 = RoundHalfEven(base - LeadingNumber(g.Arg4));
  Walk(g, kind);
  return After::Continue;
}

}  // namespace

// The number is the keyword's length; CutKeyword removes one character more, here seven in all.
After CmdRight(Game& g) { return WalkCommand(g, 6, WalkKind::Right); }
After CmdLeft(Game& g) { return WalkCommand(g, 5, WalkKind::Left); }
After CmdUp(Game& g) { return WalkCommand(g, 3, WalkKind::Up); }
After CmdDown(Game& g) { return WalkCommand(g, 5, WalkKind::Down); }
After CmdGRight(Game& g) { return WalkCommand(g, 7, WalkKind::GuestRight); }
After CmdGLeft(Game& g) { return WalkCommand(g, 6, WalkKind::GuestLeft); }
After CmdXGLeft(Game& g) { return WalkCommand(g, 7, WalkKind::GuestLeftEnd); }
After CmdGUp(Game& g) { return WalkCommand(g, 4, WalkKind::GuestUp); }
After CmdGDown(Game& g) { return WalkCommand(g, 6, WalkKind::GuestDown); }

// Reads the column before the row, so the order of the two statements matters. The player's second
// upward frame goes into WorkBuffer only; the window changes when something presents that area.
After CmdPwSet(Game& g) {
  g.PicX = NumberLine(g);
  g.PicY = RowLine(g, 400);
  DrawMasked(g.WorkBuffer, g.PicX, g.PicY, 61, 89, g.screen2.MATU[1], g.screen2.PIRU[1]);
  return After::Continue;
}

}  // namespace km
