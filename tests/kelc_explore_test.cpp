// kelc explore: endings, fatal errors with replayable repros, soft-locks and unreached labels.
#include "explore.h"
#include "explore_fixtures.h"
#include "test_support.h"

namespace km::test {

TEST(KelcExplore, ReportsExactlyTheEndingsFatalErrorSoftLockAndUnreachedLabel) {
  TempGame game(kCrossing);
  TempGame out("");
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.reproDir = out.Dir().string();
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(Explore(opt, r, error)) << error;
  EXPECT_TRUE(r.complete);

  ASSERT_EQ(r.endings.size(), 2u) << FormatReport(r, opt);
  EXPECT_EQ(r.endings[0].kind, "*DONE");
  EXPECT_EQ(r.endings[0].line, 27);
  EXPECT_EQ(Captions(r.endings[0].path), std::vector<std::string>{"Go east"});
  EXPECT_EQ(r.endings[1].line, 32);
  // The start and the ending itself: saved and loaded, the start is the same state again, its
  // menu keyword "load" meaning nothing once the menu is closed.
  EXPECT_EQ(r.endings[1].states, 2u);

  ASSERT_EQ(r.fatals.size(), 1u) << FormatReport(r, opt);
  EXPECT_EQ(r.fatals[0].message, "Unknown Error!");
  EXPECT_EQ(r.fatals[0].line, 12);
  EXPECT_EQ(r.fatals[0].text, "*GOTO k99");
  EXPECT_EQ(Captions(r.fatals[0].path), std::vector<std::string>{"Go north"});

  ASSERT_EQ(r.softLocks.size(), 1u) << FormatReport(r, opt);
  EXPECT_EQ(r.softLocks[0].label, "k2:");
  EXPECT_EQ(Captions(r.softLocks[0].path), std::vector<std::string>{"Go south"});

  EXPECT_EQ(r.unreached, std::vector<std::string>{"k5"});

  // The repro ends kelc run with the same message box.
  ASSERT_FALSE(r.fatals[0].repro.empty());
  int status = 0;
  const std::string transcript = Transcript(game.Dir(), ReadText(r.fatals[0].repro), &status, opt.seed);
  EXPECT_EQ(status, 3);
  const std::string last = transcript.substr(transcript.rfind('\n', transcript.size() - 2) + 1);
  EXPECT_NE(last.find("\"ended\":true,\"boxes\":[{\"title\":\"KELMOOR CANNOT continue!\",\"text\":\"Unknown Error!\"}]"),
            std::string::npos)
      << last;

  // The same seed gives the same report, but for the time it took.
  ExploreReport again;
  ASSERT_TRUE(Explore(opt, again, error));
  again.seconds = r.seconds;
  EXPECT_EQ(FormatReport(again, opt), FormatReport(r, opt));
  EXPECT_EQ(FormatReportJson(again, opt), FormatReportJson(r, opt));
  EXPECT_NE(FormatReportJson(r, opt).find("\"endings\":[{\"kind\":\"*DONE\",\"at\":{\"line\":27,"), std::string::npos)
      << FormatReportJson(r, opt);
}

// The corridor is soft-locked, and the trap leads there first, by a way that never leaves a
// state that can still end the story; the only way into it is by Fall at the bridge, after
// Walk and On. Reduced, the two visits of the corridor are one state, found by the trap's way:
// the report still gives the way in, not the way the state was found by.
TEST(KelcExplore, ASoftLockIsReportedByTheWayInNotTheWayItWasFoundBy) {
  TempGame game(
      "j1:\n*KEY\nTrap\nWalk\n*KEY\n*IF Trap\n*GOTO k2\n*ENDIF Trap\n*GOTO k4\n"
      "k2:\n*KEY\nWait\n*KEY\n*GOTO k3\n"
      "k4:\n*KEY\nOn\n*KEY\n*KEY\nWin\nFall\n*KEY\n*IF Win\n*DONE\n*ENDIF Win\n*GOTO k3\n"
      "k3:\n*KEY\nStuck\n*KEY\n*GOTO k3\n");
  for (const bool reduce : {true, false})
    for (const bool cache : {true, false}) {
      ExploreOptions opt;
      opt.gameDir = game.Dir().string();
      if (!reduce) opt.ReduceNothing();
      opt.cacheTransitions = cache;
      ExploreReport r;
      std::string error;
      ASSERT_TRUE(Explore(opt, r, error)) << error;
      const std::string how = std::string(reduce ? "reduced" : "unreduced") + (cache ? ", cached\n" : "\n");
      ASSERT_TRUE(r.complete) << how;
      ASSERT_EQ(r.softLocks.size(), 2u) << how << FormatReport(r, opt);
      EXPECT_EQ(r.softLocks[0].label, "k2:");
      EXPECT_EQ(Captions(r.softLocks[0].path), std::vector<std::string>{"Trap"}) << how;
      EXPECT_EQ(r.softLocks[1].label, "k3:");
      EXPECT_EQ(Captions(r.softLocks[1].path), (std::vector<std::string>{"Walk", "On", "Fall"})) << how;
    }
}

// Waiting at the square leads back to it, Fall and Jump lead into the same pit, and in the pit
// both keywords lead back into it: a state's actions that lead to itself or to a state another
// of its actions leads to change neither what it reaches nor the way into the pit, its first
// action that leads there; Win, after them, still ends the story.
TEST(KelcExplore, ActionsThatLeadBackOrToTheSameStateCountOnce) {
  TempGame game(
      "j1:\n*KEY\nWait\nFall\nJump\nWin\n*KEY\n*IF Wait\n*GOTO j1\n*ENDIF Wait\n"
      "*IF Win\n*DONE\n*ENDIF Win\n*GOTO k3\n"
      "k3:\n*KEY\nStuck\nStill\n*KEY\n*GOTO k3\n");
  struct Case {
    bool reduce;
    uint64_t states, ending, locked;  // all, those that reach the ending, those in the pit
  };
  // Reduced, the square and the pit are one state each; unreduced, the keyword heard last and
  // the saved game tell apart some.
  for (const Case& c : {Case{true, 3, 2, 1}, Case{false, 13, 5, 4}}) {
    ExploreOptions opt;
    opt.gameDir = game.Dir().string();
    if (!c.reduce) opt.ReduceNothing();
    ExploreReport r;
    std::string error;
    ASSERT_TRUE(Explore(opt, r, error)) << error;
    const char* how = c.reduce ? "reduced\n" : "unreduced\n";
    ASSERT_TRUE(r.complete) << how;
    EXPECT_EQ(r.states, c.states) << how << FormatReport(r, opt);
    ASSERT_EQ(r.endings.size(), 1u) << how << FormatReport(r, opt);
    EXPECT_EQ(r.endings[0].states, c.ending) << how;
    ASSERT_EQ(r.softLocks.size(), 1u) << how << FormatReport(r, opt);
    EXPECT_EQ(r.softLocks[0].label, "k3:");
    EXPECT_EQ(Captions(r.softLocks[0].path), std::vector<std::string>{"Fall"}) << how;
    EXPECT_EQ(r.softLocks[0].states, c.locked) << how;
  }
}

// A game saved in k2b resumes at k2, which a player never reaches otherwise: there the story
// loops for ever, or jumps to a label that does not exist. Only the save point shows it, and the
// repro replays it through the menu and the dialogs.
TEST(KelcExplore, SavePointWhoseResumedSectionSoftLocksOrFails) {
  struct Case {
    const char* name;
    const char* k2;  // the section a save in k2b resumes at
    bool fatal;
  } cases[] = {
      {"soft-lock", "*TEXT\nA corridor that turns back on itself. \n*TEXT\n*KEY\nWalk on\n*KEY\n*GOTO k2\n", false},
      {"fatal error", "*GOTO k99\n", true},
  };
  for (const Case& c : cases) {
    TempGame game(std::string("j1:\n*KEY\nWalk in\n*KEY\n*GOTO k2b\nk2:\n") + c.k2 + "k2b:\n*TEXT\nA quiet room. \n*TEXT\n*KEY\nSit down\n*KEY\n*DONE\n");
    TempGame out("");
    ExploreOptions opt;
    opt.gameDir = game.Dir().string();
    opt.reproDir = out.Dir().string();
    ExploreReport r;
    std::string error;
    opt.savePoints = false;
    ASSERT_TRUE(Explore(opt, r, error)) << error;
    EXPECT_TRUE(r.fatals.empty() && r.softLocks.empty()) << c.name << ": without save points\n" << FormatReport(r, opt);

    opt.savePoints = true;
    ASSERT_TRUE(Explore(opt, r, error)) << error;
    EXPECT_TRUE(r.complete);
    ASSERT_EQ(r.fatals.size(), c.fatal ? 1u : 0u) << c.name << "\n" << FormatReport(r, opt);
    ASSERT_EQ(r.softLocks.size(), c.fatal ? 0u : 1u) << c.name << "\n" << FormatReport(r, opt);
    const std::vector<ExploreAction>& path = c.fatal ? r.fatals[0].path : r.softLocks[0].path;
    EXPECT_EQ(Captions(path), (std::vector<std::string>{"Walk in", "save and load"})) << c.name;
    EXPECT_EQ(r.endings.size(), 1u) << c.name;
    EXPECT_TRUE(r.unreached.empty()) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(game.Dir()), fs::directory_iterator()), 1) << "no saved game left behind";

