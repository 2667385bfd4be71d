// Which states of a graph reach which of a few targets: the explorer's analysis of its states.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

// Which of a few targets each state of a graph can reach, a state of a target reaching it. The
// graph is in compressed rows: the successors of state s are to[first[s]] up to to[first[s + 1]].
// The states of a strongly connected component reach the same; each component is worked out as
// it completes (iteratively, after the one-index variant of Tarjan's search), once every
// component it leads to is done. Besides the bits, it keeps one index a state while it works.
class Reach {
 public:
  // own(s, mark) calls mark(t) for each target t state s is of.
  template <class Edges, class Own>
  Reach(const std::vector<uint32_t>& first, const Edges& to, size_t targets, Own own)
      : states_(static_cast<uint32_t>(first.size() - 1)), width_(targets), bits_((states_ * targets + 63) / 64, 0) {
    const uint32_t n = states_;
    // 0: not visited yet; then its visit's number, lowered to the least one it is seen to reach
    // while its component is open; kClosing while the component is worked out, then kDone.
    constexpr uint32_t kClosing = UINT32_MAX - 1, kDone = UINT32_MAX;
    std::vector<uint32_t> index(n, 0), open;  // open: the states of components not yet done
    struct Frame {
      uint32_t v, e;
      bool root;  // no state reached from v has a lower number
    };
    std::vector<Frame> call;
    std::vector<bool> reached(targets);
    uint32_t counter = 1;
    for (uint32_t start = 0; start < n; ++start) {
      if (index[start] != 0) continue;
      index[start] = counter++;
      call.push_back({start, first[start], true});
      while (!call.empty()) {
        Frame& f = call.back();
        if (f.e < first[f.v + 1]) {
          const uint32_t w = to[f.e];
          if (index[w] == 0) {  // the edge is looked at again once w is done
            index[w] = counter++;
            call.push_back({w, first[w], true});
            continue;
          }
          if (index[w] < index[f.v]) {
            index[f.v] = index[w];
            f.root = false;
          }
          ++f.e;
          continue;
        }
        const Frame done = f;
        call.pop_back();
        if (!done.root) {
          open.push_back(done.v);
          continue;
        }
        size_t from = open.size();
        while (from > 0 && index[open[from - 1]] >= index[done.v]) --from;
        open.push_back(done.v);
        for (size_t m = from; m < open.size(); ++m) index[open[m]] = kClosing;
        std::fill(reached.begin(), reached.end(), false);
        for (size_t m = from; m < open.size(); ++m) {
          const uint32_t s = open[m];
          own(s, [&](size_t t) { reached[t] = true; });
          for (uint32_t e = first[s]; e < first[s + 1]; ++e)
            if (index[to[e]] == kDone)
              for (size_t t = 0; t < targets; ++t) reached[t] = reached[t] || Has(to[e], t);
        }
        for (size_t m = from; m < open.size(); ++m) {
          index[open[m]] = kDone;
          for (size_t t = 0; t < targets; ++t)
            if (reached[t]) Set(open[m], t);
        }
        open.resize(from);
      }
    }
  }
  bool Has(uint32_t s, size_t t) const {
    const size_t b = s * width_ + t;
    return bits_[b / 64] >> (b % 64) & 1;
  }
  // The states that reach target t.
  uint64_t Count(size_t t) const {
    uint64_t c = 0;
    for (uint32_t s = 0; s < states_; ++s) c += Has(s, t);
    return c;
  }

 private:
  void Set(uint32_t s, size_t t) {
    const size_t b = s * width_ + t;
    bits_[b / 64] |= uint64_t{1} << (b % 64);
  }
  uint32_t states_;
  size_t width_;
  std::vector<uint64_t> bits_;
};

}  // namespace km
