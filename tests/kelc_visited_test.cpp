// The explorer's fingerprint set: what one thread adds, others may ask about meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "visited.h"

namespace km::test {

// Of a fingerprint the low half and the top 6 bits of the high one tell it apart; the rest of
// the high half does not.
TEST(KelcVisited, FindsWhatWasAddedWithItsNumberAndNothingElse) {
  Visited v(1000);
  const Hash128 added[] = {{5, 0}, {6, 0}, {5, uint64_t{1} << 63}, {0, 0}};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(v.Add(added[i]), i);
  const struct {
    Hash128 h;
    uint32_t found;
  } asked[] = {
      {{5, 0}, 0},
      {{5, 7}, 0},
      {{6, (uint64_t{1} << 58) - 1}, 1},
      {{5, (uint64_t{1} << 63) | 12345}, 2},
      {{0, 0}, 3},
      {{7, 0}, Visited::kNone},
      {{5, uint64_t{1} << 62}, Visited::kNone},
      {{6, uint64_t{1} << 58}, Visited::kNone},
      {{uint64_t{1} << 31, 0}, Visited::kNone},
  };
  for (const auto& a : asked) {
    EXPECT_EQ(v.Find(a.h), a.found) << a.h.lo << ' ' << a.h.hi;
    EXPECT_EQ(v.Known(a.h), a.found != Visited::kNone);
  }
}

// A slot keeps bits of its fingerprint above its number, as many as the bound leaves free: with
// every bound, fingerprints alike in those bits and in their part are told apart by the rest, and
// one more than the bound is refused without harm to those added.
TEST(KelcVisited, EveryBoundKeepsNumbersApartFromTheBitsBesideThem) {
  for (const uint64_t most : {uint64_t{1}, uint64_t{37}, uint64_t{4096}, uint64_t{100000000}, uint64_t{Visited::kNone - 1}}) {
    SCOPED_TRACE(most);
    Visited v(most);
    std::mt19937_64 rng(most);
    std::vector<Hash128> added;
    const size_t n = std::min<uint64_t>(most, 3000);
    for (size_t i = 0; i < n; ++i) added.push_back({(rng() << 32) | 0xFFFFFFFFu, 0});
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(v.Add(added[i]), i);
    if (n == most) {
      EXPECT_THROW(v.Add({0, 0}), std::length_error);
    }
    EXPECT_EQ(v.Size(), n);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(v.Find(added[i]), i);
      ASSERT_EQ(v.Find({added[i].lo ^ 0x80000000u, 0}), Visited::kNone);
    }
  }
}

// Fingerprints crowded into one part of the table (the same top bits) and spread over the rest:
// each part grows on its own many times over, and every fingerprint keeps its number.
TEST(KelcVisited, EveryFingerprintKeepsItsNumberAsThePartsGrow) {
  Visited v(200000);
  std::mt19937_64 rng(3);
  std::vector<Hash128> added;
  constexpr uint64_t kTop = 0xFC00000000000000ull;
  for (int i = 0; i < 100000; ++i) added.push_back({rng(), kTop | (rng() >> 6)});
  for (int i = 0; i < 100000; ++i) added.push_back({rng(), rng()});
  for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(v.Add(added[i]), i);
  EXPECT_EQ(v.Size(), added.size());
  for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(v.Find(added[i]), i);
  for (size_t i = 0; i < added.size(); i += 97) {  // either half changed where it counts, or not
    EXPECT_EQ(v.Find({added[i].lo, added[i].hi ^ 1}), i);
    EXPECT_EQ(v.Find({added[i].lo, added[i].hi ^ (uint64_t{1} << 58)}), Visited::kNone);
    EXPECT_EQ(v.Find({added[i].lo ^ 1, added[i].hi}), Visited::kNone);
  }
}

// The parts do not grow all at once: past the first sizes, the slots take about as many bytes a
// fingerprint whenever one looks: with bits to spare beside the numbers (parts at most 7/8 full)
// between 5.3 and 6, not 4.6 just before a whole table grows and 6.9 after; without (at most 6/8)
// between 6.3 and 6.9, not 5.3 and 8.
TEST(KelcVisited, TheSlotsTakeAboutAsMuchAtAnyCount) {
  constexpr size_t kAdded = 2000000;
  const struct {
    uint64_t bound;
    double least, most;
  } bounds[] = {{kAdded, 5.3, 6.0}, {Visited::kNone - 1, 6.3, 6.9}};
  for (const auto& b : bounds) {
    SCOPED_TRACE(b.bound);
    Visited v(b.bound);
    std::mt19937_64 rng(5);
    double lowest = 1e9, highest = 0;
    for (size_t i = 1; i <= kAdded; ++i) {
      v.Add({rng(), rng()});
      if (i >= 100000 && i % 1000 == 0) {
        const double perFingerprint = static_cast<double>(v.SlotBytes()) / static_cast<double>(i);
        lowest = std::min(lowest, perFingerprint);
        highest = std::max(highest, perFingerprint);
      }
    }
    EXPECT_GT(lowest, b.least) << highest;
    EXPECT_LT(highest, b.most) << lowest;
  }
}

// While the table fills after room was made for it, readers on other threads ask for fingerprints
// added before and for some never added: each of the first is found with its number, none of the
// others is called known (though the free slot a search ends at may be taken just after), and no
// part grows under the readers.
TEST(KelcVisited, ReadersMeanwhileFindWhatWasThereAndNothingNever) {
  constexpr size_t kAdded = size_t{1} << 23;
  Visited v(kAdded + (1 << 12));
  std::mt19937_64 rng(7);
  std::vector<Hash128> present(1 << 12), absent(1 << 14);
  for (Hash128& h : present) h = {rng(), rng()};
  for (Hash128& h : absent) h = {rng(), rng()};
  for (const Hash128& h : present) v.Add(h);
  v.Reserve([again = rng](auto&& may) mutable {
    for (size_t i = 0; i < kAdded; ++i) may(Hash128{again(), again()});
  });
  const size_t slotBytes = v.SlotBytes();
  std::atomic<bool> done{false};
  std::atomic<uint64_t> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!done.load(std::memory_order_relaxed)) {
        for (const Hash128& h : absent)
          if (v.Known(h)) wrong.fetch_add(1, std::memory_order_relaxed);
        for (uint32_t i = 0; i < present.size(); ++i)
          if (v.Find(present[i]) != i) wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  for (size_t i = 0; i < kAdded; ++i) v.Add({rng(), rng()});
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(v.SlotBytes(), slotBytes);
}

}  // namespace km::test
