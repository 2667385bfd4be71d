// The demo adventure as built into the build folder: the walkthrough reaches the ending, and a
// wrong guard code leaves the player vanished with only the menu to turn to.
#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include "actions.h"
#include "commands/interpreter.h"
#include "snapshot.h"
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
  if (!std::regex_search(
          line, m,
          std::regex("\"" + name + "\":\\{\"caption\":\"(?:[^\"\\\\]|\\\\.)*\",\"enabled\":(true|false)")))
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
  // After the right code the captions still on the buttons read as the way on.
  const size_t right = t.find("You've entered the correct code.");
  ASSERT_NE(right, std::string::npos);
  const std::string afterCode =
      t.substr(t.rfind('\n', right) + 1, t.find('\n', right) - t.rfind('\n', right));
  EXPECT_NE(afterCode.find("\"Command1\":{\"caption\":\"Open the hatch\",\"enabled\":true"),
            std::string::npos);
  for (const char* b : {"Command2", "Command3", "Command4"})
    EXPECT_NE(afterCode.find("\"" + std::string(b) + "\":{\"caption\":\"\""), std::string::npos)
        << b << " still offers something";
  // The three characters revealed the digits the walkthrough types.
  EXPECT_EQ(StoryValue(last, "CodeDigit1"), 5);
  EXPECT_EQ(StoryValue(last, "CodeDigit2"), 3);
  EXPECT_EQ(StoryValue(last, "CodeDigit3"), 6);
}

TEST(DemoGame, WrongCodeVanishesThePlayerAndLeavesOnlyTheMenu) {
  // Everything up to the keypad, then a first digit that is not the one Sam told.
  const std::string all = Walkthrough();
  const std::string atKeypad = "choose Open the hatch\n";
  const size_t cut = all.find(atKeypad);
  ASSERT_NE(cut, std::string::npos);
  const std::string prefix = all.substr(0, cut + atKeypad.size());
  const int digit = StoryValue(LastLine(Transcript(DemoDir(), prefix, nullptr, kSeed)), "CodeDigit1");
  ASSERT_GE(digit, 0);
  ASSERT_LE(digit, 9);

  int status = -1;
  const std::string wrong = std::to_string((digit + 1) % 10);
  const std::string t = Transcript(
      DemoDir(), prefix + "type Form5.Text1 " + wrong + "\nclick Form5.Command1\nclick Form5.Command1\n",
      &status, kSeed);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.find("KELMOOR CANNOT continue!"), std::string::npos);
  const std::string last = LastLine(t);
  EXPECT_NE(last.find("\"ended\":false"), std::string::npos);
  EXPECT_NE(last.find("You've entered the wrong code and vanish. Never to be seen again."),
            std::string::npos);
  EXPECT_NE(last.find("\"label\":\"INCORRECT Digit!\""), std::string::npos);
  for (const char* b : {"Command1", "Command2", "Command3", "Command4"})
    EXPECT_FALSE(ButtonEnabled(last, b)) << b;
  // The player vanishes in front of the hatch: the keypad's own picture, with nobody drawn in it.
  EXPECT_NE(last.find("\"resume\":\"kp1:\""), std::string::npos);
  EXPECT_TRUE(ButtonEnabled(last, "Command5"));
}

// Where the story stands for the player: the section, and the answer and reply captions enabled.
struct Place {
  std::string label, offer;
  bool menu = false;  // the menu can be opened
};

