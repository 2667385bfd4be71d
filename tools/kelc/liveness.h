// Which parts of the game's state the rest of a game can still read for control: a backward
// liveness analysis over the script's lines, the *KEY check table and the player's actions at
// each wait. A read counts when it decides a jump, an *IF, an *ANSWER, a *KEY offer or outcome,
// a choice effect or the code entry; reads that only feed what is shown (the pocket rows,
// narration, labels) do not, and neither does an *IF whose two ways differ only in narration
// before they meet again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/story_state.h"

namespace km {

struct ScriptModel;
struct KeyEntryRun;
class Game;

// The 55 story integers (bits 0..54), ChoiceCaption, AnswerIndex and the picture variables.
using LiveMask = uint64_t;
constexpr LiveMask kLiveCaption = LiveMask{1} << kStoryCount;
constexpr LiveMask kLiveAnswerIndex = LiveMask{1} << (kStoryCount + 1);
// The picture variables the drawing commands and effects share. A later command reads them to
// choose a bank slot (one outside the bank fails) or the frames and length of an effect.
enum class PictureVar { SlotNumber, FrameCount, FrameNumber, RepeatCount, RepeatNumber, FrameDelay };
constexpr int kPictureVars = 6;
constexpr LiveMask LivePicture(PictureVar v) { return LiveMask{1} << (kStoryCount + 2 + static_cast<int>(v)); }
constexpr LiveMask kLivePictures = ((LiveMask{1} << kPictureVars) - 1) << (kStoryCount + 2);
static_assert(kStoryCount + 2 + kPictureVars <= 64, "every live bit fits in a mask");
constexpr LiveMask kLiveAll = kAllStory | kLiveCaption | kLiveAnswerIndex | kLivePictures;

// Finer ways of telling a read for control from one for the display; each can be switched off.
struct LivenessRefinements {
  // An *IF on the caption decides nothing when, through the *IF blocks after it, every caption
  // comes to the same place (else only the *IF whose two ways meet at once).
  bool ifChains = true;
  // A generator's read that only words an answer, whose click comes to the same place either way
  // while no click leaves that wording on a button the player can click, counts only when the
  // caption is live where the two ways meet.
  bool offerWords = true;
  // How long the explorer lets the effects run after an action before the player acts: where
  // every effect ends within it, the player never waits for one, and a fly effect is over at the
  // next menu.
  int64_t settleMs = 60000;
  // Whether the player can save at a wait and load the game at once: the load starts the saved
  // section again, so what its label reads is read from every wait in a section saved so.
  bool savePoints = true;
};

// Groups of story flags that the rest of a game can tell apart only by whether any of them is 1:
// in a state key each group counts as its first member holding the OR and the others 0, when
// every member is 0 or 1 (see AnyOfGroups in liveness.cpp for why that merges only states that
// behave alike).
std::vector<StoryMask> AnyOfGroups();

class StoryLiveness {
 public:
  // The entries of the check table are run on `scratch` to learn what they offer: restore the
  // game's state afterwards.
  StoryLiveness(const ScriptModel& model, Game& scratch, LivenessRefinements refine = {});
  ~StoryLiveness();

  // Live when reading starts at body line `line` (lines().size() = past the end).
  LiveMask AtLine(size_t line) const { return line < live_.size() ? live_[line] : kLiveAll; }
  // Live when reading starts at the 1-based byte `pos` of the compiled script; everything when
  // `pos` is not the start of a line.
  LiveMask AtByte(int64_t pos) const;
  // Live when a jump to `key` ("k2:") starts its section again (a loaded game does that).
  LiveMask AtLabel(const std::string& key) const;
  // Whether a click of Command1 reading "Go on" can run the interpreter twice somewhere.
  bool goOn() const { return goOn_; }

 private:
  // Along an edge: `gen` is read and `kill` written; `ifCaption` is read only to decide the
  // caption, so it counts when the caption is live after the action at the end of the edge
  // (a click), which reads `pgen` and writes `pkill`.
  struct Edge {
    size_t to;
    LiveMask gen = 0, kill = 0, ifCaption = 0, pgen = 0, pkill = 0;
    enum Replies : uint8_t { Keep, Shown, Hidden, NotAnswered } replies = Keep;  // the reply buttons after it
    int answer = 0;  // NotAnswered: the answer index whose block was not shown
    bool waits = false;  // the interpreter run ends at its line; the next one goes along it
  };
  // Read at a node when the caption is live at line `menu`.
  struct Conditional {
    size_t menu;
    LiveMask reads;
  };
  struct Node {
    LiveMask gen = 0;  // read at the line whichever way reading goes on
    std::vector<Edge> edges;
    std::vector<Conditional> ifCaptionAt;
    bool menu = false;  // a *KEY block whose choices wait for a click
  };
  void Build(bool wording);
  void RepliesShown();
  void AddLoads();
  std::vector<bool> RunawayLines() const;
  void ReadAllOnRunaways();
  void Solve();
  struct Meet {
    size_t line = 0;
    std::string jumped;  // the label jumped to, if any
    bool text = false;   // a *TEXT block was passed
    bool operator==(const Meet&) const = default;
  };
  bool Walk(size_t j, const std::string* caption, Meet& out, std::vector<std::string>& words) const;
  bool CaptionDecides(size_t at) const;
  // What reading a *KEY block can come to besides a menu: reading on after it (with `caption`
  // left whatever the caption was, when every such way leaves that word), or a stop.
  struct BlockWays {
    bool goesOn = false, stops = false;
    const char* caption = nullptr;
  };
  BlockWays KeyBlockWays(size_t at) const;
  // A click's way: where it stops and the labels and commands it passes.
  struct Way {
    size_t line = 0;
    std::string passed;
    bool operator==(const Way&) const = default;
  };
  bool WalkToMeet(size_t j, const std::string& caption, Way& out) const;
  bool Rewords(size_t j, const std::string* caption) const;
  std::vector<std::string> KeySlots(size_t at) const;
  bool EffectsEndInSettle() const;
  std::vector<bool> FlyMayRun() const;
  void PictureReads(size_t at, bool flying, LiveMask& gen, LiveMask& kill) const;
  LiveMask WordingOnly(const KeyEntryRun& run, size_t next, std::vector<Conditional>& at) const;

  const ScriptModel& m_;
  LivenessRefinements refine_;
  std::vector<KeyEntryRun> runs_;  // one per entry of the check table
  std::vector<Node> nodes_;  // one per body line, then one for the end of the file
  std::vector<LiveMask> live_;
  // Per line: the answer indices (bits 0..2) with which the reply buttons may still be showing
  // when the line is read.
  std::vector<uint8_t> replies_;
  // Per line: whether one interpreter run can read it and also go round a loop of lines that
  // never hands control back (a loop only the work budget ends).
  std::vector<bool> runaway_;
  bool goOn_ = false;
};

}  // namespace km
