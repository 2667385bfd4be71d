// *KEY: named checks, generators and the choice menu.
#include <array>
#include <string>

#include "logic/guard_code.h"
#include "script/commands.h"
#include "shell/game.h"

namespace km {

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool Begins(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What an entry of the check table does to the command.
enum class Ends {
  Generator,  // slots rewritten; testing goes on with the following entries
  Continue,   // the interpreter reads on after the block
  Stop,       // the interpreter run ends
};

using Slots = std::array<std::string, 5>;

// Replaces the whole caption. A check that calls this only under a condition leaves the earlier
// caption standing otherwise, and that unchanged caption is its other result.
void Outcome(Game& g, const char* word) { g.ChoiceCaption = word; }

// If the marker is already set the outcome is `word`; the marker is set either way.
Ends Marker(Game& g, S marker, const char* word) {
  // The old value has to be tested before it is set. The first "checkwell" leaves the caption
  // alone and sets WellSeen to 1; the second finds the 1 and gives "welled".
  if (g.story[marker] == 1) Outcome(g, word);
  g.story[marker] = 1;
  return Ends::Continue;
}

// Only the value 1 counts as yes; any other value picks the second text.
const char* Pick(const Game& g, S flag, const char* yes, const char* no) {
  return g.story[flag] == 1 ? yes : no;
}

// Rewrites the first four slots and leaves the fifth alone, which CmdKey does not read afterwards.
// What the script wrote in those four is lost, so the generated texts become the offers unless a
// later entry matches the new slot 0.
Ends Generate(Game& g, const std::array<const char*, 4>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) g.KeyLines[i] = texts[i];
  return Ends::Generator;
}

// A row of the check table. With wholeLine the slot must equal the name; without it the slot may
// go on after the name, so a short name also catches longer lines that begin with it.
struct KeyEntry {
  const char* name;
  bool wholeLine;
  Ends (*action)(Game&);
};

// Tested top to bottom against slot 0; the order decides overlapping names.
const KeyEntry kKeyTable[] = {
    {"chain", false,
     [](Game& g) {
       // With the ruler but without the snips the offers are "Use key", "Use ruler", "Use bare
       // hands" and "Use pass card".
       return Generate(g, {"Use key", Pick(g, S::HasRuler, "Use ruler", "Push door"),
                           Pick(g, S::HasSnips, "Use snips", "Use bare hands"), "Use pass card"});
     }},
    {"Open box", false,
     [](Game& g) {
       return Generate(g, {Pick(g, S::HasPencils, "Use pencils", "Pull open"),
                           Pick(g, S::HasRadio, "Use radio", "Use pass card"), "Use key",
                           Pick(g, S::HasCrowbar, "Use crowbar", "Push door")});
     }},
    {"Check pockets", false,
     [](Game& g) {
       return Generate(g, {Pick(g, S::HasCrowbar, "Show crowbar", "Show snips"),
                           Pick(g, S::HasMap, "Show map", "Show key"), "Show drak", "Show comb"});
     }},
    {"desertgate", false,
     [](Game& g) {
       return Generate(
           g, {Pick(g, S::HasCrowbar, "Use crowbar", "Use snips"), Pick(g, S::HasMap, "Use map", "Use key"),
               Pick(g, S::HasThingy, "Use thingy", "Use drak"), "Use pass card"});
     }},
    {"checkforlazor", false,
     [](Game& g) {
       return Generate(g, {Pick(g, S::HasCrowbar, "Show crowbar", "Show comb"),
                           Pick(g, S::HasMap, "Show map", "Show key"),
                           Pick(g, S::HasLazor, "Use lazor", "Show drak"), "Show pass card"});
     }},
    {"checkforcell", false,
     [](Game& g) {
       // Only slot 0 changes, the script's other lines stay. In state 1 the player is offered "Use
       // power cell" and the state becomes 2, which "Fire lazor" asks for. In other states the
       // slot reads "Nothing special", which the later entry of that name catches, so no menu
       // appears. That entry must therefore stay below this one.
       if (g.story[S::PowerCellState] == 1) {
         g.KeyLines[0] = "Use power cell";
         g.story[S::PowerCellState] = 2;
       } else {
         g.KeyLines[0] = "Nothing special";
       }
       return Ends::Generator;
     }},
    {"desertmap", false,
     [](Game& g) {
       // Tested before the flag is set below, so only a repeated visit gives "desertmapon". The
       // draks and the bag are taken on each visit.
       if (g.story[S::HasDesertMap] == 1) Outcome(g, "desertmapon");
       g.story[S::Draks] = 0;
       g.story[S::HasDesertMap] = 1;
       g.story[S::HasBagOfDraks] = 0;
       return Ends::Continue;
     }},
    {"bankcard", false,
     [](Game& g) {
       // Puts the state back to 1 even after "checkbankcard" has moved it to 2; the pocket then
       // lists "bank card" again instead of "draks".
       g.story[S::BankCardState] = 1;
       return Ends::Continue;
     }},
    {"checkteller", false,
     [](Game& g) {
       if (g.story[S::HasCash] == 0) Outcome(g, "nocash");
       return Ends::Continue;
     }},
    {"checkbankcard", false,
     [](Game& g) {
       // Both tests look at the state as it was before this visit, so they must come before the
       // assignment of 2. State 1 leaves the caption unchanged.
       if (g.story[S::BankCardState] == 0) Outcome(g, "nobankcard");
       if (g.story[S::BankCardState] == 2) Outcome(g, "bankcarded");
       g.story[S::BankCardState] = 2;
       g.story[S::HasCash] = 1;
       return Ends::Continue;
     }},
    {"checkmailbox", false,
     [](Game& g) {
       if (g.story[S::HasBagOfDraks] == 1) Outcome(g, "mailed");
       return Ends::Continue;
     }},
    {"checkdesertmap", false,
     [](Game& g) {
       if (g.story[S::HasDesertMap] == 0) Outcome(g, "nodesertmap");
       return Ends::Continue;
     }},
    {"checkgars", false, [](Game& g) { return Marker(g, S::GarsSeen, "gared"); }},
    {"checkhousemail", false, [](Game& g) { return Marker(g, S::HouseMailSeen, "housemailed"); }},
    {"checkfoundsam", false,
     [](Game& g) {
       if (g.story[S::FoundSam] == 1) Outcome(g, "samfound");
       return Ends::Continue;
     }},
    {"checklady", false, [](Game& g) { return Marker(g, S::LadySeen, "ladied"); }},
    {"checkguard", false, [](Game& g) { return Marker(g, S::GuardSeen, "guarded"); }},
    {"checksams", false, [](Game& g) { return Marker(g, S::SamsSeen, "samed"); }},
    {"checkbuddah", false,
     [](Game& g) {
       // Lack of draks outranks an earlier purchase: with 4 draks and Fluffy bought the outcome is
       // "Buy Buddah NOT". With 5 or more, any of the three purchases gives "buddahed", and
       // otherwise the caption stays.
       if (g.story[S::Draks] < 5) {
         Outcome(g, "Buy Buddah NOT");
       } else if (g.story[S::BoughtFluffy] == 1 || g.story[S::BoughtTobbin] == 1 ||
                  g.story[S::BoughtPellow] == 1) {
         Outcome(g, "buddahed");
       }
       return Ends::Continue;
     }},
    {"checkwell", false, [](Game& g) { return Marker(g, S::WellSeen, "welled"); }},
    {"checkpond", false, [](Game& g) { return Marker(g, S::PondSeen, "ponded"); }},
    {"checkcans", false, [](Game& g) { return Marker(g, S::CansSeen, "canned"); }},
    {"checkzendraks", false,
     [](Game& g) {
       // Returns before Marker, so a visit with fewer than 5 draks does not count as seen. The
       // first visit with enough leaves the caption alone and the next one gives "zened".
       if (g.story[S::Draks] < 5) {
         Outcome(g, "nozendraks");
         return Ends::Continue;
       }
       return Marker(g, S::ZenDraksSeen, "zened");
     }},
    {"checkbarrel", false, [](Game& g) { return Marker(g, S::BarrelSeen, "barreled"); }},
    {"checkwait", false, [](Game& g) { return Marker(g, S::WaitSeen, "waited"); }},
    {"checkkeystore", false, [](Game& g) { return Marker(g, S::KeyStoreSeen, "keyed"); }},
    {"checkmap", false, [](Game& g) { return Marker(g, S::MapSeen, "mapped"); }},
    {"checkkettle", true, [](Game& g) { return Marker(g, S::KettleSeen, "kettled"); }},
    {"getdigit1", false,
     [](Game& g) {
       // Ends the interpreter run instead of reading on after the block.
       StartCodeEntry(g);
       return Ends::Stop;
     }},
    {"Nothing special", true,
     [](Game& g) {
       Outcome(g, "nothing special");
       return Ends::Continue;
     }},
    {"checktax", false,
     [](Game& g) {
       if (g.story[S::AirTaxPaid] == 0) Outcome(g, "Tax not paid");
       return Ends::Continue;
     }},
    {"checkforguard", false,
     [](Game& g) {
       if (g.story[S::TalkedToGuard] == 0) Outcome(g, "showguard");
       return Ends::Continue;
     }},
    {"givefirstdigit", true,
     [](Game& g) {
       RevealDigit(g, 1);
       return Ends::Stop;
     }},
    {"giveseconddigit", true,
     [](Game& g) {
       RevealDigit(g, 2);
       return Ends::Stop;
     }},
    {"givethirddigit", true,
     [](Game& g) {
       RevealDigit(g, 3);
       return Ends::Stop;
     }},
    {"checkzen", false,
     [](Game& g) {
       if (g.story[S::BoughtZen] == 0) Outcome(g, "no zen");
       return Ends::Continue;
     }},
    {"checkfluffy", false,
     [](Game& g) {
       if (g.story[S::BoughtFluffy] == 0) Outcome(g, "fluffy NOT");
       return Ends::Continue;
     }},
    {"checkgassaderu", false,
     [](Game& g) {
       // Reports when the flag is set, the reverse of the purchase checks above, which report when
       // it is missing.
       if (g.story[S::GassaDeruHeard] == 1) Outcome(g, "gassaderu");
       return Ends::Continue;
     }},
};
// The build stops if an entry is added or removed without changing this number.
static_assert(std::size(kKeyTable) == 38);

// Reads the content lines and the closing line of a block into KeyLines.
void ReadKeyBlock(Game& g) {
  // Clears what an earlier block left, as a short block does not fill all slots. With two content
  // lines, slots 0 and 1 hold them, slot 2 the closing "*KEY" line and slot 3 stays empty.
  for (size_t i = 0; i < 4; ++i) g.KeyLines[i].clear();
  for (size_t i = 0;; ++i) {
    // A fifth content line leaves no slot for the closing line.
    if (i == g.KeyLines.size()) Fail(ScriptError::Unknown);
    g.KeyLines[i] = NextNonEmptyLine(g);
    if (Begins(g.KeyLines[i], "*KEY")) return;
  }
}

void ShowChoices(Game& g) {
  // Unlocking comes first so that it cannot undo the disabling of empty answers below. The first
  // answer is not disabled here, even when its text is empty.
  g.UnlockButtons();
  for (int i = 1; i <= 4; ++i) g.readin.Answer(i)->SetCaption(g.OfferText[static_cast<size_t>(i - 1)]);
  for (int i = 2; i <= 4; ++i)
    if (g.OfferText[static_cast<size_t>(i - 1)].empty()) g.readin.Answer(i)->SetEnabled(false);
}

}  // namespace

// Runs a whole block: reads it, tries the checks on slot 0, and if none of them ends the command,
// offers the first four slots as answers. A check either lets the script read on or ends the run;
// the menu ends it too.
After CmdKey(Game& g) {
  ReadKeyBlock(g);
  for (const KeyEntry& e : kKeyTable) {
    const std::string& first = g.KeyLines[0];
    // Slot 0 is looked at anew for each entry, so after a generator the entries below it are
    // tested against the generated text. Entries above are not tried again.
    if (e.wholeLine ? first != e.name : !Begins(first, e.name)) continue;
    switch (e.action(g)) {
      case Ends::Generator:
        break;
      case Ends::Continue:
        return After::Continue;
      case Ends::Stop:
        return After::Leave;
    }
  }
  for (size_t i = 0; i < 4; ++i) {
    // The closing line is stored among the slots and must not become an answer. After two content
    // lines, slot 2 is emptied here and ShowChoices then disables answers 3 and 4.
    if (Begins(g.KeyLines[i], "*KEY")) g.KeyLines[i].clear();
    g.OfferText[i] = g.KeyLines[i];
  }
  ShowChoices(g);
  return After::Leave;
}

}  // namespace km
