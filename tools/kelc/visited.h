// The explorer's set of state fingerprints, shared by its threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "snapshot.h"

namespace km {

// 128-bit fingerprints, each with a state's id (the states found, the save keys walked): open
// addressing, 20 bytes a slot, kept at most 3/4 full. One thread adds; the search threads may
// ask whether a fingerprint is there meanwhile, as long as the table does not grow (Reserve).
class Visited {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;  // no such fingerprint
  Visited() { Rehash(1u << 16); }
  // The id of the state with this fingerprint, or kNone. On the adding thread.
  uint32_t Find(const Hash128& h) const {
    bool found = false;
    const size_t i = Probe(Stored(h), found);
    return found ? ids_[i] : kNone;
  }
  // Whether the fingerprint is there, on any thread. One being added may be missed; one never
  // added is never found, though another may be put meanwhile in the free slot the search ended at.
  bool Known(const Hash128& h) const {
    bool found = false;
    Probe(Stored(h), found);
    return found;
  }
  // Room for `more` fingerprints, so that adding them moves nothing. Only while no one else reads.
  void Reserve(size_t more) {
    size_t slots = mask_ + 1;
    while ((count_ + more) * 4 > slots * 3) slots *= 2;
    if (slots != mask_ + 1) Rehash(slots);
  }
  // Adds a fingerprint not yet present.
  void Add(const Hash128& h, uint32_t id) {
    Reserve(1);
    Put(Stored(h), id);
    ++count_;
  }

 private:
  struct Slot {
    std::atomic<uint64_t> lo{0}, hi{0};
  };
  // A zero low half marks a free slot; a fingerprint with one is stored with a low half of 1.
  static Hash128 Stored(const Hash128& h) { return h.lo == 0 ? Hash128{1, h.hi} : h; }
  size_t Home(const Hash128& k) const { return static_cast<size_t>(k.lo ^ (k.hi >> 7)) & mask_; }
  // The slot holding `k` (`found`), else the free slot where the search for it ended; whether it
  // was taken is decided by this one read, as another thread may fill the slot just after.
  size_t Probe(const Hash128& k, bool& found) const {
    for (size_t i = Home(k);; i = (i + 1) & mask_) {
      const uint64_t lo = slots_[i].lo.load(std::memory_order_acquire);
      found = lo != 0;
      if (lo == 0 || (lo == k.lo && slots_[i].hi.load(std::memory_order_relaxed) == k.hi)) return i;
    }
  }
  // The high half and the id are in place before the low half shows the slot taken.
  void Put(const Hash128& k, uint32_t id) {
    bool found = false;
    const size_t i = Probe(k, found);
    slots_[i].hi.store(k.hi, std::memory_order_relaxed);
    ids_[i] = id;
    slots_[i].lo.store(k.lo, std::memory_order_release);
  }
  void Rehash(size_t slots) {
    std::unique_ptr<Slot[]> old = std::move(slots_);
    std::unique_ptr<uint32_t[]> oldIds = std::move(ids_);
    const size_t oldSize = old ? mask_ + 1 : 0;
    slots_ = std::make_unique<Slot[]>(slots);
    ids_ = std::make_unique<uint32_t[]>(slots);
    mask_ = slots - 1;
    for (size_t i = 0; i < oldSize; ++i)
      if (const uint64_t lo = old[i].lo.load(std::memory_order_relaxed))
        Put({lo, old[i].hi.load(std::memory_order_relaxed)}, oldIds[i]);
  }
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<uint32_t[]> ids_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace km
