// The explorer's transition cache: the ways kept at a place are found again for the story values
// they read, whichever thread kept them, and give back the story they left.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "transition_cache.h"

namespace km::test {

struct Text {
  std::string s;
  bool operator==(const Text&) const = default;
};
struct TextHash {
  size_t operator()(const Text& t) const { return std::hash<std::string>()(t.s); }
};
using Cache = TransitionCache<std::string, Text, TextHash>;

uint32_t AddPlace(Cache& cache, uint64_t identity, std::vector<std::string> actions,
                  const std::string& snapshot = "snapshot") {
  std::string listKey;
  for (const std::string& a : actions) listKey += a + '\0';
  return cache.Add({identity, ~identity}, snapshot, {identity, 1}, 0, std::move(actions), listKey);
}

StoryValues Story(std::initializer_list<std::pair<size_t, int16_t>> set) {
  StoryValues v{};
  for (auto [f, x] : set) v[f] = x;
  return v;
}

TEST(KelcTransitionCache, EachWayIsFoundForTheValuesItReadAndLeavesWhatItWrote) {
  Cache cache;
  const uint32_t place = AddPlace(cache, 1, {"look", "take"});
  EXPECT_EQ(AddPlace(cache, 1, {"look", "take"}), place);
  const uint32_t other = AddPlace(cache, 2, {"look", "take"});
  EXPECT_NE(other, place);
  EXPECT_EQ(cache.Places(), 2u);
  EXPECT_EQ(cache.At(place).list, cache.At(other).list);
  EXPECT_EQ(cache.Lists(), 1u);
  EXPECT_EQ(cache.Actions(cache.At(other)), (std::vector<std::string>{"look", "take"}));
  EXPECT_EQ(cache.Find(Hash128{1, ~uint64_t{1}}), place);
  EXPECT_EQ(cache.Find(Hash128{3, ~uint64_t{3}}), Cache::kNone);
  // Snapshots of any length, one larger than a block of the room among them.
  const std::string large(3 * WordRoom::kWords * 4 + 5, 'x'), odd = "abcde";
  const uint32_t third = AddPlace(cache, 3, {"look"}, large), fourth = AddPlace(cache, 4, {"look"}, odd);
  EXPECT_EQ(cache.Snapshot(cache.At(third)), large);
  EXPECT_EQ(cache.Snapshot(cache.At(fourth)), odd);
  EXPECT_EQ(cache.Snapshot(cache.At(place)), "snapshot");

  // Every field read and written, with values that tell them apart.
  StoryValues before{}, after{};
  for (size_t f = 0; f < before.size(); ++f) {
    before[f] = static_cast<int16_t>(f * 3 - 40);
    after[f] = static_cast<int16_t>(1000 - f);
  }
  struct Kept {
    size_t action;
    StoryMask read, written;
    StoryValues before, after;
    uint32_t to;
    std::string result;
  } kept[] = {
      {0, 0b101, 0b10, Story({{0, 1}, {2, 5}}), Story({{1, 7}}), 4, "one"},
      {0, 0b101, 0b10, Story({{0, 2}, {2, 5}}), Story({{1, 8}}), 5, "two"},
      {0, 0b1, 0, Story({{0, 3}}), Story({}), Cache::kNone, "ended"},
      {1, 0, StoryMask{1} << (kStoryCount - 1), Story({}), Story({{kStoryCount - 1, -9}}), 7, "any"},
      {1, kAllStory, kAllStory, before, after, 6, "all"},
  };
  const Cache::Place& at = cache.At(place);
  for (const Kept& k : kept) {
    Cache::Made made;
    const Cache::Way& way = cache.Make(made, k.read, k.written, k.before, k.after, k.to, Text{k.result});
    cache.Keep(at, k.action, way);
  }
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.result);
    const Cache::Way* way = cache.Find(at, k.action, k.before);
    ASSERT_NE(way, nullptr);
    EXPECT_EQ(cache.ResultOf(*way).s, k.result);
    EXPECT_EQ(way->to, k.to);
    StoryValues expected = k.before;
    for (size_t f = 0; f < expected.size(); ++f)
      if (k.written >> f & 1) expected[f] = k.after[f];
    EXPECT_EQ(cache.After(*way, k.before), expected);
  }
  // A story no way of the action read, and the other place, which keeps none.
  EXPECT_EQ(cache.Find(at, 0, Story({{0, 1}, {2, 6}})), nullptr);
  EXPECT_EQ(cache.Find(cache.At(other), 0, Story({{0, 1}, {2, 5}})), nullptr);
  // The latest way kept for an action is tried first: one reading nothing stands for every story.
  Cache::Made made;
  cache.Keep(at, 0, cache.Make(made, 0, 0, {}, {}, 9, Text{"always"}));
  EXPECT_EQ(cache.ResultOf(*cache.Find(at, 0, Story({{0, 1}, {2, 5}}))).s, "always");

  cache.Clear();
  EXPECT_EQ(cache.Places(), 0u);
  EXPECT_EQ(cache.Find(Hash128{1, ~uint64_t{1}}), Cache::kNone);
  EXPECT_EQ(AddPlace(cache, 5, {"wait"}), 0u);
  EXPECT_EQ(cache.Find(cache.At(0), 0, {}), nullptr);
}