    const std::string repro = c.fatal ? r.fatals[0].repro : r.softLocks[0].repro;
    ASSERT_FALSE(repro.empty()) << c.name;
    const std::string actions = ReadText(repro);
    for (const char* step : {"click Form2.Command1", "click SaveForm.OKButton", "click Form2.Command2", "click LoadForm.OKButton"})
      EXPECT_NE(actions.find(step), std::string::npos) << c.name << ": " << step << " in\n" << actions;
    int status = -1;
    const std::vector<std::string> t = SplitLines(Transcript(game.Dir(), actions, &status, opt.seed));
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back().find("\"refused\""), std::string::npos) << t.back();
    if (c.fatal) {
      EXPECT_EQ(status, 3) << c.name;
      EXPECT_NE(t.back().find("\"title\":\"KELMOOR CANNOT continue!\",\"text\":\"" + r.fatals[0].message + "\""),
                std::string::npos)
          << t.back();
    } else {
      EXPECT_EQ(status, 0) << c.name;
      EXPECT_NE(t.back().find("\"resume\":\"k2:\""), std::string::npos) << t.back();
      EXPECT_NE(t.back().find("\"Command1\":{\"caption\":\"Walk on\",\"enabled\":true"), std::string::npos) << t.back();
    }
  }
}

TEST(KelcExplore, CodeWindowGetsTheRightDigitAndAWrongOne) {
  TempGame game(
      "j1:\n*KEY\nAsk the guard\n*KEY\n*KEY\ngivefirstdigit\n*KEY\n*KEY\nTry the door\n*KEY\n"
      "*KEY\ngetdigit1\n*KEY\n*TEXT\nThe door opens. \n*TEXT\n*DONE\n");
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.reproDir = game.Dir().string();
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(Explore(opt, r, error)) << error;
  ASSERT_EQ(r.endings.size(), 2u) << FormatReport(r, opt);
  EXPECT_EQ(r.endings[0].kind, "wrong code");
  EXPECT_EQ(r.endings[1].kind, "*DONE");
  // Through the code window: three right digits, then the door.
  const std::vector<std::string> done = Captions(r.endings[1].path);
  ASSERT_EQ(done.size(), 7u);
  EXPECT_EQ(done[3].rfind("the right digit", 0), 0u) << done[3];
  EXPECT_TRUE(r.fatals.empty());
  EXPECT_TRUE(r.softLocks.empty()) << FormatReport(r, opt);
}

