// Walks of the player and the guest figure, and *PWSET.
#include "commands/walks.h"

#include <algorithm>

#include "commands/dialogue.h"
#include "commands/handlers.h"
#include "commands/interpreter.h"
#include "commands/surfaces.h"
#include "game/game.h"

namespace km {

namespace {

constexpr int kStep = 8;

bool IsGuest(WalkKind k) { return k >= WalkKind::GuestRight; }
bool Increasing(WalkKind k) {
  return k == WalkKind::Right || k == WalkKind::Down || k == WalkKind::GuestRight || k == WalkKind::GuestDown;
}
bool Vertical(WalkKind k) {
  return k == WalkKind::Up || k == WalkKind::Down || k == WalkKind::GuestUp || k == WalkKind::GuestDown;
}

Rect R(int64_t x, int64_t y, int64_t w, int64_t h) { return {Coord(x), Coord(y), Coord(w), Coord(h)}; }

}  // namespace

WalkPlan::WalkPlan(Game& g, WalkKind kind)
    : g_(g), kind_(kind), f_(g.walkFrame[static_cast<size_t>(kind)]) {
  if (kind != WalkKind::Up && kind != WalkKind::Down) f_ = 0;
  k_ = Vertical(kind) ? g.WalkY1 : g.WalkX1;
}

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
  const int presentH = g.ViewMode == 1 ? 51 : 101;
  switch (kind_) {
    case WalkKind::Right:
      s.restore = R(k - 20, y2, 77, 101);
      s.figure = R(k, y2, 61, 101);
      s.frame = horizontalFrame;
      s.band = g.ViewMode == 2;
      s.bandRect = R(0, g.ViewArg2, g.ViewArg1, g.ViewArg3);
      s.present = R(k - 20, y2, 77, presentH);
      f_ = f + 1 > 3 ? 0 : f + 1;
      break;
    case WalkKind::Left:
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
      f_ = f + 1 > 2 ? 0 : f + 1;
      break;
    case WalkKind::Down:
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
    f_ = f + 1 > last ? 0 : f + 1;
  }
  k_ = Increasing(kind_) ? k + kStep : k - kStep;
  return true;
}

namespace {

// A rectangle's extent along one axis.
struct Span {
  int64_t start, length;
};
Span Along(const Rect& r, bool vertical) { return vertical ? Span{r.y, r.h} : Span{r.x, r.w}; }
Span Across(const Rect& r, bool vertical) { return Along(r, !vertical); }
bool Misses(Span s, int64_t extent) { return s.length <= 0 || s.start + s.length <= 0 || s.start >= extent; }

}  // namespace

bool StepTouches(const WalkStep& s, int w, int h) {
  for (const Rect* r : {&s.restore, &s.figure, &s.present})
    if (!Misses(Along(*r, false), w) && !Misses(Along(*r, true), h)) return true;
  return false;
}

void WalkPlan::SkipOffScene(const WalkStep& s, int sceneW, int sceneH) {
  const bool vertical = Vertical(kind_), up = Increasing(kind_);
  const int64_t along = vertical ? sceneH : sceneW, across = vertical ? sceneW : sceneH;
  // Every later step has the same rectangles moved along the walk (only the end point's may
  // differ, and it is never passed over). Their reach relative to the loop value:
  bool reaches = false;
  int64_t lo = 0, hi = 0;
  for (const Rect* r : {&s.restore, &s.figure, &s.present}) {
    const Span a = Along(*r, vertical);
    if (a.length <= 0 || Misses(Across(*r, vertical), across)) continue;  // misses wherever k is
    lo = reaches ? std::min(lo, a.start - s.k) : a.start - s.k;
    hi = reaches ? std::max(hi, a.start + a.length - s.k) : a.start + a.length - s.k;
    reaches = true;
  }
  const int64_t end = vertical ? g_.WalkY2 : g_.WalkX2;
  // The last loop value that may be passed over, strictly before the end point.
  int64_t last = up ? end - 1 : end + 1;
  if (reaches) {
    const bool before = up ? k_ + hi <= 0 : k_ + lo >= along;  // not yet at the scene
    const bool past = up ? k_ + lo >= along : k_ + hi <= 0;    // left it behind for good
    if (before) last = up ? std::min(last, -hi) : std::max(last, along - lo);
    else if (!past) return;
  }
  if (up ? k_ > last : k_ < last) return;
  int64_t n = (up ? last - k_ : k_ - last) / kStep + 1;
  // The frame counter cycles as Next advances it. A guest series longer than the bank fails at
  // the first step that names slot 11, once Next has made that step, as drawing it would.
  int64_t cycle = 4;
  if (kind_ == WalkKind::Up || kind_ == WalkKind::Down) cycle = 3;
  bool fails = false;
  if (IsGuest(kind_)) {
    const int64_t lastFrame = kind_ == WalkKind::GuestLeftEnd ? int64_t{g_.FrameCount} - 2 : int64_t{g_.FrameCount} - 1;
    cycle = std::max<int64_t>(lastFrame + 1, 1);
    if (lastFrame >= GuestHolder::kSlots && f_ + n > GuestHolder::kSlots) {
      n = GuestHolder::kSlots - f_ + 1;
      fails = true;
    }
  }
  f_ = static_cast<int>((f_ + n) % cycle);
  k_ += up ? n * kStep : -n * kStep;
  if (fails) (void)GuestPicture(g_, GuestHolder::kSlots);
}

