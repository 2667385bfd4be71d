// Paired measurement: an operation and its baseline run alternately inside one benchmark, so
// that both see the same machine load; the ratio reported is the median of the per-pair ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace km::bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

template <class F>
double Seconds(F&& f, int batch) {
  const auto t0 = Clock::now();
  for (int i = 0; i < batch; ++i) {
    f();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs `op` and `baseline` `batch` times each per benchmark iteration, alternating which goes
// first. The benchmark's own time is the operation's per batch (use ->UseManualTime()); the
// counter `name` is the operation's speed over the baseline's (1.0: as fast, 0.5: takes twice as
// long).
template <class Op, class Base>
void MeasurePaired(benchmark::State& state, const char* name, int batch, Op op, Base baseline) {
  std::vector<double> ratios;
  bool opFirst = true;
  for (auto _ : state) {
    double opTime, baseTime;
    if (opFirst) {
      opTime = Seconds(op, batch);
      baseTime = Seconds(baseline, batch);
    } else {
      baseTime = Seconds(baseline, batch);
      opTime = Seconds(op, batch);
    }
    opFirst = !opFirst;
    state.SetIterationTime(opTime);
    ratios.push_back(baseTime / opTime);
  }
  state.counters[name] = Median(std::move(ratios));
}

// A memcpy of `bytes` between two buffers of its own, as the baseline of a pixel operation that
// writes that many bytes.
class MemcpyBaseline {
 public:
  explicit MemcpyBaseline(size_t bytes) : a_(bytes, 1), b_(bytes, 2) {}
  void operator()() {
    std::memcpy(b_.data(), a_.data(), a_.size());
    benchmark::DoNotOptimize(b_.data());
    a_[i_++ % a_.size()] ^= 1;
  }

 private:
  std::vector<char> a_, b_;
  size_t i_ = 0;
};

}  // namespace km::bench