TEST(KelcExplore, StopsAtMaxStatesWithoutCallingTheRestStuck) {
  TempGame game(kCrossing);
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.reproDir = game.Dir().string();
  opt.maxStates = 3;  // the start, the fatal error and the first k2 menu, whose successor is not kept
  opt.reduceDeadStory = false;  // reduced, that successor is the k2 menu itself: the lock is found
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(Explore(opt, r, error)) << error;
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.states, 3u);
  EXPECT_TRUE(r.softLocks.empty()) << FormatReport(r, opt);
}

// One action from the start: the endings and the fatal error that far are found, the k2 menu is
// kept but not expanded, so it is not called stuck, and the search says it was bounded.
TEST(KelcExplore, StopsAtMaxActionsWithoutCallingWhatLiesBeyondStuck) {
  TempGame game(kCrossing);
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.maxActions = 1;
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(Explore(opt, r, error)) << error;
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.endings.size(), 2u);
  EXPECT_EQ(r.fatals.size(), 1u);
  EXPECT_TRUE(r.softLocks.empty()) << FormatReport(r, opt);
  EXPECT_NE(FormatReport(r, opt).find("(stopped at --max-states 100000000 or --max-actions 1)"), std::string::npos);
}

}  // namespace km::test

namespace km::test {

TEST(KelcExplore, AnEffectLongerThanOneSettleIsWaitedFor) {
  // 2000 passes of 50 ms: about 100 s of virtual time before the menu appears.
  TempGame game("j1:\n*PFADE\n2000\n50\n0\n0\n*KEY\nOn\n*KEY\n*DONE\n");
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  opt.reproDir = game.Dir().string();
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(Explore(opt, r, error)) << error;
  EXPECT_TRUE(r.softLocks.empty()) << FormatReport(r, opt);
  ASSERT_EQ(r.endings.size(), 1u) << FormatReport(r, opt);
  EXPECT_EQ(r.endings[0].kind, "*DONE");
}

}  // namespace km::test

