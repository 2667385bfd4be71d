// The interpreter loop, the command table's dispatch rules, flow control and bad script files.
#include <sys/stat.h>

#include <functional>

#include "commands/interpreter.h"
#include "graphics_fixtures.h"

namespace km::test {

namespace {

// Empty strings mean that nothing was shown: no narration, no visible reply button, no message
// box. Together with ended they tell a stop at a menu, an end by *DONE and a fatal end apart.
struct Outcome {
  std::string narration, reply, box;
  bool ended = false;
};

// Starts a game on `source` (or on raw file bytes) and reports where it stopped.
Outcome Play(const std::string& source) {
  TempGame game(source);
  // The fields are read straight after construction, so the Session must already have run the
  // script to its first stop.
  Session s(game.Dir());
  Outcome o;
  o.narration = s.g().readin.Text2.Text();
  // A caption counts only while the button is visible, so text held by a hidden button is not
  // mistaken for an offered reply.
  o.reply = s.g().readin.Command6.Visible() ? s.g().readin.Command6.Caption() : "";
  o.box = s.LastBoxText();
  o.ended = s.g().ws.Ended();
  return o;
}

// A reply menu of four lines, whose first, "replied", becomes the caption of Command6. Scripts end
// with it where a test needs a stop that is not an end, and clicking Command6 runs on from the
// line after it.
const char* kTalk = "*TALK\nreplied\nb\nc\nclose\n";

}  // namespace

TEST(Interpreter, LinesAndKeywords) {
  // Rows come in three kinds. Those not ended stopped at the "replied" menu, those ended with an
  // empty box reached *DONE, and those with "Unknown Error!" failed. Narration shown before a
  // failure stays, as "last" does. In the two *OPEN rows the line taken as the sound name is
  // tested again only by later table rows: *TALK still opens its menu, while *DONE is passed over
  // and the text after it appears.
  struct Case {
    const char* name;
    std::string source;
    std::string narration, reply, box;
    bool ended;
  } cases[] = {
      {"empty lines after j1 are skipped", std::string("j1:\n\n\n") + kTalk, "", "replied", "", false},
      {"keywords match by prefix", "j1:\n*TEXTXYZ\nhello\n*TEXT\n*DONE\n", "hello", "", "", true},
      {"a lower-case keyword is text", "j1:\n*text\n*TEXT\nok\n*TEXT\n*DONE\n", "ok", "", "", true},
      {"text outside a block does nothing", "j1:\nJust words.\n*DONE\n", "", "", "", true},
      {"the first turn starts at j1", std::string("*TEXT\nnot me\n*TEXT\n*DONE\nj1:\n") + kTalk, "", "replied", "", false},
      {"nothing is read after *DONE", "j1:\n*DONE\n*TEXT\nno\n*TEXT\n", "", "", "", true},
      {"the end of the file without *DONE", "j1:\n*TEXT\nlast\n*TEXT\n", "last", "", "Unknown Error!", true},
      {"a block running past the end", "j1:\n*TEXT\nno closing line\n", "", "", "Unknown Error!", true},
      // *OPEN reads the next line as the sound name; rows after *OPEN are tested against it.
      {"a later row runs on a handler's leftover line", std::string("j1:\n*OPEN\n") + kTalk, "", "replied", "", false},
      {"an earlier row does not", "j1:\n*OPEN\n*DONE\n*TEXT\nstill here\n*TEXT\n*DONE\n", "still here", "", "", true},
      // With fewer than 200 index lines the lookup reads on into the body and hits the end.
      {"jump to a missing label", "j1:\n*GOTO nope\n", "", "", "Unknown Error!", true},
      {"a *GOTO line too short to cut", "j1:\n*GOTO\n", "", "", "Unknown Error!", true},
      {"an *IF line too short to cut", "j1:\n*IF\n", "", "", "Unknown Error!", true},
      {"*IF without its *ENDIF", "j1:\n*IF nothing\n*DONE\n", "", "", "Unknown Error!", true},
      {"an endless loop of jumps", "j1:\n*GOTO k1\nk1:\n*JUMP j1\n", "", "", "Unknown Error!", true},
      {"*GOTO and *JUMP", std::string("j1:\n*JUMP k2\nk1:\n*DONE\nk2:\n*GOTO k3\n*DONE\nk3:\n") + kTalk, "", "replied", "", false},
  };
  for (const Case& c : cases) {
    Outcome o = Play(c.source);
    EXPECT_EQ(o.narration, c.narration) << c.name;
    EXPECT_EQ(o.reply, c.reply) << c.name;
    EXPECT_EQ(o.box, c.box) << c.name;
    EXPECT_EQ(o.ended, c.ended) << c.name;
  }
}

TEST(Interpreter, ARunawayCallEndsOnItsWorkBudget) {
  std::string textLoop = "j1:\n";
  // Each pass reads 3002 lines: the label, a thousand blocks of three lines and the jump.
  for (int i = 0; i < 1000; ++i) textLoop += "*TEXT\nblock " + std::to_string(i) + "\n*TEXT\n";
  textLoop += "*GOTO j1\n";
  // Pictures loaded into the guest slots, ten a command: nothing is drawn, so only the count of
  // pictures can end the call.
  auto loads = [](int n) {
    // The commands add up to exactly n pictures, which the rows on either side of the limit depend
    // on: 23 gives two commands of ten and three of one.
    std::string s;
    for (; n >= 10; n -= 10) s += "*LOADBMP\n10\n2\n2\na\n";
    for (; n > 0; --n) s += "*LOADBMP\n1\n2\n2\na\n";
    return s;
  };
  // The rows are built from the constant, so they follow it if it changes. In the last row two
  // batches of most / 2 + 1 together exceed the limit, for example 51 + 51 against 100, so it
  // passes only if the count starts again with the second call.
  const int most = CallBudget::kMaxPictures;
  const struct {
    const char* what;
    std::string source;
    bool fails;
  } cases[] = {
      {"a jump loop over text blocks", textLoop, true},
      {"a *SHOW loop", "j1:\n*SHOW a.dat\n*GOTO j1\n", true},
      {"a loop skipping an *IF block", "j1:\n*IF never\n*TEXT\nno\n*TEXT\n*ENDIF never\n*GOTO j1\n", true},
      {"a loop of walks on the scene", "j1:\n*RIGHT 0 50 640 50\n*GOTO j1\n", true},
      // One command: a guest figure as wide as the numbers go, walking left for ever.
      {"one endless walk", std::string("j1:\n*LOADGUEST\n2\n1000000000\n300\nG\nM\n*GLEFT 640 300 -1000000000 300\n") + kTalk, true},
      {"one picture too many in one call", "j1:\n" + loads(most + 1) + kTalk, true},
      {"as many pictures as allowed", "j1:\n" + loads(most) + kTalk + kTalk, false},
      // The budget is for one call: the reply starts the next one afresh.
      {"the same pictures over two calls", "j1:\n" + loads(most / 2 + 1) + kTalk + loads(most / 2 + 1) + kTalk, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tiny = SolidBmp(2, 2, 0x00112233);
    // All picture files that the rows name exist, because a missing one would end the game for
    // another reason and with a different box.
    TempGame game(c.source, {{"a.dat", tiny}, {"G1.dat", tiny}, {"G2.dat", tiny}, {"M1.dat", tiny}, {"M2.dat", tiny}});
    Session s(game.Dir());
    // The result is not checked, since a game that ended during start-up has no reply to click. In
    // the passing rows this click begins the second call, which needs the second *TALK to stop at:
    // running off the end of the file would also be fatal.
    s.Click("readin", "Command6");
    EXPECT_EQ(s.g().ws.Ended(), c.fails);
    EXPECT_EQ(s.LastBoxText(), c.fails ? "Unknown Error!" : "");
  }
}

// Texts are compared exactly, both to enter a block and to end a skip. With the caption "Go", the
// line "*IF Go " with its trailing blank does not match. Nesting is not counted: in the last row
// the skip from the outer "*IF a" stops at the inner "*ENDIF a", so the text after it is shown and
// the second "*ENDIF a" has no effect.
TEST(Interpreter, IfBlocks) {
  // The script stops at a reply menu; the test sets ChoiceCaption and a reply click runs on.
  struct Case {
    const char* name;
    std::string caption, block, narration;
  } cases[] = {
      {"exact match runs the block", "Take ball", "*IF Take ball\n*TEXT\nran\n*TEXT\n*ENDIF Take ball\n", "ran"},
      {"an empty text matches an empty caption", "", "*IF \n*TEXT\nran\n*TEXT\n*ENDIF \n", "ran"},
      {"case matters", "take ball", "*IF Take ball\n*TEXT\nran\n*TEXT\n*ENDIF Take ball\n", ""},
      {"a trailing blank counts", "Go", "*IF Go \n*TEXT\nran\n*TEXT\n*ENDIF Go\n*ENDIF Go \n", ""},
      {"the skip ends only at the same *ENDIF text",
       "x", "*IF Go\n*TEXT\nran\n*TEXT\n*ENDIF go\n*ENDIF Go\n", ""},
      {"skipped lines run nothing, nested *IF included", "x",
       "*IF a\n\n*IF x\n*TEXT\nran\n*TEXT\n*ENDIF x\n*DONE\n*ENDIF a\n", ""},
      {"a nested block with the same text ends the skip early", "x",
       "*IF a\n*IF a\n*ENDIF a\n*TEXT\nrest of outer\n*TEXT\n*ENDIF a\n", "rest of outer"},
  };
  for (const Case& c : cases) {
    TempGame game(std::string("j1:\n") + kTalk + c.block + "*DONE\n");
    Session s(game.Dir());
    // The reply click must leave this value alone. If it stored its own caption, "replied", the
    // rows that expect "ran" would fail.
    s.g().ChoiceCaption = c.caption;
    ASSERT_TRUE(s.Click("readin", "Command6")) << c.name;
    // No box together with an ended game shows that the skip found its *ENDIF and went on to the
    // *DONE added above. A skip that missed it would run to the end of the file and raise the
    // fatal box.
    EXPECT_EQ(s.LastBoxText(), "") << c.name;
    EXPECT_TRUE(s.g().ws.Ended()) << c.name;
    EXPECT_EQ(s.g().readin.Text2.Text(), c.narration) << c.name;
  }
}

TEST(Interpreter, SplitArgs) {
  HeadlessBackend backend;
  Game g(backend);
  // Three cuts are made, each at a single blank, and whatever is left goes whole into Arg4.
  // ScriptLine is used up on the way and ends as that same rest.
  g.ScriptLine = "10 20 30 40 50";
  SplitArgs(g);
  EXPECT_EQ(g.Arg1, "10");
  EXPECT_EQ(g.Arg2, "20");
  EXPECT_EQ(g.Arg3, "30");
  EXPECT_EQ(g.Arg4, "40 50");
  EXPECT_EQ(g.ScriptLine, "40 50");
  // Two blanks in a row enclose an empty argument, so Arg2 is empty and 30 moves to Arg3. The
  // final blank is the third cut and leaves an empty rest.
  g.ScriptLine = "10  30 ";
  SplitArgs(g);
  EXPECT_EQ(g.Arg2, "");
  EXPECT_EQ(g.Arg4, "");
  // One blank allows only the first of the three cuts, and the missing second one throws.
  g.ScriptLine = "10 20";
  EXPECT_THROW(SplitArgs(g), ScriptError);
}

TEST(Interpreter, ResumeJumpsToTheSavedLabel) {
  TempGame game(std::string("j1:\n") + kTalk + "k12:\n*TEXT\nresumed\n*TEXT\n" + kTalk);
  Session s(game.Dir());
  // The saved label carries its colon, like the label line in the script, whereas *GOTO and *JUMP
  // give the name without it.
  s.g().ResumeLabel = "k12:";
  s.g().ResumePending = 1;
  s.g().ws.Dispatch([&] { RunScript(s.g()); });
  // The request is used up by the run, so a later run does not jump again, but the label itself is
  // kept.
  EXPECT_EQ(s.g().ResumePending, 0);
  EXPECT_EQ(s.g().ResumeLabel, "k12:");
  EXPECT_TRUE(s.g().readin.Command6.Visible());
  EXPECT_EQ(s.LastBoxText(), "");
}

TEST(Interpreter, BadScriptFilesEndInTheFatalBox) {
  std::string huge = "0\r\nj1:  3\r\n";
  std::string scrambledText;
  // Script text is stored scrambled, so the keyword has to be scrambled here for the interpreter
  // to recognise it and go on to the line of 4 MiB that follows.
  Scramble("*TEXT", scrambledText);
  huge += scrambledText + "\r\n" + std::string(4 << 20, 'z') + "\r\n";
  std::string garbage;
  // The bytes are the same on every run, so a failure can be repeated. As 7919 is odd, each 256
  // bytes in a row hold every byte value once: 0, 239, 222 and so on.
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  struct Case {
    const char* name;
    std::string bytes, box;
  } cases[] = {
      {"empty file", "", "Unknown Error!"},
      {"header only", "12\r\n", "Unknown Error!"},
      {"offset past the end", "0\r\nj1:  99999\r\n", "Unknown Error!"},
      {"index with no offset", "0\r\nj1:\r\n", "Unknown Error!"},
      {"a code below the offset", std::string("0\r\nj1:  3\r\n") + '\x01' + "\r\n", "Unknown Error!"},
      {"binary garbage", garbage, "Unknown Error!"},
      {"a line of megabytes", huge, "Unknown Error!"},
  };
  for (const Case& c : cases) {
    // With an empty source TempGame builds no script of its own, so KMWIN.dat holds exactly the
    // bytes of the row.
    TempGame game("", {{"KMWIN.dat", c.bytes}});
    Session s(game.Dir());
    EXPECT_TRUE(s.g().ws.Ended()) << c.name;
    ASSERT_EQ(s.backend.boxes.size(), 1u) << c.name;
    EXPECT_EQ(s.backend.boxes[0].title, "KELMOOR CANNOT continue!") << c.name;
    EXPECT_EQ(s.backend.boxes[0].text, c.box) << c.name;
  }
}

TEST(Interpreter, AStoredCodeBelowTheOffsetIsFatalWhereverTheLineLies) {
  // The line is read from the file in blocks: put it before, across and after a block's end, as
  // narration outside a block and inside a skipped *IF block.
  struct Where {
    const char* name;
    std::string block;
  } wheres[] = {{"a plain line", "BADLINE\n"}, {"a skipped line", "*IF nope\nBADLINE\n*ENDIF nope\n"}};
  // The pads gather just below and at 65536 because the header, the index and the first label also
  // take up room, which puts the tested line somewhat further into the file than the pad alone.
  // The good variant is the control: the same file with no byte changed must reach *DONE without a
  // box.
  for (const Where& w : wheres)
    for (size_t pad : {size_t{0}, size_t{65520}, size_t{65530}, size_t{65534}, size_t{65536}, size_t{70000}})
      for (bool bad : {false, true}) {
        const std::string source = "j1:\n" + std::string(pad, 'p') + "\n" + w.block + "*DONE\n";
        std::string bytes, diag;
        std::vector<Diagnostic> diags;
        ASSERT_TRUE(BuildScript(source, bytes, diags));
        std::string stored;
        Scramble("BADLINE", stored);
        const size_t at = bytes.find(stored);
        ASSERT_NE(at, std::string::npos);
        // Only the fourth stored byte of the line changes, so the file keeps its length and the
        // line its place relative to the block's end.
        if (bad) bytes[at + 3] = '\x01';
        TempGame game("", {{"KMWIN.dat", bytes}});
        Session s(game.Dir());
        const std::string where = std::string(w.name) + " after " + std::to_string(pad) + (bad ? " bad" : " good");
        EXPECT_TRUE(s.g().ws.Ended()) << where;
        EXPECT_EQ(s.LastBoxText(), bad ? "Unknown Error!" : "") << where;
      }
}

TEST(Interpreter, MissingScriptAtStartUp) {
  TempGame game("", {});
  Session s(game.Dir());
  EXPECT_TRUE(s.g().ws.Ended());
  ASSERT_EQ(s.backend.boxes.size(), 1u);
  EXPECT_EQ(s.backend.boxes[0].title, "KELMOOR CANNOT continue!");
}

// Only regular files are opened: a FIFO would block the game for ever, a device never ends.
TEST(Interpreter, OnlyRegularFilesAreRead) {
  auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
  // The link itself is harmless; what it leads to is a device. The check therefore has to look at
  // the target, and the test needs no rights to create a device.
  auto zero = [](const fs::path& p) { fs::create_symlink("/dev/zero", p); };
  // The two lambdas have different types, and a braced list needs a single one, hence
  // std::function.
  for (const auto& make : {std::function<void(const fs::path&)>(fifo), std::function<void(const fs::path&)>(zero)}) {
    {
      TempGame game("", {});
      make(game.Path("KMWIN.dat"));
      Session s(game.Dir());
      EXPECT_TRUE(s.g().ws.Ended());
      ASSERT_EQ(s.backend.boxes.size(), 1u);
      EXPECT_EQ(s.backend.boxes[0].title, "KELMOOR CANNOT continue!");
    }
    {
      // Here the script is sound and only the picture is special, so the game starts and then ends
      // with the box for missing files.
      TempGame game(std::string("j1:\n*SHOW x.dat\n") + kTalk);
      make(game.Path("x.dat"));
      Session s(game.Dir());
      EXPECT_TRUE(s.g().ws.Ended());
      EXPECT_EQ(s.LastBoxText(), "KELMOOR files not found!");
    }
  }
}

// Picture and sound names from the script stay inside the game folder: an absolute name or one
// that climbs out is a missing file, whatever lies there, so a script learns nothing of the disk.
TEST(Interpreter, ScriptFileNamesStayInsideTheGameFolder) {
  // One picture is valid and the other is not. Getting the same box for both shows that neither
  // was opened, since their contents would otherwise lead to different results.
  TempGame outside("", {{"pic.dat", SolidBmp(2, 2, 0x00112233)}, {"bad.dat", "not a bitmap"}, {"s.wav", "RIFF"}});
  const std::string away = outside.Path("pic.dat").string();
  // Backslashes separate folders just as slashes do. The second name goes into sub, back to the
  // game folder and into sub again, so it never leaves. The fourth climbs twice after entering sub
  // once, which ends one level above the game folder.
  const struct {
    std::string name;
    const char* box;
  } cases[] = {
      {"sub/pic.dat", ""},
      {"sub\\..\\sub/./pic.dat", ""},
      {"../" + outside.Dir().filename().string() + "/pic.dat", "KELMOOR files not found!"},
      {"sub/../../" + outside.Dir().filename().string() + "/bad.dat", "KELMOOR files not found!"},
      {away, "KELMOOR files not found!"},
      {"\\" + away.substr(1), "KELMOOR files not found!"},
      {"C:\\pic.dat", "KELMOOR files not found!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game(std::string("j1:\n*SHOW ") + c.name + "\n" + kTalk, {{"sub/pic.dat", SolidBmp(2, 2, 0x00445566)}});
    // Both folders side by side, so that "../" reaches the other one.
    const fs::path inside = outside.Dir().parent_path() / (outside.Dir().filename().string() + "_game");
    fs::rename(game.Dir(), inside);
    {
      Session s(inside);
      EXPECT_EQ(s.LastBoxText(), c.box);
    }
    // The session is closed by now, and the folder goes back to the path that game knows before
    // game is destroyed.
    fs::rename(inside, game.Dir());
  }
  // A sound from outside is not opened either.
  TempGame game(std::string("j1:\n*OPEN\n") + outside.Path("s.wav").string() + "\n*PLAY\n" + kTalk);
  Session s(game.Dir());
  // Something must have been sent to the media component, or SoundOpen could be 0 merely because
  // no sound command was carried out.
  ASSERT_FALSE(s.g().mciLog.empty());
  EXPECT_EQ(s.g().SoundOpen, 0);
}

TEST(Interpreter, GoldenTranscripts) {
  // Label k2 directly follows the *IF block, so the script arrives there whether the block runs or
  // is skipped.
  TempGame flow(std::string("j1:\n*TEXT\nA door. \n*TEXT\n") + kTalk +
                "*ANSWER0\nYou knock. \n*ANSWER1\nYou wait. \n*ANSWER\n*IF Continue\n*GOTO k2\n*ENDIF Continue\n"
                "k2:\n*TEXT\nInside. \n*TEXT\n*TALK\nLeave\nStay\nSit\n.\n*DONE\n");
  // The start value is neither of the expected results, so a status that was never written fails
  // the test.
  int status = -1;
  std::string t = Transcript(flow.Dir(), "choose replied\nclick readin.Command1\nclick readin.Command2\nchoose Leave\n", &status);
  EXPECT_EQ(status, 0);
  ExpectGolden("script_flow.jsonl", t);

  // The first choice runs into a jump to a label that the script does not have, so the second one
  // comes when the game is already over. The run reports 3 where a normal end reports 0.
  TempGame fatal("j1:\n*TALK\nGo\nb\nc\n.\n*GOTO nowhere\n");
  t = Transcript(fatal.Dir(), "choose Go\nchoose Go\n", &status);
  EXPECT_EQ(status, 3);
  ExpectGolden("script_fatal.jsonl", t);
}

}  // namespace km::test
