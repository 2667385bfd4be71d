// The explorer's set of state fingerprints, shared by its threads.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <memory>

#include "snapshot.h"

namespace km {

// Fingerprints numbered in the order they were added (the states found, the save keys walked).
// Of each 128-bit hash 102 bits tell it apart: the top 6 choose the part of the table that holds
// it, and 96 (the low half and the low 32 bits of the high one) are kept, in that order, in blocks
// that never move, 12 bytes each. Two fingerprints are taken for one when those 102 bits agree.
// Each part holds the numbers of its fingerprints in 4 bytes a slot, open addressing, at most 3/4
// full, and doubles on its own, so growing never holds a second copy of the whole table. The parts
// begin at sizes spread evenly over one doubling, so that they do not all double at once: the
// table takes about 7.7 bytes a fingerprint at any time, instead of between 5.3 and 10.7. One
// thread adds; the search threads may ask for a fingerprint meanwhile, as long as no part grows
// (Reserve).
class Visited {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;  // no such fingerprint
  Visited() : blocks_(std::make_unique<std::unique_ptr<Kept[]>[]>(kBlocks)) {
    for (size_t i = 0; i < kParts; ++i)
      Resize(parts_[i], static_cast<size_t>(std::lround(kFirstSlots * std::exp2(static_cast<double>(i) / kParts))));
  }
  // The number of this fingerprint, or kNone. On any thread: one being added may be missed; one
  // never added is never found, though another may be put meanwhile in the free slot the search
  // ended at.
  uint32_t Find(const Hash128& h) const {
    uint32_t entry = kNone;
    Probe(PartOf(h), h, entry);
    return entry;
  }
  bool Known(const Hash128& h) const { return Find(h) != kNone; }
  // Room for the fingerprints that may be added next, so that adding them moves nothing: each(may)
  // calls may(h) for each of them. Only while no one else reads.
  template <class Each>
  void Reserve(Each each) {
    std::array<size_t, kParts> more{};
    each([&](const Hash128& h) { ++more[PartIndex(h)]; });
    for (size_t i = 0; i < kParts; ++i) Grow(parts_[i], parts_[i].count + more[i]);
  }
  // The number of this fingerprint, added as the next one when it is new (`added`): one search
  // of the table either way. Only on the thread that adds.
  uint32_t FindOrAdd(const Hash128& h, bool& added) {
    Part& p = parts_[PartIndex(h)];
    Grow(p, p.count + 1);
    uint32_t found = kNone;
    const size_t i = Probe(p, h, found);
    added = found == kNone;
    if (!added) return found;
    const auto entry = static_cast<uint32_t>(count_++);
    std::unique_ptr<Kept[]>& block = blocks_[entry >> kBlockBits];
    if (!block) block = std::make_unique<Kept[]>(size_t{1} << kBlockBits);
    block[entry & kBlockMask] = Keep(h);
    // The fingerprint is in place before the slot shows it.
    p.slots[i].store(entry + 1, std::memory_order_release);
    ++p.count;
    return entry;
  }
  // Adds a fingerprint not yet present; returns its number (the count of those added before).
  uint32_t Add(const Hash128& h) {
    bool added = false;
    return FindOrAdd(h, added);
  }
  // Brings the slot a search for `h` begins at towards the cache, for a search soon after.
  void Prefetch(const Hash128& h) const {
    const Part& p = PartOf(h);
    __builtin_prefetch(&p.slots[Home(p.size, Keep(h))]);
  }
  size_t Size() const { return count_; }
  // The bytes the table's slots take.
  size_t SlotBytes() const {
    size_t slots = 0;
    for (const Part& p : parts_) slots += p.size;
    return slots * sizeof(uint32_t);
  }

 private:
  static constexpr size_t kPartBits = 6, kParts = size_t{1} << kPartBits;
  static constexpr size_t kFirstSlots = 256;  // per part
  static constexpr size_t kBlockBits = 16, kBlockMask = (size_t{1} << kBlockBits) - 1;
  static constexpr size_t kBlocks = (size_t{1} << 32) >> kBlockBits;
  // What is kept of a fingerprint besides its part.
  struct Kept {
    uint32_t w[3];
    bool operator==(const Kept&) const = default;
  };
  static Kept Keep(const Hash128& h) {
    return {{static_cast<uint32_t>(h.lo), static_cast<uint32_t>(h.lo >> 32), static_cast<uint32_t>(h.hi)}};
  }
  // The slot a fingerprint's search begins at, among `size` (a part has fewer than 2^32): 32 of
  // its bits scaled to the size.
  static size_t Home(size_t size, const Kept& k) { return static_cast<size_t>((uint64_t{k.w[1]} * size) >> 32); }
  static size_t After(size_t i, size_t size) { return i + 1 == size ? 0 : i + 1; }
  struct Part {
    std::unique_ptr<std::atomic<uint32_t>[]> slots;  // a fingerprint's number + 1; 0 = free
    size_t size = 0;
    size_t count = 0;
  };
  static size_t PartIndex(const Hash128& h) { return static_cast<size_t>(h.hi >> (64 - kPartBits)); }
  const Part& PartOf(const Hash128& h) const { return parts_[PartIndex(h)]; }
  const Kept& Key(uint32_t entry) const { return blocks_[entry >> kBlockBits][entry & kBlockMask]; }
  // The slot holding `h` (its number in `entry`), else the free slot where the search for it
  // ended; whether it was taken is decided by this one read, as another thread may fill the slot
  // just after.
  size_t Probe(const Part& p, const Hash128& h, uint32_t& entry) const {
    const Kept k = Keep(h);
    for (size_t i = Home(p.size, k);; i = After(i, p.size)) {
      const uint32_t v = p.slots[i].load(std::memory_order_acquire);
      if (v == 0) return i;
      if (Key(v - 1) == k) {
        entry = v - 1;
        return i;
      }
    }
  }
  // Doubles the part's table until `count` fingerprints fill at most 3/4 of it.
  void Grow(Part& p, size_t count) {
    size_t slots = p.size;
    while (count * 4 > slots * 3) slots *= 2;
    if (slots != p.size) Resize(p, slots);
  }
  void Resize(Part& p, size_t slots) {
    auto grown = std::make_unique<std::atomic<uint32_t>[]>(slots);
    for (size_t i = 0; i < p.size; ++i)
      if (const uint32_t v = p.slots[i].load(std::memory_order_relaxed)) {
        size_t j = Home(slots, Key(v - 1));
        while (grown[j].load(std::memory_order_relaxed) != 0) j = After(j, slots);
        grown[j].store(v, std::memory_order_relaxed);
      }
    p.slots = std::move(grown);
    p.size = slots;
  }
  std::array<Part, kParts> parts_;
  std::unique_ptr<std::unique_ptr<Kept[]>[]> blocks_;  // the fingerprints in the order added
  size_t count_ = 0;
};

}  // namespace km
