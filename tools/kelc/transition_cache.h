// The explorer's memory of what actions led to. A state is a place (everything the game holds
// but the story integers) and its story integers. The engine is deterministic, so an action taken
// at a place that read the integers R before writing any of them and wrote W leads, from every
// state at that place with the same values on R, to the same place and outcome, with the story
// as it was except W. The search then runs the engine once per place, action and values on R,
// not once per state. Shared by the search threads.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "liveness.h"
#include "logic/story_state.h"
#include "snapshot.h"
#include "visited.h"

namespace km {

using StoryValues = StoryState::Values;

// Values that never move once added, numbered in the order added, in blocks of 16, 32, 64 and
// so on. Adding takes the owner's lock; reading a number's value does not, on any thread that
// learnt the number after it was added.
template <class T>
class Stable {
 public:
  uint32_t Add(T v) {
    const auto [b, i] = Where(count_);
    if (!blocks_[b]) blocks_[b] = std::make_unique<T[]>(kFirst << b);
    blocks_[b][i] = std::move(v);
    return count_++;
  }
  const T& operator[](uint32_t id) const {
    const auto [b, i] = Where(id);
    return blocks_[b][i];
  }
  uint32_t size() const { return count_; }
  void clear() {
    for (auto& block : blocks_) block.reset();
    count_ = 0;
  }

 private:
  static constexpr int kFirstBits = 4;
  static constexpr size_t kFirst = size_t{1} << kFirstBits;
  // Block b holds the numbers from kFirst * (2^b - 1) on.
  static std::pair<size_t, size_t> Where(uint32_t id) {
    const uint64_t n = uint64_t{id} + kFirst;
    const auto b = static_cast<size_t>(std::bit_width(n)) - 1 - kFirstBits;
    return {b, static_cast<size_t>(n - (uint64_t{kFirst} << b))};
  }
  std::array<std::unique_ptr<T[]>, 33 - kFirstBits> blocks_;
  uint32_t count_ = 0;
};

// Values kept once each and numbered in the order first met: few, and met again and again.
// Numbering one takes a lock; reading a number's value does not.
template <class T, class Hash>
class Numbered {
 public:
  uint32_t Of(const T& v) {
    std::lock_guard<std::mutex> hold(lock_);
    auto [it, added] = ids_.try_emplace(v, values_.size());
    if (added) values_.Add(v);
    return it->second;
  }
  const T& operator[](uint32_t id) const { return values_[id]; }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    decltype(ids_)().swap(ids_);
    values_.clear();
  }

 private:
  std::mutex lock_;
  std::unordered_map<T, uint32_t, Hash> ids_;
  Stable<T> values_;
};

// Room handed out in words of 4 bytes from blocks of 1 MiB that never move (more than a block
// in a block of its own), known by the number of its first word (0: none), and freed all at
// once. Taking room takes a lock; finding it does not, on any thread that learnt the number after
// it was taken.
class WordRoom {
 public:
  static constexpr size_t kWords = size_t{1} << 18;  // in a block
  // n consecutive words, zeroed; none (word 0) for n = 0, so that no block is begun for nothing
  // and a longer run taken next at that block's start is not put into it.
  uint32_t Take(size_t n) {
    if (n == 0) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    // The rest of a block too short for them is left unused.
    if ((next_ & kMask) != 0 && (next_ & kMask) + n > kWords) next_ = (next_ | kMask) + 1;
    const size_t blocks = (n + kMask) >> kBits;  // more than one: a block of their own
    if (n > kBlocks * kWords || (next_ >> kBits) + std::max<size_t>(blocks, 1) > kBlocks)
      throw std::length_error("no room left for the explorer's places and ways");
    auto& block = blocks_[next_ >> kBits];
    if (!block) {
      block = std::make_unique<std::byte[]>(std::max(n, kWords) * 4);
      bytes_ += std::max(n, kWords) * 4;
    }
    const auto at = static_cast<uint32_t>(next_);
    next_ += blocks > 1 ? blocks << kBits : n;
    return at;
  }
  std::byte* At(uint32_t word) const { return blocks_[word >> kBits].get() + (word & kMask) * 4; }
  // The bytes of the blocks taken.
  size_t Bytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t b = 0; b <= (next_ - 1) >> kBits && b < kBlocks; ++b) blocks_[b].reset();
    next_ = 1;
    bytes_ = 0;
  }

 private:
  static constexpr size_t kBits = 18, kMask = kWords - 1;
  static constexpr size_t kBlocks = (size_t{1} << 32) >> kBits;
  mutable std::mutex lock_;
  std::unique_ptr<std::unique_ptr<std::byte[]>[]> blocks_ = std::make_unique<std::unique_ptr<std::byte[]>[]>(kBlocks);
  uint64_t next_ = 1;  // word 0 stands for none
  size_t bytes_ = 0;
};

