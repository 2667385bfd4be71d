// Explorer throughput: distinct states per second over a story with a large choice space (eight
// rooms, three things to take in each, every subset reachable), against the engine alone playing
// the same kind of action (a click, the interpreter run and its label jump) on one game.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sstream>

#include "compiler.h"
#include "explore.h"
#include "runner.h"
#include "platform/headless/headless.h"
#include "game/game.h"

namespace {

namespace fs = std::filesystem;

const char* kItems[] = {"Take card",  "Take snips",  "Take ruler",   "Take screwdriver", "Take sword",
                        "Take envelope", "Take ball", "Take pipe",   "Take glasses",     "Take leaves",
                        "Take dog pooh", "Take playing card", "Take Pez toy", "Take crowbar", "Take pencils",
                        "Take disk",  "Take thingy", "Take lazor",   "Take radio",       "Buy Zen",
                        "Buy Fluffy", "Buy Tobbin",  "Buy Pellow",   "Talk to guard"};
constexpr int kRooms = 8;

const fs::path& GameDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "km_explore_bench";
    fs::create_directories(d);
    std::string src = "j1:\n*GOTO r1\n";
    for (int r = 1; r <= kRooms; ++r) {
      const std::string room = "r" + std::to_string(r);
      src += room + ":\n*KEY\n";
      for (int k = 0; k < 3; ++k) src += std::string(kItems[(r - 1) * 3 + k]) + "\n";
      src += "Walk on\n*KEY\n*IF Walk on\n";
      src += r < kRooms ? "*GOTO r" + std::to_string(r + 1) + "\n" : std::string("*DONE\n");
      src += "*ENDIF Walk on\n*GOTO " + room + "\n";
    }
    std::string bytes;
    std::vector<km::Diagnostic> diags;
    if (!km::BuildScript(src, bytes, diags)) std::abort();
    std::ofstream(d / "KMWIN.dat", std::ios::binary) << bytes;
    return d;
  }();
  return dir;
}

// Seconds per action of the engine alone: click the first choice of room 1 and settle.
double EngineSecondsPerAction() {
  const fs::path old = fs::current_path();
  fs::current_path(GameDir());
  double perAction = 0;
  {
    km::HeadlessBackend b;
    b.GetRandom().Pin(1);
    km::Game g(b);
    g.Start();
    constexpr int kActions = 20000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kActions; ++i) {
      g.Click(g.readin, "Command1");
      b.AdvanceUntil([] { return true; }, 0);
      g.mciLog.clear();
    }
    perAction = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kActions;
  }
  fs::current_path(old);
  return perAction;
}

// Runs the explorer once per iteration; counts states per second and the share of actions taken
// from the transition cache, and returns the time per action it tried.
double ExploreSecondsPerAction(benchmark::State& state, const km::ExploreOptions& opt) {
  uint64_t states = 0, actions = 0, reused = 0, run = 0, places = 0;
  double seconds = 0;
  for (auto _ : state) {
    km::ExploreReport r;
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    if (!km::Explore(opt, r, error)) state.SkipWithError(error.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    states += r.states;
    actions += r.actionsTried;
    reused += r.reused;
    run += r.enginesRun;
    places = r.places;
  }
  state.counters["states/s"] = benchmark::Counter(static_cast<double>(states), benchmark::Counter::kIsRate);
  if (opt.cacheTransitions) {
    state.counters["reused"] = static_cast<double>(reused) / static_cast<double>(std::max<uint64_t>(reused + run, 1));
    state.counters["places"] = static_cast<double>(places);
  }
  return seconds / static_cast<double>(std::max<uint64_t>(actions, 1));
}

void BM_ExploreDistinctStates(benchmark::State& state) {
  const double engine = EngineSecondsPerAction();
  km::ExploreOptions opt;
  opt.gameDir = GameDir().string();
  opt.reproDir = GameDir().string();
  opt.maxStates = static_cast<uint64_t>(state.range(0));
  // The things taken are read by nothing: reduced, the search would merge every subset.
  opt.ReduceNothing();
  // Time per tried action of the explorer over the engine's own time for one action.
  state.counters["vs_engine"] = ExploreSecondsPerAction(state, opt) / engine;
}

BENCHMARK(BM_ExploreDistinctStates)->Arg(50000)->Unit(benchmark::kMillisecond);

// The demo itself, pictures and sounds included: the explorer's states per second against a plain
// headless replay of the walkthrough (kelc run's runner, its transcript kept in memory), as wall
// time per action, on one thread and on every core (threads 0), with the transition cache and,
// for the ratio, without it.
double ReplaySecondsPerAction() {
  std::ifstream in(std::string(KM_SOURCE_DIR) + "/game/walkthrough.actions");
  std::stringstream text;
  text << in.rdbuf();
  size_t actions = 0;
  for (std::string line; std::getline(text, line);)
    if (!line.empty() && line[0] != '#') ++actions;
  km::RunOptions opt;
  opt.gameDir = KM_DEMO_DIR;
  opt.seeded = true;
  opt.seed = 7;
  constexpr int kRounds = 5;
  const fs::path old = fs::current_path();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::istringstream lines(text.str());
    std::ostringstream out, err;
    km::RunTranscript(opt, lines, out, err);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  fs::current_path(old);
  return s / static_cast<double>(kRounds * actions);
}

void BM_ExploreDemo(benchmark::State& state) {
  const double replay = ReplaySecondsPerAction();
  km::ExploreOptions opt;
  opt.gameDir = KM_DEMO_DIR;
  opt.maxStates = static_cast<uint64_t>(state.range(0));
  opt.savePoints = state.range(1) != 0;
  opt.cacheTransitions = state.range(3) != 0;
  opt.jobs = state.range(2) > 0 ? static_cast<int>(state.range(2))
                                : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  state.counters["threads"] = opt.jobs;
  state.counters["vs_replay"] = ExploreSecondsPerAction(state, opt) / replay;
}

// One thread and every core over the same 1,000,000 states, for their ratio; 50,000 states with
// and without save points for what the save walks cost. Fewer states would mostly time the start
// (the pictures decoded once) and, on every core, the first narrow levels of the search.
// Measured on a 15-core machine shared with other builds, medians of 3 runs: 50,000 states
// 117 k/s without save points and 80 k/s with them; 1,000,000 states 140 k/s on one thread and
// 245 k/s on 15; an action tried costs 0.47 % (one thread) and 0.25 % (15) of an action of the
// plain headless replay (vs_replay 4.65e-3 and 2.47e-3). The engine run for every action (cache 0)
// against the transition cache over 100,000 states, once each on the same shared machine: one
// thread 14.1 k/s and 125 k/s, 15 threads 42.6 k/s and 236 k/s.
BENCHMARK(BM_ExploreDemo)
    ->Args({50000, 0, 1, 1})
    ->Args({50000, 1, 1, 1})
    ->Args({1000000, 1, 1, 1})
    ->Args({1000000, 1, 0, 1})
    ->Args({100000, 1, 1, 0})
    ->Args({100000, 1, 1, 1})
    ->Args({100000, 1, 0, 0})
    ->Args({100000, 1, 0, 1})
    ->ArgNames({"states", "save_points", "threads", "cache"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
