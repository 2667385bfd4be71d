/*
 * Ties the exact text of a choice to its effect on the story integers and, for some choices, on
 * the caption itself. ApplyChoiceEffects runs the row that matches the current caption, while the
 * other functions only report on the table: which integers the effects read or set, and what each
 * choice means in words. A row states its effect as code, as a sentence and as masks, and nothing
 * checks that these agree, so they have to be changed together.
 */
#include "commands/choices.h"

#include <string>

#include "commands/vocabulary.h"
#include "game/game.h"

namespace km {

namespace {

// Only the caption changes, "Enter park" to "Enter park NOT", which matches no row if the effects
// are applied again.
void Refuse(Game& g) { g.ChoiceCaption += " NOT"; }

// The effect is a plain function pointer, so a lambda in a row can't capture anything. A row that
// leaves out setsOther counts as able to set every integer, which errs on the wide side.
struct ChoiceRule {
  const char* text;
  const char* meaning;  // the effect, for authors; story integers by their names
  StoryMask reads;      // the story integers the effect reads
  void (*effect)(Game&);
  StoryMask setsOther = kAllStory;  // the story integers the effect may set to anything but 1
};

// A choice that only puts a belonging into the pocket: it sets its flag to 1 and nothing else.
template <S flag>
void Take(Game& g) {
  g.story[flag] = 1;
}
// The flag is a template argument because a function pointer carries no data; each flag gets its
// own Take. Setting 1 without reading anything leaves both masks at 0.
template <S flag>
constexpr ChoiceRule Takes(const char* text, const char* meaning) {
  return {text, meaning, 0, Take<flag>, 0};
}

// Each caption matches at most one row: no rewritten caption is itself a choice text.
const ChoiceRule kChoiceRules[] = {
    Takes<S::HasPassCard>("Take card", "HasPassCard = 1"),
    {"Enter city", "if CityEntryTries is above 0, the caption becomes \"police lazor you\"; otherwise, if HasPassCard is 0, it becomes \"Enter city police\" and CityEntryTries = CityEntryTries + 1", Bits({S::CityEntryTries, S::HasPassCard}),
     [](Game& g) {
       // The tries are tested before the card, so one refusal decides all later attempts, even if
       // the card has been taken since. Without a card, the first attempt raises the tries from 0
       // to 1 and the second ends with the police. With the card and no tries, nothing changes
       // here.
       if (g.story[S::CityEntryTries] > 0) {
         g.ChoiceCaption = "police lazor you";
       } else if (g.story[S::HasPassCard] == 0) {
         g.ChoiceCaption = "Enter city police";
         ++g.story[S::CityEntryTries];
       }
     }, Bits({S::CityEntryTries})},
    {"Wait around", "if WaitedAround is 0, WaitedAround = 1", Bits({S::WaitedAround}),
     [](Game& g) {
       if (g.story[S::WaitedAround] == 0) g.story[S::WaitedAround] = 1;
     }, 0},
    {"Go to key store", "if WaitedAround is 0, the caption becomes \"Go to key store NOT\"; if WaitedAround is 1, HasKey = 1", Bits({S::WaitedAround}),
     [](Game& g) {
       // Refuse leaves WaitedAround alone, so at most one of these two tests holds; a value other
       // than 0 or 1 does nothing.
       if (g.story[S::WaitedAround] == 0) Refuse(g);
       if (g.story[S::WaitedAround] == 1) g.story[S::HasKey] = 1;
     }, 0},
    {"Pay air tax", "if AirTaxPaid is 1, the caption becomes \"Tax paid\"; otherwise AirTaxPaid = 1 and Draks = 2", Bits({S::AirTaxPaid}),
     [](Game& g) {
       if (g.story[S::AirTaxPaid] == 1) {
         g.ChoiceCaption = "Tax paid";
       } else {
         // Setting AirTaxPaid to 1 needs no bit in setsOther, but Draks does, since it becomes 2.
         // Draks is overwritten without being read, so it is missing from the reads mask.
         g.story[S::AirTaxPaid] = 1;
         g.story[S::Draks] = 2;
       }
     }, Bits({S::Draks})},
    {"Enter park", "if HasKey is 0, the caption becomes \"Enter park NOT\"", Bits({S::HasKey}),
     [](Game& g) {
       if (g.story[S::HasKey] == 0) Refuse(g);
     }, 0},
    Takes<S::HasSnips>("Take snips", "HasSnips = 1"),
    Takes<S::HasRuler>("Take ruler", "HasRuler = 1"),
    Takes<S::HasScrewdriver>("Take screwdriver", "HasScrewdriver = 1"),
    Takes<S::HasSword>("Take sword", "HasSword = 1"),
    Takes<S::HasEnvelope>("Take envelope", "HasEnvelope = 1"),
    Takes<S::HasBall>("Take ball", "HasBall = 1"),
    Takes<S::HasPipe>("Take pipe", "HasPipe = 1"),
    Takes<S::HasGlasses>("Take glasses", "HasGlasses = 1"),
    Takes<S::HasLeaves>("Take leaves", "HasLeaves = 1"),
    Takes<S::HasDogPooh>("Take dog pooh", "HasDogPooh = 1"),
    Takes<S::HasPlayingCard>("Take playing card", "HasPlayingCard = 1"),
    Takes<S::HasPezToy>("Take Pez toy", "HasPezToy = 1"),
    Takes<S::HasPopeye>("Order Popeye", "HasPopeye = 1"),
    Takes<S::HasCrowbar>("Take crowbar", "HasCrowbar = 1"),
    Takes<S::HasPencils>("Take pencils", "HasPencils = 1"),
    {"Take draks", "Draks = 2 (set to 2, not increased by 2)", 0, [](Game& g) { g.story[S::Draks] = 2; }, Bits({S::Draks})},
    Takes<S::HasDisk>("Take disk", "HasDisk = 1"),
    {"Use crowbar", "HasBagOfDraks = 1 and Draks = 30", 0,
     [](Game& g) {
       g.story[S::HasBagOfDraks] = 1;
       g.story[S::Draks] = 30;
     }, Bits({S::Draks})},
    {"See Beach...", "if Draks is below 3, the caption becomes \"See Beach... NOT\" (no money is taken)", Bits({S::Draks}),
     [](Game& g) {
       // The 2 draks from "Pay air tax" are not enough here, while the 30 from "Use crowbar" are.
       if (g.story[S::Draks] < 3) Refuse(g);
     }, 0},
    {"See Naked 701.5", "if Draks is below 3, the caption becomes \"See Naked 701.5 NOT\" (no money is taken)", Bits({S::Draks}),
     [](Game& g) {
       if (g.story[S::Draks] < 3) Refuse(g);
     }, 0},
    Takes<S::HasMap>("Respond", "HasMap = 1"),
    Takes<S::TalkedToGuard>("Talk to guard", "TalkedToGuard = 1"),
    {"Escape", "if TalkedToGuard is 0, the caption becomes \"Escape NOT\"", Bits({S::TalkedToGuard}),
     [](Game& g) {
       if (g.story[S::TalkedToGuard] == 0) Refuse(g);
     }, 0},
    Takes<S::HasThingy>("Take thingy", "HasThingy = 1"),
    Takes<S::HasLazor>("Take lazor", "HasLazor = 1"),
    Takes<S::HasRadio>("Take radio", "HasRadio = 1"),
    {"Take power cell", "PowerCellState = 1", 0, [](Game& g) { g.story[S::PowerCellState] = 1; }, 0},
    {"Fire lazor", "if PowerCellState is not 2, the caption becomes \"Fire lazor NOT\"", Bits({S::PowerCellState}),
     [](Game& g) {
       // "Take power cell" sets the state to 1, which is still refused; no row in this table sets
       // it to 2.
       if (g.story[S::PowerCellState] != 2) Refuse(g);
     }, 0},
    Takes<S::BoughtZen>("Buy Zen", "BoughtZen = 1"),
    Takes<S::BoughtFluffy>("Buy Fluffy", "BoughtFluffy = 1"),
    Takes<S::BoughtTobbin>("Buy Tobbin", "BoughtTobbin = 1"),
    Takes<S::BoughtPellow>("Buy Pellow", "BoughtPellow = 1"),
    {"Give lady a drak", "Draks = Draks - 1; below 0, Draks = 0 and the caption becomes \"No more draks\"", Bits({S::Draks}), GiveDrak, Bits({S::Draks})},
};
// Adding or removing a row stops the build until this number is changed too.
static_assert(std::size(kChoiceRules) == 39);

}  // namespace

StoryMask ChoiceEffectReads() {
  StoryMask m = 0;
  for (const ChoiceRule& rule : kChoiceRules) m |= rule.reads;
  return m;
}

// With the present rows this yields the bits of CityEntryTries and Draks.
StoryMask ChoiceEffectSetsOther() {
  StoryMask m = 0;
  for (const ChoiceRule& rule : kChoiceRules) m |= rule.setsOther;
  return m;
}

// Pass the caption as it was before the effects ran: a rewritten one matches no row and gives 0,
// the same as a choice without an effect.
StoryMask ChoiceEffectReads(const std::string& caption) {
  for (const ChoiceRule& rule : kChoiceRules)
    if (caption == rule.text) return rule.reads;
  return 0;
}

void ApplyChoiceEffects(Game& g) {
  for (const ChoiceRule& rule : kChoiceRules) {
    if (g.ChoiceCaption == rule.text) {
      rule.effect(g);
      // The effect may have just rewritten the caption, so the search ends here and doesn't
      // compare the new text with the remaining rows.
      return;
    }
  }
}

// Takes the drak first and tests afterwards. From 1 the count drops to 0 and the caption stays;
// from 0 it reaches -1, is put back to 0 and the caption changes.
void GiveDrak(Game& g) {
  --g.story[S::Draks];
  if (g.story[S::Draks] < 0) {
    g.story[S::Draks] = 0;
    g.ChoiceCaption = "No more draks";
  }
}

std::vector<WordRow> ChoiceCaptions() {
  std::vector<WordRow> rows;
  for (const ChoiceRule& r : kChoiceRules) rows.push_back({r.text, r.meaning});
  return rows;
}

}  // namespace km
