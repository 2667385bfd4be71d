// The walk routines of the player and the guest figure, step by step.
#pragma once

#include <cstdint>

#include "platform/controls.h"

namespace km {

class Game;

// One routine per walk command, in the order of Game::walkFrame.
enum class WalkKind { Right, Left, Up, Down, GuestRight, GuestLeft, GuestUp, GuestDown, GuestLeftEnd };

// The copies of one walk step on WorkBuffer: restore, masked figure, optional band, present.
struct WalkStep {
  int k = 0;            // the loop value of the step (x or y)
  Rect restore;         // from BackBuffer
  Rect figure;          // where and how large the figure is drawn
  int frame = 0;        // index into the direction's player frames, or guest bank slot
  bool band = false;    // the foreground band is copied back from BackBuffer
  Rect bandRect;
  Rect present;         // from WorkBuffer to the window
  bool closing = false; // the closing step of GuestWalkLeftEnd
};

// The steps of one walk from the current walk arguments, view state and guest series. Making
// the plan resets the routine's frame counter where the routine does; each Next advances it.
class WalkPlan {
 public:
  WalkPlan(Game& g, WalkKind kind);
  bool Next(WalkStep& step);
  // After `step` was found to miss the scene (`sceneW` x `sceneH`): passes over the following
  // steps that surely miss it too, short of the end point, advancing the loop value and the
  // frame counter as stepping through them would.
  void SkipOffScene(const WalkStep& step, int sceneW, int sceneH);

 private:
  bool InLoop() const;
  Game& g_;
  WalkKind kind_;
  int& f_;
  int64_t k_;
  bool closed_ = false;
};

// Runs the whole routine: LockButtons, every step drawn and presented, UnlockButtons.
void Walk(Game& g, WalkKind kind);
// Draws one step on WorkBuffer and presents it; `paced` lets the real window wait after it.
void DrawWalkStep(Game& g, WalkKind kind, const WalkStep& step, bool paced = true);
// Whether any copy of the step can touch a `w` x `h` scene.
bool StepTouches(const WalkStep& step, int w, int h);

}  // namespace km
