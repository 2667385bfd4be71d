// kelc explore --random: seeded random playthroughs report what the search reports, the same for
// any number of threads, and reach what a breadth-first search within a bound does not.
#include "explore.h"
#include "explore_fixtures.h"
#include "test_support.h"

namespace km::test {

namespace {

ExploreReport Play(const ExploreOptions& opt) {
  ExploreReport r;
  std::string error;
  EXPECT_TRUE(Explore(opt, r, error)) << error;
  r.seconds = 0;
  r.threads = 0;
  return r;
}

}  // namespace

TEST(KelcRandom, FindsWhatTheSearchFindsAndTheSameWhateverTheThreads) {
  TempGame game(kCrossing);
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.playthroughs = 40;
  opt.seed = 7;
  opt.maxSteps = 100;
  opt.jobs = 1;
  const ExploreReport one = Play(opt);
  const std::string text = FormatReport(one, opt);
  ASSERT_EQ(one.endings.size(), 2u) << text;
  EXPECT_EQ(one.endings[0].line, 27);
  EXPECT_EQ(Captions(one.endings[0].path), std::vector<std::string>{"Go east"});
  EXPECT_EQ(one.endings[1].line, 32);
  ASSERT_EQ(one.fatals.size(), 1u) << text;
  EXPECT_EQ(one.fatals[0].line, 12);
  EXPECT_EQ(Captions(one.fatals[0].path), std::vector<std::string>{"Go north"});
  // A playthrough that goes south loops until the step limit; the search from there proves the
  // lock, which began with the first step south.
  ASSERT_EQ(one.softLocks.size(), 1u) << text;
  EXPECT_EQ(one.softLocks[0].label, "k2:");
  EXPECT_EQ(Captions(one.softLocks[0].path), std::vector<std::string>{"Go south"});
  EXPECT_EQ(one.unreached, std::vector<std::string>{"k5"});
  EXPECT_FALSE(one.complete);

  for (int jobs : {3, 8}) {
    opt.jobs = jobs;
    EXPECT_EQ(FormatReport(Play(opt), opt), text) << jobs << " threads";
  }
  opt.seed = 8;
  EXPECT_NE(FormatReport(Play(opt), opt), text) << "another seed plays other playthroughs";

  const Ran cli = Kelc("explore --game . --random 40 --seed 7 --max-steps 100 --jobs 2 --json", game.Dir());
  EXPECT_EQ(cli.status, 1) << cli.err;
  EXPECT_NE(cli.out.find("\"random\":{\"playthroughs\":40,\"max_steps\":100,"), std::string::npos) << cli.out;
}

// Forty rooms one after the other, each offering three things to take: the eight ways of holding
// them (each decides a way in the last room) make a breadth-first search spend its states on the
// first rooms, while a random walk soon reaches the last room, which jumps to a label that does
// not exist.
TEST(KelcRandom, ADeepWalkFindsTheFatalErrorABoundedSearchMisses) {
  std::string story = "j1:\n*GOTO k1\n";
  for (int k = 1; k < 40; ++k)
    story += "k" + std::to_string(k) + ":\n*KEY\nTake ruler\nTake snips\nTake pencils\n" +
             "Walk on\n*KEY\n*IF Walk on\n*GOTO k" + std::to_string(k + 1) + "\n*ENDIF Walk on\n*GOTO k" +
             std::to_string(k) + "\n";
  story += "k40:\n*KEY\nchain\n*KEY\n*IF Push door\n*GOTO k40\n*ENDIF Push door\n"
           "*IF Use bare hands\n*GOTO k40\n*ENDIF Use bare hands\n*KEY\nOpen box\n*KEY\n*GOTO k99\n";
  const int fatalLine = static_cast<int>(SplitLines(story).size());
  TempGame game(story);
  TempGame out("");
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.reproDir = out.Dir().string();
  opt.maxStates = 100;
  ExploreReport bounded = Play(opt);
  EXPECT_FALSE(bounded.complete);
  EXPECT_TRUE(bounded.fatals.empty()) << FormatReport(bounded, opt);

  opt.playthroughs = 4;
  const ExploreReport r = Play(opt);
  ASSERT_EQ(r.fatals.size(), 1u) << FormatReport(r, opt);
  EXPECT_LT(r.states, opt.maxStates) << "the walks pass through fewer states than the search kept";
  EXPECT_EQ(r.fatals[0].line, fatalLine);
  EXPECT_EQ(r.fatals[0].text, "*GOTO k99");
  ASSERT_FALSE(r.fatals[0].repro.empty());
  int status = 0;
  Transcript(game.Dir(), ReadText(r.fatals[0].repro), &status, opt.seed);
  EXPECT_EQ(status, 3);
}

}  // namespace km::test
