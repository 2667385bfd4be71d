// kelc explore on several threads: the report is the one a single thread gives, to the state
// counts and the shortest repros, whatever the schedule.
#include "explore.h"
#include "explore_fixtures.h"
#include "test_support.h"

namespace km::test {

namespace {

// Two *DONE endings, a wrong code, a missing label, a room that loops for ever and a saved game in
// k3b that resumes in k3, a section a player otherwise never reads.
const char* kMaze =
    "j1:\n*KEY\nGo north\nGo south\nGo east\nGo west\n*KEY\n"
    "*IF Go north\n*GOTO k99\n*ENDIF Go north\n"
    "*IF Go south\n*GOTO k2\n*ENDIF Go south\n"
    "*IF Go east\n*GOTO k3b\n*ENDIF Go east\n"
    "*GOTO k4\n"
    "k2:\n*KEY\nWait\n*KEY\n*GOTO k2\n"
    "k3:\n*KEY\nLinger\n*KEY\n*GOTO k3\n"
    "k3b:\n*KEY\nTake ruler\nSit down\n*KEY\n*IF Sit down\n*DONE\n*ENDIF Sit down\n*GOTO k3b\n"
    "k4:\n*KEY\nAsk the guard\n*KEY\n*KEY\ngivefirstdigit\n*KEY\n*KEY\nTry the door\n*KEY\n"
    "*KEY\ngetdigit1\n*KEY\n*TEXT\nThe door opens. \n*TEXT\n*DONE\n";

}  // namespace

TEST(KelcExploreJobs, EveryThreadCountGivesTheSameReport) {
  struct Case {
    const char* name;
    fs::path dir;  // empty: kMaze
    uint64_t maxStates;
    bool reduced = true;
  } cases[] = {
      {"maze", {}, 200000},
      {"maze stopped by the bound", {}, 9},
      // Unreduced, the key keeps what a load leaves in the menu's list after a later keyword
      // has replaced "load": the path of the saved game, in the folder of the thread that saved.
      {"maze unreduced", {}, 200000, false},
      // The demo, pictures and save points included, as far as a small bound.
      {"demo", fs::path(KM_KELC).parent_path() / "game", 1500},
  };
  TempGame maze(kMaze), out("");
  for (const Case& c : cases) {
    ExploreOptions opt;
    opt.gameDir = (c.dir.empty() ? maze.Dir() : c.dir).string();
    opt.maxStates = c.maxStates;
    if (!c.reduced) opt.ReduceNothing();
    opt.coverageFile = (out.Dir() / "explore.info").string();  // the lines read, by any thread
    std::string single;
    for (int jobs : {1, 2, 5}) {
      opt.jobs = jobs;
      ExploreReport r;
      std::string error;
      ASSERT_TRUE(Explore(opt, r, error)) << c.name << ": " << error;
      EXPECT_EQ(r.threads, jobs);
      const std::string json = Timeless(FormatReportJson(r, opt));
      if (jobs == 1) {
        single = json;
        if (c.maxStates < 100) {
          EXPECT_FALSE(r.complete);
        } else if (c.dir.empty()) {
          // The fixture shows each kind of finding.
          EXPECT_TRUE(r.complete);
          EXPECT_EQ(r.endings.size(), 3u) << FormatReport(r, opt);
          EXPECT_EQ(r.fatals.size(), 1u) << FormatReport(r, opt);
          EXPECT_EQ(r.softLocks.size(), 2u) << FormatReport(r, opt);
        }
        continue;
      }
      EXPECT_EQ(json, single) << c.name << " on " << jobs << " threads";
    }
  }
}

}  // namespace km::test
