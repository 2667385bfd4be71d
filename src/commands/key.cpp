// *KEY: named checks, generators and the choice menu.
#include <array>
#include <string>

#include "commands/key.h"

#include "commands/dialogue.h"
#include "commands/guard_code.h"
#include "commands/handlers.h"
#include "commands/vocabulary.h"
#include "game/game.h"

namespace km {

namespace {

// Searching from position 0 makes rfind test only the start of the string. The match is case
// sensitive and ignores what follows the prefix.
bool Begins(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

using Ends = KeyEnds;

using Slots = std::array<std::string, 5>;

// Overwrites ChoiceCaption. A check whose condition fails does not call this, so the caption keeps
// whatever it held before the command.
void Outcome(Game& g, const char* word) { g.ChoiceCaption = word; }

// If the marker is already set the outcome is `word`; the marker is set either way.
Ends Marker(Game& g, S marker, const char* word) {
  // The test must precede the write, or the first visit would already count as a repeat. With
  // HouseMailSeen at 0 the first pass leaves the caption alone and sets the marker to 1; the
  // second pass leaves "housemailed".
  if (g.story[marker] == 1) Outcome(g, word);
  g.story[marker] = 1;
  return Ends::Continue;
}

// Only the value 1 selects `yes`; 0 and larger values such as 2 give `no`.
const char* Pick(const Game& g, S flag, const char* yes, const char* no) {
  return g.story[flag] == 1 ? yes : no;
}

// Overwrites slots 0 to 3, including a closing line stored there, so four choices are offered
// however short the block was. A block of just "chain" and its closing line still gets a full
// menu.
Ends Generate(Game& g, const std::array<const char*, 4>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) g.KeyLines[i] = texts[i];
  return Ends::Generator;
}

// Tested top to bottom against slot 0; the order decides overlapping names.
const KeyEntry kKeyTable[] = {
    {"chain", false, "offers \"Use key\"; \"Use ruler\" when HasRuler is 1, else \"Push door\"; \"Use snips\" when HasSnips is 1, else \"Use bare hands\"; \"Use pass card\"", Bits({S::HasRuler, S::HasSnips}), 0, 0,
     [](Game& g) {
       // With HasRuler 1 and HasSnips 0 the slots become "Use key", "Use ruler", "Use bare hands"
       // and "Use pass card". The new slot 0 begins with no later entry's name, so the search runs
       // out and the menu appears.
       return Generate(g, {"Use key", Pick(g, S::HasRuler, "Use ruler", "Push door"),
                           Pick(g, S::HasSnips, "Use snips", "Use bare hands"), "Use pass card"});
     }},
    {"Open box", false, "offers \"Use pencils\" when HasPencils is 1, else \"Pull open\"; \"Use radio\" when HasRadio is 1, else \"Use pass card\"; \"Use key\"; \"Use crowbar\" when HasCrowbar is 1, else \"Push door\"", Bits({S::HasPencils, S::HasRadio, S::HasCrowbar}), 0, 0,
     [](Game& g) {
       return Generate(g, {Pick(g, S::HasPencils, "Use pencils", "Pull open"),
                           Pick(g, S::HasRadio, "Use radio", "Use pass card"), "Use key",
                           Pick(g, S::HasCrowbar, "Use crowbar", "Push door")});
     }},
    {"Check pockets", false, "offers \"Show crowbar\" when HasCrowbar is 1, else \"Show snips\"; \"Show map\" when HasMap is 1, else \"Show key\"; \"Show drak\"; \"Show comb\"", Bits({S::HasCrowbar, S::HasMap}), 0, 0,
     [](Game& g) {
       return Generate(g, {Pick(g, S::HasCrowbar, "Show crowbar", "Show snips"),
                           Pick(g, S::HasMap, "Show map", "Show key"), "Show drak", "Show comb"});
     }},
    {"desertgate", false, "offers \"Use crowbar\" when HasCrowbar is 1, else \"Use snips\"; \"Use map\" when HasMap is 1, else \"Use key\"; \"Use thingy\" when HasThingy is 1, else \"Use drak\"; \"Use pass card\"", Bits({S::HasCrowbar, S::HasMap, S::HasThingy}), 0, 0,
     [](Game& g) {
       return Generate(
           g, {Pick(g, S::HasCrowbar, "Use crowbar", "Use snips"), Pick(g, S::HasMap, "Use map", "Use key"),
               Pick(g, S::HasThingy, "Use thingy", "Use drak"), "Use pass card"});
     }},
    {"checkforlazor", false, "offers \"Show crowbar\" when HasCrowbar is 1, else \"Show comb\"; \"Show map\" when HasMap is 1, else \"Show key\"; \"Use lazor\" when HasLazor is 1, else \"Show drak\"; \"Show pass card\"", Bits({S::HasCrowbar, S::HasMap, S::HasLazor}), 0, 0,
     [](Game& g) {
       return Generate(g, {Pick(g, S::HasCrowbar, "Show crowbar", "Show comb"),
                           Pick(g, S::HasMap, "Show map", "Show key"),
                           Pick(g, S::HasLazor, "Use lazor", "Show drak"), "Show pass card"});
     }},
    {"checkforcell", false, "first choice only: when PowerCellState is 1, \"Use power cell\" and PowerCellState = 2; else \"Nothing special\" (which then runs as its own word); the block's lines 2 to 4 stay", Bits({S::PowerCellState}), 0, 0,
     [](Game& g) {
       // The state moves to 2 when the choice is offered, not when the player takes it. A second
       // visit therefore finds 2 and falls to the other branch. "Use power cell" matches no later
       // entry, so the menu follows with the block's own remaining lines.
       if (g.story[S::PowerCellState] == 1) {
         g.KeyLines[0] = "Use power cell";
         g.story[S::PowerCellState] = 2;
       } else {
         // The table search goes on with this new slot 0 and reaches the "Nothing special" entry
         // further down, which returns Continue, so no menu is shown. That entry must stay below
         // this one and keep exactly this spelling.
         g.KeyLines[0] = "Nothing special";
       }
       return Ends::Generator;
     }},
    {"desertmap", false, "if HasDesertMap is 1, outcome \"desertmapon\"; then Draks = 0, HasDesertMap = 1, HasBagOfDraks = 0", 0, Bits({S::HasDesertMap}), Bits({S::Draks, S::HasDesertMap, S::HasBagOfDraks}),
     [](Game& g) {
       // Tested before HasDesertMap is set below; after the write the condition would hold on the
       // first visit as well.
       if (g.story[S::HasDesertMap] == 1) Outcome(g, "desertmapon");
       g.story[S::Draks] = 0;
       g.story[S::HasDesertMap] = 1;
       g.story[S::HasBagOfDraks] = 0;
       return Ends::Continue;
     }},
    {"bankcard", false, "BankCardState = 1", 0, 0, Bits({S::BankCardState}),
     [](Game& g) {
       g.story[S::BankCardState] = 1;
       return Ends::Continue;
     }},
    {"checkteller", false, "if HasCash is 0, outcome \"nocash\"", 0, Bits({S::HasCash}), 0,
     [](Game& g) {
       if (g.story[S::HasCash] == 0) Outcome(g, "nocash");
       return Ends::Continue;
     }},
    {"checkbankcard", false, "if BankCardState is 0, outcome \"nobankcard\"; if it is 2, outcome \"bankcarded\"; then BankCardState = 2 and HasCash = 1", 0, Bits({S::BankCardState}), Bits({S::BankCardState, S::HasCash}),
     [](Game& g) {
       // Both tests must see the state as it was on entry, because the writes below set it to 2.
       // From state 1 neither word is left, and the state becomes 2 with HasCash 1; the next visit
       // then leaves "bankcarded".
       if (g.story[S::BankCardState] == 0) Outcome(g, "nobankcard");
       if (g.story[S::BankCardState] == 2) Outcome(g, "bankcarded");
       g.story[S::BankCardState] = 2;
       g.story[S::HasCash] = 1;
       return Ends::Continue;
     }},
    {"checkmailbox", false, "if HasBagOfDraks is 1, outcome \"mailed\"", 0, Bits({S::HasBagOfDraks}), 0,
     [](Game& g) {
       if (g.story[S::HasBagOfDraks] == 1) Outcome(g, "mailed");
       return Ends::Continue;
     }},
    {"checkdesertmap", false, "if HasDesertMap is 0, outcome \"nodesertmap\"", 0, Bits({S::HasDesertMap}), 0,
     [](Game& g) {
       if (g.story[S::HasDesertMap] == 0) Outcome(g, "nodesertmap");
       return Ends::Continue;
     }},
    {"checkgars", false, "if GarsSeen is 1, outcome \"gared\"; then GarsSeen = 1", 0, Bits({S::GarsSeen}), Bits({S::GarsSeen}), [](Game& g) { return Marker(g, S::GarsSeen, "gared"); }},
    {"checkhousemail", false, "if HouseMailSeen is 1, outcome \"housemailed\"; then HouseMailSeen = 1", 0, Bits({S::HouseMailSeen}), Bits({S::HouseMailSeen}), [](Game& g) { return Marker(g, S::HouseMailSeen, "housemailed"); }},
    {"checkfoundsam", false, "if FoundSam is 1, outcome \"samfound\"", 0, Bits({S::FoundSam}), 0,
     [](Game& g) {
       if (g.story[S::FoundSam] == 1) Outcome(g, "samfound");
       return Ends::Continue;
     }},
    {"checklady", false, "if LadySeen is 1, outcome \"ladied\"; then LadySeen = 1", 0, Bits({S::LadySeen}), Bits({S::LadySeen}), [](Game& g) { return Marker(g, S::LadySeen, "ladied"); }},
    {"checkguard", false, "if GuardSeen is 1, outcome \"guarded\"; then GuardSeen = 1", 0, Bits({S::GuardSeen}), Bits({S::GuardSeen}), [](Game& g) { return Marker(g, S::GuardSeen, "guarded"); }},
    {"checksams", false, "if SamsSeen is 1, outcome \"samed\"; then SamsSeen = 1", 0, Bits({S::SamsSeen}), Bits({S::SamsSeen}), [](Game& g) { return Marker(g, S::SamsSeen, "samed"); }},
    {"checkbuddah", false, "if Draks is below 5, outcome \"Buy Buddah NOT\"; otherwise, if BoughtFluffy, BoughtTobbin or BoughtPellow is 1, outcome \"buddahed\"", 0, Bits({S::Draks, S::BoughtFluffy, S::BoughtTobbin, S::BoughtPellow}), 0,
     [](Game& g) {
       // The price test comes first and hides an earlier purchase: Draks 4 with BoughtFluffy 1
       // gives "Buy Buddah NOT", Draks 5 with BoughtFluffy 1 gives "buddahed", and Draks 5 with
       // nothing bought leaves the caption alone. No story integer is changed here.
       if (g.story[S::Draks] < 5) {
         Outcome(g, "Buy Buddah NOT");
       } else if (g.story[S::BoughtFluffy] == 1 || g.story[S::BoughtTobbin] == 1 ||
                  g.story[S::BoughtPellow] == 1) {
         Outcome(g, "buddahed");
       }
       return Ends::Continue;
     },
     nullptr, Bits({S::BoughtFluffy, S::BoughtTobbin, S::BoughtPellow})},
    {"checkwell", false, "if WellSeen is 1, outcome \"welled\"; then WellSeen = 1", 0, Bits({S::WellSeen}), Bits({S::WellSeen}), [](Game& g) { return Marker(g, S::WellSeen, "welled"); }},
    {"checkpond", false, "if PondSeen is 1, outcome \"ponded\"; then PondSeen = 1", 0, Bits({S::PondSeen}), Bits({S::PondSeen}), [](Game& g) { return Marker(g, S::PondSeen, "ponded"); }},
    {"checkcans", false, "if CansSeen is 1, outcome \"canned\"; then CansSeen = 1", 0, Bits({S::CansSeen}), Bits({S::CansSeen}), [](Game& g) { return Marker(g, S::CansSeen, "canned"); }},
    {"checkzendraks", false, "if Draks is below 5, outcome \"nozendraks\"; otherwise if ZenDraksSeen is 1, outcome \"zened\", and then ZenDraksSeen = 1", Bits({S::Draks}), Bits({S::ZenDraksSeen}), 0,
     [](Game& g) {
       // Returning early keeps ZenDraksSeen unset, so a visit with too few draks does not count as
       // seen. With Draks 4 the marker stays as it is; with Draks 5 the first visit sets it and
       // the next leaves "zened".
       if (g.story[S::Draks] < 5) {
         Outcome(g, "nozendraks");
         return Ends::Continue;
       }
       return Marker(g, S::ZenDraksSeen, "zened");
     }},
    {"checkbarrel", false, "if BarrelSeen is 1, outcome \"barreled\"; then BarrelSeen = 1", 0, Bits({S::BarrelSeen}), Bits({S::BarrelSeen}), [](Game& g) { return Marker(g, S::BarrelSeen, "barreled"); }},
    {"checkwait", false, "if WaitSeen is 1, outcome \"waited\"; then WaitSeen = 1", 0, Bits({S::WaitSeen}), Bits({S::WaitSeen}), [](Game& g) { return Marker(g, S::WaitSeen, "waited"); }},
    {"checkkeystore", false, "if KeyStoreSeen is 1, outcome \"keyed\"; then KeyStoreSeen = 1", 0, Bits({S::KeyStoreSeen}), Bits({S::KeyStoreSeen}), [](Game& g) { return Marker(g, S::KeyStoreSeen, "keyed"); }},
    {"checkmap", false, "if MapSeen is 1, outcome \"mapped\"; then MapSeen = 1", 0, Bits({S::MapSeen}), Bits({S::MapSeen}), [](Game& g) { return Marker(g, S::MapSeen, "mapped"); }},
    {"checkkettle", true, "if KettleSeen is 1, outcome \"kettled\"; then KettleSeen = 1", 0, Bits({S::KettleSeen}), Bits({S::KettleSeen}), [](Game& g) { return Marker(g, S::KettleSeen, "kettled"); }},
    {"getdigit1", false, "opens the code window: the player types the guard code one digit at a time, compared with CodeDigit1, CodeDigit2 and CodeDigit3 (a digit never revealed is drawn at random then); a wrong digit ends the adventure; stops", Bits({S::CodeDigit1, S::CodeDigit2, S::CodeDigit3}), 0, 0,
     [](Game& g) {
       // Stop makes CmdKey leave before the menu code, so the block's lines are not put on the
       // answer buttons.
       StartCodeEntry(g);
       return Ends::Stop;
     }},
    {"Nothing special", true, "outcome \"nothing special\"", 0, 0, 0,
     [](Game& g) {
       // Reached from a block that opens with exactly this line or from "checkforcell" rewriting
       // slot 0. The outcome starts with a small n, unlike the entry's name, and must stay equal
       // to the `always` word given below.
       Outcome(g, "nothing special");
       return Ends::Continue;
     },
     "nothing special"},
    {"checktax", false, "if AirTaxPaid is 0, outcome \"Tax not paid\"", 0, Bits({S::AirTaxPaid}), 0,
     [](Game& g) {
       if (g.story[S::AirTaxPaid] == 0) Outcome(g, "Tax not paid");
       return Ends::Continue;
     }},
    {"checkforguard", false, "if TalkedToGuard is 0, outcome \"showguard\"", 0, Bits({S::TalkedToGuard}), 0,
     [](Game& g) {
       // Only reads TalkedToGuard, unlike the marker checks, so repeated visits keep giving
       // "showguard" until something else changes the value.
       if (g.story[S::TalkedToGuard] == 0) Outcome(g, "showguard");
       return Ends::Continue;
     }},
    {"givefirstdigit", true, "draws the first code digit (CodeDigit1 = 0 to 9) and shows it; stops", 0, 0, Bits({S::CodeDigit1}),
     [](Game& g) {
       RevealDigit(g, 1);
       return Ends::Stop;
     }},
    {"giveseconddigit", true, "draws the second code digit (CodeDigit2 = 0 to 9) and shows it; stops", 0, 0, Bits({S::CodeDigit2}),
     [](Game& g) {
       RevealDigit(g, 2);
       return Ends::Stop;
     }},
    {"givethirddigit", true, "draws the third code digit (CodeDigit3 = 0 to 9) and shows it; stops", 0, 0, Bits({S::CodeDigit3}),
     [](Game& g) {
       RevealDigit(g, 3);
       return Ends::Stop;
     }},
    {"checkzen", false, "if BoughtZen is 0, outcome \"no zen\"", 0, Bits({S::BoughtZen}), 0,
     [](Game& g) {
       // "checkzen" is also the beginning of "checkzendraks". That longer entry stands higher and
       // returns Continue, which ends the search, so its blocks do not get here. Moving this entry
       // above it would make them answer "no zen".
       if (g.story[S::BoughtZen] == 0) Outcome(g, "no zen");
       return Ends::Continue;
     }},
    {"checkfluffy", false, "if BoughtFluffy is 0, outcome \"fluffy NOT\"", 0, Bits({S::BoughtFluffy}), 0,
     [](Game& g) {
       if (g.story[S::BoughtFluffy] == 0) Outcome(g, "fluffy NOT");
       return Ends::Continue;
     }},
    {"checkgassaderu", false, "if GassaDeruHeard is 1, outcome \"gassaderu\"", 0, Bits({S::GassaDeruHeard}), 0,
     [](Game& g) {
       if (g.story[S::GassaDeruHeard] == 1) Outcome(g, "gassaderu");
       return Ends::Continue;
     }},
};
// Adding or dropping an entry stops the build until this number is changed with it.
static_assert(std::size(kKeyTable) == 38);

// Reads the content lines and the closing line of a block into KeyLines.
void ReadKeyBlock(Game& g) {
  // A shorter block fills fewer slots, so without this the choices of the previous block would
  // stay in the menu. Slot 4 can be skipped because it takes only a closing line and is not
  // offered.
  for (size_t i = 0; i < 4; ++i) g.KeyLines[i].clear();
  for (size_t i = 0;; ++i) {
    // A fifth content line leaves no slot for the closing line.
    if (i == g.KeyLines.size()) Fail(ScriptError::Unknown);
    // The closing line is stored like any other before it is recognised. Two choices give slots
    // "Yes", "No", "*KEY" and an empty one; four choices put the closing line in slot 4.
    g.KeyLines[i] = NextNonEmptyLine(g);
    if (Begins(g.KeyLines[i], "*KEY")) return;
  }
}

// Buttons count from 1 and slots from 0, hence the i - 1. Unlocking comes first so that the
// disabling below has the last word. The second loop starts at 2, so an empty first choice does
// not disable its button.
void ShowChoices(Game& g) {
  UnlockButtons(g);
  for (int i = 1; i <= 4; ++i) g.readin.Answer(i)->SetCaption(g.OfferText[static_cast<size_t>(i - 1)]);
  for (int i = 2; i <= 4; ++i)
    if (g.OfferText[static_cast<size_t>(i - 1)].empty()) g.readin.Answer(i)->SetEnabled(false);
}

}  // namespace

// The span refers to the static table itself, in the order CmdKey tests it, and stays valid for
// the whole run.
std::span<const KeyEntry> KeyTable() { return kKeyTable; }

// Slot 0 is compared afresh with the entries in turn, so an action that rewrites it affects the
// entries after it. A block whose first line matches nothing is a plain menu of its own lines.
After CmdKey(Game& g) {
  ReadKeyBlock(g);
  for (const KeyEntry& e : kKeyTable) {
    if (!e.Matches(g.KeyLines[0])) continue;
    switch (e.action(g)) {
      case Ends::Generator:
        // Leaves only the switch; the loop then tries the entries below against the rewritten slot
        // 0.
        break;
      case Ends::Continue:
        // The closing line is still in ScriptLine, as the last line read, when the dispatch tests
        // its remaining rows.
        return After::Continue;
      case Ends::Stop:
        return After::Leave;
    }
  }
  for (size_t i = 0; i < 4; ++i) {
    // The closing line may still sit in one of the four slots when the block had fewer than four
    // choices. Blanking it keeps it off a button and lets ShowChoices disable that button.
    if (Begins(g.KeyLines[i], "*KEY")) g.KeyLines[i].clear();
    g.OfferText[i] = g.KeyLines[i];
  }
  ShowChoices(g);
  // The run ends here so that the player can answer the menu.
  return After::Leave;
}

// Lists the entries in test order for authors, without running any action.
std::vector<WordRow> KeyWords() {
  std::vector<WordRow> rows;
  for (const KeyEntry& e : kKeyTable) rows.push_back({e.name, e.meaning, e.wholeLine});
  return rows;
}

}  // namespace km