// Room taken in runs that end where a block ends, that take nothing (a place with no action has no
// heads) and that take more than a block: each run has its words to itself, the long one in blocks
// of its own.
TEST(KelcTransitionCache, RoomRunsOfAnyLengthHaveTheirWordsToThemselves) {
  constexpr size_t kBlock = WordRoom::kWords;
  const struct {
    const char* name;
    std::vector<size_t> runs;
  } cases[] = {
      {"nothing at a block's start, then a long run", {kBlock - 1, 0, 2 * kBlock + 3, 1}},
      {"nothing first, then a long run", {0, 3 * kBlock}},
      {"a block filled exactly, then a long run", {kBlock - 1, kBlock, kBlock + 1, 0, 5}},
      {"nothing between short runs", {7, 0, 0, kBlock - 8, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WordRoom room;
    std::vector<uint32_t> at;
    size_t words = 0;
    for (const size_t n : c.runs) {
      at.push_back(room.Take(n));
      words += n;
    }
    // Every word taken lies in a block taken: checked before any is written.
    ASSERT_GE(room.Bytes(), words * 4);
    for (size_t r = 0; r < c.runs.size(); ++r)
      for (size_t w = 0; w < c.runs[r]; ++w) {
        const auto mark = static_cast<uint32_t>(r << 24 | (w & 0xFFFFFF));
        std::memcpy(room.At(at[r]) + w * 4, &mark, 4);
      }
    for (size_t r = 0; r < c.runs.size(); ++r)
      for (size_t w = 0; w < c.runs[r]; ++w) {
        uint32_t mark = 0;
        std::memcpy(&mark, room.At(at[r]) + w * 4, 4);
        ASSERT_EQ(mark, static_cast<uint32_t>(r << 24 | (w & 0xFFFFFF))) << "run " << r << ", word " << w;
      }
  }
}

// Threads keep ways at the same places and actions at once, more than fill one block of room: each
// way is found with its own values.
TEST(KelcTransitionCache, WaysKeptOnManyThreadsAtOnceAreAllFound) {
  Cache cache;
  constexpr int kPlaces = 64, kThreads = 4, kWaysEach = 12000;
  for (int p = 0; p < kPlaces; ++p) AddPlace(cache, static_cast<uint64_t>(p), {"a", "b", "c"});
  auto story = [](int thread, int i) { return Story({{3, static_cast<int16_t>(thread)}, {9, static_cast<int16_t>(i)}}); };
  std::vector<std::thread> threads;
  for (int w = 0; w < kThreads; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < kWaysEach; ++i) {
        const StoryValues v = story(w, i);
        Cache::Made made;
        const Cache::Way& way = cache.Make(made, StoryMask{1} << 3 | StoryMask{1} << 9, StoryMask{1} << 20, v,
                                           Story({{20, static_cast<int16_t>(i + w)}}),
                                           static_cast<uint32_t>(i), Text{std::to_string(w)});
        cache.Keep(cache.At(static_cast<uint32_t>(i % kPlaces)), static_cast<size_t>(i % 3), way);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_GT(cache.RoomBytes(), WordRoom::kWords * 4);
  for (int w = 0; w < kThreads; ++w)
    for (int i = 0; i < kWaysEach; ++i) {
      const StoryValues v = story(w, i);
      const Cache::Way* way = cache.Find(cache.At(static_cast<uint32_t>(i % kPlaces)), static_cast<size_t>(i % 3), v);
      ASSERT_NE(way, nullptr) << w << " " << i;
      EXPECT_EQ(way->to, static_cast<uint32_t>(i));
      EXPECT_EQ(cache.ResultOf(*way).s, std::to_string(w));
      EXPECT_EQ(cache.After(*way, v)[20], i + w);
    }
}

}  // namespace km::test
