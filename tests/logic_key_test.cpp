// *KEY: choice menus, generators and named checks.
#include "test_support.h"

namespace km::test {

namespace {

// Menus of 0, 4 ("chain" without ruler or snips), 3 and 4 content lines, "chain" again with
// both, and "checkforcell" without and with a power cell.
const char* const kMenus = R"(j1:
*KEY
*KEY
*KEY
chain
*KEY
*KEY
Take ruler
Take snips
Walk on
*KEY
*KEY
Take snips

Take pipe
Take ball
Take sword
*KEY
*KEY
chain
*KEY
*KEY
checkforcell
Look around
*KEY
*IF nothing special
*TEXT
Nothing here.
*TEXT
*ENDIF nothing special
*KEY
Take power cell
*KEY
*KEY
checkforcell
Look around
*KEY
*DONE
)";

const char* const kMarkers = R"(j1:
*KEY
Look at the gars
*KEY
*KEY
checkgars
*KEY
*IF gared
*TEXT
You have seen the gars before.
*TEXT
*ENDIF gared
*IF Look at the gars
*TEXT
The gars stare back.
*TEXT
*ENDIF Look at the gars
*GOTO j1
)";

}  // namespace

TEST(LogicKey, MenusAndGeneratorsGolden) {
  TempGame game(kMenus);
  const std::string actions =
      "click readin.Command1\n"
      "choose Use key\n"
      "choose Take ruler\n"
      "choose Take snips\n"
      "choose Use snips\n"
      "choose Take power cell\n"
      "choose Look around\n";
  ExpectGolden("logic_menus.jsonl", Transcript(game.Dir(), actions));
}

// The first run of a marker check gives no outcome, so the clicked caption's branch runs;
// every later run gives the outcome word.
TEST(LogicKey, MarkerChecksGolden) {
  TempGame game(kMarkers);
  ExpectGolden("logic_markers.jsonl",
               Transcript(game.Dir(), "choose Look at the gars\nchoose Look at the gars\n"));
}

// One named check between two menus: the test presets the story, presses "go" (which has no
// choice effect) and reads ChoiceCaption and the story when the second menu is up.
TEST(LogicKey, NamedChecks) {
  struct Case {
    const char* line;
    std::vector<std::pair<S, int16_t>> before;
    const char* caption;  // ChoiceCaption afterwards; "go" means no outcome, "offered" not a check
    std::vector<std::pair<S, int16_t>> after;
  };
  const Case cases[] = {
      {"checkbankcard", {}, "nobankcard", {{S::BankCardState, 2}, {S::HasCash, 1}}},
      {"checkbankcard", {{S::BankCardState, 1}}, "go", {{S::BankCardState, 2}, {S::HasCash, 1}}},
      {"checkbankcard", {{S::BankCardState, 2}}, "bankcarded", {{S::BankCardState, 2}}},
      {"bankcard", {{S::BankCardState, 2}}, "go", {{S::BankCardState, 1}}},
      {"desertmap",
       {{S::HasBagOfDraks, 1}},
       "go",
       {{S::Draks, 0}, {S::HasDesertMap, 1}, {S::HasBagOfDraks, 0}}},
      {"desertmap",
       {{S::HasDesertMap, 1}, {S::Draks, 30}},
       "desertmapon",
       {{S::Draks, 0}, {S::HasBagOfDraks, 0}}},
      {"checkbuddah", {{S::Draks, 4}, {S::BoughtTobbin, 1}}, "Buy Buddah NOT", {}},
      {"checkbuddah", {{S::Draks, 5}, {S::BoughtTobbin, 1}}, "buddahed", {}},
      {"checkbuddah", {{S::Draks, 5}}, "go", {}},
      {"checkzendraks", {{S::Draks, 4}}, "nozendraks", {{S::ZenDraksSeen, 0}}},
      {"checkzendraks", {{S::ZenDraksSeen, 1}}, "zened", {}},
      // Begins-with entries run on longer lines; whole-line ones do not.
      {"checkgars at the well", {{S::GarsSeen, 1}}, "gared", {}},
      {"checkkettle", {{S::KettleSeen, 1}}, "kettled", {}},
      {"Checkgars", {{S::GarsSeen, 1}}, "offered", {}},
      {"checkkettle now", {{S::KettleSeen, 1}}, "offered", {}},
      // "checkzendraks" is found before "checkzen".
      {"checkzendraks", {{S::Draks, 20}}, "go", {{S::ZenDraksSeen, 1}}},
      {"checkzen", {}, "no zen", {}},
      {"Nothing special", {}, "nothing special", {}},
      {"checkteller", {}, "nocash", {}},
      {"checkmailbox", {{S::HasBagOfDraks, 1}}, "mailed", {}},
      {"checkdesertmap", {}, "nodesertmap", {}},
      {"checkfoundsam", {{S::FoundSam, 1}}, "samfound", {}},
      {"checktax", {}, "Tax not paid", {}},
      {"checktax", {{S::AirTaxPaid, 1}}, "go", {}},
      {"checkforguard", {}, "showguard", {}},
      {"checkfluffy", {}, "fluffy NOT", {}},
      {"checkgassaderu", {{S::GassaDeruHeard, 1}}, "gassaderu", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempGame game(std::string("j1:\n*KEY\ngo\n*KEY\n*KEY\n") + c.line +
                  "\nignored\n*KEY\n*KEY\nnext\n*KEY\n");
    Session s(game.Dir());
    for (auto [field, value] : c.before) s.g().story[field] = value;
    ASSERT_TRUE(s.Choose("go"));
    const bool offered = std::string(c.caption) == "offered";
    EXPECT_EQ(s.g().readin.Command1.Caption(), offered ? c.line : "next");
    EXPECT_EQ(s.g().readin.Command2.Caption(), offered ? "ignored" : "");
    EXPECT_EQ(s.g().ChoiceCaption, offered ? "go" : c.caption);
    for (auto [field, value] : c.after)
      EXPECT_EQ(s.g().story[field], value) << kStoryNames[static_cast<int>(field)];
  }
}

// A block with a fifth content line, or without a closing line, ends the program.
TEST(LogicKey, MalformedBlocksEndTheProgram) {
  for (const char* body : {"*KEY\na\nb\nc\nd\ne\n*KEY\n", "*KEY\na\nb\n"}) {
    SCOPED_TRACE(body);
    TempGame game(std::string("j1:\n") + body);
    Session s(game.Dir());
    EXPECT_TRUE(s.g().ws.Ended());
    ASSERT_EQ(s.backend.boxes.size(), 1u);
    EXPECT_EQ(s.backend.boxes[0].title, "KELMOOR CANNOT continue!");
    EXPECT_EQ(s.backend.boxes[0].text, "Unknown Error!");
  }
}

}  // namespace km::test
