// kelc explore --random: seeded random playthroughs for stories too big to explore to the end.
// Each playthrough's choices depend only on the seed and its number, and the findings are gathered
// in the playthroughs' order, so the report does not depend on how many threads played them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "explore.h"
#include "snapshot.h"

namespace km {

// SplitMix64, seeded from the run's seed and the playthrough's number.
class PlayRandom {
 public:
  PlayRandom(uint64_t seed, uint64_t index);
  uint64_t Next();
  // Uniform in [0, n), n > 0.
  size_t Below(size_t n);

 private:
  uint64_t state_;
};

// One playthrough: the states it passed through and how it ended.
struct Playthrough {
  struct Step {
    ExploreAction action;  // what led here (nothing for the start)
    Hash128 key;           // the state's key, as the search merges states
    int line = 0;          // the body line read last
    std::string label;     // ResumeLabel
  };
  enum class End : uint8_t {
    Ending,    // *DONE or the wrong code
    Fatal,     // a fatal error or a hang
    SoftLock,  // everything reachable from the last state was searched and nothing ends the story
    Limit,     // the step limit, and the search from there found a way on or did not finish
  };
  std::vector<Step> steps;  // steps[0] is the start
  End end = End::Limit;
  std::string kind;       // Ending: "*DONE" or "wrong code"
  std::string message;    // Fatal: the message box text
  bool hang = false;      // Fatal: the interpreter never handed control back
  size_t lockedFrom = 0;  // SoftLock: the first step from which no ending can be reached
};

// The findings of the playthroughs, handed over in order: per ending, fatal error and soft-lock
// place, how many playthroughs got there and the shortest way any of them took (its loops cut out,
// as a state reached again behaves the same), the first one found among equals.
class PlayFindings {
 public:
  void Add(const Playthrough& p);
  // Fills the report's findings, counts and states (distinct states seen); the soft-locks'
  // controls are left to the caller.
  void Fill(ExploreReport& report) const;

 private:
  // The steps 1 .. last of `p` without the loops between two visits of one state.
  static std::vector<ExploreAction> Shortcut(const Playthrough& p, size_t last);

  std::vector<ExploreReport::Ending> endings_;
  std::vector<ExploreReport::Fatal> fatals_;
  std::vector<ExploreReport::SoftLock> locks_;
  std::unordered_set<Hash128, HashOf> seen_;
  uint64_t played_ = 0, actions_ = 0, atLimit_ = 0;
};

}  // namespace km
