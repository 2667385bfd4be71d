// The explorer's reductions are sound: on generated stories the reduced and the unreduced search
// find the same endings, fatal errors, soft-locks and unreached labels, at the same depths. Its
// transition cache changes no report at all.
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "commands/choices.h"
#include "commands/key.h"
#include "commands/vocabulary.h"
#include "explore.h"
#include "explore_fixtures.h"
#include "test_support.h"

namespace km::test {

namespace {

// The sanitizer build plays each story some twenty times slower: it checks a sample.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kStories = 40;
constexpr uint32_t kFinerStories = 60;  // enough for a few cases of each finer read
#else
constexpr uint32_t kStories = 300;
constexpr uint32_t kFinerStories = 150;
#endif

// A small story over a few sections, some with an entry part or a sub-section: checks of the
// *KEY table, menus of choices whose effects read and write the story, *IF blocks and chains of
// them on the captions and outcome words they leave, jumps back and forth, endings, a missing
// label, a drawing command, a short effect and a code entry now and then, and a bank slot chosen
// by one command and read by another, which fails one way or another by the slot, and an effect
// that runs on beside the script. Now and then a section k8, which one section's menu leads to
// and the jumps may go to, checks the draks and the fluffy (the first menu offers it) and jumps
// back to itself from each of a chain of *IF blocks on the outcome words, or after them: a loop
// that never hands control back, ended by the work budget at the line of the way it took.
std::string GenerateStory(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  // The bank slots draw from their own generator, so that the rest of each story stays as it was.
  std::mt19937 slots(seed ^ 0x5EEDu);
  auto slotChance = [&](int percent) { return static_cast<int>(slots() % 100) < percent; };
  // So do the Buddah purchases and the checks that read them.
  std::mt19937 buys(seed ^ 0xB0D7u);
  auto buyChance = [&](int percent) { return static_cast<int>(buys() % 100) < percent; };
  const std::string bought[] = {"Buy Fluffy", "Buy Tobbin", "Buy Pellow"};
  std::mt19937 loops(seed ^ 0x1009u);  // and the loop
  auto loopChance = [&](int percent) { return static_cast<int>(loops() % 100) < percent; };
  const bool runaway = loopChance(10);
  const int into = 1 + static_cast<int>(loops() % 2);  // the section whose menu leads to it
  const std::vector<std::string> choices = {
      "Take card", "Enter city", "Wait around", "Go to key store", "Pay air tax", "Enter park", "Take snips",
      "Take ruler", "Take crowbar", "Take draks", "Use crowbar", "See Beach...", "Talk to guard", "Escape",
      "Take lazor", "Take power cell", "Fire lazor", "Buy Zen", "Buy Fluffy", "Give lady a drak", "Take pencils",
      "Take radio", "Respond", "Take ball"};
  const std::vector<std::string> checks = {
      "checkwell", "checkgars", "checklady", "checkbuddah", "checkteller", "checkbankcard", "bankcard",
      "desertmap", "checkdesertmap", "checkforcell", "checkzendraks", "checktax", "checkforguard", "checkzen",
      "checkfluffy", "chain", "Open box", "Check pockets", "checkmailbox", "givefirstdigit", "Nothing special"};
  // Captions the checks, generators and choice effects can leave behind.
  const std::vector<std::string> words = {
      "welled", "gared", "ladied", "Buy Buddah NOT", "buddahed", "nocash", "nobankcard", "bankcarded",
      "desertmapon", "nodesertmap", "nothing special", "nozendraks", "zened", "Tax not paid", "showguard",
      "no zen", "fluffy NOT", "Use ruler", "Push door", "Use snips", "Use bare hands", "Use pencils",
      "Use radio", "Use crowbar", "Show crowbar", "Show map", "mailed", "Enter city police", "police lazor you",
      "Go to key store NOT", "Tax paid", "Enter park NOT", "See Beach... NOT", "Escape NOT", "Fire lazor NOT",
      "No more draks"};
  // The outcome words some checks leave, for chains of *IF blocks on them.
  const std::map<std::string, std::vector<std::string>> outcomes = {
      {"checkwell", {"welled"}},         {"checkgars", {"gared"}},
      {"checklady", {"ladied"}},         {"checkbankcard", {"nobankcard", "bankcarded"}},
      {"checkteller", {"nocash"}},       {"checkzendraks", {"nozendraks", "zened"}},
      {"checktax", {"Tax not paid"}},    {"checkbuddah", {"Buy Buddah NOT", "buddahed"}},
      {"checkmailbox", {"mailed"}},      {"checkforguard", {"showguard"}},
      {"Nothing special", {"nothing special"}}};
  // The answers some generators word by what the story holds, each with the choice that takes
  // what decides it.
  const std::map<std::string, std::vector<std::pair<std::string, std::string>>> offers = {
      {"chain", {{"Use ruler", "Take ruler"}, {"Push door", "Take ruler"}, {"Use snips", "Take snips"},
                 {"Use bare hands", "Take snips"}}},
      {"Open box", {{"Use pencils", "Take pencils"}, {"Pull open", "Take pencils"}, {"Use radio", "Take radio"},
                    {"Use pass card", "Take radio"}}},
      {"Check pockets", {{"Show map", "Respond"}, {"Show key", "Respond"}}}};
  // An answer each of them offers whatever the story holds.
  const std::map<std::string, std::string> fixed = {
      {"chain", "Use key"}, {"Open box", "Use key"}, {"Check pockets", "Show drak"}};
  std::string taking;  // a choice the next menu offers
  const int sections = 3 + static_cast<int>(rng() % 3);
  auto label = [](int k) { return k == 0 ? std::string("j1") : "k" + std::to_string(k); };
  // Some sections have an entry part before their label that the script runs on from (k2a) or
  // a sub-section after their checks (k2b): jumps go to either, and both save as k2.
  std::vector<std::string> jumps;
  std::vector<bool> entry, sub;
  for (int k = 0; k < sections; ++k) {
    entry.push_back(k > 0 && chance(30));
    sub.push_back(chance(30));
    jumps.push_back(label(k));
    if (entry.back()) jumps.push_back(label(k) + "a");
    if (sub.back()) jumps.push_back(label(k) + "b");
  }
  if (runaway) jumps.push_back("k8");
  auto target = [&]() {
    const int r = static_cast<int>(rng() % 100);
    if (r < 6) return std::string("*DONE\n");
    if (r < 9) return std::string("*GOTO zz\n");  // not a label: a fatal error
    return "*GOTO " + jumps[rng() % jumps.size()] + "\n";
  };
  std::string s;
  for (int k = 0; k < sections; ++k) {
    if (entry[static_cast<size_t>(k)]) s += label(k) + "a:\n*TEXT\nOn the way. \n*TEXT\n";
    s += label(k) + ":\n*TEXT\nSection " + std::to_string(k) + ". \n*TEXT\n";
    // A command that draws and hands nothing back, or a short effect whose end clicks the first
    // answer, between the way in and what the section offers.
    if (chance(30)) s += "*COPYBACKTOWORK\n";
    // An effect that runs on beside the script, and beside the next one.
    if (slotChance(8)) s += "*FLY\n5\n2\n0\n0\n";
    if (chance(10)) s += "*PFADE\n2\n10\n0\n0\n";
    // A bank slot read, then perhaps chosen for the sections after: slot 0 is outside the bank,
    // slot 3 names a picture file that is missing.
    if (slotChance(6)) s += "*XLOADGUEST\n10\n10\nguy\nguym\n";
    if (slotChance(35)) s += slotChance(50) ? "*BSAXY0\n" : "*BSAXY3\n";
    // A check of the purchases deciding a jump, and a menu that buys two of the three.
    if (buyChance(30)) {
      const bool any = buyChance(65);
      const std::string w = any ? "buddahed" : "fluffy NOT";
      const std::string to = buyChance(30) ? "*DONE\n" : "*GOTO " + jumps[buys() % jumps.size()] + "\n";
      s += std::string("*KEY\n") + (any ? "checkbuddah" : "checkfluffy") + "\n*KEY\n*IF " + w + "\n" + to + "*ENDIF " + w + "\n";
    }
    if (buyChance(35)) {
      const size_t left = buys() % 3;
      s += "*KEY\n" + bought[(left + 1) % 3] + "\n" + bought[(left + 2) % 3] + "\n*KEY\n";
    }
    for (int c = static_cast<int>(rng() % 3); c-- > 0;) {
      const std::string check = pick(checks);
      s += "*KEY\n" + check + "\n*KEY\n";
      if (check == "givefirstdigit") s += "*KEY\nOn\n*KEY\n";
      const auto said = outcomes.find(check);
      const auto worded = offers.find(check);
      std::string w;  // the answer it words that the section's blocks may tell apart
      if (worded != offers.end()) std::tie(w, taking) = worded->second[rng() % worded->second.size()];
      if (!w.empty() && chance(60)) {
        // An answer the generator words one way or the other, told apart by narration at most
        // before both ways come to the next block, to one label by jumps of their own, or to a
        // check that always leaves one word; or, after another answer's click stops without a
        // menu (a code digit shown), deciding a jump when the worded answer is clicked then.
        const std::string narrated = "*IF " + w + "\n*TEXT\nSo you do. \n*TEXT\n";
        switch (rng() % 4) {
          case 0:
            if (chance(50)) s += narrated + "*ENDIF " + w + "\n";
            break;
          case 1: {
            const std::string to = "*GOTO " + jumps[rng() % jumps.size()] + "\n";
            s += narrated + to + "*ENDIF " + w + "\n" + to;
            break;
          }
          case 2: s += narrated + "*ENDIF " + w + "\n*KEY\nNothing special\n*KEY\n"; break;
          default: {
            const std::string& other = fixed.at(check);
            s += "*IF " + other + "\n*KEY\ngivefirstdigit\n*KEY\n*IF " + w + "\n" +
                 (chance(50) ? "*GOTO zz\n" : target()) + "*ENDIF " + w + "\n*ENDIF " + other + "\n";
          }
        }
      } else if (said != outcomes.end() && chance(50)) {
        // A chain on its outcome words whose ways mostly come to one label, some by narration
        // alone, or else to the menu after it.
        const std::string to = chance(70) ? "*GOTO " + jumps[rng() % jumps.size()] + "\n" : "";
        std::vector<std::string> chain = said->second;
        if (chance(30)) chain.push_back(pick(words));
        for (const std::string& w : chain) {
          s += "*IF " + w + "\n" + (chance(60) ? "*TEXT\nSo it is. \n*TEXT\n" : "");
          s += (chance(80) ? to : target()) + "*ENDIF " + w + "\n";
        }
        if (chance(50)) s += "*TEXT\nAs ever. \n*TEXT\n";
        s += to;
      } else if (chance(70)) {
        const std::string w = pick(words);
        s += "*IF " + w + "\n" + (chance(50) ? target() : "*TEXT\nSo it is. \n*TEXT\n") + "*ENDIF " + w + "\n";
      }
    }
    if (sub[static_cast<size_t>(k)]) s += label(k) + "b:\n";
    if (chance(8)) s += "*KEY\ngetdigit1\n*KEY\n*DONE\n";
    if (chance(30)) s += "*COPYBACKTOWORK\n";
    std::set<std::string> menu;
    if (!taking.empty()) menu.insert(taking);
    if (runaway && k == 0) menu.insert("Buy Fluffy");  // what the loop's check reads
    taking.clear();
    for (int n = 2 + static_cast<int>(rng() % 3); n-- > 0 && menu.size() < 4;) menu.insert(pick(choices));
    s += "*KEY\n";
    for (const std::string& m : menu) s += m + "\n";
    s += "*KEY\n";
    for (const std::string& m : menu) {
      if (chance(30)) continue;
      s += "*IF " + m + "\n" + target() + "*ENDIF " + m + "\n";
      if (chance(40)) {
        const std::string w = pick(words);
        s += "*IF " + w + "\n" + target() + "*ENDIF " + w + "\n";
      }
    }
    const std::string last = target();
    s += runaway && k == into ? "*GOTO k8\n" : last;
  }
  if (runaway) {
    s += "k8:\n*KEY\ncheckbuddah\n*KEY\n";
    for (const std::string& w : outcomes.at("checkbuddah")) {
      s += "*IF " + w + "\n" + (loopChance(50) ? "*TEXT\nRound again. \n*TEXT\n" : "");
      s += "*GOTO k8\n*ENDIF " + w + "\n";
    }
    s += "*GOTO k8\n";
  }
  s += "k9:\n*DONE\n";  // never jumped to
  return s;
}

// What a search found, without the counts that the reductions change.
struct Findings {
  std::set<std::tuple<std::string, int, size_t>> endings;  // kind, line, shortest path
  std::set<std::tuple<std::string, int, size_t, bool>> fatals;
  std::set<std::tuple<std::string, int, size_t>> softLocks;
  std::vector<std::string> unreached;
  bool complete = false;
  bool operator==(const Findings&) const = default;
};

Findings Find(const ExploreReport& r) {
  Findings f;
  for (const auto& e : r.endings) f.endings.insert({e.kind, e.line, e.path.size()});
  for (const auto& e : r.fatals) f.fatals.insert({e.message, e.line, e.path.size(), e.hang});
  for (const auto& e : r.softLocks) f.softLocks.insert({e.label, e.line, e.path.size()});
  f.unreached = r.unreached;
  f.complete = r.complete;
  return f;
}

std::string Describe(const Findings& f) {
  std::string s = f.complete ? "complete\n" : "incomplete\n";
  for (const auto& [k, l, d] : f.endings) s += "ending " + k + " " + std::to_string(l) + " " + std::to_string(d) + "\n";
  for (const auto& [m, l, d, h] : f.fatals) s += "fatal " + m + " " + std::to_string(l) + " " + std::to_string(d) + "\n";
  for (const auto& [k, l, d] : f.softLocks) s += "soft-lock " + k + " " + std::to_string(l) + " " + std::to_string(d) + "\n";
  for (const auto& u : f.unreached) s += "unreached " + u + "\n";
  return s;
}

using Unreduce = void (*)(ExploreOptions&);
void NoReductions(ExploreOptions& o) { o.ReduceNothing(); }
void EverySavePoint(ExploreOptions& o) { o.reduceSavePoints = false; }
void NoIfChains(ExploreOptions& o) { o.reduceIfChains = false; }
void NoOfferWording(ExploreOptions& o) { o.reduceOffers = false; }
void NoCodeWindow(ExploreOptions& o) { o.reduceCodeWindow = false; }
void NoPictures(ExploreOptions& o) { o.reducePictures = false; }
void NoAnyOf(ExploreOptions& o) { o.reduceAnyOf = false; }

// Explores with `opt` into `reduced`, and again with `unreduce` applied to it into `full`.
bool ExploreBothWays(ExploreOptions opt, Unreduce unreduce, ExploreReport& reduced, ExploreReport& full) {
  std::string error;
  if (!Explore(opt, reduced, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  unreduce(opt);
  if (!Explore(opt, full, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return true;
}

// Explores a generated story both ways, by default without save points (most reductions do not
// touch saved games; they cost states here).
bool ExploreStoryBothWays(const std::string& story, Unreduce unreduce, ExploreReport& reduced, ExploreReport& full,
                          bool savePoints = false) {
  TempGame game(story);
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.maxStates = 2000;
  opt.savePoints = savePoints;
  return ExploreBothWays(opt, unreduce, reduced, full);
}

::testing::AssertionResult SameFindings(const ExploreReport& reduced, const ExploreReport& full) {
  const Findings a = Find(reduced), b = Find(full);
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "reduced:\n" << Describe(a) << "unreduced:\n" << Describe(b);
}

// A hand-written story explored both ways: the full search ends, and both find the same.
// The story explored reduced (`with`) and not (`without`): the search without the reduction ends
// and both find the same. The reports are left for a case's own checks.
void ExpectSameFindings(const std::string& story, Unreduce unreduce, ExploreReport& with,
                        ExploreReport& without) {
  SCOPED_TRACE(story);
  ASSERT_TRUE(ExploreStoryBothWays(story, unreduce, with, without));
  ASSERT_TRUE(without.complete);
  EXPECT_TRUE(SameFindings(with, without));
}
void ExpectSameFindings(const std::string& story, Unreduce unreduce) {
  ExploreReport with, without;
  ExpectSameFindings(story, unreduce, with, without);
}

}  // namespace

TEST(KelcExploreReductions, GeneratedStoriesGiveTheSameFindingsReducedOrNot) {
  uint64_t full = 0, reduced = 0;
  int merged = 0, compared = 0;
  for (uint32_t seed = 1; seed <= kStories; ++seed) {
    const std::string story = GenerateStory(seed);
    ExploreReport with, without;
    ASSERT_TRUE(ExploreStoryBothWays(story, NoReductions, with, without));
    if (!without.complete) continue;  // too big to compare whole
    ++compared;
    EXPECT_TRUE(SameFindings(with, without)) << "seed " << seed << "\n" << story;
    full += without.states;
    reduced += with.states;
    merged += with.states < without.states;
  }
  // The stories are rich enough for the reductions to merge states in many of them.
  EXPECT_GT(compared, kStories * 2 / 3);
  EXPECT_GT(merged, kStories / 3) << compared << " compared";
  EXPECT_LT(reduced, full);
}

// Each finer read on its own, against the search without it: the same findings, and fewer
// states in some of the stories, so that the generator gives each its case.
TEST(KelcExploreReductions, EachFinerReadFindsTheSameAndMergesSomewhere) {
  const std::pair<const char*, Unreduce> refinements[] = {{"*IF chains", NoIfChains},
                                                          {"offer wording", NoOfferWording},
                                                          {"revealed digit's window", NoCodeWindow},
                                                          {"picture variables", NoPictures},
                                                          {"flags read together", NoAnyOf}};
  for (const auto& [name, unreduce] : refinements) {
    int merged = 0;
    for (uint32_t seed = 1; seed <= kFinerStories; ++seed) {
      const std::string story = GenerateStory(seed);
      ExploreReport with, without;
      ASSERT_TRUE(ExploreStoryBothWays(story, unreduce, with, without));
      if (!without.complete) continue;
      EXPECT_TRUE(SameFindings(with, without)) << name << ", seed " << seed << "\n" << story;
      merged += with.states < without.states;
    }
    EXPECT_GT(merged, 1) << name;
  }
}

// A save copies the story out whole and its load puts it back: the flags read only together stay
// merged across save points too.
TEST(KelcExploreReductions, FlagsReadTogetherFindTheSameWithSavePoints) {
  int merged = 0, compared = 0;
  for (uint32_t seed = 1; seed <= kStories / 10; ++seed) {
    const std::string story = GenerateStory(seed);
    if (story.find("Buy Tobbin\n") == std::string::npos && story.find("Buy Pellow\n") == std::string::npos) continue;
    ExploreReport with, without;
    ASSERT_TRUE(ExploreStoryBothWays(story, NoAnyOf, with, without, true));
    if (!without.complete) continue;
    ++compared;
    EXPECT_TRUE(SameFindings(with, without)) << "seed " << seed << "\n" << story;
    merged += with.states < without.states;
  }
  EXPECT_GT(merged, 0) << compared << " compared";
}

// Hand-written stories for the transition cache. In the first, three replies that the state key
// forgets once the answer is read (the third one also writes GassaDeruHeard, which k3 reads);
// asking the guard opens the code window, where the key counts the reply again, so a state that
// reaches the menu by another reply than the first one did must ask the guard with its own. In
// the second, only a reply heard at the first talk tells the states at the menu apart, and
// listening there reads it: the *DONE is reached only by the state that heard it.
const char* const kCacheStories[] = {
    "j1:\n*TALK\nHi.\nWho are you?\nHello. Gassa deru.\n*TALK\n"
    "*ANSWER0\nZero. \n*ANSWER1\nOne. \n*ANSWER2\nTwo. \n*ANSWERS\n"
    "*KEY\nAsk the guard\nListen\n*KEY\n*IF Listen\n*GOTO k3\n*ENDIF Listen\n*GOTO k4\n"
    "k4:\n*KEY\ngetdigit1\n*KEY\n*DONE\n"
    "k3:\n*KEY\ncheckgassaderu\n*KEY\n*IF gassaderu\n*DONE\n*ENDIF gassaderu\n*KEY\nWait\n*KEY\n*GOTO k3\n",
    "j1:\n*TALK\nHi.\nWho are you?\nHello. Gassa deru.\n*TALK\n"
    "*ANSWER0\nZero. \n*ANSWER1\nOne. \n*ANSWER2\nTwo. \n*ANSWERS\n"
    "*TALK\nBye.\nSee you.\nLater.\n*TALK\n*ANSWER0\nBye. \n*ANSWER1\nSoon. \n*ANSWER2\nLater. \n*ANSWERS\n"
    "*KEY\nListen\n*KEY\n*KEY\ncheckgassaderu\n*KEY\n*IF gassaderu\n*DONE\n*ENDIF gassaderu\n"
    "k3:\n*KEY\nWait\n*KEY\n*GOTO k3\n",
};

// What an action did, taken for another state at the same place with the same values of what it
// read, is what the engine does there: the whole report is the same with the cache or without,
// with save points, with and without the reductions and with the lines read, on generated stories
// and on the demo as far as a bound.
TEST(KelcExploreReductions, TheTransitionCacheGivesTheReportTheEngineGives) {
  uint64_t reused = 0;
  auto expectSame = [&](ExploreOptions opt, const std::string& name) {
    ExploreReport cached, run;
    std::string error;
    ASSERT_TRUE(Explore(opt, cached, error)) << error;
    opt.cacheTransitions = false;
    ASSERT_TRUE(Explore(opt, run, error)) << error;
    EXPECT_EQ(Timeless(FormatReportJson(cached, opt)), Timeless(FormatReportJson(run, opt))) << name;
    EXPECT_EQ(run.reused, 0u);
    reused += cached.reused;
  };
  TempGame out("");
  for (uint32_t seed = 1; seed <= kStories / 5; ++seed) {
    const std::string story = GenerateStory(seed);
    TempGame game(story);
    ExploreOptions opt;
    opt.gameDir = game.Dir().string();
    opt.maxStates = 2000;
    if (seed % 2) opt.ReduceNothing();
    if (seed % 3 == 0) opt.coverageFile = (out.Dir() / "explore.info").string();
    expectSame(opt, "seed " + std::to_string(seed) + "\n" + story);
  }
  for (const char* story : kCacheStories) {
    TempGame game(story);
    ExploreOptions opt;
    opt.gameDir = game.Dir().string();
    expectSame(opt, story);
  }
  ExploreOptions demo;
  demo.gameDir = (fs::path(KM_KELC).parent_path() / "game").string();
  demo.maxStates = 3000;
  demo.jobs = 2;
  expectSame(demo, "demo");
  EXPECT_GT(reused, 0u);
}

// States whose keys agree share one place of the transition cache where they differ only in what
// the key leaves out and no later state can hold: the caption of the answer that led to a menu of
// answers, each of which writes it first, and the menu's keyword and the path a save point's load
// leaves (the key keeps only whether the keyword is "digit" or "give"). The search that keeps
// the field apart finds the same from more places.
TEST(KelcExploreReductions, StatesDifferingOnlyInADeadFieldShareOnePlace) {
  const std::string menu = "k1:\n*KEY\nGo\nStay\n*KEY\n*IF Go\n*DONE\n*ENDIF Go\n*GOTO k1\n";
  const struct {
    std::string story;
    bool savePoints;
    Unreduce keep;  // the search that keeps the field apart
    uint64_t places;
  } cases[] = {
      {"j1:\n*KEY\nLeft\nRight\n*KEY\n" + menu, false, [](ExploreOptions& o) { o.reduceDeadStory = false; }, 3},
      {"j1:\n" + menu, true, [](ExploreOptions& o) { o.reduceModeWord = false; }, 2},
  };
  for (const auto& c : cases) {
    ExploreReport with, without;
    ASSERT_TRUE(ExploreStoryBothWays(c.story, c.keep, with, without, c.savePoints));
    EXPECT_TRUE(SameFindings(with, without)) << c.story;
    EXPECT_EQ(with.places, c.places) << c.story;
    EXPECT_GT(without.places, c.places) << c.story;
  }
}

// A save point whose saved game and kept state were walked before leads to the state that walk
// gave: with save points, walking every one finds the same as walking each pair once.
TEST(KelcExploreReductions, SavePointsWalkedOncePerSavedGameFindTheSame) {
  int compared = 0;
  for (uint32_t seed = 1; seed <= kStories / 10; ++seed) {
    const std::string story = GenerateStory(seed);
    ExploreReport once, every;
    ASSERT_TRUE(ExploreStoryBothWays(story, EverySavePoint, once, every, true));
    if (!every.complete) continue;
    ++compared;
    EXPECT_EQ(once.states, every.states) << "seed " << seed;
    EXPECT_TRUE(SameFindings(once, every)) << "seed " << seed << "\n" << story;
  }
  EXPECT_GT(compared, static_cast<int>(kStories / 20));
}

// Sections that offer the same buttons and keep the same story differ only in where a load
// resumes: a game saved in k2 resumes there, one saved in k1b, walked later, at k1, which jumps
// to a missing label. The walk of the first save point must not stand for the second.
TEST(KelcExploreReductions, SavePointsOfLookAlikeSectionsResumeAtTheirOwnLabels) {
  TempGame game(
      "j1:\n*KEY\nGo\n*KEY\n*GOTO k2\n"
      "k1:\n*GOTO zz\n"
      "k1b:\n*KEY\nGo\n*KEY\n*DONE\n"
      "k2:\n*KEY\nGo\n*KEY\n*GOTO k1b\n");
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  ExploreReport once, every;
  ASSERT_TRUE(ExploreBothWays(opt, EverySavePoint, once, every));
  ASSERT_EQ(every.fatals.size(), 1u);
  EXPECT_TRUE(SameFindings(once, every));
}

// A game saved in a sub-section resumes at its parent, which may read what the sub-section never
// does: here the ruler decides at k1 whether the door is pushed into a missing label, and k1 is
// reached only by loading a game saved in k1b.
TEST(KelcExploreReductions, WhatTheParentOfASavedSubSectionReadsStaysLive) {
  TempGame game(
      "j1:\n*KEY\nTake ruler\nSkip\n*KEY\n*GOTO k1b\n"
      "k1:\n*KEY\nchain\n*KEY\n*IF Push door\n*GOTO zz\n*ENDIF Push door\n*GOTO k1b\n"
      "k1b:\n*KEY\nLinger\n*KEY\n*GOTO k1b\n");
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  ExploreReport with, without;
  ASSERT_TRUE(ExploreBothWays(opt, NoReductions, with, without));
  ASSERT_EQ(without.fatals.size(), 1u);
  EXPECT_TRUE(SameFindings(with, without));
}

// What the parent reads stays live from the start, not only once the sub-section is reached: the
// ruler (or the bank slot) is chosen at j1, then a section k5 that reads neither is passed before
// k1b, whose saved game resumes at k1, where the choice decides which error the game ends with.
TEST(KelcExploreReductions, WhatTheParentOfASavedSubSectionReadsStaysLiveBeforeTheSubSection) {
  const std::string tail = "*GOTO k5\nk5:\n*KEY\nGo\n*KEY\n*GOTO k1b\n";
  const std::string loop = "*GOTO k1b\nk1b:\n*KEY\nLinger\n*KEY\n*GOTO k1b\n";
  const struct {
    std::string story;
    Unreduce unreduce;
    size_t fatals;
  } cases[] = {
      {"j1:\n*KEY\nTake ruler\nSkip\n*KEY\n" + tail +
           "k1:\n*KEY\nchain\n*KEY\n*IF Push door\n*GOTO zz\n*ENDIF Push door\n" + loop,
       NoReductions, 1},
      {"j1:\n*KEY\nLeft\nRight\n*KEY\n*IF Left\n*BSAXY3\n*ENDIF Left\n" + tail +
           "k1:\n*XLOADGUEST\n10\n10\nguy\nguym\n" + loop,
       NoPictures, 2},
  };
  for (const auto& c : cases) {
    TempGame game(c.story);
    ExploreOptions opt;
    opt.gameDir = game.Dir().string();
    ExploreReport with, without;
    ASSERT_TRUE(ExploreBothWays(opt, c.unreduce, with, without));
    ASSERT_TRUE(without.complete) << c.story;
    EXPECT_EQ(without.fatals.size(), c.fatals) << c.story;
    EXPECT_TRUE(SameFindings(with, without)) << c.story;
  }
}

// A loop of lines that never hands control back runs until the work budget of the call ends it,
// at a line that depends on every line read, narration included: the fluffy bought or not
// decides which way each round takes (and so where the run stops) even though the ways meet at
// the loop's label, through one *IF or a chain of them; and before a loop, the narration read
// on the way in moves the line where the budget ends the round.
TEST(KelcExploreReductions, ARunawayLoopFailsAtTheLinesOfEachWay) {
  const std::string start = "j1:\n*KEY\nBuy Fluffy\nTake radio\n*KEY\n*KEY\nGo\n*KEY\n";
  const std::string check = "k1:\n*KEY\ncheckbuddah\n*KEY\n";
  const std::string said = "*TEXT\nSo it is. \n*TEXT\n";
  std::string round;  // long enough that one way's run ends inside it
  for (int k = 0; k < 44; ++k) round += "Round " + std::to_string(k) + ". \n";
  // Each with every reduction and with those but the *IF chains, against none.
  const std::string cases[] = {
      start + check + "*IF buddahed\n*GOTO k1\n*ENDIF buddahed\n*GOTO k1\n",
      start + check + "*IF Buy Buddah NOT\n" + said + "*GOTO k1\n*ENDIF Buy Buddah NOT\n*IF buddahed\n" + said +
          "*GOTO k1\n*ENDIF buddahed\n*GOTO k1\n",
      start + check + "*IF buddahed\n*GOTO k2\n*ENDIF buddahed\n*TEXT\nNot yet. \n*TEXT\n*GOTO k2\n" +
          "k2:\n*TEXT\n" + round + "*TEXT\n*GOTO k2\n",
  };
  for (const std::string& story : cases)
    for (bool ifChains : {true, false}) {
      TempGame game(story);
      ExploreOptions opt;
      opt.gameDir = game.Dir().string();
      opt.savePoints = false;
      opt.reduceIfChains = ifChains;
      ExploreReport with, without;
      ASSERT_TRUE(ExploreBothWays(opt, NoReductions, with, without));
      ASSERT_TRUE(without.complete) << story;
      EXPECT_EQ(without.fatals.size(), 2u) << story;
      EXPECT_TRUE(SameFindings(with, without)) << (ifChains ? "" : "without *IF chains\n") << story;
    }
}

// An offer's other answers stay clickable where the next block stops without a menu (a code digit
// shown): a click there on the worded answer reads its wording after all.
TEST(KelcExploreReductions, AWordedAnswerClickedAgainAfterAStopKeepsItsWordingLive) {
  const std::string story =
      "j1:\n*TEXT\nStart. \n*TEXT\n*KEY\nWait\nTake ruler\n*KEY\nk0:\n*KEY\nGo\n*KEY\n"
      "k1:\n*KEY\nchain\n*KEY\n*IF Use key\n*KEY\ngivefirstdigit\n*KEY\n"
      "*IF Use ruler\n*GOTO win\n*ENDIF Use ruler\n*ENDIF Use key\n"
      "*KEY\nStay\nLeave\n*KEY\n*GOTO k1\nwin:\n*TEXT\nYou win. \n*TEXT\n*DONE\n";
  for (Unreduce unreduce : {NoOfferWording, NoReductions}) {
    ExploreReport with, without;
    ExpectSameFindings(story, unreduce, with, without);
    EXPECT_EQ(without.endings.size(), 1u);
  }
}

// The two wordings' clicks come to the same menu, one of them through a label the other passes
// by: the label is reached only with that wording, so the wording is read.
TEST(KelcExploreReductions, WordingsWhoseWaysPassDifferentLabelsAreBothPlayed) {
  const std::string story =
      "j1:\n*KEY\nWait\nTake ruler\n*KEY\nk0:\n*KEY\nGo\n*KEY\n"
      "k1:\n*KEY\nchain\n*KEY\n*IF Use ruler\n*GOTO k2\n*ENDIF Use ruler\n*GOTO k3\n"
      "k2:\n*GOTO k3\nk3:\n*KEY\nStay\nLeave\n*KEY\n*GOTO k1\n";
  ExpectSameFindings(story, NoOfferWording);
}

// The pencils only word an answer: its two wordings' ways come, by narration, to one menu, to one
// label by jumps of their own, or to a check that always leaves one word, while another answer is
// a choice with an effect. The states that differ only in the pencils are merged there, and the
// search finds the same.
TEST(KelcExploreReductions, AWordingWhoseWaysMeetIsMergedAndFindsTheSame) {
  const std::string start = "j1:\n*KEY\nTake pencils\nTake crowbar\nSkip\n*KEY\nk1:\n*KEY\nOpen box\n*KEY\n"
                            "*IF Use crowbar\n*TEXT\nCrack. \n*TEXT\n*ENDIF Use crowbar\n";
  const std::string menu = "*KEY\nStay\nLeave\n*KEY\n*IF Leave\n*DONE\n*ENDIF Leave\n*GOTO k1\n";
  const std::string ways[] = {
      "*IF Use pencils\n*TEXT\nSnap. \n*TEXT\n*ENDIF Use pencils\n" + menu,
      "*IF Pull open\n*TEXT\nNo. \n*TEXT\n*GOTO k2\n*ENDIF Pull open\n*GOTO k2\nk2:\n*COPYBACKTOWORK\n" + menu,
      "*IF Use pencils\n*TEXT\nSnap. \n*TEXT\n*ENDIF Use pencils\n*KEY\nNothing special\n*KEY\n"
      "*IF nothing special\n*TEXT\nStill shut. \n*TEXT\n*ENDIF nothing special\n" + menu,
  };
  for (const std::string& way : ways) {
    ExploreReport with, without;
    ExpectSameFindings(start + way, NoOfferWording, with, without);
    EXPECT_EQ(without.endings.size(), 1u) << way;
    EXPECT_LT(with.states, without.states) << way;
  }
}

// The two wordings' ways meet at a check that leaves the caption as it was the first time (the
// well is not yet seen), and an *IF after it reads the caption: the ruler decides whether the
// game can end, so the states at Go that differ only in the ruler are not merged, and the
// soft-lock entered by Skip is reported.
TEST(KelcExploreReductions, AWordingStillReadWhereTheWaysMeetIsPlayed) {
  const std::string story =
      "j1:\n*KEY\nTake ruler\nSkip\n*KEY\nk0:\n*KEY\nGo\n*KEY\nk1:\n*KEY\nchain\n*KEY\n*KEY\ncheckwell\n*KEY\n"
      "*IF Use ruler\n*TEXT\nRuler. \n*TEXT\n*DONE\n*ENDIF Use ruler\n*KEY\nAgain\n*KEY\n*GOTO k1\n";
  for (Unreduce unreduce : {NoOfferWording, NoReductions}) {
    ExploreReport with, without;
    ExpectSameFindings(story, unreduce, with, without);
    EXPECT_EQ(without.softLocks.size(), 2u);
  }
}

// Only a reply keeps the caption "Wait" that the way to the ruler needs, and it passes a code
// digit on the way; Stay drops the caption. The reduced search merges the states at the chain
// menu that differ only in what nothing reads any more, so the one that Stay soft-locks there was
// first found from a state already soft-locked: the soft-lock is entered all the same, by Stay
// after the reply.
TEST(KelcExploreReductions, ASoftLockEnteredOnlyAlongAMergedStatesLaterWayIsReported) {
  const std::string story =
      "j1:\n*KEY\nWait\nTake ruler\n*KEY\n*KEY\nWait\n*KEY\n*TALK\nHi\nYo\nHey\n*TALK\n"
      "k1:\n*KEY\nchain\n*KEY\n*IF Wait\n*KEY\ngivefirstdigit\n*KEY\n"
      "*IF Use ruler\n*GOTO win\n*ENDIF Use ruler\n*ENDIF Wait\n"
      "*KEY\nStay\nLeave\n*KEY\n*GOTO k1\nwin:\n*TEXT\nYou win. \n*TEXT\n*DONE\n";
  ExpectSameFindings(story, NoReductions);
}

// A revealed digit's window left open stands for the one its OK closed, also where a code entry
// takes it over or a load passes under it: both endings are found either way, from fewer states.
TEST(KelcExploreReductions, ARevealedDigitsWindowLeftOpenEndsAsTheClosedOne) {
  TempGame game("j1:\n*KEY\ngivefirstdigit\n*KEY\n*KEY\nGo\n*KEY\n*KEY\ngetdigit1\n*KEY\n*TEXT\nIn. \n*TEXT\n*DONE\n");
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  for (Unreduce unreduce : {NoCodeWindow, NoReductions}) {
    ExploreReport with, without;
    ASSERT_TRUE(ExploreBothWays(opt, unreduce, with, without));
    ASSERT_TRUE(without.complete);
    EXPECT_EQ(without.endings.size(), 2u);
    EXPECT_TRUE(SameFindings(with, without));
    EXPECT_LT(with.states, without.states);
  }
}

// A bank slot chosen on one way and not the other: read after the ways meet, it decides how the
// load fails (slot 0 is outside the bank, slot 3 names a missing file), so both failures are
// found; chosen again before that read, the two ways merge where they meet.
TEST(KelcExploreReductions, ABankSlotCountsWhereALaterCommandReadsIt) {
  const std::string ways = "j1:\n*KEY\nLeft\nRight\n*KEY\n*IF Left\n*BSAXY3\n*ENDIF Left\n*KEY\nGo\n*KEY\n";
  const std::string load = "*XLOADGUEST\n10\n10\nguy\nguym\n";
  const struct {
    std::string story;
    size_t fatals;
  } cases[] = {{ways + load, 2}, {ways + "*BSAXY5\n" + load, 1}};
  for (const auto& c : cases) {
    ExploreReport with, without;
    ExpectSameFindings(c.story, NoPictures, with, without);
    EXPECT_EQ(without.fatals.size(), c.fatals) << c.story;
    EXPECT_EQ(with.states < without.states, c.fatals == 1) << c.story;
  }
}

// An effect the player has to wait for when it outlasts the settle: its length, chosen by the
// frame counters one way leaves and the other does not, decides how many actions the ending
// takes. After Left the fade runs 2 ticks a pass (80 s), after Right 1 (40 s). The flicker
// counts on from the frame the fade before it left: one past the last after Right (59 ticks of
// 1.01 s), one below the first after Left (61).
TEST(KelcExploreReductions, AnEffectsLengthCountsWhereItMayOutlastTheSettle) {
  const std::string ways = "j1:\n*KEY\nLeft\nRight\n*KEY\n";
  const std::string end = "*TEXT\nEnd. \n*TEXT\n*DONE\n";
  const struct {
    std::string story;
    size_t left, right;  // the shortest ending after each
  } cases[] = {
      {ways + "*IF Left\n*FLICKER\n1\n0\n0\n0\n*ENDIF Left\n*IF Right\n*FLOAT\n0\n1\n0\n0\n*ENDIF Right\n*KEY\nGo\n*KEY\n"
              "*PFADE\n40\n1000\n0\n0\n" + end, 3, 2},
      {ways + "*IF Left\n*RFADE\n0\n1\n0\n0\n*ENDIF Left\n*IF Right\n*PFADE\n0\n1\n0\n0\n*ENDIF Right\n*KEY\nGo\n*KEY\n*FLICKER\n1010\n30\n0\n0\n" + end, 3, 2},
  };
  for (const auto& c : cases)
    for (Unreduce u : {NoPictures, NoReductions}) {
      ExploreReport with, without;
      ExpectSameFindings(c.story, u, with, without);
      ASSERT_EQ(without.endings.size(), 1u) << c.story;
      EXPECT_EQ(without.endings[0].path.size(), std::min(c.left, c.right)) << c.story;
    }
}

// A story that fails before the player can act is reported as failing at start-up either way:
// building the liveness analysis on the started game must not set it running again.
TEST(KelcExploreReductions, AGameThatFailsAtStartUpFailsThereReducedOrNot) {
  TempGame game("j1:\n*TEXT\nHello. \n*TEXT\n*GOTO zz\n");
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  ExploreReport with, without;
  ASSERT_TRUE(ExploreBothWays(opt, NoReductions, with, without));
  ASSERT_EQ(with.fatals.size(), 1u);
  EXPECT_TRUE(with.fatals[0].path.empty());
  EXPECT_TRUE(SameFindings(with, without));
}

// The declared reads and writes of the check table are what the entries do: changing an
// integer an entry does not declare never changes what it leaves, one it reads for the outcome
// word changes nothing else, every declared write leaves the same value whatever was there, and
// an entry that declares the word it always leaves leaves it whatever the caption was.
TEST(KelcExploreReductions, CheckTableDeclaresWhatEachEntryReadsAndWrites) {
  TempGame game("j1:\n*KEY\nOn\n*KEY\n*DONE\n");
  Session s(game.Dir());
  Game& g = s.g();
  const std::vector<int16_t> values = {0, 1, 2, 4, 5, 30, 99, -1};
  auto run = [&](const KeyEntry& e, const StoryState& story, const char* caption = "before") {
    g.story = story;
    g.KeyLines = {e.name, "", "", "", ""};
    g.ChoiceCaption = caption;
    s.backend.GetRandom().Pin(3);
    const KeyEnds ends = e.action(g);
    return std::make_tuple(ends, g.KeyLines, g.ChoiceCaption, g.story.v);
  };
  std::mt19937 rng(5);
  for (const KeyEntry& e : KeyTable()) {
    for (int trial = 0; trial < 12; ++trial) {
      StoryState base;
      for (auto& v : base.v) v = values[rng() % values.size()];
      const auto expected = run(e, base);
      if (e.always) {
        for (const char* caption : {"before", "", "nothing special", "Use key"})
          EXPECT_EQ(run(e, base, caption), std::make_tuple(KeyEnds::Continue, std::get<1>(expected),
                                                           std::string(e.always), std::get<3>(expected)))
              << e.name << " after " << caption;
      }
      // What it reads only together decides as their OR would: each way of setting them to 0 or 1,
      // against the OR in the first of them and 0 in the others.
      EXPECT_EQ(e.anyOf & ~(e.reads | e.outcomeReads), 0u) << e.name;
      std::vector<size_t> together;
      for (size_t f = 0; f < kStoryCount; ++f)
        if (e.anyOf >> f & 1) together.push_back(f);
      for (size_t bits = 0; !together.empty() && bits < size_t{1} << together.size(); ++bits) {
        StoryState each = base, first = base;
        for (size_t k = 0; k < together.size(); ++k) {
          each.v[together[k]] = static_cast<int16_t>(bits >> k & 1);
          first.v[together[k]] = static_cast<int16_t>(k == 0 && bits != 0);
        }
        auto got = run(e, each);
        const auto want = run(e, first);
        for (size_t f : together)
          if (!(e.writes >> f & 1)) std::get<3>(got)[f] = std::get<3>(want)[f];
        EXPECT_EQ(got, want) << e.name << " reads its flags apart";
      }
      for (int f = 0; f < kStoryCount; ++f) {
        StoryState changed = base;
        changed.v[static_cast<size_t>(f)] = values[rng() % values.size()];
        auto got = run(e, changed);
        if (!(e.reads >> f & 1)) {
          // Only the integer itself may differ, and only when the entry leaves it alone.
          auto& after = std::get<3>(got);
          if (!(e.writes >> f & 1)) after[static_cast<size_t>(f)] = std::get<3>(expected)[static_cast<size_t>(f)];
          if (e.outcomeReads >> f & 1) std::get<2>(got) = std::get<2>(expected);
          EXPECT_EQ(got, expected) << e.name << " reads " << kStoryNames[f];
        }
        if (e.writes >> f & 1) {
          EXPECT_EQ(std::get<3>(got)[static_cast<size_t>(f)], std::get<3>(run(e, base))[static_cast<size_t>(f)])
              << e.name << " does not always write " << kStoryNames[f];
        }
      }
    }
  }
}

// What a choice effect sets to anything but 1 is declared so: a flag that only ever becomes 1 is
// what lets the explorer key flags read together as their OR.
TEST(KelcExploreReductions, ChoiceEffectsSetOnlyOnesBeyondWhatTheyDeclare) {
  TempGame game("j1:\n*KEY\nOn\n*KEY\n*DONE\n");
  Session s(game.Dir());
  Game& g = s.g();
  const std::vector<int16_t> values = {0, 1, 2, 4, 5, 30, 99, -1};
  std::mt19937 rng(7);
  for (const WordRow& c : ChoiceCaptions())
    for (int trial = 0; trial < 400; ++trial) {  // enough for each way of the effects
      for (auto& v : g.story.v) v = values[rng() % values.size()];
      g.story.Track();
      g.ChoiceCaption = c.word;
      ApplyChoiceEffects(g);
      for (size_t f = 0; f < kStoryCount; ++f) {
        if ((g.story.written >> f & 1) && g.story.v[f] != 1) {
          EXPECT_TRUE(ChoiceEffectSetsOther() >> f & 1) << c.word << " sets " << kStoryNames[f] << " to " << g.story.v[f];
        }
      }
    }
}

}  // namespace km::test