// `Action` is what the player can do at a place; `Result` what an action led to (few distinct
// ones, hashed by `ResultHash`).
template <class Action, class Result, class ResultHash>
class TransitionCache {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // What one action did from a place, for the story values it read: 16 bytes and the values,
  // those read then those written, in field order, 2 bytes each, in the cache's room.
  struct Way {
    uint32_t next = 0;     // the word of another way of the same action, for other values read; 0: none
    uint32_t to = kNone;   // the place it led to; kNone when the game stopped
    uint32_t masks = 0;    // the number of what it read and wrote
    uint32_t result = 0;   // the number of its result
    const int16_t* Values() const { return reinterpret_cast<const int16_t*>(this + 1); }
    int16_t* Values() { return reinterpret_cast<int16_t*>(this + 1); }
  };
  static_assert(sizeof(Way) == 16 && alignof(Way) == 4);
  // Room for a way made but not (yet) kept: the values of every field, read and written.
  struct Made {
    alignas(Way) std::byte bytes[sizeof(Way) + 2 * sizeof(StoryValues)];
  };

  // 40 bytes, and its snapshot and the heads of its actions' ways in the cache's room.
  struct Place {
    Hash128 key;        // the fingerprint of its state key with the story left out
    LiveMask live = 0;  // what of the story can still decide something here
    // The first state met here (packed), whose story is replaced at a load: its first word, its bytes.
    uint32_t snapshot = 0, size = 0;
    uint32_t list = 0;   // the number of its actions' list, shared by the places alike
    uint32_t heads = 0;  // the word of its first action's latest way; one word for each action
  };