#include "snapshot.h"

namespace km::test {

TEST(KelcSnapshot, ARestoredGamePlaysOnLikeAFreshOne) {
  // A bubble (random draws), replies and answers, a revealed digit, and an ending.
  TempGame game(
      "j1:\n*BUBBLE\nx\nx\nHello there.\nHow are you?\nFine.\n*END BUB\n*TALK\nAsk\nGreet\nLeave\nclose\n"
      "*ANSWER0\nYou asked.\n*ANSWER1\nYou greeted.\n*ANSWER2\nBye.\n*ANSWER end\n"
      "*KEY\ngivefirstdigit\n*KEY\n*KEY\nTake ball\nLeave\n*KEY\n*IF Leave\n*DONE\n*ENDIF Leave\n*GOTO j1\n");
  auto playTo = [](Session& s, const std::vector<std::string>& captions) {
    for (const std::string& c : captions) {
      if (c == "OK") ASSERT_TRUE(s.Click("Form5", "Command1"));
      else ASSERT_TRUE(s.Choose(c)) << c;
    }
  };
  const std::vector<std::string> ending = {"Greet", "Continue", "OK", "Continue", "Leave"};
  const std::vector<std::string> other = {"Ask", "Continue", "Continue", "Take ball", "Leave", "Continue"};

  Session fresh(game.Dir(), 7);
  playTo(fresh, other);
  const std::string expected = TakeSnapshot(fresh.g(), fresh.backend);

  Session s(game.Dir(), 7);
  const std::string start = TakeSnapshot(s.g(), s.backend);
  playTo(s, ending);
  ASSERT_TRUE(s.g().ws.Ended());
  RestoreSnapshot(s.g(), s.backend, start);
  EXPECT_FALSE(s.g().ws.Ended());
  playTo(s, other);
  EXPECT_EQ(TakeSnapshot(s.g(), s.backend), expected);
  std::string k1, k2;
  StateKey(s.g(), s.backend, k1);
  StateKey(fresh.g(), fresh.backend, k2);
  EXPECT_EQ(k1, k2);
}

}  // namespace km::test

