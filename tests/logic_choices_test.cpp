// The effects of the player's choices on the story state and on ChoiceCaption.
#include "commands/choices.h"
#include "test_support.h"

namespace km::test {

namespace {
// A menu of money choices that comes back, with the narration cleared, after each press.
const char* const kMoney = R"(j1:
*KEY
Take draks
Give lady a drak
Pay air tax
Enter city
*KEY
*TEXT
*TEXT
*IF No more draks
*TEXT
She shakes her head.
*TEXT
*ENDIF No more draks
*GOTO j1
)";
}  // namespace

TEST(LogicChoices, MoneyRulesGolden) {
  TempGame game(kMoney);
  const std::string actions =
      "choose Give lady a drak\n"
      "choose Take draks\n"
      "choose Give lady a drak\n"
      "choose Give lady a drak\n"
      "choose Give lady a drak\n"
      "choose Pay air tax\n"
      "choose Pay air tax\n"
      "choose Enter city\n"
      "choose Enter city\n"
      "choose Enter city\n";
  ExpectGolden("logic_money.jsonl", Transcript(game.Dir(), actions));
}

TEST(LogicChoices, RulesByCaption) {
  using Fields = std::vector<std::pair<S, int16_t>>;
  struct Case {
    const char* caption;
    Fields before;
    const char* result;  // ChoiceCaption afterwards
    Fields after;
  };
  const Case cases[] = {
      {"Give lady a drak", {{S::Draks, 1}}, "Give lady a drak", {{S::Draks, 0}}},
      {"Give lady a drak", {{S::Draks, 0}}, "No more draks", {{S::Draks, 0}}},
      {"Enter city", {{S::HasPassCard, 1}}, "Enter city", {{S::CityEntryTries, 0}}},
      {"Enter city",
       {{S::HasPassCard, 1}, {S::CityEntryTries, 1}},
       "police lazor you",
       {{S::CityEntryTries, 1}}},
      {"Go to key store", {}, "Go to key store NOT", {{S::HasKey, 0}}},
      {"Go to key store", {{S::WaitedAround, 1}}, "Go to key store", {{S::HasKey, 1}}},
      {"Enter park", {}, "Enter park NOT", {}},
      {"Enter park", {{S::HasKey, 1}}, "Enter park", {}},
      {"Wait around", {}, "Wait around", {{S::WaitedAround, 1}}},
      {"Pay air tax", {{S::Draks, 30}}, "Pay air tax", {{S::Draks, 2}, {S::AirTaxPaid, 1}}},
      {"Pay air tax", {{S::Draks, 30}, {S::AirTaxPaid, 1}}, "Tax paid", {{S::Draks, 30}}},
      {"Take draks", {{S::Draks, 7}}, "Take draks", {{S::Draks, 2}}},
      {"Use crowbar", {{S::Draks, 30}}, "Use crowbar", {{S::Draks, 30}, {S::HasBagOfDraks, 1}}},
      {"See Beach...", {{S::Draks, 2}}, "See Beach... NOT", {{S::Draks, 2}}},
      {"See Naked 701.5", {{S::Draks, 3}}, "See Naked 701.5", {{S::Draks, 3}}},
      {"Escape", {}, "Escape NOT", {}},
      {"Escape", {{S::TalkedToGuard, 1}}, "Escape", {}},
      {"Fire lazor", {{S::PowerCellState, 1}}, "Fire lazor NOT", {}},
      {"Fire lazor", {{S::PowerCellState, 2}}, "Fire lazor", {}},
      {"Take power cell", {}, "Take power cell", {{S::PowerCellState, 1}}},
      {"Buy Fluffy", {}, "Buy Fluffy", {{S::BoughtFluffy, 1}, {S::Draks, 20}}},
      {"Respond", {}, "Respond", {{S::HasMap, 1}}},
      {"Take Pez toy", {}, "Take Pez toy", {{S::HasPezToy, 1}}},
      {"Order Popeye", {}, "Order Popeye", {{S::HasPopeye, 1}}},
      // Near misses match nothing, and a rewritten caption is not applied again.
      {"take crowbar", {}, "take crowbar", {{S::HasCrowbar, 0}}},
      {"Take crowbar ", {}, "Take crowbar ", {{S::HasCrowbar, 0}}},
      {"Enter park NOT", {}, "Enter park NOT", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    HeadlessBackend backend;
    Game g(backend);
    g.story.Reset();
    for (auto [field, value] : c.before) g.story[field] = value;
    const StoryState expected = [&] {
      StoryState s = g.story;
      for (auto [field, value] : c.after) s[field] = value;
      return s;
    }();
    g.ChoiceCaption = c.caption;
    g.story.Track();
    ApplyChoiceEffects(g);
    EXPECT_EQ(g.ChoiceCaption, c.result);
    // What a rule reads is what its row says it reads.
    EXPECT_EQ(g.story.read & ~ChoiceEffectReads(c.caption), 0u);
    for (int i = 0; i < kStoryCount; ++i)
      EXPECT_EQ(g.story.v[static_cast<size_t>(i)], expected.v[static_cast<size_t>(i)]) << kStoryNames[i];
  }
}

// An integer counts as read only when its value was taken before this run wrote it.
TEST(LogicChoices, StoryNotesReadsBeforeWrites) {
  StoryState s;
  s.Reset();
  s[S::HasBall] = 1;
  s.Track();
  EXPECT_EQ(s[S::HasBall], 1);  // read, nothing written yet
  s[S::HasKey] = 1;
  EXPECT_EQ(s[S::HasKey], 1);   // its own write: not an input
  ++s[S::CityEntryTries];
  EXPECT_EQ(s.read, Bits({S::HasBall, S::CityEntryTries}));
  EXPECT_EQ(s.written, Bits({S::HasKey, S::CityEntryTries}));
  const StoryState& seen = s;
  EXPECT_EQ(seen[S::Draks], 20);
  EXPECT_EQ(s.read, Bits({S::HasBall, S::CityEntryTries, S::Draks}));
  // A saved game copies every integer out, a loaded one sets them all, changing some.
  EXPECT_EQ(s.All()[static_cast<size_t>(S::HasKey)], 1);
  EXPECT_TRUE(s.copied);
  s.Track();
  StoryState::Values to = s.v;
  to[static_cast<size_t>(S::HasMap)] = 1;
  s.SetAll(to);
  EXPECT_EQ(s.v, to);
  EXPECT_TRUE(s.loaded);
  EXPECT_FALSE(s.copied);
  EXPECT_EQ(s.read, 0u);
  EXPECT_EQ(s.written, Bits({S::HasMap}));
}

// A reply button starts the interpreter without changing ChoiceCaption, so the last answer's
// effect is applied again.
TEST(LogicChoices, ReplyRepeatsTheLastChoiceEffect) {
  TempGame game("j1:\n*KEY\nGive lady a drak\n*KEY\n*TALK\na\nb\nc\n*TALK\n*KEY\nend\n*KEY\n");
  Session s(game.Dir());
  ASSERT_TRUE(s.Choose("Give lady a drak"));
  EXPECT_EQ(s.g().story[S::Draks], 19);
  ASSERT_TRUE(s.Choose("a"));
  EXPECT_EQ(s.g().story[S::Draks], 18);
}

}  // namespace km::test
