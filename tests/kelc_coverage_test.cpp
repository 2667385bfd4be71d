// kelc explore --coverage: the lcov tracefile of the lines the interpreter read, and the sections
// and lines the report lists as never reached.
#include "explore.h"
#include "test_support.h"

#include <sstream>

namespace km::test {

namespace {

// The door's section reads on past nothing: the lines after its jump are dead, k3 is never
// reached, and the blank line and the labels' own lines do not count.
const char* kDoor =
    "j1:\n*TEXT\nA door. \n*TEXT\n*KEY\nOpen it\n*KEY\n*GOTO k2\n*TEXT\nNever shown. \n*TEXT\n\n"
    "k2:\n*DONE\n"
    "k3:\n*TEXT\nNobody comes here. \n*TEXT\n*DONE\n";

// The tracefile of kDoor, its lines numbered from `first` (body line 1) in `file`.
std::string Expected(const std::string& file, int first) {
  auto n = [&](int line) { return std::to_string(line + first - 1); };
  std::string s = "TN:kelc_explore\nSF:" + file + "\nFN:" + n(1) + ",j1\nFN:" + n(13) + ",k2\nFN:" + n(15) +
                  ",k3\nFNDA:1,j1\nFNDA:1,k2\nFNDA:0,k3\nFNF:3\nFNH:2\n";
  for (int l = 2; l <= 8; ++l) s += "DA:" + n(l) + ",1\n";
  for (int l = 9; l <= 11; ++l) s += "DA:" + n(l) + ",0\n";
  s += "DA:" + n(14) + ",1\n";
  for (int l = 16; l <= 19; ++l) s += "DA:" + n(l) + ",0\n";
  return s + "LF:15\nLH:8\nend_of_record\n";
}

}  // namespace

TEST(KelcCoverage, TracefileOfTheSourceListsEveryLineAndGenhtmlRendersIt) {
  TempGame game(kDoor, {{"door.src", kDoor}});
  const std::string info = game.Path("door.info").string();
  const Ran r = Kelc("explore --game . --coverage door.info --source door.src", game.Dir());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(info), Expected(game.Path("door.src").string(), 1));
  EXPECT_NE(r.out.find("coverage: 8 of 15 lines reached (53.3%), lcov tracefile door.info\n"
                       "sections never reached: 1\n  k3 (lines 16-19)\n"
                       "lines never reached in the other sections: 1\n  lines 9-11 in j1 (*TEXT)\n"),
            std::string::npos)
      << r.out;

  if (std::system("command -v genhtml >/dev/null 2>&1") != 0) GTEST_SKIP() << "genhtml is not installed";
  const std::string html = game.Path("html").string();
  EXPECT_EQ(std::system(("genhtml -q -o '" + html + "' '" + info + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_NE(ReadText(game.Path("html/index.html")).find("53.3"), std::string::npos);
}

TEST(KelcCoverage, WithoutTheSourceTheBuiltScriptsLinesAreNamed) {
  TempGame game(kDoor);
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.coverageFile = game.Path("door.info").string();
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(Explore(opt, r, error)) << error;
  // The header line and three index lines come before the body.
  EXPECT_EQ(ReadText(opt.coverageFile), Expected(game.Path("KMWIN.dat").string(), 5));
  ASSERT_TRUE(r.coverage.has_value());
  EXPECT_NE(FormatReportJson(r, opt).find("\"coverage\":{\"lines\":15,\"reached\":8,"), std::string::npos)
      << FormatReportJson(r, opt);

  // A source that builds to something else would name the wrong lines.
  WriteText(game.Path("other.src"), std::string(kDoor) + "k4:\n*DONE\n");
  opt.sourceFile = game.Path("other.src").string();
  EXPECT_FALSE(Explore(opt, r, error));
  EXPECT_NE(error.find("does not build to the game's KMWIN.dat"), std::string::npos) << error;
}

// Which counted lines of the story's source the tracefile marks: "+n" reached, "-n" not.
std::string Marks(const std::string& story) {
  TempGame game(story, {{"s.src", story}});
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.coverageFile = game.Path("s.info").string();
  opt.sourceFile = game.Path("s.src").string();
  ExploreReport r;
  std::string error;
  if (!Explore(opt, r, error)) return error;
  std::istringstream in(ReadText(opt.coverageFile));
  std::string line, marks;
  while (std::getline(in, line)) {
    if (line.rfind("DA:", 0) != 0) continue;
    const size_t comma = line.find(',');
    marks += (line.substr(comma + 1) == "0" ? " -" : " +") + line.substr(3, comma - 3);
  }
  return marks;
}

// A line is reached when a command consumes it or the interpreter takes it to act on; a line
// passed over on the way to another is not, and an *ENDIF line does not count.
TEST(KelcCoverage, LinesPassedOverAreNotReached) {
  const struct {
    const char* what;
    const char* story;
    const char* marks;
  } cases[] = {
      {"a false *IF skips to its *ENDIF",
       "j1:\n*KEY\nGo\n*KEY\n*IF Never\n*GOTO k2\n*ENDIF Never\n*DONE\nk2:\n*DONE\n",
       " +2 +3 +4 +5 -6 +8 -10"},
      {"a true *IF runs on into its lines",
       "j1:\n*KEY\nGo\n*KEY\n*IF Go\n*TEXT\nGone. \n*TEXT\n*ENDIF Go\n*DONE\n",
       " +2 +3 +4 +5 +6 +7 +8 +10"},
      {"the text of replies not given",
       "j1:\n*ANSWER0\nSaid. \n*ANSWER5\nNot said. \n*ANSWER\n*DONE\n", " +2 -3 +4 -5 +6 +7"},
      {"an *IF whose *ENDIF never comes reads past the end of the file",
       "j1:\n*KEY\nGo\n*KEY\n*IF Never\n*TEXT\nLost. \n*TEXT\n", " +2 +3 +4 +5 -6 -7 -8"},
  };
  for (const auto& c : cases) EXPECT_EQ(Marks(c.story), c.marks) << c.what;
}

}  // namespace km::test
