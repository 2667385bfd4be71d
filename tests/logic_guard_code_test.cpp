// The guard-code puzzle: revealed digits and the three-digit entry.
#include <set>

#include "test_support.h"

namespace km::test {

namespace {
const char* const kGate = R"(j1:
*KEY
Ask the old man
Ask the child
Ask the guard
Go to the gate
*KEY
*IF Ask the old man
*KEY
givefirstdigit
*KEY
*ENDIF Ask the old man
*IF Ask the child
*KEY
giveseconddigit
*KEY
*ENDIF Ask the child
*IF Ask the guard
*KEY
givethirddigit
*KEY
*ENDIF Ask the guard
*IF Go to the gate
*KEY
getdigit1
*KEY
*TEXT
The gate opens.
*TEXT
*KEY
Walk through
*KEY
*DONE
*ENDIF Go to the gate
*GOTO j1
)";

// Starts the code entry with the given expected digits.
struct Entry {
  explicit Entry(std::array<int16_t, 3> digits) : game("j1:\n*KEY\ngo\n*KEY\n*KEY\ngetdigit1\n*KEY\n") {
    s = std::make_unique<Session>(game.Dir());
    s->g().story[S::CodeDigit1] = digits[0];
    s->g().story[S::CodeDigit2] = digits[1];
    s->g().story[S::CodeDigit3] = digits[2];
    EXPECT_TRUE(s->Choose("go"));
  }
  bool Type(const std::string& text) {
    s->g().Form5.Text1.SetText(text);
    return s->Click("Form5", "Command1");
  }
  Game& g() { return s->g(); }
  TempGame game;
  std::unique_ptr<Session> s;
};
}  // namespace

// Seed 1 reveals 2, 8 and 3 (shown in the story and on the code window).
TEST(LogicGuardCode, RightCodeGolden) {
  TempGame game(kGate);
  const std::string actions =
      "choose Ask the old man\n"
      "click Form5.Command1\n"
      "choose Ask the child\n"
      "click Form5.Command1\n"
      "choose Ask the guard\n"
      "click Form5.Command1\n"
      "choose Go to the gate\n"
      "type Form5.Text1 2\n"
      "click Form5.Command1\n"
      "type Form5.Text1 08\n"
      "click Form5.Command1\n"
      "type Form5.Text1 3\n"
      "click Form5.Command1\n"
      "choose Go to the gate\n"
      "choose Walk through\n";
  ExpectGolden("logic_code_right.jsonl", Transcript(game.Dir(), actions));
}

// Only the first digit is revealed; the second is drawn at the asking and typed wrong. The
// failure leaves only the menu button usable, and the next OK checks nothing.
TEST(LogicGuardCode, WrongCodeGolden) {
  TempGame game(kGate);
  const std::string actions =
      "choose Ask the old man\n"
      "click Form5.Command1\n"
      "choose Go to the gate\n"
      "type Form5.Text1 2\n"
      "click Form5.Command1\n"
      "type Form5.Text1 4\n"
      "click Form5.Command1\n"
      "click Form5.Command1\n";
  ExpectGolden("logic_code_wrong.jsonl", Transcript(game.Dir(), actions));
}

TEST(LogicGuardCode, TypedDigitComparedByValue) {
  struct Case {
    int16_t expected;
    const char* typed;
    bool right;
  };
  const Case cases[] = {
      {7, "7", true}, {7, "07", true},  {7, " 7", true}, {7, "7x", true},   {0, "", true},
      {7, "", false}, {7, "x7", false}, {7, "8", false}, {7, "7.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed '") + c.typed + "' for " + std::to_string(c.expected));
    Entry e({c.expected, 1, 2});
    ASSERT_TRUE(e.Type(c.typed));
    EXPECT_EQ(e.g().Form5.Label1.Caption(), c.right ? "What's the second digit?" : "INCORRECT Digit!");
    EXPECT_EQ(e.g().CodeFailed, c.right ? 0 : 1);
  }
}

