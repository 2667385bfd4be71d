// Which story integers the rest of a game can still read for control: a backward liveness
// analysis over the script's lines and the *KEY check table. A read counts when it decides a
// jump, an *IF, a *KEY offer or outcome, a choice effect or the code entry; reads that only
// feed what is shown (the pocket rows, narration, labels) do not.
#pragma once

#include <string>
#include <vector>

#include "logic/story_state.h"

namespace km {

struct ScriptModel;
class Game;

class StoryLiveness {
 public:
  // `scratch` is a game the generators of the check table are run on to learn what they can
  // offer; its story, slots and caption are put back afterwards.
  // The entries of the check table are run on `scratch` to learn what they offer: restore the
  // game's state afterwards.
  StoryLiveness(const ScriptModel& model, Game& scratch);

  // Live when reading starts at body line `line` (lines().size() = past the end).
  StoryMask AtLine(size_t line) const { return line < live_.size() ? live_[line] : kAllStory; }
  // Live when reading starts at the 1-based byte `pos` of the compiled script; every integer
  // when `pos` is not the start of a line.
  StoryMask AtByte(int64_t pos) const;
  // Live when a jump to `key` ("k2:") starts its section again (a loaded game does that).
  StoryMask AtLabel(const std::string& key) const;

 private:
  void Build(Game& scratch);
  void Solve();

  const ScriptModel& m_;
  struct Node {
    StoryMask gen = 0, kill = 0;
    std::vector<size_t> next;
  };
  std::vector<Node> nodes_;  // one per body line, then one for the end of the file
  std::vector<StoryMask> live_;
};

}  // namespace km