namespace km::test {

TEST(KelcExplore, WritesNoReproFileUnlessAskedWhere) {
  TempGame game(kCrossing);
  TempGame cwd("");
  ScopedChdir in(cwd.Dir());
  ExploreOptions opt;
  opt.gameDir = game.Dir().string();
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(Explore(opt, r, error)) << error;
  ASSERT_EQ(r.fatals.size(), 1u);
  EXPECT_EQ(r.fatals[0].repro, "");
  EXPECT_TRUE(fs::is_empty(cwd.Dir()));
  EXPECT_TRUE(fs::exists(game.Path("KMWIN.dat")));
  EXPECT_EQ(std::distance(fs::directory_iterator(game.Dir()), fs::directory_iterator()), 1);
  EXPECT_NE(FormatReport(r, opt).find("--repro DIR writes an action file"), std::string::npos);
}

namespace {

// Gives every leaf of the game's records its own value, derived from a running counter.
struct Scramble {
  int n = 1000;
  template <class T>
  void operator()(const char*, T& v, Field) {
    Set(v);
  }
  template <class T>
  void Set(T& v) {
    if constexpr (std::is_same_v<T, bool>) v = !v;
    else if constexpr (std::is_arithmetic_v<T>) v = static_cast<T>(++n);
    else if constexpr (IsStdArrayOfNumbers<T>::value)
      for (auto& x : v) Set(x);
  }
  void Set(std::string& v) { v = "v" + std::to_string(++n); }
  void Set(StoryState& s) { Set(s.v); }
  void Set(Surface&) {}
  void Set(ScriptChannel&) {}  // stays where the start left it
  void Set(std::vector<std::string>& v) { v.push_back("v" + std::to_string(++n)); }