void DrawWalkStep(Game& g, WalkKind kind, const WalkStep& s, bool paced) {
  Surface& W = g.WorkBuffer;
  const Surface* mask = nullptr;
  const Surface* picture = nullptr;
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
  Restore(g, W, s.restore.x, s.restore.y, s.restore.w, s.restore.h);
  DrawMasked(W, s.figure.x, s.figure.y, s.figure.w, s.figure.h, *mask, *picture);
  if (s.band) Restore(g, W, s.bandRect.x, s.bandRect.y, s.bandRect.w, s.bandRect.h);
  Present(g, s.present.x, s.present.y, s.present.w, s.present.h);
  if (paced) g.backend.WalkStepShown();
}

void Walk(Game& g, WalkKind kind) {
  LockButtons(g);
  WalkPlan plan(g, kind);
  WalkStep step;
  while (plan.Next(step)) {
    // A step that misses the scene is still drawn (its copies are clipped away, the band is
    // put back, the guest slot is checked) but not paced, and the steps after it that miss the
    // scene as well are passed over at once: a walk far off the scene costs nothing.
    // The window hears of presents on its own surface even where the buffers end.
    const int w = std::max(g.WorkBuffer.Width(), g.readin.scene.Width());
    const int h = std::max(g.WorkBuffer.Height(), g.readin.scene.Height());
    const bool touches = StepTouches(step, w, h);
    DrawWalkStep(g, kind, step, touches);
    if (touches) SpendStep(g);
    if (!touches) plan.SkipOffScene(step, w, h);
    CheckDrawing(g);
  }
  UnlockButtons(g);
}

namespace {

// Reads the four inline fields of a walk command and runs its routine.
After WalkCommand(Game& g, size_t keywordLength, WalkKind kind) {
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

After CmdRight(Game& g) { return WalkCommand(g, 6, WalkKind::Right); }
After CmdLeft(Game& g) { return WalkCommand(g, 5, WalkKind::Left); }
After CmdUp(Game& g) { return WalkCommand(g, 3, WalkKind::Up); }
After CmdDown(Game& g) { return WalkCommand(g, 5, WalkKind::Down); }
After CmdGRight(Game& g) { return WalkCommand(g, 7, WalkKind::GuestRight); }
After CmdGLeft(Game& g) { return WalkCommand(g, 6, WalkKind::GuestLeft); }
After CmdXGLeft(Game& g) { return WalkCommand(g, 7, WalkKind::GuestLeftEnd); }
After CmdGUp(Game& g) { return WalkCommand(g, 4, WalkKind::GuestUp); }
After CmdGDown(Game& g) { return WalkCommand(g, 6, WalkKind::GuestDown); }

After CmdPwSet(Game& g) {
  g.PicX = NumberLine(g);
  g.PicY = RowLine(g, 400);
  DrawMasked(g.WorkBuffer, g.PicX, g.PicY, 61, 89, g.screen2.MATU[1], g.screen2.PIRU[1]);
  return After::Continue;
}

}  // namespace km
