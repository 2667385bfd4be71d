// The story reference: generated from the engine's tables, and docs/reference.md kept equal to it.
#include <sstream>

#include "commands/choices.h"
#include "commands/interpreter.h"
#include "commands/key.h"
#include "commands/vocabulary.h"
#include "reference.h"
#include "test_support.h"

namespace km::test {
namespace {

// Rows of the Markdown table under the heading `section`.
int TableRows(const std::string& md, const std::string& section) {
  size_t at = md.find("\n## " + section + "\n");
  if (at == std::string::npos) return -1;
  at = md.find("|---", at);
  int rows = 0;
  for (at = md.find('\n', at) + 1; at < md.size() && md[at] == '|'; at = md.find('\n', at) + 1) ++rows;
  return rows;
}

}  // namespace

TEST(Reference, DocsHoldExactlyWhatTheTablesGenerate) {
  const std::string generated = ReferenceMarkdown();
  EXPECT_TRUE(ReadText(fs::path(KM_SOURCE_DIR) / "docs" / "reference.md") == generated)
      << "docs/reference.md differs from the tables: build/kelc help --markdown > docs/reference.md";
  EXPECT_EQ(TableRows(generated, "Commands"), 58);
  EXPECT_EQ(TableRows(generated, "Story integers"), 55);
  EXPECT_EQ(TableRows(generated, "`*KEY` words"), 38);
  EXPECT_EQ(TableRows(generated, "Choice captions"), 39);
  EXPECT_EQ(TableRows(generated, "Pocket rows"), 29);
  // Who sets and reads a story integer comes from the other tables' texts.
  EXPECT_NE(generated.find("| `HasRuler` | 0 | 1 = ruler carried | choice `Take ruler` | \\*KEY `chain`, pocket `ruler` |"),
            std::string::npos);
}

std::string Names(StoryMask m) {
  std::string s;
  for (int i = 0; i < kStoryCount; ++i)
    if (m >> i & 1) s += std::string(s.empty() ? "" : " ") + kStoryNames[i];
  return s.empty() ? "(none)" : s;
}

// The words for authors name the same story integers that the explorer is told a rule reads and
// writes, so neither can drift from the other.
TEST(Reference, MeaningTextsNameWhatTheRulesDeclare) {
  for (const KeyEntry& e : KeyTable()) {
    StoryMask sets = 0, reads = 0;
    StoryMentions(e.meaning, sets, reads);
    EXPECT_EQ(Names(sets | reads), Names(e.reads | e.outcomeReads | e.writes)) << "*KEY " << e.name << ": " << e.meaning;
    EXPECT_EQ(e.writes & ~sets, 0u) << "*KEY " << e.name << " writes " << Names(e.writes & ~sets);
  }
  for (const WordRow& c : ChoiceCaptions()) {
    StoryMask sets = 0, reads = 0;
    StoryMentions(c.meaning, sets, reads);
    EXPECT_EQ(Names(reads), Names(ChoiceEffectReads(c.word))) << "choice " << c.word << ": " << c.meaning;
  }
}

TEST(Reference, HelpTellsEachCommandWithItsArgumentLines) {
  for (const CommandRow& row : kCommands) {
    std::ostringstream out, err;
    ASSERT_EQ(RunHelp({row.keyword}, out, err), 0) << row.keyword;
    EXPECT_EQ(out.str().rfind(std::string(row.usage) + "\n", 0), 0u) << out.str();
    for (size_t k = 0; row.lines[k]; ++k)
      EXPECT_NE(out.str().find("line " + std::to_string(k + 1) + ": " + ArgName(row, k) + "\n"), std::string::npos)
          << out.str();
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunHelp({"right"}, out, err), 0);
  EXPECT_EQ(out.str().rfind("*RIGHT x1 y1 x2 y2\n", 0), 0u);
  EXPECT_EQ(RunHelp({"*GOTTO"}, out, err), 2);
  EXPECT_NE(err.str().find("no command or topic '*GOTTO'; did you mean *GOTO?"), std::string::npos) << err.str();
  for (const char* topic : {"keys", "choices", "story", "pocket"}) EXPECT_EQ(RunHelp({topic}, out, err), 0) << topic;
}

}  // namespace km::test
