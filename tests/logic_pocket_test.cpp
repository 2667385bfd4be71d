// The pocket: rows of the menu's list built from the story state.
#include "commands/pocket.h"
#include "test_support.h"

namespace km::test {

namespace {
// Each call builds its own game, so no case sees story values or list rows left by another. The
// rows come back in the list's own order.
std::vector<std::string> Pocket(const std::vector<std::pair<S, int16_t>>& fields) {
  HeadlessBackend backend;
  Game g(backend);
  // After the reset a case names only the integers it changes. The rest keep their starting
  // values, among them 20 draks.
  g.story.Reset();
  for (auto [field, value] : fields) g.story[field] = value;
  g.Form2.List1.Clear();
  AddPocketRows(g);
  return g.Form2.List1.Items();
}
using Rows = std::vector<std::string>;
}  // namespace

TEST(LogicPocket, RowsForStoryState) {
  struct Case {
    std::vector<std::pair<S, int16_t>> fields;
    Rows rows;
  };
  // The empty first case shows that the starting 20 draks give no row, and neither do 3, while 2
  // do. Several purchases share one "Buddah" row, and bank card state 2 gives "draks" without a
  // number.
  const Case cases[] = {
      {{}, {}},
      {{{S::Draks, 3}}, {}},
      {{{S::Draks, 2}, {S::AirTaxPaid, 1}}, {"2 draks"}},
      {{{S::BoughtFluffy, 1}, {S::BoughtPellow, 1}}, {"Buddah"}},
      {{{S::BoughtTobbin, 1}}, {"Buddah"}},
      {{{S::PowerCellState, 1}}, {"power cell"}},
      {{{S::PowerCellState, 2}}, {}},
      {{{S::BankCardState, 1}}, {"bank card"}},
      {{{S::BankCardState, 2}}, {"draks"}},
      {{{S::HasBall, 1}, {S::HasCrowbar, 1}, {S::Draks, 2}}, {"2 draks", "ball", "crowbar"}},
      // Never in the pocket.
      {{{S::HasCash, 1},
        {S::GarsSeen, 1},
        {S::TalkedToGuard, 1},
        {S::WaitedAround, 1},
        {S::BoughtZen, 1},
        {S::FoundSam, 1},
        {S::GassaDeruHeard, 1},
        {S::CityEntryTries, 1},
        {S::CodeDigit1, 4}},
       {}},
  };
  // Whole vectors are compared, so a missing, extra or misplaced row fails the case.
  for (const Case& c : cases) EXPECT_EQ(Pocket(c.fields), c.rows);
}

// With every belonging set the list holds 28 rows in case-insensitive order.
TEST(LogicPocket, EveryBelongingSorted) {
  std::vector<std::pair<S, int16_t>> all;
  for (S f :
       {S::HasPassCard,  S::HasMap,         S::HasKey,       S::HasSnips,    S::HasRuler,   S::HasRadio,
        S::BoughtFluffy, S::HasScrewdriver, S::HasPopeye,    S::HasEnvelope, S::HasCrowbar, S::HasBagOfDraks,
        S::HasPencils,   S::HasLazor,       S::HasSword,     S::HasBall,     S::HasPipe,    S::HasDisk,
        S::HasGlasses,   S::HasThingy,      S::HasDesertMap, S::HasLeaves,   S::HasDogPooh, S::HasPlayingCard,
        S::HasPezToy,    S::PowerCellState})
    all.emplace_back(f, 1);
  // These two need particular values: 2 draks, since the starting 20 would show no row, and card
  // state 1, since 2 would read "draks". With the 26 fields above they make the 28 rows.
  all.emplace_back(S::Draks, 2);
  all.emplace_back(S::BankCardState, 1);
  // "Buddah" tests the case rule: by character code its capital would put it ahead of "bag of
  // draks".
  const Rows rows = {"2 draks",      "bag of draks", "ball",     "bank card",  "Buddah",  "crowbar",
                     "desert map",   "disk",         "envelope", "glasses",    "key",     "lazor",
                     "leaves",       "map",          "passcard", "pencils",    "pez toy", "pipe",
                     "playing card", "poo",          "popeye",   "power cell", "radio",   "ruler",
                     "screwdriver",  "snips",        "sword",    "thingy"};
  EXPECT_EQ(Pocket(all), rows);
}

}  // namespace km::test