Place PlaceOf(Game& g) {
  Place p{g.ResumeLabel, "", !g.ws.Ended() && ClickRefusalText(g, "readin", "Command5").empty()};
  for (const char* n : {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8"}) {
    const auto* b = static_cast<const Button*>(g.readin.Find(n));
    if (b->Visible() && b->Enabled()) p.offer += b->Caption() + "|";
  }
  return p;
}

// Every place of the walkthrough where the menu can be opened is a save point. A game saved there
// and loaded at once resumes, without a message box, at the start of the section the file names,
// and every choice offered there plays on; the walkthrough then goes on from where it was saved.
TEST(DemoGame, EverySavePointOfTheWalkthroughResumes) {
  std::vector<std::string> actions;
  for (const std::string& line : SplitLines(Walkthrough()))
    if (!line.empty() && line[0] != '#') actions.push_back(line);
  std::vector<Place> plain;
  {
    Session s(DemoDir(), kSeed);
    plain.push_back(PlaceOf(s.g()));
    for (const std::string& a : actions) {
      std::string refused;
      ASSERT_TRUE(PerformAction(s.g(), s.backend, a, refused)) << a;
      ASSERT_EQ(refused, "") << a;
      plain.push_back(PlaceOf(s.g()));
    }
  }
  TempGame saves("");
  std::vector<std::string> saveAndLoad = {
      "click readin.Command5", "click Form2.Command1", "type SaveForm.FilenameBox " + saves.Path("p.kel").string(),
      "click SaveForm.OKButton", "click readin.Command5", "click Form2.Command2", "cd LoadForm.Dir1 " + saves.Dir().string(),
      "select LoadForm.File1 p.kel", "click LoadForm.OKButton", "settle"};

  Session s(DemoDir(), kSeed);
  Game& g = s.g();
  int points = 0, failed = 0;
  for (size_t i = 0; i <= actions.size(); ++i) {
    if (plain[i].menu) {
      ++points;
      const std::string where = (i ? actions[i - 1] : std::string("start")) + ", at " + plain[i].label;
      const std::string before = TakeSnapshot(g, s.backend);
      const size_t boxes = s.backend.boxes.size();
      std::string fault;
      for (const std::string& a : saveAndLoad) {
        std::string refused;
        PerformAction(g, s.backend, a, refused);
        if (!refused.empty()) fault = a + ": " + refused;
        if (!fault.empty() || s.backend.boxes.size() > boxes || g.ws.Ended()) break;
      }
      if (fault.empty() && s.backend.boxes.size() > boxes) fault = "message box " + s.backend.boxes.back().text;
      if (fault.empty() && g.ws.Ended()) fault = "the program ended";
      // The resumed game stands at the start of the saved section and every choice it offers
      // there plays on without a message box.
      const Place resumed = PlaceOf(g);
      const std::string saved = ReadText(saves.Path("p.kel"));
      std::string label;
      if (fault.empty()) Unscramble(saved.substr(0, saved.find('\r')), label);
      if (fault.empty() && resumed.label != label + ":") fault = "resumes at " + resumed.label + ", saved " + label;
      if (fault.empty() && resumed.offer.empty()) fault = "resumes at " + resumed.label + " with nothing to choose";
      const std::string atResume = TakeSnapshot(g, s.backend);
      for (const char* n : {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8"}) {
        if (!fault.empty()) break;
        RestoreSnapshot(g, s.backend, atResume);
        const auto* b = static_cast<const Button*>(g.readin.Find(n));
        if (!b->Visible() || !b->Enabled()) continue;
        const std::string caption = b->Caption();
        std::string refused;
        PerformAction(g, s.backend, std::string("click readin.") + n, refused);
        PerformAction(g, s.backend, "settle", refused);
        if (s.backend.boxes.size() > boxes) fault = "then " + caption + ": message box " + s.backend.boxes.back().text;
      }
      if (!fault.empty()) {
        ++failed;
        ADD_FAILURE() << "save point after " << where << ": " << fault;
      }
      RestoreSnapshot(g, s.backend, before);
    }
    if (i < actions.size()) {
      std::string refused;
      ASSERT_TRUE(PerformAction(g, s.backend, actions[i], refused));
    }
  }
  EXPECT_EQ(failed, 0) << "save points that do not resume, of " << points;
  EXPECT_GE(points, static_cast<int>(actions.size() / 2)) << "the menu should be open to the player most of the time";
  EXPECT_TRUE(g.ws.Ended());
}

// A saved game resumes at the last label reached, shortened by a final letter (a game saved in
// st1b resumes at st1), whatever was on screen when it was loaded. So every label ending in a
// letter needs its parent, and every parent must put up its own scene and narration and offer a
// way on, with nothing of the game before the load left showing.
TEST(DemoGame, EveryResumeLabelPutsUpItsOwnSceneAndNarration) {
  std::set<std::string> labels;
  for (const std::string& line : SplitLines(ReadText(fs::path(KM_SOURCE_DIR) / "game" / "story.src"))) {
    std::string name;
    if (IsLabelLine(line, &name)) labels.insert(name);
  }
  int parents = 0;
  for (const std::string& name : labels) {
    SCOPED_TRACE("label " + name);
    if (std::isalpha(static_cast<unsigned char>(name.back()))) {
      EXPECT_EQ(labels.count(name.substr(0, name.size() - 1)), 1u) << "a game saved here resumes nowhere";
      continue;
    }
    ++parents;
    Session s(DemoDir(), kSeed);
    s.backend.Advance(60000);  // past the opening flight
    Game& g = s.g();
    const Pixel stale = 0x123456;
    g.readin.scene.Fill(stale);
    g.readin.Text2.SetText("stale");
    g.ResumeLabel = name + ":";
    g.ResumePending = 1;
    RunScript(g);
    s.backend.Advance(60000);  // let any effect of the section run its course
    EXPECT_TRUE(s.backend.boxes.empty()) << s.LastBoxText();
    EXPECT_NE(g.readin.Text2.Text(), "stale");
    EXPECT_FALSE(g.readin.Text2.Text().empty());
    const auto& px = g.readin.scene.Data();
    EXPECT_LT(std::count(px.begin(), px.end(), stale), static_cast<long>(px.size() / 100))
        << "the scene was not put up";
    bool canGoOn = false;
    for (const char* b :
         {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8"}) {
      const auto* button = static_cast<const Button*>(g.readin.Find(b));
      canGoOn = canGoOn || (button->Visible() && button->Enabled());
    }
    EXPECT_TRUE(canGoOn) << "nothing to press after the load";
  }
  EXPECT_GT(parents, 30);
}

}  // namespace
}  // namespace km::test
