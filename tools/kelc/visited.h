// The explorer's set of state fingerprints, shared by its threads.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "snapshot.h"

namespace km {

// Fingerprints numbered in the order they were added (the states found, the save keys walked).
// Of each 128-bit hash 70 bits tell it apart: the top 6 choose the part of the table that holds it,
// and 64 (the low half) are kept in blocks that never move, 8 bytes each. Two fingerprints are
// taken for one when those 70 bits agree: among n fingerprints that happens with a probability of
// about n*n/2^71.
// Each part holds the numbers of its fingerprints in 4 bytes a slot, open addressing, and grows by
// half on its own, so growing never holds a second copy of the whole table. A slot's bits above
// those its number needs (the numbers stay at most `most`) hold as many bits of the fingerprint, so
// that a search rarely reads a fingerprint it passes by: with numbers below 2^27 (the explorer's
// default bound), 1 in 32 of them. With 3 such bits or more a part is at most 7/8 full, else 6/8.
// The parts begin at sizes spread evenly over one growth step, so that they do not all grow at
// once: the slots take about 5.6 bytes a fingerprint at any time (6.6 at 6/8). One thread adds;
// the search threads may ask for a fingerprint meanwhile, as long as no part grows (Reserve).
class Visited {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;  // no such fingerprint
  // A set that numbers at most `most` fingerprints (below kNone): adding one more throws.
  explicit Visited(uint64_t most = kNone - 1)
      : most_(std::min<uint64_t>(most, kNone - 1)),
        numberMask_(static_cast<uint32_t>((uint64_t{1} << std::bit_width(most_)) - 1)),
        eighths_(std::popcount(~numberMask_) >= kTagBitsForFill ? 7 : 6),
        blocks_(std::make_unique<std::unique_ptr<Kept[]>[]>((most_ >> kBlockBits) + 1)) {
    for (size_t i = 0; i < kParts; ++i)
      Resize(parts_[i], static_cast<size_t>(std::lround(kFirstSlots * std::pow(static_cast<double>(kGrowTimes) / kGrowOver, static_cast<double>(i) / kParts))));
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
    if (count_ == most_) throw std::length_error("more fingerprints than the set was made for");
    const auto entry = static_cast<uint32_t>(count_++);
    std::unique_ptr<Kept[]>& block = blocks_[entry >> kBlockBits];
    if (!block) block = std::make_unique<Kept[]>(size_t{1} << kBlockBits);
    block[entry & kBlockMask] = Keep(h);
    // The fingerprint is in place before the slot shows it.
    p.slots[i].store((entry + 1) | Tag(Keep(h)), std::memory_order_release);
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
  static constexpr size_t kGrowTimes = 3, kGrowOver = 2;  // a part grows to 3/2 of its slots
  static constexpr int kTagBitsForFill = 3;  // with fewer, a part is at most 6/8 full, else 7/8
  static constexpr size_t kBlockBits = 16, kBlockMask = (size_t{1} << kBlockBits) - 1;
  // What is kept of a fingerprint besides its part.
  using Kept = uint64_t;
  static Kept Keep(const Hash128& h) { return h.lo; }
  // The bits of a fingerprint a slot holds above its number: the low word's top ones, which
  // neither the part nor the home slot is chosen by.
  uint32_t Tag(Kept k) const { return static_cast<uint32_t>(k) & ~numberMask_; }
  // The slot a fingerprint's search begins at, among `size` (a part has fewer than 2^32): 32 of
  // its bits scaled to the size.
  static size_t Home(size_t size, Kept k) { return static_cast<size_t>(((k >> 32) * size) >> 32); }
  static size_t After(size_t i, size_t size) { return i + 1 == size ? 0 : i + 1; }
  struct Part {
    std::unique_ptr<std::atomic<uint32_t>[]> slots;  // a fingerprint's number + 1 and its tag; 0 = free
    size_t size = 0;
    size_t count = 0;
  };
  static size_t PartIndex(const Hash128& h) { return static_cast<size_t>(h.hi >> (64 - kPartBits)); }
  const Part& PartOf(const Hash128& h) const { return parts_[PartIndex(h)]; }
  const Kept& Key(uint32_t slot) const {
    const uint32_t entry = (slot & numberMask_) - 1;
    return blocks_[entry >> kBlockBits][entry & kBlockMask];
  }
  // The slot holding `h` (its number in `entry`), else the free slot where the search for it
  // ended; whether it was taken is decided by this one read, as another thread may fill the slot
  // just after.
  size_t Probe(const Part& p, const Hash128& h, uint32_t& entry) const {
    const Kept k = Keep(h);
    const uint32_t tag = Tag(k);
    for (size_t i = Home(p.size, k);; i = After(i, p.size)) {
      const uint32_t v = p.slots[i].load(std::memory_order_acquire);
      if (v == 0) return i;
      if ((v & ~numberMask_) == tag && Key(v) == k) {
        entry = (v & numberMask_) - 1;
        return i;
      }
    }
  }
  // Grows the part's table by halves until `count` fingerprints fill at most eighths_/8 of it.
  void Grow(Part& p, size_t count) {
    size_t slots = p.size;
    while (count * 8 > slots * eighths_) slots = slots * kGrowTimes / kGrowOver;
    if (slots != p.size) Resize(p, slots);
  }
  void Resize(Part& p, size_t slots) {
    // The fingerprints are read in the order of their slots, not of their numbers: each is asked
    // for a few slots ahead so that the reads overlap.
    constexpr size_t kAhead = 16;
    auto grown = std::make_unique<std::atomic<uint32_t>[]>(slots);
    for (size_t i = 0; i < p.size; ++i) {
      if (i + kAhead < p.size)
        if (const uint32_t ahead = p.slots[i + kAhead].load(std::memory_order_relaxed)) __builtin_prefetch(&Key(ahead));
      if (const uint32_t v = p.slots[i].load(std::memory_order_relaxed)) {
        size_t j = Home(slots, Key(v));
        while (grown[j].load(std::memory_order_relaxed) != 0) j = After(j, slots);
        grown[j].store(v, std::memory_order_relaxed);
      }
    }
    p.slots = std::move(grown);
    p.size = slots;
  }
  uint64_t most_;
  uint32_t numberMask_;  // the bits of a slot that hold a number + 1
  size_t eighths_;       // how full a part may be
  std::array<Part, kParts> parts_;
  std::unique_ptr<std::unique_ptr<Kept[]>[]> blocks_;  // the fingerprints in the order added
  size_t count_ = 0;
};

}  // namespace km
