// The explorer's fingerprint set on its own: a stream of lookups shaped like a search's (about one
// new fingerprint in four, the rest found again), against the layout it replaced in the same run:
// 12 bytes kept a fingerprint, 4-byte slots at most 3/4 full that hold only the number, doubling.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "paired.h"
#include "visited.h"

namespace {

using km::Hash128;

class DoublingSet {
 public:
  explicit DoublingSet(size_t n) {
    kept_.reserve(n);
    for (size_t i = 0; i < kParts; ++i) Resize(parts_[i], static_cast<size_t>(std::lround(256 * std::exp2(static_cast<double>(i) / kParts))));
  }
  uint32_t FindOrAdd(const Hash128& h) {
    Part& p = parts_[h.hi >> 58];
    size_t slots = p.size;
    while ((p.count + 1) * 4 > slots * 3) slots *= 2;
    if (slots != p.size) Resize(p, slots);
    const Kept k = Keep(h);
    size_t i = Home(p.size, k);
    for (; const uint32_t v = p.slots[i].load(std::memory_order_acquire); i = i + 1 == p.size ? 0 : i + 1)
      if (kept_[v - 1] == k) return v - 1;
    kept_.push_back(k);
    p.slots[i].store(static_cast<uint32_t>(kept_.size()), std::memory_order_release);
    ++p.count;
    return static_cast<uint32_t>(kept_.size() - 1);
  }
  size_t SlotBytes() const {
    size_t slots = 0;
    for (const Part& p : parts_) slots += p.size;
    return slots * sizeof(uint32_t);
  }

 private:
  static constexpr size_t kParts = 64;
  struct Kept {
    uint32_t w[3];
    bool operator==(const Kept&) const = default;
  };
  struct Part {
    std::unique_ptr<std::atomic<uint32_t>[]> slots;
    size_t size = 0, count = 0;
  };
  static Kept Keep(const Hash128& h) {
    return {{static_cast<uint32_t>(h.lo), static_cast<uint32_t>(h.lo >> 32), static_cast<uint32_t>(h.hi)}};
  }
  static size_t Home(size_t size, const Kept& k) { return static_cast<size_t>((uint64_t{k.w[1]} * size) >> 32); }
  void Resize(Part& p, size_t slots) {
    auto grown = std::make_unique<std::atomic<uint32_t>[]>(slots);
    for (size_t i = 0; i < p.size; ++i)
      if (const uint32_t v = p.slots[i].load(std::memory_order_relaxed)) {
        size_t j = Home(slots, kept_[v - 1]);
        while (grown[j].load(std::memory_order_relaxed) != 0) j = j + 1 == slots ? 0 : j + 1;
        grown[j].store(v, std::memory_order_relaxed);
      }
    p.slots = std::move(grown);
    p.size = slots;
  }
  std::array<Part, kParts> parts_;
  std::vector<Kept> kept_;  // one array, room made first: the set's blocks cost the same to read
};

// `n` distinct fingerprints in a stream four times as long: each new one comes first, then
// fingerprints already seen, at random.
std::vector<Hash128> Stream(size_t n) {
  std::mt19937_64 rng(11);
  std::vector<Hash128> distinct(n), stream;
  for (Hash128& h : distinct) h = {rng(), rng()};
  size_t added = 0;
  while (added < n) {
    if (added == 0 || rng() % 4 == 0) stream.push_back(distinct[added++]);
    else stream.push_back(distinct[rng() % added]);
  }
  return stream;
}

void BM_VisitedFindOrAdd(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<Hash128> stream = Stream(n);
  double bytes = 0, before = 0;
  uint64_t sum = 0;
  km::bench::MeasurePaired(
      state, "vs_doubling", 1,
      [&] {
        km::Visited v(n);
        bool added = false;
        for (const Hash128& h : stream) sum += v.FindOrAdd(h, added);
        bytes = static_cast<double>(v.SlotBytes()) / static_cast<double>(v.Size());
      },
      [&] {
        DoublingSet v(n);
        for (const Hash128& h : stream) sum += v.FindOrAdd(h);
        before = static_cast<double>(v.SlotBytes()) / static_cast<double>(n);
      });
  benchmark::DoNotOptimize(sum);
  state.counters["slot_B"] = bytes;
  state.counters["slot_B_doubling"] = before;
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(stream.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VisitedFindOrAdd)->Arg(1 << 20)->Arg(1 << 22)->Arg(1 << 24)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
