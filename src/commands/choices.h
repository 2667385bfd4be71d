// The effects of the player's choices on the story state.
#pragma once

#include <string>

#include "logic/story_state.h"

namespace km {
class Game;
// The story integers that the rules read: of all rules, or of the rule for one caption.
StoryMask ChoiceEffectReads();
StoryMask ChoiceEffectReads(const std::string& caption);
// The story integers some rule may set to anything but 1.
StoryMask ChoiceEffectSetsOther();
// Applies the rules for the current ChoiceCaption; may rewrite it.
void ApplyChoiceEffects(Game& g);
void GiveDrak(Game& g);
}  // namespace km
