// kelc explore --coverage: the lcov tracefile of the lines the interpreter read, and the sections
// and lines the report lists as never reached.
#include "explore.h"
#include "test_support.h"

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

}  // namespace km::test
