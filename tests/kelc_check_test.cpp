// kelc check and kelc graph: every kind of check on a tiny source with the fault and one without.
#include "check.h"
#include "compiler.h"
#include "graph.h"
#include "test_support.h"

namespace km::test {

namespace {

// Parses and checks one source against a temporary game folder holding `files` (name to content).
// The parser's diagnostics come first in the result, then the checker's, so a caller that indexes
// d[0] sees a parse fault before a check fault. The folder has to outlive CheckScript, which is
// given its path to look up pictures and sounds.
std::vector<Diagnostic> Check(const std::string& source, const std::map<std::string, std::string>& files = {}) {
  TempGame game("", files);
  ScriptModel m;
  std::vector<Diagnostic> d;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
  // compile in a helper that returns one.
  EXPECT_TRUE(ParseScriptModel(source, m, d));
  std::vector<Diagnostic> more = CheckScript(m, game.Dir().string());
  d.insert(d.end(), more.begin(), more.end());
  return d;
}

// Every diagnostic becomes one line under the fixed file name "src", such as "src:3: error: ...".
// Tests compare this text whole, so both the name and the closing line end matter to them.
std::string Dump(const std::vector<Diagnostic>& d) {
  std::string s;
  for (const Diagnostic& x : d) s += FormatDiagnostic("src", x) + "\n";
  return s;
}

// kelc graph of a source, drawn whole or around one section.
std::string Graph(const std::string& source, const std::string& section = "") {
  ScriptModel m;
  std::vector<Diagnostic> d;
  EXPECT_TRUE(ParseScriptModel(source, m, d));
  ScriptFlow flow;
  // Called here only to fill `flow`, which StoryGraph needs next to the model. The diagnostics it
  // returns are dropped, so a source with a missing label or picture can still be drawn.
  CheckScript(m, ".", &flow);
  return StoryGraph(m, flow, section);
}

// Labels j1, k1 .. k(n-1) in index order, each section jumping to the next; the last one ends.
std::string LabelChain(int n) {
  std::string s = "j1:\n";
  for (int i = 1; i < n; ++i) s += "*GOTO k" + std::to_string(i) + "\nk" + std::to_string(i) + ":\n";
  return s + "*DONE\n";
}

}  // namespace

// Table test: each row pairs a source with one fault and a near twin without it. The good twin
// must be free of warnings too, so each of its labels after j1 needs a jump to it and its last
// section must end in *DONE or a jump.
TEST(KelcCheck, EachFaultIsFoundAndItsFixIsClean) {
  // One set of files serves all rows, and only their presence matters, not the one-letter content.
  // F1.dat and F2.dat exist but F3.dat does not, so a *PLOAD count of 2 passes and 3 fails.
  // Park.bmp and pics/Door.bmp are asked for as park.BMP and pics\door.bmp in good sources, which
  // shows that letter case and backslashes do not hinder the lookup.
  const std::map<std::string, std::string> files = {
      {"Park.bmp", "x"}, {"pics/Door.bmp", "x"}, {"P.dat", "x"}, {"A.dat", "x"}, {"B.dat", "x"},
      {"F1.dat", "x"},   {"F2.dat", "x"},        {"bell.wav", "x"}};
  struct Case {
    const char* name;
    std::string bad, good;
    // A part of the expected message, enough to tell it from the other diagnostics that the same
    // source may raise.
    const char* fragment;
    int line;  // of the diagnostic in `bad`
    // True for an error, false for a warning; kelc check fails only on errors.
    bool error;
  } cases[] = {
      {"jump to a missing label", "j1:\n*GOTO k9\nk1:\n*GOTO j1\n", "j1:\n*GOTO k1\nk1:\n*GOTO j1\n",
       "*GOTO target 'k9' is not a label", 2, true},
      {"*JUMP too", "j1:\n*JUMP k1x\n", "j1:\n*JUMP j1\n", "*JUMP target 'k1x' is not a label", 2, true},
      {"label nothing jumps to", "j1:\n*DONE\nk1:\n*DONE\n", "j1:\n*GOTO k1\nk1:\n*DONE\n",
       "label 'k1' is never jumped to", 3, false},
      {"label beyond the 200 index lines", LabelChain(201), LabelChain(200), "target 'k200' is on index line 201", 400,
       true},
      {"*IF without its *ENDIF", "j1:\n*IF a\n*ENDIF A\n*DONE\n", "j1:\n*IF a\n*ENDIF a\n*DONE\n",
       "has no '*ENDIF a' line", 2, true},
      {"*ENDIF text with a trailing blank", "j1:\n*IF a\n*ENDIF a \n*DONE\n", "j1:\n*IF a \n*ENDIF a \n*DONE\n",
       "has no '*ENDIF a' line", 2, true},
      {"*TEXT past the end", "j1:\n*TEXT\nwords\n", "j1:\n*TEXT\nwords\n*TEXT\n*DONE\n",
       "*TEXT block runs past the end", 2, true},
      {"*TALK past the end", "j1:\n*TALK\na\nb\nc\n", "j1:\n*TALK\na\nb\nc\nclose\n*DONE\n",
       "*TALK block runs past the end", 2, true},
      {"*ANSWER past the end", "j1:\n*ANSWER0\nsaid\n", "j1:\n*ANSWER0\nsaid\n*ANSWER end\n*DONE\n",
       "*ANSWER block runs past the end", 2, true},
      {"*BUBBLE past the end", "j1:\n*BUBBLE\n\n\nhi\n", "j1:\n*BUBBLE\n\n\nhi\n*END BUB\n*DONE\n",
       "*BUBBLE block runs past the end", 2, true},
      {"*KEY past the end", "j1:\n*KEY\na\n", "j1:\n*KEY\na\n*KEY\n*DONE\n", "*KEY block runs past the end", 2, true},
      {"*KEY with five content lines", "j1:\n*KEY\na\nb\nc\nd\ne\n*KEY\n*DONE\n", "j1:\n*KEY\na\nb\nc\nd\n*KEY\n*DONE\n",
       "5 content lines", 2, true},
      {"argument line missing", "j1:\n*PWSET\n10\n", "j1:\n*PWSET\n10\n20\n*DONE\n", "*PWSET is missing its y line", 2, true},
      {"argument line not numeric", "j1:\n*FLY\nfast\n1\n2\n3\n*DONE\n", "j1:\n*FLY\n50\n1\n2\n3\n*DONE\n",
       "the delay line of *FLY ('fast') is not a number", 3, true},
      {"inline fields SplitArgs cannot split", "j1:\n*RIGHT 1 2 3\n*DONE\n", "j1:\n*RIGHT 1 2 3 4\n*DONE\n",
       "SplitArgs finds 3", 2, true},
      {"patch slot digit", "j1:\n*SAVE3\n*DONE\n", "j1:\n*SAVE2\n*DONE\n", "*SAVE names slot 3", 2, true},
      {"bare slot command", "j1:\n*BLOAD\n*DONE\n", "j1:\n*BLOAD1\n*DONE\n", "*BLOAD names slot 0", 2, true},
      {"guest slot digit", "j1:\n*WSET0\n1\n1\n*DONE\n", "j1:\n*WSET9\n1\n1\n*DONE\n", "guest slot -1", 2, true},
      {"count above 11", "j1:\n*PLOAD\n12\n1\n1\nF\n*DONE\n", "j1:\n*PLOAD\n2\n1\n1\nF\n*DONE\n", "count 12 is above 11", 3, true},
      {"*XLOADGUEST slot out of range", "j1:\n*LOADBMP\n11\n1\n1\nP\n*XLOADGUEST\n1\n1\nA\nB\n*DONE\n",
       "j1:\n*LOADBMP\n10\n1\n1\nP\n*XLOADGUEST\n1\n1\nA\nB\n*DONE\n", "guest slot 11 (SlotNumber 12", 7, true},
      {"delay below 1", "j1:\n*FLASH\n1\n0\n5\n5\n*DONE\n", "j1:\n*FLASH\n1\n1\n5\n5\n*DONE\n", "delay 0 is below 1 ms", 4,
       false},
      {"picture file missing", "j1:\n*SHOW Parks.bmp\n*DONE\n", "j1:\n*SHOW park.BMP\n*DONE\n",
       "picture file 'Parks.bmp' not found", 2, true},
      {"picture path with a backslash", "j1:\n*RESETB\npics\\Dor.bmp\n1\n1\n1\n1\n*DONE\n",
       "j1:\n*RESETB\npics\\door.bmp\n1\n1\n1\n1\n*DONE\n", "not found", 3, true},
      {"series file missing", "j1:\n*PLOAD\n3\n1\n1\nF\n*DONE\n", "j1:\n*PLOAD\n2\n1\n1\nF\n*DONE\n", "'F3.dat' not found", 6,
       true},
      {"sound file missing", "j1:\n*OPEN\nbells.wav\n*DONE\n", "j1:\n*OPEN\nbell.wav\n*DONE\n",
       "sound file 'bells.wav' not found", 3, false},
      {"keyword in the wrong case", "j1:\n*goto j1\n", "j1:\n*GOTO j1\n",
       "wrong case: '*goto' is not *GOTO; as written the line does nothing (write *GOTO)", 2, true},
      {"mixed case", "j1:\n*Show Park.bmp\n*DONE\n", "j1:\n*SHOW Park.bmp\n*DONE\n", "(write *SHOW)", 2, true},
      {"unknown command", "j1:\n*WALK 1 2\n*DONE\n", "j1:\n*RIGHT 1 2 3 4\n*DONE\n", "'*WALK' looks like a command", 2,
       false},
      {"misspelt command", "j1:\n*GOTTO j1\n*DONE\n", "j1:\n*GOTO j1\n", "'*GOTTO' looks like a command but matches no "
       "keyword; the line does nothing; did you mean *GOTO?", 2, false},
      {"misspelt in lower case", "j1:\n*gotto j1\n*DONE\n", "j1:\n*DONE\n", "'*gotto' looks like a command but matches "
       "no keyword; the line does nothing; did you mean *GOTO?", 2, false},
      {"text line read as a label", "j1:\n*TEXT\nShe said:\n*TEXT\n*DONE\n", "j1:\n*TEXT\nShe said: \n*TEXT\n*DONE\n",
       "label name 'She said' contains blanks; if the line is text, end it with a blank after the colon", 3, true},
      {"text line read as a short label", "j1:\n*TEXT\nYes:\n*TEXT\n*DONE\n", "j1:\n*TEXT\nYes: \n*TEXT\n*DONE\n",
       "label 'Yes' is never jumped to; it stands in a *TEXT block: if the line is text, end it with a blank", 3, false},
      {"short text line read as a label", "j1:\n*TEXT\nAnswer:\n*TEXT\n*DONE\n",
       "j1:\n*TEXT\nAnswer: \n*TEXT\n*DONE\n", "longer than 4 characters; if the line is text, end it with a blank", 3,
       true},
      {"running off the end of the file", "j1:\n*TEXT\nx\n*TEXT\n", "j1:\n*TEXT\nx\n*TEXT\n*DONE\n",
       "run on past the last line", 4, false},
  };
  for (const Case& c : cases) {
    const std::vector<Diagnostic> bad = Check(c.bad, files);
    // The first message holding the fragment is taken and other diagnostics are tolerated. In the
    // first row, for example, k1 is also a label that nothing jumps to, which is a fault of its
    // own.
    const auto hit = std::find_if(bad.begin(), bad.end(), [&](const Diagnostic& d) {
      return d.message.find(c.fragment) != std::string::npos;
    });
    // Fatal because `hit` is dereferenced next. It also ends the whole test, so the rows after a
    // failing one are not tried.
    ASSERT_NE(hit, bad.end()) << c.name << "\n" << Dump(bad);
    EXPECT_EQ(hit->line, c.line) << c.name;
    EXPECT_EQ(hit->error, c.error) << c.name;
    const std::vector<Diagnostic> good = Check(c.good, files);
    EXPECT_TRUE(good.empty()) << c.name << "\n" << Dump(good);
  }
}

TEST(KelcCheck, AnUnclosedBlockIsOneErrorAtItsOpeningLine) {
  // The labels below the opening line are read as lines of the block: nothing else is reported.
  for (const char* src : {"j1:\n*GOTO k1\nk1:\n*TEXT\nwords\n*GOTO k2\nk2:\n*KEY\nGo\n*KEY\n*GOTO k3\nk3:\n*DONE\n",
                          "j1:\n*GOTO k1\nk1:\n*KEY\nGo\nk2:\n*DONE\nk3:\n*GOTO k2\n"}) {
    const std::vector<Diagnostic> d = Check(src);
    // Exactly one diagnostic shows that the open block swallowed the rest. In the second source
    // nothing jumps to k3, which would bring a warning if the line were still taken as a label.
    // The fatal form also protects the d[0] reads below.
    ASSERT_EQ(d.size(), 1u) << src << "\n" << Dump(d);
    EXPECT_EQ(d[0].line, 4);
    EXPECT_NE(d[0].message.find("block runs past the end of the file"), std::string::npos);
  }
}

TEST(KelcCheck, AnIfIsClosedOnlyByALineAfterItAndTheHintIsTheNearestMissAfterIt) {
  // Line 2 closes nothing that follows it; the *IF b on line 4 is closed on line 7.
  const std::vector<Diagnostic> d =
      Check("j1:\n*ENDIF a\n*IF a\n*IF b\n*ENDIF A \n*IF a\n*ENDIF b\n*ENDIF a  \n*DONE\n");
  EXPECT_EQ(Dump(d),
            "src:3: error: *IF block 'a' has no '*ENDIF a' line after it; skipping the block reads to the end of the "
            "file (line 5 reads '*ENDIF A ')\n"
            "src:6: error: *IF block 'a' has no '*ENDIF a' line after it; skipping the block reads to the end of the "
            "file (line 8 reads '*ENDIF a  ')\n");
}

TEST(KelcCheck, CompiledScriptsAreCheckedWithFileLineNumbers) {
  std::string bytes;
  std::vector<Diagnostic> diags;
  // Building succeeds although k9 does not exist: BuildScript does not refuse missing jump
  // targets, so finding them is left to CheckScript.
  ASSERT_TRUE(BuildScript("j1:\n*GOTO k9\n", bytes, diags));
  ScriptModel m;
  ASSERT_TRUE(ParseScriptModel(bytes, m, diags));
  // ParseScriptModel takes both source text and compiled bytes and tells them apart itself; this
  // flag records which it found.
  ASSERT_TRUE(m.compiled);
  const std::vector<Diagnostic> d = CheckScript(m, ".");
  ASSERT_EQ(d.size(), 1u) << Dump(d);
  EXPECT_EQ(d[0].line, 4);  // header, one index line, then body line 2
  EXPECT_EQ(d[0].message, "*GOTO target 'k9' is not a label");

  // An index key wider than five columns is never matched by the reader.
  const std::string index = "abcde:0\r\n";
  const std::string body = "\r\n";  // one empty body line
  // The first line is a number worked out from the index length: "abcde:0" with CR LF is 9 bytes,
  // so it reads 4. With its colon, the key "abcde:" takes six columns, one too many.
  const std::string file = std::to_string(index.size() - 5) + "\r\n" + index + body;
  ScriptModel wide;
  std::vector<Diagnostic> wd;
  ASSERT_TRUE(ParseScriptModel(file, wide, wd));
  ASSERT_FALSE(wd.empty());
  EXPECT_EQ(wd[0].line, 2);
  EXPECT_NE(wd[0].message.find("longer than 5 columns"), std::string::npos) << wd[0].message;
}

TEST(KelcCheck, TheModelHoldsEachLineAsThePlainTextTheGameReads) {
  // Source lines are kept converted to Windows-1252 (shorter than their UTF-8), a line that is not
  // UTF-8 as it stands; CR LF and LF ends and a last line without one.
  const std::string source = "j1:\r\nCaf\xc3\xa9 \xc3\xbc\xc3\xbc\n\n\xff\xfe raw\nk1:\n*DONE";
  ScriptModel m;
  std::vector<Diagnostic> d;
  ASSERT_TRUE(ParseScriptModel(source, m, d));
  // The second line shrinks from 10 bytes of UTF-8 to 7, one for each character. Six entries also
  // show that the empty line is kept and that the unterminated last line counts.
  const std::vector<std::string> lines = {"j1:", "Caf\xe9 \xfc\xfc", "", "\xff\xfe raw", "k1:", "*DONE"};
  ASSERT_EQ(m.lines.size(), lines.size());
  for (size_t j = 0; j < lines.size(); ++j) EXPECT_EQ(m.lines[j], lines[j]) << j;
  ASSERT_EQ(m.labels.size(), 2u);
  // `start` is the 0-based index of the line after the label: "k1:" is lines[4], so its section
  // begins at 5. LineNo gives the 1-based number for reports, hence 5 for index 4.
  EXPECT_EQ(m.labels[1].start, 5u);
  EXPECT_EQ(m.LineNo(4), 5);

  // Compiled, the same lines (the one that cannot be stored left out), found by their bytes.
  std::string bytes;
  ASSERT_TRUE(BuildScript("j1:\r\nCaf\xc3\xa9 \xc3\xbc\xc3\xbc\n\nk1:\n*DONE", bytes, d));
  ScriptModel c;
  ASSERT_TRUE(ParseScriptModel(bytes, c, d));
  const std::vector<std::string> stored = {"j1:", "Caf\xe9 \xfc\xfc", "", "k1:", "*DONE"};
  ASSERT_EQ(c.lines.size(), stored.size());
  // Finds the offset of the first body line by walking back from the end of the file, counting
  // each line's bytes plus CR LF. The five lines take 5 + 9 + 2 + 5 + 7 = 28 bytes, so the header
  // and index need not be measured.
  size_t at = bytes.size();
  for (size_t j = stored.size(); j-- > 0;) at -= stored[j].size() + 2;
  for (size_t j = 0; j < stored.size(); ++j) {
    EXPECT_EQ(c.lines[j], stored[j]) << j;
    // Byte positions in the model are 1-based while `at` is a 0-based offset, hence the + 1.
    EXPECT_EQ(c.ByteStart(j), static_cast<int64_t>(at) + 1) << j;
    EXPECT_EQ(c.LineAtByte(c.ByteStart(j)), static_cast<int64_t>(j)) << j;
    // Counts the lines that start at or before the byte, so the start of line j already includes
    // line j itself.
    EXPECT_EQ(c.LinesUpTo(c.ByteStart(j)), j + 1) << j;
    if (!stored[j].empty()) {
      // Only the exact first byte of a line maps to an index; a byte further inside gives -1.
      EXPECT_EQ(c.LineAtByte(c.ByteStart(j) + 1), -1) << j;
    }
    at += stored[j].size() + 2;
  }
  // The position just past the last byte is valid and yields the line count, here 5, meaning the
  // end of the script. That differs from the -1 given inside a line.
  EXPECT_EQ(c.LineAtByte(c.fileSize + 1), static_cast<int64_t>(stored.size()));
  ASSERT_NE(c.Find("k1"), nullptr);
  EXPECT_EQ(c.Find("k1")->start, 4u);
  EXPECT_EQ(c.LineNo(0), 4);  // header, two index lines
}

TEST(KelcCheck, CommandLineReportsOnStandardErrorWithASummaryAndFailsOnErrors) {
  TempGame game("", {{"story.src", "j1:\n*TEXT\nHi. \n*TEXT\n*GOTO k99\n"},
                     {"warn.src", "j1:\n*ZZZZZZ j1\n*DONE\n"},
                     {"clean.src", "j1:\n*DONE\n"}});
  const std::string path = (game.Dir() / "story.src").string();
  struct Case {
    std::string file;
    int status;
    std::string err;
  } cases[] = {
      {"story.src", 1, path + ":5: error: *GOTO target 'k99' is not a label\n1 error, 0 warnings\n"},
      {"warn.src", 0, (game.Dir() / "warn.src").string() +
                          ":2: warning: '*ZZZZZZ' looks like a command but matches no keyword; the line does nothing\n"
                          "0 errors, 1 warning\n"},
      {"clean.src", 0, "0 errors, 0 warnings\n"},
  };
  // Runs the command in process with its own streams, so the output can be compared exactly. The
  // rows cover both exit codes: an error gives 1, while a warning alone or a clean source gives 0.
  // The singular and plural words in the summary are part of the comparison.
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunCheck({(game.Dir() / c.file).string()}, out, err), c.status) << c.file;
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(KelcCheck, BuildRunsTheSameChecksAndRefusesOnErrorsUnlessForced) {
  TempGame game("", {{"bad.src", "j1:\n*Show Park.bmp\n*DONE\n"}, {"good.src", "j1:\n*TEXT\nHi. \n*TEXT\n*DONE\n"}});
  // Runs in the game folder, so the relative names resolve there. The summary counts one error
  // although Park.bmp does not exist either: a keyword in the wrong case is not read as *SHOW, so
  // its picture is not looked up.
  const Ran refused = Kelc("build bad.src -o KMWIN.dat", game.Dir());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("bad.src:2: error: keyword in the wrong case"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("1 error, 0 warnings\nkelc build: nothing written"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(game.Path("KMWIN.dat")));
  // With --force the same faulty source is written and the status is 0, even though its error
  // remains.
  EXPECT_EQ(Kelc("build bad.src -o KMWIN.dat --force", game.Dir()).status, 0);
  EXPECT_TRUE(fs::exists(game.Path("KMWIN.dat")));
  const Ran clean = Kelc("build good.src -o out/KMWIN.dat", game.Dir());
  EXPECT_EQ(clean.status, 1);  // the game folder, that of -o, does not exist yet
  fs::create_directories(game.Path("out"));
  const Ran built = Kelc("build good.src -o out/KMWIN.dat", game.Dir());
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.err, "0 errors, 0 warnings\n");
}

// The script is compiled from the lines that were checked: a source changed after the check (a
// line turned into a fault, a section added) is not built, and the script built before stays.
TEST(KelcCheck, BuildCompilesOnlyTheLinesThatWereChecked) {
  const std::string checked = "j1:\n*TEXT\nHi. \n*TEXT\n*DONE\n";
  TempGame game("", {{"s.src", checked}});
  const std::string src = game.Path("s.src").string(), out = game.Path("KMWIN.dat").string();
  std::vector<Diagnostic> diags;
  // The digest ties the build to the text that was checked: the file is read again from disk and
  // compiled only if its lines still match.
  EXPECT_EQ(BuildScriptFile(src, out, DigestOfLines(checked), diags), BuildOutcome::Built);
  std::string expected;
  // Compiling the same text in memory gives the reference bytes, used here and again after each
  // refused build.
  ASSERT_TRUE(BuildScript(checked, expected, diags));
  EXPECT_EQ(ReadText(out), expected);
  for (const char* changed : {"j1:\n*Show Park.bmp\n*DONE\n", "j1:\n*TEXT\nHi. \n*TEXT\n*DONE\nk2:\n*DONE\n"}) {
    WriteText(game.Path("s.src"), changed);
    // The digest passed is still that of the old text while the file on disk has changed, so the
    // outcome is Changed and `out` is left untouched.
    EXPECT_EQ(BuildScriptFile(src, out, DigestOfLines(checked), diags), BuildOutcome::Changed) << changed;
    EXPECT_EQ(ReadText(out), expected) << changed;  // the script built before stays as it was
  }
}

TEST(KelcGraph, LabelsAndGuardedJumps) {
  const std::string src =
      "j1:\n*KEY\nTake ball\nLeave\n*KEY\n*IF Take ball\n*IF checked\n*GOTO k2\n*ENDIF checked\n*ENDIF Take ball\n"
      "*JUMP k9\nk2:\n*TEXT\nOn. \n*TEXT\nk3:\n*DONE\n";
  // Nested *IF guards are joined from the outermost inwards, giving "Take ball / checked". The
  // *JUMP stands outside both blocks, so its edge is bold, and its missing target k9 is still
  // drawn, in red. k2 has no jump at its end and gets a dashed edge to the label below it.
  const std::string dot = Graph(src);
  for (const char* edge : {"\"j1\" -> \"k2\" [label=\"Take ball / checked\"];",
                           "\"j1\" -> \"k9\" [style=bold];",
                           "\"k9\" [color=red, fontcolor=red, xlabel=\"not a label\"];",
                           "\"k2\" -> \"k3\" [label=\"reads on\", style=dashed];",
                           "\"k3\" -> \"*DONE\";"})
    EXPECT_NE(dot.find(edge), std::string::npos) << edge << "\n" << dot;
  EXPECT_EQ(dot.find("\"j1\" -> \"k2\" [style=dashed"), std::string::npos) << "j1 ends with a jump\n" << dot;
}

TEST(KelcGraph, MergesParallelJumpsShortensLabelsClustersScenesAndDrawsOneSection) {
  // Five guarded jumps from k1 to k2, one with a long guard; k1 and k2 show the same picture,
  // k3 another; k0 shows none and reads on into k1.
  const std::string src =
      "j1:\n*GOTO k0\nk0:\nk1:\n*SHOW street.dat\n*KEY\na\nb\n*KEY\n"
      "*IF a\n*GOTO k2\n*ENDIF a\n*IF b\n*GOTO k2\n*ENDIF b\n*IF c\n*GOTO k2\n*ENDIF c\n*IF d\n*GOTO k2\n*ENDIF d\n"
      "*IF a very long choice caption that goes on\n*GOTO k2\n*ENDIF a very long choice caption that goes on\n"
      "*GOTO k3\nk2:\n*SHOW street.dat\n*GOTO k3\nk3:\n*SHOW shop.dat\n*DONE\n";
  const std::string dot = Graph(src);
  auto count = [&](const std::string& text) {
    size_t n = 0;
    // Counts how often a text occurs; the next search starts one character after the last hit.
    for (size_t at = dot.find(text); at != std::string::npos; at = dot.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\"k1\" -> \"k2\""), 1u) << dot;
  // The five guards share one edge that names the first three and counts the rest, 5 - 3 = 2. The
  // \\n stays a backslash and an n in the output, which Graphviz reads as a line break.
  EXPECT_NE(dot.find("\"k1\" -> \"k2\" [label=\"a\\nb\\nc\\n(+2 more)\"];"), std::string::npos) << dot;
  // Drawn around k1, the graph keeps only the edges that touch it: k0 leads in and k3 is led to.
  // j1 -> k0 and k2 -> k3 touch just its neighbours and are left out, as is the node j1 itself.
  const std::string one = Graph(src, "k1");
  EXPECT_EQ(one.find("\"j1\" -> \"k0\""), std::string::npos) << one;
  EXPECT_NE(one.find("\"k0\" -> \"k1\""), std::string::npos) << one;
  EXPECT_NE(one.find("\"k1\" -> \"k3\""), std::string::npos) << one;
  EXPECT_EQ(one.find("\"k2\" -> \"k3\""), std::string::npos) << one;
  EXPECT_EQ(one.find("\"j1\";"), std::string::npos) << one;
  // One box for street.dat holding k0 (which reads on into it), k1 and k2; shop.dat alone has none.
  const size_t box = dot.find("label=\"street.dat\"");
  ASSERT_NE(box, std::string::npos) << dot;
  // Cuts out the text from the box's label to the next closing brace, so that the nodes found are
  // those inside this cluster and not elsewhere in the graph.
  const std::string cluster = dot.substr(box, dot.find('}', box) - box);
  for (const char* n : {"\"k0\";", "\"k1\";", "\"k2\";"}) EXPECT_NE(cluster.find(n), std::string::npos) << n << cluster;
  EXPECT_EQ(dot.find("label=\"shop.dat\""), std::string::npos);

  // The long guard needs a graph of its own, since above it is the fifth on its edge and hidden in
  // "(+2 more)".
  const std::string longGuard = Graph(
      "j1:\n*IF a very long choice caption that goes on\n*GOTO j1\n*ENDIF a very long choice caption that goes on\n*DONE\n");
  // The 39-character guard is cut to its first 25 characters plus three dots, 28 in all.
  EXPECT_NE(longGuard.find("[label=\"a very long choice captio...\"]"), std::string::npos) << longGuard;
}

}  // namespace km::test
