// The explorer's fingerprint set: what one thread adds, others may ask about meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "visited.h"

namespace km::test {

TEST(KelcVisited, FindsWhatWasAddedWithItsNumberAndNothingElse) {
  Visited v;
  const Hash128 added[] = {{5, 7}, {0, 7}, {5, 9}, {0, 0}};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(v.Add(added[i]), i);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v.Find(added[i]), i);
    EXPECT_TRUE(v.Known(added[i]));
  }
  for (const Hash128& h : {Hash128{5, 8}, Hash128{0, 9}, Hash128{7, 5}}) {
    EXPECT_EQ(v.Find(h), Visited::kNone);
    EXPECT_FALSE(v.Known(h));
  }
}

// Fingerprints crowded into one part of the table (the same top bits) and spread over the rest:
// each part grows on its own many times over, and every fingerprint keeps its number.
TEST(KelcVisited, EveryFingerprintKeepsItsNumberAsThePartsGrow) {
  Visited v;
  std::mt19937_64 rng(3);
  std::vector<Hash128> added;
  constexpr uint64_t kTop = 0xFC00000000000000ull;
  for (int i = 0; i < 100000; ++i) added.push_back({rng(), kTop | (rng() >> 6)});
  for (int i = 0; i < 100000; ++i) added.push_back({rng(), rng()});
  for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(v.Add(added[i]), i);
  EXPECT_EQ(v.Size(), added.size());
  for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(v.Find(added[i]), i);
  for (size_t i = 0; i < added.size(); i += 97) {  // one half as added, the other not
    EXPECT_EQ(v.Find({added[i].lo, added[i].hi ^ 1}), Visited::kNone);
    EXPECT_EQ(v.Find({added[i].lo ^ 1, added[i].hi}), Visited::kNone);
  }
}

// The parts do not double all at once: past the first sizes, the slots take between about 7 and
// 8.5 bytes a fingerprint whenever one looks: not 5.3 just before a whole table doubles, 10.7 after.
TEST(KelcVisited, TheSlotsTakeAboutAsMuchAtAnyCount) {
  Visited v;
  std::mt19937_64 rng(5);
  double least = 1e9, most = 0;
  for (size_t i = 1; i <= 2000000; ++i) {
    v.Add({rng(), rng()});
    if (i >= 100000 && i % 1000 == 0) {
      const double perFingerprint = static_cast<double>(v.SlotBytes()) / static_cast<double>(i);
      least = std::min(least, perFingerprint);
      most = std::max(most, perFingerprint);
    }
  }
  EXPECT_GT(least, 7.0);
  EXPECT_LT(most, 8.5);
}

// While the table fills, readers on other threads ask for fingerprints that are never added:
// none may be called known, though the free slot a search ends at may be taken just after.
TEST(KelcVisited, AFingerprintNeverAddedIsNeverKnownWhileOthersAreAdded) {
  constexpr size_t kAdded = size_t{1} << 23;
  Visited v;
  std::mt19937_64 rng(7);
  std::vector<Hash128> absent(1 << 14);
  for (Hash128& h : absent) h = {rng() | 1, rng()};
  v.Reserve([again = rng](auto&& may) mutable {
    for (size_t i = 0; i < kAdded; ++i) may(Hash128{again() | 1, again()});
  });
  std::atomic<bool> done{false};
  std::atomic<uint64_t> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!done.load(std::memory_order_relaxed))
        for (const Hash128& h : absent)
          if (v.Known(h)) wrong.fetch_add(1, std::memory_order_relaxed);
    });
  for (size_t i = 0; i < kAdded; ++i) v.Add({rng() | 1, rng()});
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0u);
}

}  // namespace km::test
