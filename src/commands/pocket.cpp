/*
 * Fills the pocket list from the story state. One table pairs a condition with the text to show
 * and with the same condition in words, so the list the player sees and the list for authors come
 * from the same rows. A new item needs only a row and a new count.
 */
#include "commands/pocket.h"

#include "commands/vocabulary.h"
#include "game/game.h"

namespace km {

namespace {

// `when` is plain text that nothing compares with `holds`, so the two must be changed together.
struct PocketRow {
  bool (*holds)(const StoryState&);
  const char* text;
  const char* when;  // the condition in words, for authors
};

// Flag and value are template arguments so that each use is a plain function whose address fits
// `holds`. The comparison is exact: "2 draks" shows at 2 but not at 3, and BankCardState gives
// "bank card" at 1 and "draks" at 2, not both.
template <S flag, int value = 1>
bool Is(const StoryState& s) {
  return s.Shown(flag) == value;
}

// In the order the rows are added; the sorted list box decides the order shown.
const PocketRow kPocketRows[] = {
    {Is<S::HasPassCard>, "passcard", "HasPassCard is 1"},
    {Is<S::HasMap>, "map", "HasMap is 1"},
    {Is<S::HasKey>, "key", "HasKey is 1"},
    {Is<S::HasSnips>, "snips", "HasSnips is 1"},
    {Is<S::HasRuler>, "ruler", "HasRuler is 1"},
    {Is<S::HasRadio>, "radio", "HasRadio is 1"},
    {[](const StoryState& s) {
       return s.Shown(S::BoughtFluffy) == 1 || s.Shown(S::BoughtTobbin) == 1 || s.Shown(S::BoughtPellow) == 1;
     },
     "Buddah", "BoughtFluffy, BoughtTobbin or BoughtPellow is 1"},
    {Is<S::HasScrewdriver>, "screwdriver", "HasScrewdriver is 1"},
    {Is<S::HasPopeye>, "popeye", "HasPopeye is 1"},
    {Is<S::HasEnvelope>, "envelope", "HasEnvelope is 1"},
    {Is<S::HasCrowbar>, "crowbar", "HasCrowbar is 1"},
    {Is<S::HasBagOfDraks>, "bag of draks", "HasBagOfDraks is 1"},
    {Is<S::HasPencils>, "pencils", "HasPencils is 1"},
    {Is<S::HasLazor>, "lazor", "HasLazor is 1"},
    {Is<S::HasSword>, "sword", "HasSword is 1"},
    {Is<S::HasBall>, "ball", "HasBall is 1"},
    {Is<S::HasPipe>, "pipe", "HasPipe is 1"},
    {Is<S::HasDisk>, "disk", "HasDisk is 1"},
    {Is<S::HasGlasses>, "glasses", "HasGlasses is 1"},
    {Is<S::Draks, 2>, "2 draks", "Draks is 2"},
    {Is<S::HasThingy>, "thingy", "HasThingy is 1"},
    {Is<S::HasDesertMap>, "desert map", "HasDesertMap is 1"},
    {Is<S::BankCardState, 1>, "bank card", "BankCardState is 1"},
    {Is<S::BankCardState, 2>, "draks", "BankCardState is 2"},
    {Is<S::HasLeaves>, "leaves", "HasLeaves is 1"},
    {Is<S::HasDogPooh>, "poo", "HasDogPooh is 1"},
    {Is<S::HasPlayingCard>, "playing card", "HasPlayingCard is 1"},
    {Is<S::HasPezToy>, "pez toy", "HasPezToy is 1"},
    {Is<S::PowerCellState, 1>, "power cell", "PowerCellState is 1"},
};
static_assert(std::size(kPocketRows) == 29);

}  // namespace

// Appends without emptying the list first, so calling it twice would add the rows twice.
void AddPocketRows(Game& g) {
  for (const PocketRow& row : kPocketRows)
    if (row.holds(g.story)) g.Form2.List1.AddItem(row.text);
}

std::vector<WordRow> PocketRows() {
  std::vector<WordRow> rows;
  for (const PocketRow& r : kPocketRows) rows.push_back({r.text, r.when});
  return rows;
}

}  // namespace km
