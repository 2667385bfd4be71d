/*
 * Fills the pocket list from the story state. Each table row pairs a test with a text, and
 * AddPocketRows adds the texts whose test holds to List1 of Form2. It only adds, so the list has
 * to be emptied elsewhere before a refill, or rows would repeat.
 */
#include "logic/pocket.h"

#include "shell/game.h"

namespace km {

namespace {

struct PocketRow {
  bool (*holds)(const StoryState&);
  const char* text;
};

// Compares with one exact value, not a minimum: the "2 draks" row vanishes at 1 or 30. The two
// bank card rows use values 1 and 2, so at most one of them shows.
template <S flag, int value = 1>
bool Is(const StoryState& s) {
  return s[flag] == value;
}

// In the order the rows are added; the sorted list box decides the order shown.
const PocketRow kPocketRows[] = {
    {Is<S::HasPassCard>, "passcard"},
    {Is<S::HasMap>, "map"},
    {Is<S::HasKey>, "key"},
    {Is<S::HasSnips>, "snips"},
    {Is<S::HasRuler>, "ruler"},
    {Is<S::HasRadio>, "radio"},
    {[](const StoryState& s) {
       // Three purchases share one row, so buying several still lists a single "Buddah".
       return s[S::BoughtFluffy] == 1 || s[S::BoughtTobbin] == 1 || s[S::BoughtPellow] == 1;
     },
     "Buddah"},
    {Is<S::HasScrewdriver>, "screwdriver"},
    {Is<S::HasPopeye>, "popeye"},
    {Is<S::HasEnvelope>, "envelope"},
    {Is<S::HasCrowbar>, "crowbar"},
    {Is<S::HasBagOfDraks>, "bag of draks"},
    {Is<S::HasPencils>, "pencils"},
    {Is<S::HasLazor>, "lazor"},
    {Is<S::HasSword>, "sword"},
    {Is<S::HasBall>, "ball"},
    {Is<S::HasPipe>, "pipe"},
    {Is<S::HasDisk>, "disk"},
    {Is<S::HasGlasses>, "glasses"},
    {Is<S::Draks, 2>, "2 draks"},
    {Is<S::HasThingy>, "thingy"},
    {Is<S::HasDesertMap>, "desert map"},
    {Is<S::BankCardState, 1>, "bank card"},
    {Is<S::BankCardState, 2>, "draks"},
    {Is<S::HasLeaves>, "leaves"},
    {Is<S::HasDogPooh>, "poo"},
    {Is<S::HasPlayingCard>, "playing card"},
    {Is<S::HasPezToy>, "pez toy"},
    {Is<S::PowerCellState, 1>, "power cell"},
};
// Must be changed together with the table, or the build stops.
static_assert(std::size(kPocketRows) == 29);

}  // namespace

void AddPocketRows(Game& g) {
  for (const PocketRow& row : kPocketRows)
    if (row.holds(g.story)) g.Form2.List1.AddItem(row.text);
}

}  // namespace km
