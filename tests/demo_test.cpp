// The demo adventure as built into the build folder: the walkthrough reaches the ending, and a
// wrong guard code leaves the player vanished with only the menu to turn to.
#include <regex>

#include "test_support.h"

namespace km::test {
namespace {

const int kSeed = 7;  // the seed the walkthrough's typed digits were read with

fs::path DemoDir() { return fs::path(KM_KELC).parent_path() / "game"; }

std::string Walkthrough() { return ReadText(fs::path(KM_SOURCE_DIR) / "game" / "walkthrough.actions"); }

std::string LastLine(std::string transcript) {
  while (!transcript.empty() && transcript.back() == '\n') transcript.pop_back();
  return transcript.substr(transcript.rfind('\n') + 1);  // npos + 1 == 0
}

int StoryValue(const std::string& line, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("\"" + name + "\":(-?\\d+)"))) return -1;
  return std::stoi(m[1]);
}

bool ButtonEnabled(const std::string& line, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("\"" + name + "\":\\{\"caption\":\"(?:[^\"\\\\]|\\\\.)*\",\"enabled\":(true|false)")))
    ADD_FAILURE() << name << " not in " << line.substr(0, 200);
  return m.size() > 1 && m[1] == "true";
}

TEST(DemoGame, WalkthroughReachesTheEndingWithoutAFatalBox) {
  ASSERT_TRUE(fs::exists(DemoDir() / "KMWIN.dat")) << DemoDir();
  int status = -1;
  const std::string t = Transcript(DemoDir(), Walkthrough(), &status, kSeed);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.find("KELMOOR CANNOT continue!"), std::string::npos);
  EXPECT_EQ(t.find("\"refused\""), std::string::npos) << "an action of the walkthrough was refused";
  const std::string last = LastLine(t);
  EXPECT_NE(last.find("\"action\":\"choose The end\""), std::string::npos) << last.substr(0, 200);
  EXPECT_NE(last.find("\"ended\":true"), std::string::npos);
  // The three characters revealed the digits the walkthrough types.
  EXPECT_EQ(StoryValue(last, "CodeDigit1"), 5);
  EXPECT_EQ(StoryValue(last, "CodeDigit2"), 3);
  EXPECT_EQ(StoryValue(last, "CodeDigit3"), 6);
}

TEST(DemoGame, WrongCodeVanishesThePlayerAndLeavesOnlyTheMenu) {
  // Everything up to the keypad, then a first digit that is not the one Sam told.
  const std::string all = Walkthrough();
  const std::string atKeypad = "choose Enter the code\n";
  const size_t cut = all.find(atKeypad);
  ASSERT_NE(cut, std::string::npos);
  const std::string prefix = all.substr(0, cut + atKeypad.size());
  const int digit = StoryValue(LastLine(Transcript(DemoDir(), prefix, nullptr, kSeed)), "CodeDigit1");
  ASSERT_GE(digit, 0);
  ASSERT_LE(digit, 9);

  int status = -1;
  const std::string wrong = std::to_string((digit + 1) % 10);
  const std::string t =
      Transcript(DemoDir(), prefix + "type Form5.Text1 " + wrong + "\nclick Form5.Command1\nclick Form5.Command1\n", &status, kSeed);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.find("KELMOOR CANNOT continue!"), std::string::npos);
  const std::string last = LastLine(t);
  EXPECT_NE(last.find("\"ended\":false"), std::string::npos);
  EXPECT_NE(last.find("You've entered the wrong code and vanish. Never to be seen again."), std::string::npos);
  EXPECT_NE(last.find("\"label\":\"INCORRECT Digit!\""), std::string::npos);
  for (const char* b : {"Command1", "Command2", "Command3", "Command4"}) EXPECT_FALSE(ButtonEnabled(last, b)) << b;
  EXPECT_TRUE(ButtonEnabled(last, "Command5"));
}

// A saved game resumes at the last label reached, whatever scene is on screen when it is loaded,
// so every label's section must put up its own scene before it offers anything.
TEST(DemoGame, EverySectionShowsItsOwnSceneFirst) {
  const std::vector<std::string> lines = SplitLines(ReadText(fs::path(KM_SOURCE_DIR) / "game" / "story.src"));
  int labels = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (!IsLabelLine(lines[i], &name)) continue;
    ++labels;
    size_t k = i + 1;  // past the start of the music: *OPEN, its name line, *PLAY
    while (k < lines.size() && (lines[k] == "*OPEN" || lines[k] == "*PLAY" || lines[k - 1] == "*OPEN")) ++k;
    ASSERT_LT(k, lines.size());
    EXPECT_EQ(lines[k].rfind("*SHOW ", 0), 0u) << "label " << name << " starts with " << lines[k];
  }
  EXPECT_GT(labels, 12);
}

}  // namespace
}  // namespace km::test
