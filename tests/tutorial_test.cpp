// The authors' guide: kelc new, every step of docs/writing-a-story.md built, checked, explored and
// played, the saved game of its last step, and the README's example.
#include <cctype>
#include <sstream>

#include "starter.h"
#include "test_support.h"

namespace km::test {
namespace {

const fs::path kDocs = fs::path(KM_SOURCE_DIR) / "docs";

// The fenced block that follows `marker` in `text`.
std::string BlockAfter(const std::string& text, const std::string& marker) {
  // The fence is sought from the marker itself, so a marker that includes its opening fence
  // selects that same block. A missing marker gives a "(no ...)" text rather than an empty one, so
  // the comparison fails and names what was sought.
  const size_t at = text.find(marker);
  if (at == std::string::npos) return "(no " + marker + ")";
  const size_t open = text.find("```", at);
  const size_t start = text.find('\n', open) + 1;
  return text.substr(start, text.find("```", start) - start);
}

std::string LastLine(const std::string& out) {
  const size_t end = out.find_last_not_of('\n');
  // In "a\nb\n" the trailing newline is dropped, end is 2 and the newline before it is at 1, so
  // one character, "b", is taken. With no earlier newline rfind gives npos, whose unsigned wrap
  // makes the start 0 and the length end + 1.
  return out.substr(out.rfind('\n', end) + 1, end - out.rfind('\n', end));
}

// A story folder made by kelc new, as a newcomer starts.
class StoryFolder {
 public:
  // tmp_ is built before this body runs, so the folder exists when kelc starts in it. EXPECT is
  // needed because a failing ASSERT returns from the function in a way a constructor does not
  // allow.
  StoryFolder() { EXPECT_EQ(Kelc("new mystory", tmp_.Dir()).status, 0); }
  fs::path Dir() const { return tmp_.Dir() / "mystory"; }
  // kelc run from the folder that holds the story folder, as the guide runs it.
  Ran Above(const std::string& words) const { return Kelc(words, tmp_.Dir()); }
  std::string Path(const char* name) const { return (Dir() / name).string(); }
  Ran In(const std::string& words) const { return Kelc(words, Dir()); }

 private:
  TempGame tmp_{""};
};

}  // namespace

TEST(Tutorial, TheGuideShowsTheFilesTheTestsRun) {
  const std::string guide = ReadText(kDocs / "writing-a-story.md");
  EXPECT_EQ(BlockAfter(guide, "<!-- kelc new: story.src -->"), StarterStory());
  for (const char* step : {"step2.src", "step3.src"})
    EXPECT_EQ(BlockAfter(guide, std::string("<!-- docs/tutorial/") + step + " -->"), ReadText(kDocs / "tutorial" / step))
        << step;
}

TEST(Tutorial, KelcNewBuildsChecksExploresAndPlays) {
  StoryFolder s;
  for (const char* file : {"story.src", "street.dat", "park.dat", "shop.dat", "bell.wav"})
    EXPECT_TRUE(fs::is_regular_file(s.Dir() / file)) << file;
  EXPECT_EQ(s.In("new .").status, 1);  // never over a story
  const Ran build = s.In("build story.src -o KMWIN.dat");
  EXPECT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.err, "0 errors, 0 warnings\n");
  EXPECT_EQ(s.In("check story.src").err, "0 errors, 0 warnings\n");
  const Ran explore = s.In("explore");
  EXPECT_EQ(explore.status, 0) << explore.out;
  // The three counts are matched as one text, so they must be zero and stand on consecutive lines
  // in this order.
  EXPECT_NE(explore.out.find("fatal errors: 0\nsoft-locks: 0\nlabels never reached: 0\n"), std::string::npos)
      << explore.out;
  const Ran run = s.In("run --seed 1 --actions " + (kDocs / "tutorial" / "step1.actions").string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(LastLine(run.out).find("\"ended\":true"), std::string::npos) << LastLine(run.out);
}

TEST(Tutorial, EveryStepIsCleanAndPlaysToItsEnd) {
  struct Step {
    const char* source;
    // Each entry runs as its own kelc process in the same folder, so only files there can carry
    // progress from step3.actions to step4.actions.
    std::vector<const char*> actions;  // played in turn; the last one ends the game
    const char* narration;             // the last narration shown
  } steps[] = {
      {"step2.src", {"step2.actions"}, "The park is empty and very green. "},
      {"step3.src", {"step3.actions", "step4.actions"}, "You lever the chain off with the ruler, and the door swings open. "},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.source);
    StoryFolder s;
    // kelc new has already written story.src, and without overwrite_existing copy_file throws when
    // the target exists.
    fs::copy_file(kDocs / "tutorial" / step.source, s.Dir() / "story.src", fs::copy_options::overwrite_existing);
    EXPECT_EQ(s.In("build story.src -o KMWIN.dat").err, "0 errors, 0 warnings\n");
    const Ran explore = s.In("explore");
    EXPECT_EQ(explore.status, 0) << explore.out;
    EXPECT_NE(explore.out.find("endings: 1\n"), std::string::npos) << explore.out;
    EXPECT_NE(explore.out.find("soft-locks: 0\nlabels never reached: 0\n"), std::string::npos) << explore.out;
    std::string last;
    for (const char* actions : step.actions) {
      const Ran run = s.In("run --seed 1 --actions " + (kDocs / "tutorial" / actions).string());
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out.find("\"refused\""), std::string::npos) << actions << "\n" << run.out;
      last = LastLine(run.out);
    }
    EXPECT_NE(last.find("\"ended\":true"), std::string::npos) << last;
    EXPECT_NE(last.find(std::string("\"narration\":\"") + step.narration + "\""), std::string::npos) << last;
  }
}

