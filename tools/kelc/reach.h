// The graph of the explorer's states, and which states reach which of a few targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace km {

// A sequence that grows in blocks of 2^Bits elements that never move: growing copies nothing,
// takes little more room than the elements, and an element is found by a shift and a mask.
template <class T, unsigned Bits>
class Blocks {
 public:
  T& operator[](uint64_t i) { return blocks_[i >> Bits][i & kMask]; }
  const T& operator[](uint64_t i) const { return blocks_[i >> Bits][i & kMask]; }
  uint64_t size() const { return size_; }
  void push_back(T v) {
    if ((size_ & kMask) == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
    (*this)[size_++] = std::move(v);
  }

 private:
  static constexpr uint64_t kBlock = uint64_t{1} << Bits, kMask = kBlock - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  uint64_t size_ = 0;
};

// Bytes of whole numbers, 7 bits a byte, the low bits first, each byte but a number's last with
// its top bit set; a signed number zigzag coded first (0, -1, 1, -2 as 0, 1, 2, 3), so that small
// ones either way take one byte.
class PackedNumbers {
 public:
  static uint64_t Zigzag(int64_t v) { return v < 0 ? (uint64_t(-v) << 1) - 1 : uint64_t(v) << 1; }
  static int64_t Unzigzag(uint64_t z) {
    return z & 1 ? -static_cast<int64_t>((z + 1) >> 1) : static_cast<int64_t>(z >> 1);
  }
  void Put(uint64_t z) {
    for (;; z >>= 7) {
      bytes_.push_back(static_cast<uint8_t>(z < 0x80 ? z : (z & 0x7F) | 0x80));
      if (z < 0x80) return;
    }
  }
  // The number at byte `at`, which moves on past it.
  uint64_t Get(uint64_t& at) const {
    uint64_t z = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = bytes_[at++];
      z |= uint64_t{b & 0x7Fu} << shift;
      if (b < 0x80) return z;
    }
  }
  uint64_t size() const { return bytes_.size(); }  // in bytes

 private:
  Blocks<uint8_t, 16> bytes_;
};

// The successors of the states, row by row in the order of the states: each as its difference
// from the one before it in its row, zigzag coded, 7 bits a byte; the first from the first of
// the first row of its block of 64 states (kept aside, 4 bytes a block). New states are numbered
// one after another as the states before them are expanded, and many others lie close by, so
// most take a byte or two instead of four. How many each row holds is kept by the caller.
class EdgeRows {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Appends a successor to the row of `from`: the row begun last, or a later one.
  void Add(uint32_t from, uint32_t to) {
    if (from != row_) {
      row_ = from;
      rowAt_ = bytes_.size();
      const size_t block = from >> kAnchorBits;
      if (anchors_.size() <= block) anchors_.resize(block + 1, kNone);
      if (anchors_[block] == kNone) anchors_[block] = to;
      last_ = anchors_[block];
    }
    bytes_.Put(PackedNumbers::Zigzag(int64_t{to} - int64_t{last_}));
    last_ = to;
    longest_ = std::max(longest_, bytes_.size() - rowAt_);
  }
  uint64_t Bytes() const { return bytes_.size(); }
  uint64_t LongestRow() const { return longest_; }  // in bytes
  // Where one is reading: the byte of the next successor and the successor before it.
  struct Cursor {
    uint64_t at;
    uint32_t last;
  };
  // The row of state `s` that begins at byte `at`.
  Cursor Row(uint64_t at, uint32_t s) const {
    const size_t block = s >> kAnchorBits;
    return {at, block < anchors_.size() ? anchors_[block] : 0};  // an empty row's reads nothing
  }
  uint32_t Next(Cursor& c) const {
    c.last = static_cast<uint32_t>(int64_t{c.last} + PackedNumbers::Unzigzag(bytes_.Get(c.at)));
    return c.last;
  }