// The right third digit closes the window, puts back the scene captured when the entry began
// and gives the game window back.
TEST(LogicGuardCode, RightCodeRestoresScene) {
  Entry e({1, 2, 3});
  const Surface captured = e.g().readin.scene;
  e.g().readin.scene.At(10, 10) = e.g().readin.scene.At(10, 10) ^ 0xffffff;  // drawn over meanwhile
  for (const char* typed : {"1", "2", "3"}) ASSERT_TRUE(e.Type(typed));
  EXPECT_FALSE(e.g().Form5.Visible());
  EXPECT_EQ(e.g().ModeWord(), "");
  EXPECT_EQ(e.g().readin.Text2.Text(), "You've entered the correct code.");
  EXPECT_TRUE(e.g().readin.Enabled());
  EXPECT_TRUE(e.g().readin.Command1.Enabled());
  EXPECT_EQ(e.g().readin.scene.At(10, 10), captured.At(10, 10));
}

// A digit never revealed is drawn at each asking and not stored.
TEST(LogicGuardCode, UnrevealedDigitIsDrawnAndNotStored) {
  Entry e({99, 99, 99});
  EXPECT_EQ(e.g().DigitText.size(), 2u);
  EXPECT_EQ(e.g().DigitText[0], ' ');
  EXPECT_EQ(e.g().story[S::CodeDigit1], 99);
}

// Revealing again replaces the digit; the label shows the one stored.
TEST(LogicGuardCode, SecondRevelationCounts) {
  // The answer buttons keep their state over a revelation, so each press reveals again.
  TempGame game(
      "j1:\n*KEY\nask\n*KEY\n*KEY\ngivefirstdigit\n*KEY\n*KEY\ngivefirstdigit\n*KEY\n"
      "*KEY\ngivefirstdigit\n*KEY\n");
  Session s(game.Dir(), 7);
  std::set<int> drawn;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.Choose("ask"));
    const int16_t d = s.g().story[S::CodeDigit1];
    ASSERT_GE(d, 0);
    ASSERT_LE(d, 9);
    drawn.insert(d);
    EXPECT_EQ(s.g().Form5.Label1.Caption(), "The first digit is  " + std::to_string(d));
    EXPECT_EQ(s.g().ModeWord(), "give");
    EXPECT_TRUE(s.g().readin.Enabled());
    ASSERT_TRUE(s.Click("Form5", "Command1"));
    EXPECT_EQ(s.g().ModeWord(), "gavedigit");
    EXPECT_FALSE(s.g().Form5.Visible());
  }
  EXPECT_GT(drawn.size(), 1u);
}

// The code entry takes over a revelation's window that is still open: its OK checks the digit.
TEST(LogicGuardCode, EntryWhileRevelationStillOpen) {
  TempGame game(kGate);
  Session s(game.Dir());
  ASSERT_TRUE(s.Choose("Ask the old man"));
  const int16_t d = s.g().story[S::CodeDigit1];
  ASSERT_TRUE(s.Choose("Go to the gate"));  // the revelation's window is never closed
  EXPECT_EQ(s.g().Form5.Label1.Caption(), "What's the first digit?");
  s.g().Form5.Text1.SetText(std::to_string(d));
  ASSERT_TRUE(s.Click("Form5", "Command1"));
  EXPECT_EQ(s.g().ModeWord(), "digit");
  EXPECT_EQ(s.g().Form5.Label1.Caption(), "What's the second digit?");
  EXPECT_TRUE(s.g().Form5.Visible());
  EXPECT_FALSE(s.g().readin.Enabled());
}

// The menu visited while a revealed digit is showing rewrites "give"; the revelation's OK
// still closes it without checking anything.
TEST(LogicGuardCode, RevelationOkAfterMenu) {
  TempGame game(kGate);
  Session s(game.Dir());
  ASSERT_TRUE(s.Choose("Ask the old man"));
  ASSERT_TRUE(s.Click("readin", "Command5"));
  ASSERT_TRUE(s.Click("Form2", "Command5"));
  ASSERT_EQ(s.g().ModeWord(), "cancel");
  ASSERT_TRUE(s.Click("Form5", "Command1"));
  EXPECT_EQ(s.g().ModeWord(), "gavedigit");
  EXPECT_EQ(s.g().CodeFailed, 0);
  EXPECT_EQ(s.g().readin.Text2.Text(), "");
  EXPECT_FALSE(s.g().Form5.Visible());
  EXPECT_TRUE(s.Choose("Go to the gate"));
  EXPECT_EQ(s.g().Form5.Label1.Caption(), "What's the first digit?");
}

}  // namespace km::test
