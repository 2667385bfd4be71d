// The effects of the player's choices on the story state.
#pragma once

namespace km {
class Game;
// Applies the rules for the current ChoiceCaption; may rewrite it.
void ApplyChoiceEffects(Game& g);
void GiveDrak(Game& g);
}  // namespace km