 private:
  static constexpr unsigned kAnchorBits = 6;
  PackedNumbers bytes_;
  std::vector<uint32_t> anchors_;  // the first successor of the first row of each block, kNone before
  uint64_t rowAt_ = 0, longest_ = 0;  // where the row begun last begins, the most bytes a row takes
  uint32_t row_ = kNone, last_ = 0;
};

// Which of a few targets each state of a graph can reach, a state of a target reaching it. State
// s has count(s) successors, in its row of `rows`. The states of a strongly connected component
// reach the same; each component is worked out as it completes (iteratively, after the one-index
// variant of Tarjan's search), once every component it leads to is done. Besides the bits, it
// keeps where each row begins (about two bytes a state) and one index a state while it works.
class Reach {
 public:
  // own(s, mark) calls mark(t) for each target t state s is of.
  template <class Count, class Own>
  Reach(uint32_t states, Count count, const EdgeRows& rows, size_t targets, Own own)
      : states_(states), width_(targets), bits_((size_t{states} * targets + 63) / 64, 0) {
    const uint32_t n = states_;
    // The byte each row begins at, in 16 bits from where its block of states begins: as many
    // states a block (512 at most) as rows as long as the longest one fit in 64 KiB.
    unsigned bits = 9;
    while (bits > 0 && ((uint64_t{1} << bits) - 1) * rows.LongestRow() > UINT16_MAX) --bits;
    std::vector<uint64_t> base((size_t{n} >> bits) + 1);
    std::vector<uint16_t> offset(n);
    {
      EdgeRows::Cursor c{0, 0};
      for (uint32_t s = 0; s < n; ++s) {
        if ((s >> bits << bits) == s) base[s >> bits] = c.at;
        offset[s] = static_cast<uint16_t>(c.at - base[s >> bits]);
        for (uint32_t k = count(s); k > 0; --k) rows.Next(c);
      }
    }
    auto start = [&](uint32_t s) { return base[s >> bits] + offset[s]; };
    // 0: not visited yet; then its visit's number, lowered to the least one it is seen to reach
    // while its component is open; kClosing while the component is worked out, then kDone.
    constexpr uint32_t kClosing = UINT32_MAX - 1, kDone = UINT32_MAX;
    constexpr uint32_t kNone = EdgeRows::kNone;
    std::vector<uint32_t> index(n, 0), open;  // open: the states of components not yet done
    uint32_t counter = 1;
    struct Frame {
      uint32_t v, left;  // successors of v not yet looked at
      EdgeRows::Cursor next;
      uint32_t w;  // the successor being looked at, kNone between two
      bool root;   // no state reached from v has a lower number
    };
    std::vector<Frame> call;
    auto enter = [&](uint32_t v) {
      index[v] = counter++;
      call.push_back({v, count(v), rows.Row(start(v), v), kNone, true});
      // The successors' indexes, read one by one next, lie anywhere: all are asked for at once.
      EdgeRows::Cursor c = call.back().next;
      for (uint32_t k = call.back().left; k > 0; --k) __builtin_prefetch(&index[rows.Next(c)]);
    };
    std::vector<bool> reached(targets);
    for (uint32_t first = 0; first < n; ++first) {
      if (index[first] != 0) continue;
      enter(first);
      while (!call.empty()) {
        Frame& f = call.back();
        if (f.w != kNone) {  // the successor looked at is visited, and done with if it was new
          if (index[f.w] < index[f.v]) {
            index[f.v] = index[f.w];
            f.root = false;
          }
          f.w = kNone;
          continue;
        }
        if (f.left > 0) {
          --f.left;
          f.w = rows.Next(f.next);
          if (index[f.w] == 0) enter(f.w);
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
          EdgeRows::Cursor c = rows.Row(start(s), s);
          for (uint32_t k = count(s); k > 0; --k)
            if (const uint32_t w = rows.Next(c); index[w] == kDone)
              for (size_t t = 0; t < targets; ++t) reached[t] = reached[t] || Has(w, t);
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