  template <class T>
  struct IsStdArrayOfNumbers : std::false_type {};
  template <class T, size_t N>
  struct IsStdArrayOfNumbers<std::array<T, N>> : std::true_type {};
};

// Every saved leaf as "name=value", in the order the records list them.
struct Dump {
  std::vector<std::string> saved, unsaved;
  template <class T>
  void operator()(const char* name, T& v, Field f) {
    if (!f.saved) {
      unsaved.push_back(name);
      return;
    }
    std::ostringstream s;
    s << name << '=';
    Show(s, v);
    saved.push_back(s.str());
  }
  template <class T>
  void Show(std::ostream& s, const T& v) {
    if constexpr (std::is_arithmetic_v<T>) s << +v;
    else
      for (const auto& x : v) s << +x << ',';
  }
  void Show(std::ostream& s, const std::string& v) { s << '"' << v << '"'; }
  void Show(std::ostream& s, const StoryState& v) { Show(s, v.v); }
  void Show(std::ostream& s, const Surface&) { s << "pixels"; }
  void Show(std::ostream& s, const ScriptChannel& c) { s << c.IsOpen() << '@' << c.Tell(); }
  void Show(std::ostream& s, const std::vector<std::string>& v) { s << v.size(); }
};

Dump DumpOf(Game& g) {
  Dump d;
  VisitLeaves(g, d);
  return d;
}

// Changes the leaf at position `at` of the walk, and nothing else.
struct ScrambleOne {
  int at, i = 0;
  Scramble s;  // started where the full scramble never reaches
  std::string name;
  bool decides = false;
  template <class T>
  void operator()(const char* n, T& v, Field f) {
    if (i++ != at) return;
    s.Set(v);
    name = n;
    decides = f.saved && f.decides && !std::is_same_v<T, Surface> && !std::is_same_v<T, ScriptChannel>;
  }
};

}  // namespace

// The snapshot and the state key walk the records' fields, and so does this test: a field that
// the snapshot drops, or a deciding field the key leaves out, shows up here by name.
TEST(KelcSnapshot, EveryFieldOfTheRecordsRoundTrips) {
  TempGame game("j1:\n*KEY\nWait\n*KEY\n*GOTO j1\n");
  Session a(game.Dir(), 3), b(game.Dir(), 3);
  Scramble scramble;
  VisitLeaves(a.g(), scramble);
  const Dump before = DumpOf(a.g());
  ASSERT_NE(before.saved, DumpOf(b.g()).saved);
  RestoreSnapshot(b.g(), b.backend, TakeSnapshot(a.g(), a.backend));
  EXPECT_EQ(DumpOf(b.g()).saved, before.saved);
  // Only what lives inside one interpreter call, and the media log, stay out of a snapshot.
  EXPECT_EQ(before.unsaved, (std::vector<std::string>{"rawLine", "maxLinesPerCall", "maxPicturesPerCall", "maxPixelsPerCall", "linesThisCall",
                                                    "picturesThisCall", "pixelsAtCallStart", "keepMciLog", "mciLog", "mciDropped"}));

  std::string base, key;
  StateKey(a.g(), a.backend, base);
  const size_t leaves = before.saved.size() + before.unsaved.size();
  for (size_t at = 0; at < leaves; ++at) {
    RestoreSnapshot(b.g(), b.backend, TakeSnapshot(a.g(), a.backend));
    ScrambleOne one{static_cast<int>(at), 0, {5000}, {}, false};
    VisitLeaves(b.g(), one);
    if (!one.decides) continue;
    StateKey(b.g(), b.backend, key);
    EXPECT_TRUE(key != base) << one.name << " decides what happens next but is not part of the key";
  }
}

}  // namespace km::test

namespace km::test {

namespace {

// Where the fields a record visits lie inside it.
struct Span {
  size_t offset, size, align;
  std::string name;
};

template <class R>
void ExpectEveryByteVisited(R& record, const std::string& name);

struct Spans {
  const char* base;
  std::vector<Span> spans;
  template <class T>
  void operator()(const char* name, T& v, Field = {}) {
    spans.push_back({static_cast<size_t>(reinterpret_cast<const char*>(&v) - base), sizeof(T), alignof(T), name});
    if constexpr (Record<T>) ExpectEveryByteVisited(v, name);
  }
};

// The visited fields, in the order they lie, must leave no room for another field between them
// or after the last: only the padding their alignment asks for.
template <class R>
void ExpectEveryByteVisited(R& record, const std::string& name) {
  Spans s{reinterpret_cast<const char*>(&record), {}};
  record.Visit(s);
  std::sort(s.spans.begin(), s.spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
  auto up = [](size_t n, size_t align) { return (n + align - 1) / align * align; };
  size_t end = 0;
  for (const Span& f : s.spans) {
    EXPECT_EQ(f.offset, up(end, f.align)) << name << ": a field before " << f.name << " is not visited";
    end = f.offset + f.size;
  }
  EXPECT_EQ(sizeof(R), up(end, alignof(R))) << name << ": a field after the last visited one is not visited";
}

}  // namespace

// A field declared in a record but left out of its Visit would be missing from the snapshot,
// the key and the transcript alike; the layout of each record shows it.
TEST(KelcSnapshot, EveryRecordVisitsEveryOneOfItsFields) {
  TempGame game("j1:\n*KEY\nWait\n*KEY\n*GOTO j1\n");
  Session s(game.Dir());
  Spans top{reinterpret_cast<const char*>(&s.g()), {}};
  s.g().Visit(top);  // checks each record the game visits, and the records inside them
  EXPECT_GE(top.spans.size(), 5u);
}

}  // namespace km::test