  TransitionCache() { blocks_.reserve(kBlocks); }
  TransitionCache(const TransitionCache&) = delete;
  TransitionCache& operator=(const TransitionCache&) = delete;
  // Forgets every place and way.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    blocks_.clear();
    ids_ = Visited();
    decltype(listIds_)().swap(listIds_);
    lists_.clear();
    room_.Clear();
    masks_.Clear();
    results_.Clear();
  }

  // A place by its id; it never moves once added.
  const Place& At(uint32_t id) const { return blocks_[id >> kBlockBits][id & (kBlock - 1)]; }
  uint32_t Places() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<uint32_t>(ids_.Size());
  }
  // What the player can do at a place, and the number of that list among the places' lists.
  const std::vector<Action>& Actions(const Place& m) const { return lists_[m.list]; }
  uint32_t Lists() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lists_.size();
  }
  std::string_view Snapshot(const Place& m) const {
    return {reinterpret_cast<const char*>(room_.At(m.snapshot)), m.size};
  }
  // The bytes the ways, the places' snapshots and the heads of their actions take.
  size_t RoomBytes() const { return room_.Bytes(); }

  // The place whose identity (what tells places apart: the key and what the report shows) is
  // `identity`, or kNone. Places are numbered as the set of their identities numbers them.
  uint32_t Find(const Hash128& identity) const {
    std::lock_guard<std::mutex> hold(lock_);
    return ids_.Find(identity);
  }
  // Adds a place unless another thread has meanwhile; returns its id. `listKey` tells the
  // action lists apart: places that offer the same actions share one copy of them.
  uint32_t Add(const Hash128& identity, std::string_view snapshot, const Hash128& key, LiveMask live,
               std::vector<Action> actions, std::string listKey) {
    std::lock_guard<std::mutex> hold(lock_);
    bool added = false;
    const uint32_t id = ids_.FindOrAdd(identity, added);
    if (!added) return id;
    if ((id & (kBlock - 1)) == 0) blocks_.push_back(std::make_unique<Place[]>(kBlock));
    Place& p = blocks_[id >> kBlockBits][id & (kBlock - 1)];
    if (snapshot.size() > UINT32_MAX) throw std::length_error("a place's snapshot is too large");
    p.snapshot = room_.Take((snapshot.size() + 3) / 4);
    p.size = static_cast<uint32_t>(snapshot.size());
    if (!snapshot.empty()) std::memcpy(room_.At(p.snapshot), snapshot.data(), snapshot.size());
    p.key = key;
    p.live = live;
    p.heads = room_.Take(actions.size());
    for (size_t k = 0; k < actions.size(); ++k) new (room_.At(p.heads) + 4 * k) std::atomic<uint32_t>(0);
    auto [list, first] = listIds_.emplace(std::move(listKey), lists_.size());
    if (first) lists_.Add(std::move(actions));
    p.list = list->second;
    return id;
  }

  // Packs every place's snapshot again: `repack` turns the bytes packed one way into those packed
  // another, kept where the old ones were when they fit. Only while no other thread reads or
  // adds places.
  template <class Each>
  void Repack(Each&& repack) {
    std::lock_guard<std::mutex> hold(lock_);
    std::string packed;
    for (uint32_t id = 0; id < ids_.Size(); ++id) {
      Place& p = blocks_[id >> kBlockBits][id & (kBlock - 1)];
      packed = repack(Snapshot(p));
      if ((packed.size() + 3) / 4 > (p.size + 3) / 4) p.snapshot = room_.Take((packed.size() + 3) / 4);
      std::memcpy(room_.At(p.snapshot), packed.data(), packed.size());
      p.size = static_cast<uint32_t>(packed.size());
    }
  }

  // The way action k went for a story with these values, or nullptr when it was never run so.
  const Way* Find(const Place& m, size_t k, const StoryValues& v) const {
    for (uint32_t w = Head(m, k).load(std::memory_order_acquire); w;) {
      const Way& t = WayAt(w);
      if (Matches(t, v)) return &t;
      w = t.next;
    }
    return nullptr;
  }
  // What an action did from `before`, reading `read` and leaving `after`, made in `made`.
  const Way& Make(Made& made, StoryMask read, StoryMask written, const StoryValues& before,
                  const StoryValues& after, uint32_t to, const Result& result) {
    Way* t = new (made.bytes) Way{.to = to, .masks = masks_.Of({read, written}), .result = results_.Of(result)};
    int16_t* values = t->Values();
    for (StoryMask r = read; r; r &= r - 1) *values++ = before[static_cast<size_t>(__builtin_ctzll(r))];
    for (StoryMask w = written; w; w &= w - 1) *values++ = after[static_cast<size_t>(__builtin_ctzll(w))];
    return *t;
  }
  // Keeps a copy of a way made as a way of action k.
  const Way& Keep(const Place& m, size_t k, const Way& made) {
    const auto [read, written] = masks_[made.masks];
    const size_t values = static_cast<size_t>(__builtin_popcountll(read) + __builtin_popcountll(written));
    const uint32_t w = room_.Take((sizeof(Way) + 2 * values + 3) / 4);
    std::byte* at = room_.At(w);
    std::memcpy(at, &made, sizeof(Way) + 2 * values);
    Way* t = std::launder(reinterpret_cast<Way*>(at));
    auto& head = Head(m, k);
    uint32_t first = head.load(std::memory_order_relaxed);
    do t->next = first;
    while (!head.compare_exchange_weak(first, w, std::memory_order_release, std::memory_order_relaxed));
    return *t;
  }
  const Result& ResultOf(const Way& t) const { return results_[t.result]; }
  // The story after the way, from the one before it.
  StoryValues After(const Way& t, StoryValues v) const {
    const auto [read, written] = masks_[t.masks];
    const int16_t* values = t.Values() + __builtin_popcountll(read);
    for (StoryMask m = written; m; m &= m - 1) v[static_cast<size_t>(__builtin_ctzll(m))] = *values++;
    return v;
  }

 private:
  using Masks = std::pair<StoryMask, StoryMask>;  // read, written
  struct MasksHash {
    size_t operator()(const Masks& m) const { return static_cast<size_t>(m.first * 0x9E3779B97F4A7C15ull ^ m.second); }
  };
  bool Matches(const Way& t, const StoryValues& v) const {
    const int16_t* values = t.Values();
    for (StoryMask m = masks_[t.masks].first; m; m &= m - 1)
      if (v[static_cast<size_t>(__builtin_ctzll(m))] != *values++) return false;
    return true;
  }
  std::atomic<uint32_t>& Head(const Place& m, size_t k) const {
    return *std::launder(reinterpret_cast<std::atomic<uint32_t>*>(room_.At(m.heads) + 4 * k));
  }
  const Way& WayAt(uint32_t w) const { return *std::launder(reinterpret_cast<const Way*>(room_.At(w))); }

  static constexpr uint32_t kBlockBits = 12, kBlock = 1u << kBlockBits;
  static constexpr size_t kBlocks = size_t{1} << (32 - kBlockBits);
  mutable std::mutex lock_;
  Visited ids_;  // the places' identities
  std::unordered_map<std::string, uint32_t> listIds_;
  Stable<std::vector<Action>> lists_;
  // Reserved whole (8 MB, left untouched until used): adding a block moves none, so that the
  // threads find the places without the lock.
  std::vector<std::unique_ptr<Place[]>> blocks_;
  WordRoom room_;  // the places' snapshots, the heads of their actions' ways and the ways
  Numbered<Masks, MasksHash> masks_;
  Numbered<Result, ResultHash> results_;
};

}  // namespace km
