/*
 * Turns the choice the player made into changes of the story state. ApplyChoiceEffects looks up
 * ChoiceCaption in a table of exact texts and runs the effect of the matching row, which sets
 * story values and may replace the caption to report another result. The same story values are
 * later read by the key checks and the pocket list.
 */
#include "logic/choices.h"

#include <string>

#include "shell/game.h"

namespace km {

namespace {

// Keeps the choice and marks it as failed: "Enter park" becomes "Enter park NOT".
void Refuse(Game& g) { g.ChoiceCaption += " NOT"; }

// The effect is a plain function pointer, so a lambda in the table cannot capture anything.
struct ChoiceRule {
  const char* text;
  void (*effect)(Game&);
};

// A choice that only puts a belonging into the pocket.
template <S flag>
void Take(Game& g) {
  g.story[flag] = 1;
}

// Each caption matches at most one row: no rewritten caption is itself a choice text.
const ChoiceRule kChoiceRules[] = {
    {"Take card", Take<S::HasPassCard>},
    {"Enter city",
     [](Game& g) {
       // Earlier tries are tested first. Without the card the first try gives "Enter city police"
       // and raises the count to 1; from then on the answer is "police lazor you", even if the
       // card has been taken since.
       if (g.story[S::CityEntryTries] > 0) {
         g.ChoiceCaption = "police lazor you";
       } else if (g.story[S::HasPassCard] == 0) {
         g.ChoiceCaption = "Enter city police";
         ++g.story[S::CityEntryTries];
       }
     }},
    {"Wait around",
     [](Game& g) {
       if (g.story[S::WaitedAround] == 0) g.story[S::WaitedAround] = 1;
     }},
    {"Go to key store",
     [](Game& g) {
       // The key needs an earlier "Wait around"; without it the choice is refused and no key is
       // given.
       if (g.story[S::WaitedAround] == 0) Refuse(g);
       if (g.story[S::WaitedAround] == 1) g.story[S::HasKey] = 1;
     }},
    {"Pay air tax",
     [](Game& g) {
       if (g.story[S::AirTaxPaid] == 1) {
         g.ChoiceCaption = "Tax paid";
       } else {
         g.story[S::AirTaxPaid] = 1;
         // Sets the amount to 2 instead of adding, and only on the first payment.
         g.story[S::Draks] = 2;
       }
     }},
    {"Enter park",
     [](Game& g) {
       if (g.story[S::HasKey] == 0) Refuse(g);
     }},
    {"Take snips", Take<S::HasSnips>},
    {"Take ruler", Take<S::HasRuler>},
    {"Take screwdriver", Take<S::HasScrewdriver>},
    {"Take sword", Take<S::HasSword>},
    {"Take envelope", Take<S::HasEnvelope>},
    {"Take ball", Take<S::HasBall>},
    {"Take pipe", Take<S::HasPipe>},
    {"Take glasses", Take<S::HasGlasses>},
    {"Take leaves", Take<S::HasLeaves>},
    {"Take dog pooh", Take<S::HasDogPooh>},
    {"Take playing card", Take<S::HasPlayingCard>},
    {"Take Pez toy", Take<S::HasPezToy>},
    {"Order Popeye", Take<S::HasPopeye>},
    {"Take crowbar", Take<S::HasCrowbar>},
    {"Take pencils", Take<S::HasPencils>},
    {"Take draks", [](Game& g) { g.story[S::Draks] = 2; }},
    {"Take disk", Take<S::HasDisk>},
    {"Use crowbar",
     [](Game& g) {
       g.story[S::HasBagOfDraks] = 1;
       g.story[S::Draks] = 30;
     }},
    {"See Beach...",
     [](Game& g) {
       // Needs at least 3 draks but spends none; with 2 it is refused.
       if (g.story[S::Draks] < 3) Refuse(g);
     }},
    {"See Naked 701.5",
     [](Game& g) {
       if (g.story[S::Draks] < 3) Refuse(g);
     }},
    {"Respond", Take<S::HasMap>},
    {"Talk to guard", Take<S::TalkedToGuard>},
    {"Escape",
     [](Game& g) {
       if (g.story[S::TalkedToGuard] == 0) Refuse(g);
     }},
    {"Take thingy", Take<S::HasThingy>},
    {"Take lazor", Take<S::HasLazor>},
    {"Take radio", Take<S::HasRadio>},
    {"Take power cell", [](Game& g) { g.story[S::PowerCellState] = 1; }},
    {"Fire lazor",
     [](Game& g) {
       // Taking the cell sets the state to 1, which is not enough: the "checkforcell" entry of
       // *KEY has to move it on to 2.
       if (g.story[S::PowerCellState] != 2) Refuse(g);
     }},
    {"Buy Zen", Take<S::BoughtZen>},
    {"Buy Fluffy", Take<S::BoughtFluffy>},
    {"Buy Tobbin", Take<S::BoughtTobbin>},
    {"Buy Pellow", Take<S::BoughtPellow>},
    {"Give lady a drak", GiveDrak},
};
// Adding or removing a rule requires changing this count too, or the build stops.
static_assert(std::size(kChoiceRules) == 39);

}  // namespace

void ApplyChoiceEffects(Game& g) {
  for (const ChoiceRule& rule : kChoiceRules) {
    if (g.ChoiceCaption == rule.text) {
      rule.effect(g);
      // Stops after one row, so a caption rewritten by the effect is not compared with the rows
      // below.
      return;
    }
  }
}

void GiveDrak(Game& g) {
  // Takes one first and then repairs a negative result: 1 becomes 0 with the caption kept, while 0
  // becomes -1, is put back to 0 and gives "No more draks".
  --g.story[S::Draks];
  if (g.story[S::Draks] < 0) {
    g.story[S::Draks] = 0;
    g.ChoiceCaption = "No more draks";
  }
}

}  // namespace km