// Numbers as '#': how many states the explorer keeps is its own business.
std::string WithoutNumbers(const std::string& text) {
  std::string s;
  // A run of digits shrinks to one '#', so "12 of 340" becomes "# of #" and counts of different
  // lengths compare equal. The cast keeps a non-ASCII byte from reaching isdigit as a negative
  // value, which is undefined.
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) s += c;
    else if (s.empty() || s.back() != '#') s += '#';
  return s;
}

// Every line of the output the guide shows is in what the command prints.
void ExpectShown(const std::string& guide, const std::string& command, const Ran& ran) {
  // If the guide lacks this marker, BlockAfter's placeholder becomes the one line looked for and
  // the check fails; an empty block would pass with nothing compared.
  const std::string shown = BlockAfter(guide, "<!-- output: " + command + " -->");
  const std::string printed = WithoutNumbers(ran.out + ran.err);
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(printed.find(WithoutNumbers(line) + "\n"), std::string::npos) << command << ": " << line << "\n"
                                                                           << ran.out << ran.err;
}

TEST(Tutorial, TheGuideShowsWhatExploreAndCheckSavesPrint) {
  const std::string guide = ReadText(kDocs / "writing-a-story.md");
  StoryFolder s;
  fs::copy_file(kDocs / "tutorial" / "step3.src", s.Dir() / "story.src", fs::copy_options::overwrite_existing);
  ASSERT_EQ(s.Above("build mystory/story.src -o mystory/KMWIN.dat").status, 0);
  ExpectShown(guide, "kelc explore --game mystory", s.Above("explore --game mystory"));
  // This run leaves shop.kel in mystory, so it must come before the check that reports on the
  // saves there.
  ASSERT_EQ(s.Above("run --game mystory --seed 1 --actions " + (kDocs / "tutorial" / "step3.actions").string()).status, 0);
  ExpectShown(guide, "kelc check --saves mystory mystory/story.src", s.Above("check --saves mystory mystory/story.src"));
}

TEST(Tutorial, CheckSavesTellsWhetherAnEditedStoryStillResumesEachSave) {
  StoryFolder s;
  fs::copy_file(kDocs / "tutorial" / "step3.src", s.Dir() / "story.src", fs::copy_options::overwrite_existing);
  ASSERT_EQ(s.In("build story.src -o KMWIN.dat").status, 0);
  ASSERT_EQ(s.In("run --seed 1 --actions " + (kDocs / "tutorial" / "step3.actions").string()).status, 0);
  fs::create_directories(s.Dir() / "saves");
  fs::rename(s.Dir() / "shop.kel", s.Dir() / "saves" / "shop.kel");
  WriteText(s.Dir() / "saves" / "notes.txt", "not a save\n");
  // The content is the label shop.kel resumes at, which the story does have, so the rejection
  // shows that a label alone does not make a readable save.
  WriteText(s.Dir() / "saves" / "broken.kel", "k4\r\n");

  const Ran same = s.In("check --saves saves story.src");
  EXPECT_EQ(same.status, 1);  // broken.kel
  EXPECT_NE(same.err.find("saves/shop.kel: resumes at 'k4', which this story has\n"), std::string::npos) << same.err;
  EXPECT_NE(same.err.find("saves/broken.kel: error: not a saved game the game can read\n"), std::string::npos);
  EXPECT_EQ(same.err.find("notes.txt"), std::string::npos);
  fs::remove(s.Dir() / "saves" / "broken.kel");
  // Success once broken.kel is gone shows that it alone caused the status 1 and that notes.txt
  // does not count.
  EXPECT_EQ(s.In("check --saves saves story.src").status, 0);

  // The next version renames the shop's label: players' saves at the shop no longer load.
  std::string next = ReadText(s.Dir() / "story.src");
  // Every occurrence changes, the label and whatever refers to it alike. The loop ends because
  // "k6" does not contain "k4", so each pass leaves one fewer.
  for (size_t at; (at = next.find("k4")) != std::string::npos;) next.replace(at, 2, "k6");
  WriteText(s.Dir() / "next.src", next);
  const Ran renamed = s.In("check --saves saves next.src");
  EXPECT_EQ(renamed.status, 1);
  EXPECT_NE(renamed.err.find("saves/shop.kel: error: resumes at 'k4', which this story no longer has; the game "
                             "refuses to load it (\"File Error!\")\n"),
            std::string::npos)
      << renamed.err;
  EXPECT_NE(renamed.err.find("1 error, 0 warnings\n"), std::string::npos) << renamed.err;
}

TEST(Tutorial, TheReadmeExampleChecksClean) {
  const std::string readme = ReadText(fs::path(KM_SOURCE_DIR) / "README.md");
  // The marker picks the block by its first line, j1:. If the heading is missing, find gives npos
  // and substr throws, which fails the test.
  const std::string example = BlockAfter(readme.substr(readme.find("## Writing a script")), "\n```\nj1:");
  StoryFolder s;
  WriteText(s.Dir() / "example.src", example);
  const Ran check = s.In("check example.src");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "0 errors, 0 warnings\n");
}

}  // namespace km::test
