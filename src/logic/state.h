// The story record: the story integers, the *KEY block and its offers, the pause record of the
// menu, and the guard-code entry.
#pragma once

#include <array>
#include <string>

#include "logic/story_state.h"
#include "platform/fields.h"

namespace km {

// Stored when the menu opens, restored when play resumes.
struct PauseRecord {
  std::array<bool, 7> timers{};
  bool bubble0 = false, bubble1 = false;

  template <class V>
  void Visit(V& v) {
    v("timers", timers);
    v("bubble0", bubble0);
    v("bubble1", bubble1);
  }
};

struct LogicState {
  StoryState story;
  std::array<std::string, 5> KeyLines;
  std::array<std::string, 4> OfferText;  // OfferText1..OfferText4
  PauseRecord pause;

  template <class V>
  void Visit(V& v) {
    v("story", story, {.shown = "story"});
    v("KeyLines", KeyLines, {.decides = false});
    v("OfferText", OfferText, {.decides = false});
    v("pause", pause, {.decides = false});
  }
};

struct CodeEntryState {
  std::string DigitText;
  int DigitIndex = 0;
  int CodeFailed = 0;
  bool form5Created = false;  // the code window exists from its first opening on

  template <class V>
  void Visit(V& v) {
    v("DigitText", DigitText);
    v("DigitIndex", DigitIndex);
    v("CodeFailed", CodeFailed);
    v("form5Created", form5Created);
  }
};

}  // namespace km
