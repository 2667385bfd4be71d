// The explorer's analysis: which states reach which targets, against a plain search from each.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "reach.h"

namespace km::test {

namespace {

struct Graph {
  std::vector<uint32_t> first{0};
  std::deque<uint32_t> to;
  std::vector<std::vector<size_t>> own;  // the targets each state is of
};

// What each state reaches, by a search from it alone.
std::vector<std::vector<bool>> Plainly(const Graph& g, size_t targets) {
  const size_t n = g.first.size() - 1;
  std::vector<std::vector<bool>> reaches(n, std::vector<bool>(targets, false));
  for (size_t s = 0; s < n; ++s) {
    std::vector<bool> seen(n, false);
    std::vector<size_t> work{s};
    seen[s] = true;
    while (!work.empty()) {
      const size_t v = work.back();
      work.pop_back();
      for (size_t t : g.own[v]) reaches[s][t] = true;
      for (uint32_t e = g.first[v]; e < g.first[v + 1]; ++e)
        if (!seen[g.to[e]]) {
          seen[g.to[e]] = true;
          work.push_back(g.to[e]);
        }
    }
  }
  return reaches;
}

// `n` states with up to `most` successors each, mostly to states close by (long chains, loops
// through a few states, states with no way out), some anywhere; a few states are of a target.
Graph Random(std::mt19937& rng, size_t n, uint32_t most, size_t targets) {
  Graph g;
  for (size_t s = 0; s < n; ++s) {
    const uint32_t k = rng() % (most + 1);
    for (uint32_t i = 0; i < k; ++i) {
      const size_t w = rng() % 4 == 0 ? rng() % n : (s + n - 3 + rng() % 6) % n;
      g.to.push_back(static_cast<uint32_t>(w));
    }
    g.first.push_back(static_cast<uint32_t>(g.to.size()));
    g.own.emplace_back();
    for (size_t t = 0; t < targets; ++t)
      if (rng() % 12 == 0) g.own.back().push_back(t);
  }
  return g;
}

}  // namespace

TEST(KelcReach, EachStateReachesWhatASearchFromItFinds) {
  std::mt19937 rng(12);
  struct Case {
    size_t states;
    uint32_t most;
    size_t targets;
  };
  // One state; sparse graphs with many dead ends; dense ones, one big component; more targets
  // than a word of bits across states.
  const Case cases[] = {{1, 1, 1}, {40, 1, 3}, {200, 2, 2}, {200, 5, 4}, {300, 3, 70}};
  for (const Case& c : cases)
    for (int round = 0; round < 20; ++round) {
      const Graph g = Random(rng, c.states, c.most, c.targets);
      const Reach reach(g.first, g.to, c.targets, [&](uint32_t s, auto&& mark) {
        for (size_t t : g.own[s]) mark(t);
      });
      const std::vector<std::vector<bool>> expected = Plainly(g, c.targets);
      for (size_t t = 0; t < c.targets; ++t) {
        uint64_t count = 0;
        for (uint32_t s = 0; s < c.states; ++s) {
          ASSERT_EQ(reach.Has(s, t), expected[s][t]) << "state " << s << " target " << t << " of " << c.states;
          count += expected[s][t];
        }
        EXPECT_EQ(reach.Count(t), count);
      }
    }
}

// A chain a million states long, its end looping back to its start: the search keeps its own
// stack, so no depth overflows, and every state reaches the one target.
TEST(KelcReach, ALongLoopIsOneComponent) {
  constexpr uint32_t kStates = 1000000;
  Graph g;
  for (uint32_t s = 0; s < kStates; ++s) {
    g.to.push_back((s + 1) % kStates);
    g.first.push_back(s + 1);
  }
  const Reach reach(g.first, g.to, 1, [](uint32_t s, auto&& mark) {
    if (s == kStates / 2) mark(0);
  });
  EXPECT_EQ(reach.Count(0), kStates);
}

}  // namespace km::test
