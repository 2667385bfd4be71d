// The explorer's memory of what actions led to. A state is a place (everything the game holds
// but the story integers) and its story integers. The engine is deterministic, so an action taken
// at a place that read the integers R before writing any of them and wrote W leads, from every
// state at that place with the same values on R, to the same place and outcome, with the story
// as it was except W. The search then runs the engine once per place, action and values on R,
// not once per state. Shared by the search threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "liveness.h"
#include "logic/story_state.h"
#include "snapshot.h"

namespace km {

using StoryValues = StoryState::Values;

// `Action` is what the player can do at a place; `Result` what an action led to.
template <class Action, class Result>
class TransitionCache {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // What one action did from a place, for the story values it read.
  struct Transition {
    const Transition* next = nullptr;  // another way of the same action, for other values read
    StoryMask read = 0, written = 0;
    std::vector<int16_t> values;  // those read, then those written, in field order
    uint32_t to = kNone;          // the place it led to; kNone when the game stopped
    Result result;

    bool Matches(const StoryValues& v) const {
      size_t i = 0;
      for (StoryMask m = read; m; m &= m - 1)
        if (v[static_cast<size_t>(__builtin_ctzll(m))] != values[i++]) return false;
      return true;
    }
    // The story after the action, from the one before it.
    StoryValues After(StoryValues v) const {
      size_t i = static_cast<size_t>(__builtin_popcountll(read));
      for (StoryMask m = written; m; m &= m - 1) v[static_cast<size_t>(__builtin_ctzll(m))] = values[i++];
      return v;
    }
  };

  struct Place {
    std::string snapshot;  // the first state met here (packed), whose story is replaced at a load
    Hash128 key;           // the fingerprint of its state key with the story left out
    LiveMask live = 0;     // what of the story can still decide something here
    const std::vector<Action>* actions = nullptr;  // what the player can do here, shared by the places alike
    std::unique_ptr<std::atomic<const Transition*>[]> ways;  // for each action, the ways found
  };

  TransitionCache() = default;
  TransitionCache(const TransitionCache&) = delete;
  TransitionCache& operator=(const TransitionCache&) = delete;
  ~TransitionCache() { Clear(); }
  // Forgets every place and way.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    for (uint32_t id = 0; id < count_; ++id) {
      const Place& p = At(id);
      for (size_t k = 0; k < p.actions->size(); ++k)
        for (const Transition* t = p.ways[k].load(std::memory_order_relaxed); t;) {
          const Transition* next = t->next;
          delete t;
          t = next;
        }
    }
    for (uint32_t b = 0; b < count_; b += kBlock) blocks_[b >> kBlockBits].reset();
    decltype(ids_)().swap(ids_);
    decltype(lists_)().swap(lists_);
    count_ = 0;
  }

  // A place by its id; it never moves once added.
  const Place& At(uint32_t id) const { return blocks_[id >> kBlockBits][id & (kBlock - 1)]; }
  uint32_t Places() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }

  // The place whose identity (what tells places apart: the key and what the report shows) is
  // `identity`, or kNone.
  uint32_t Find(const Hash128& identity) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = ids_.find(identity);
    return it == ids_.end() ? kNone : it->second;
  }
  // Adds a place unless another thread has meanwhile; returns its id. `listKey` tells the
  // action lists apart: places that offer the same actions share one copy of them.
  uint32_t Add(const Hash128& identity, std::string snapshot, const Hash128& key, LiveMask live,
               std::vector<Action> actions, std::string listKey) {
    std::lock_guard<std::mutex> hold(lock_);
    auto [it, added] = ids_.emplace(identity, count_);
    if (!added) return it->second;
    const uint32_t id = count_++;
    if (!blocks_[id >> kBlockBits]) blocks_[id >> kBlockBits] = std::make_unique<Place[]>(kBlock);
    Place& p = blocks_[id >> kBlockBits][id & (kBlock - 1)];
    p.snapshot = std::move(snapshot);
    p.key = key;
    p.live = live;
    p.ways = std::make_unique<std::atomic<const Transition*>[]>(actions.size());
    auto& list = lists_[std::move(listKey)];
    if (!list) list = std::make_unique<const std::vector<Action>>(std::move(actions));
    p.actions = list.get();
    return id;
  }

  // The way action k went for a story with these values, or nullptr when it was never run so.
  static const Transition* Find(const Place& m, size_t k, const StoryValues& v) {
    for (const Transition* t = m.ways[k].load(std::memory_order_acquire); t; t = t->next)
      if (t->Matches(v)) return t;
    return nullptr;
  }
  // What an action did from `before`, reading `read` and leaving `after`.
  static std::unique_ptr<Transition> Make(StoryMask read, StoryMask written, const StoryValues& before,
                                          const StoryValues& after, uint32_t to, Result result) {
    auto t = std::make_unique<Transition>();
    t->read = read;
    t->written = written;
    for (StoryMask r = read; r; r &= r - 1) t->values.push_back(before[static_cast<size_t>(__builtin_ctzll(r))]);
    for (StoryMask w = written; w; w &= w - 1) t->values.push_back(after[static_cast<size_t>(__builtin_ctzll(w))]);
    t->to = to;
    t->result = std::move(result);
    return t;
  }
  // Keeps it as a way of action k.
  static const Transition* Keep(const Place& m, size_t k, std::unique_ptr<Transition> made) {
    Transition* t = made.release();
    auto& head = m.ways[k];
    const Transition* first = head.load(std::memory_order_relaxed);
    do t->next = first;
    while (!head.compare_exchange_weak(first, t, std::memory_order_release, std::memory_order_relaxed));
    return t;
  }

 private:
  static constexpr uint32_t kBlockBits = 12, kBlock = 1u << kBlockBits;
  static constexpr size_t kBlocks = size_t{1} << (32 - kBlockBits);
  mutable std::mutex lock_;
  std::unordered_map<Hash128, uint32_t, HashOf> ids_;
  std::unordered_map<std::string, std::unique_ptr<const std::vector<Action>>> lists_;
  std::unique_ptr<std::unique_ptr<Place[]>[]> blocks_ = std::make_unique<std::unique_ptr<Place[]>[]>(kBlocks);
  uint32_t count_ = 0;
};

}  // namespace km
