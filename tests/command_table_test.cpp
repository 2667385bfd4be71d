// The command table's shape columns (inline fields, argument lines, block) against the handlers:
// kelc check trusts the table, so every row is fed a line of its command with exactly the lines
// its shape describes, and its handler must read exactly those.
#include "commands/handlers.h"
#include "commands/interpreter.h"
#include "graphics_fixtures.h"
#include "test_support.h"

namespace km::test {

namespace {

// What each kind of argument line is fed, and the file it needs.
struct ArgKind {
  char kind;
  const char* line;
  const char* file;  // "" = none
};
constexpr ArgKind kArgKinds[] = {
    {'n', "1", ""},                 // a number
    {'f', "pic.bmp", "pic.bmp"},    // a file name used as written
    {'d', "pic", "pic.dat"},        // a name + ".dat"
    {'b', "pic", "pic1.dat"},       // the base name of a series of count (1) frames
    {'s', "beep.wav", "beep.wav"},  // a sound name
};

// The lines of each block, as a script would write them for the fixture's state.
std::string BlockLines(Block b) {
  switch (b) {
    case Block::None:
      return "";
    case Block::Text:
      return "Some narration. \n*TEXT\n";
    case Block::Talk:
      return "Ask\nGreet\nLeave\nclose\n";
    case Block::Key:
      return "Take ball\nLook around\n*KEY\n";
    case Block::Bubble:
      return "skipped\nskipped\n*END BUB\n";  // no text: the random stop plays no part
    case Block::Answer:
      return "You asked.\n*ANSWER\n";
  }
  return "";
}

// The command line itself, its inline fields included.
std::string CommandLine(const CommandRow& row) {
  const std::string kw = row.keyword;
  if (row.block == Block::Answer) return kw + "0";  // the section of reply 0
  switch (row.inl) {
    case Inline::None:
      return kw;
    case Inline::Label:
      return kw + " k2";
    case Inline::IfText:
      return kw + " Wait";
    case Inline::Fields4:
      return kw + " 1 2 3 4";
    case Inline::FileName:
      return kw + " pic.bmp";
    case Inline::SlotDigit:
      return kw + "1";
  }
  return kw;
}

}  // namespace

TEST(CommandTable, EveryHandlerReadsExactlyTheLinesOfItsShape) {
  for (const CommandRow& row : kCommands) {
    SCOPED_TRACE(row.keyword);
    std::string args;
    std::map<std::string, std::string> files;
    for (const char* c = row.lines; *c; ++c) {
      const ArgKind* k = std::find_if(std::begin(kArgKinds), std::end(kArgKinds),
                                      [c](const ArgKind& a) { return a.kind == *c; });
      ASSERT_NE(k, std::end(kArgKinds)) << "argument kind " << *c;
      args += std::string(k->line) + "\n";
      if (*k->file) files[k->file] = SolidBmp(4, 4, 0x00112233);
    }
    if (row.inl == Inline::FileName) files["pic.bmp"] = SolidBmp(4, 4, 0x00112233);
    files["guest1.dat"] = SolidBmp(4, 4, 0x00445566);
    // The game starts with a guest series loaded (the guest walks and *XLOADGUEST need one) and
    // waits. The command is fed at k1; a jump lands at k2.
    TempGame game("j1:\n*LOADGUEST\n1\n4\n4\nguest\nguest\n*KEY\nWait\n*KEY\n*GOTO j1\nk1:\n" +
                      CommandLine(row) + "\n" + args + BlockLines(row.block) + "k2:\nNEXT\nAFTER\n",
                  files);
    Session s(game.Dir());
    Game& g = s.g();
    ASSERT_FALSE(g.ws.Ended()) << s.LastBoxText();
    g.ChoiceCaption = "Wait";  // *IF Wait runs its block
    g.AnswerIndex = 0;         // *ANSWER0 is the section of the reply chosen
    bool failed = false;
    g.ws.Dispatch([&] {
      try {
        SeekLabel(g, "k1");
        NextLine(g);
        g.budget = {};
        row.handler(g);
      } catch (const ScriptError&) {
        failed = true;
      }
    });
    EXPECT_FALSE(failed) << "the handler failed on its own shape";
    EXPECT_TRUE(s.backend.boxes.empty()) << s.LastBoxText();
    std::string next;
    try {
      next = NextLine(g);
    } catch (const ScriptError&) {
      next = "(the end of the file)";
    }
    // Every command but a jump leaves the line after its shape unread.
    EXPECT_EQ(next, row.inl == Inline::Label ? "NEXT" : "k2:")
        << "shape '" << row.lines << "' with " << CommandLine(row);
  }
}

}  // namespace km::test
