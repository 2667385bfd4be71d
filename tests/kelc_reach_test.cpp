// The explorer's graph of states: its rows of successors, and which states reach which targets
// against a plain search from each.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "reach.h"

namespace km::test {

namespace {

struct Graph {
  std::vector<std::vector<uint32_t>> next;  // the successors of each state
  std::vector<std::vector<size_t>> own;     // the targets each state is of
  EdgeRows rows;
};

// What each state reaches, by a search from it alone.
std::vector<std::vector<bool>> Plainly(const Graph& g, size_t targets) {
  const size_t n = g.next.size();
  std::vector<std::vector<bool>> reaches(n, std::vector<bool>(targets, false));
  for (size_t s = 0; s < n; ++s) {
    std::vector<bool> seen(n, false);
    std::vector<size_t> work{s};
    seen[s] = true;
    while (!work.empty()) {
      const size_t v = work.back();
      work.pop_back();
      for (size_t t : g.own[v]) reaches[s][t] = true;
      for (uint32_t w : g.next[v])
        if (!seen[w]) {
          seen[w] = true;
          work.push_back(w);
        }
    }
  }
  return reaches;
}

// `n` states with up to `most` successors each, mostly to states close by (long chains, loops
// through a few states, states with no way out), some anywhere; a few states are of a target.
Graph Random(std::mt19937& rng, size_t n, uint32_t most, size_t targets) {
  Graph g;
  g.next.resize(n);
  g.own.resize(n);
  for (size_t s = 0; s < n; ++s) {
    const uint32_t k = rng() % (most + 1);
    for (uint32_t i = 0; i < k; ++i) {
      const size_t w = rng() % 4 == 0 ? rng() % n : (s + n - 3 + rng() % 6) % n;
      g.next[s].push_back(static_cast<uint32_t>(w));
      g.rows.Add(static_cast<uint32_t>(s), static_cast<uint32_t>(w));
    }
    for (size_t t = 0; t < targets; ++t)
      if (rng() % 12 == 0) g.own[s].push_back(t);
  }
  return g;
}

Reach ReachOf(const Graph& g, size_t targets) {
  return Reach(static_cast<uint32_t>(g.next.size()), [&](uint32_t s) { return static_cast<uint32_t>(g.next[s].size()); },
               g.rows, targets, [&](uint32_t s, auto&& mark) {
                 for (size_t t : g.own[s]) mark(t);
               });
}

}  // namespace

// Rows read back as written, whatever the differences: none, the widest either way, a row whose
// state is far from its successors, empty rows between, rows of the same block of states and of
// blocks further on, one after blocks without a row, one far on (its blocks' anchors 1 MB).
TEST(KelcEdgeRows, EachRowReadsBackAsWritten) {
  constexpr uint32_t kTop = UINT32_MAX - 1;
  const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> rows = {
      {0, {0, 1, 2, kTop, 0, kTop}},
      {3, {3, 3}},
      {7, {}},
      {8, {kTop, 63, 64, 65, 8191, 8192, 0}},
      {64, {}},
      {65, {0, kTop, 64}},
      {127, {kTop, 1}},
      {1000, {2, 1}},
      {1001, {kTop}},
      {1u << 24, {0, kTop, (1u << 24) + 1}}};
  EdgeRows edges;
  for (const auto& [from, to] : rows)
    for (uint32_t w : to) edges.Add(from, w);
  EdgeRows::Cursor c{0, 0};
  for (const auto& [from, to] : rows) {
    c = edges.Row(c.at, from);
    for (uint32_t w : to) EXPECT_EQ(edges.Next(c), w) << "row " << from;
  }
  EXPECT_EQ(c.at, edges.Bytes());
}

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
      const Reach reach = ReachOf(g, c.targets);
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

// Rows a hundred successors long, most of them far away: fewer states share a block of row
// starts, and each row is still read from where it begins. Each state leads on to the next and
// to the last one; what lies before the middle reaches the middle, everything reaches the end.
TEST(KelcReach, LongRowsAreReadFromWhereTheyBegin) {
  constexpr uint32_t kStates = 4096, kMiddle = kStates / 2;
  Graph g;
  g.next.resize(kStates);
  g.own.resize(kStates);
  for (uint32_t s = 0; s + 1 < kStates; ++s)
    for (int k = 0; k < 50; ++k)
      for (const uint32_t w : {s + 1, kStates - 1}) {
        g.next[s].push_back(w);
        g.rows.Add(s, w);
      }
  g.own[kMiddle].push_back(0);
  g.own[kStates - 1].push_back(1);
  ASSERT_GT(g.rows.LongestRow() * 511, 65535u);  // more than one block of 512 rows could hold
  const Reach reach = ReachOf(g, 2);
  for (uint32_t s = 0; s < kStates; ++s) {
    ASSERT_EQ(reach.Has(s, 0), s <= kMiddle) << s;
    ASSERT_TRUE(reach.Has(s, 1)) << s;
  }
}

// A chain a million states long, its end looping back to its start: the search keeps its own
// stack, so no depth overflows, and every state reaches the one target.
TEST(KelcReach, ALongLoopIsOneComponent) {
  constexpr uint32_t kStates = 1000000;
  Graph g;
  g.next.resize(kStates);
  g.own.resize(kStates);
  for (uint32_t s = 0; s < kStates; ++s) {
    g.next[s].push_back((s + 1) % kStates);
    g.rows.Add(s, (s + 1) % kStates);
  }
  g.own[kStates / 2].push_back(0);
  EXPECT_EQ(ReachOf(g, 1).Count(0), kStates);
}

}  // namespace km::test
