// Fixed-size 32-bit pixel buffers and the one raster-copy primitive everything is drawn with.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace km {

// Pixels are 0x00RRGGBB; the top byte is kept zero.
using Pixel = uint32_t;

constexpr Pixel kWhite = 0x00FFFFFF;
constexpr Pixel kBlack = 0x00000000;

enum class Rop : uint32_t {
  SrcCopy = 0x00CC0020,    // dest = src
  SrcAnd = 0x008800C6,     // dest = dest AND src
  SrcInvert = 0x00660046,  // dest = dest XOR src
};

// Large pixel buffers are kept when freed and handed to the next surface of the same size:
// games are made and dropped by the thousand (tests, fuzzing), and a fresh buffer of that size
// costs a page fault for every page. Null when none is kept.
void* TakeKeptBuffer(size_t bytes);
// Keeps the buffer, or returns false when the store is full and it is to be freed.
bool KeepBuffer(void* p, size_t bytes);
constexpr size_t kKeptBufferMin = size_t{256} << 10;

// A fixed number of pixels, left uninitialised when made: every surface writes them itself.
// Nothing is done per pixel when it is made or dropped (a container's element-wise construct
// and destroy loops stay behind in instrumented builds and cost as much as drawing).
class PixelBuffer {
 public:
  using value_type = Pixel;
  using iterator = const Pixel*;
  using const_iterator = const Pixel*;
  explicit PixelBuffer(size_t n);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  Pixel* data() { return p_; }
  const Pixel* data() const { return p_; }
  size_t size() const { return n_; }
  const Pixel* begin() const { return p_; }
  const Pixel* end() const { return p_ + n_; }
  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b);

 private:
  Pixel* p_ = nullptr;
  size_t n_ = 0;
};

// A surface's pixels are allocated when they are first touched: a resized or filled surface is
// only a size and a colour until then. Only the block of pixels that has been drawn into is
// stored; the rest of the surface keeps the colour it was filled with, so a large slot holding a
// small picture pays for the picture only. Copies share their pixels until one of them is written
// to, so a game holding many slots that start with the same picture pays for that picture once.
class Surface {
 public:
  Surface() = default;
  Surface(int w, int h, Pixel fill = kBlack) { Resize(w, h, fill); }
  void Resize(int w, int h, Pixel fill = kBlack);
  int Width() const { return w_; }
  int Height() const { return h_; }
  bool Empty() const { return w_ == 0 || h_ == 0; }
  Pixel At(int x, int y) const;
  Pixel& At(int x, int y) { return Write()[static_cast<size_t>(y) * w_ + x]; }
  // Whole rows: the surface stores all its pixels from then on.
  const Pixel* Row(int y) const { return Read() + static_cast<size_t>(y) * w_; }
  Pixel* Row(int y) { return Write() + static_cast<size_t>(y) * w_; }
  void Fill(Pixel p);
  const PixelBuffer& Data() const;
  // Whether the pixels have been allocated (or are shared with another surface).
  bool Allocated() const { return px_ != nullptr; }

  // The rectangle (x, y, w, h), which lies inside the surface, for reading without storing more:
  // its top-left pixel and the distance between its rows, or null when part of it is not stored.
  const Pixel* Stored(int x, int y, int w, int h, size_t& stride) const;
  // `n` pixels of row y from x (inside the surface): stored ones in place, others composed in
  // `scratch`, which holds n pixels.
  const Pixel* Span(int x, int y, int n, Pixel* scratch) const;
  // The rectangle (x, y, w, h), which lies inside the surface, for writing: stored, this surface's
  // own, and with its old pixels kept unless `keep` is false (the caller overwrites all of it).
  Pixel* Writable(int x, int y, int w, int h, bool keep, size_t& stride);

 private:
  friend void Blit(Surface&, int, int, int, int, const Surface&, int, int, Rop);
  bool Whole() const { return bw_ == w_ && bh_ == h_; }
  bool Holds(int64_t x, int64_t y, int64_t w, int64_t h) const {
    return px_ && x >= bx_ && y >= by_ && x + w <= int64_t{bx_} + bw_ && y + h <= int64_t{by_} + bh_;
  }
  const Pixel* Read() const {
    if (!px_ || !Whole()) Store(0, 0, w_, h_, true, false);
    return px_->data();
  }
  Pixel* Write() {
    if (px_ && Whole() && px_.use_count() == 1)
      std::atomic_thread_fence(std::memory_order_acquire);  // the last other owner's release happens before this write
    else
      Store(0, 0, w_, h_, true, true);
    return px_->data();
  }
  // Makes the stored block cover the rectangle, keeping every pixel's value (unless `keep` is
  // false: the rectangle is about to be overwritten); with `own`, the block is this surface's alone.
  void Store(int x, int y, int w, int h, bool keep, bool own) const;

  int w_ = 0, h_ = 0;
  Pixel fill_ = kBlack;  // the colour of every pixel outside the stored block
  // The stored block (bx_, by_, bw_, bh_), row by row in px_; none while px_ is null.
  mutable int bx_ = 0, by_ = 0, bw_ = 0, bh_ = 0;
  mutable std::shared_ptr<PixelBuffer> px_;
};

// Copies the w x h rectangle at (sx, sy) of src to (dx, dy) of dest. The rectangle is clipped
// to both surfaces; destination pixels with no source pixel are left unchanged.
// Pixels written on this thread since it started: by Blit (a whole surface shared instead of
// copied counts nothing), by a surface filling or copying its pixels when first written to, and
// by a picture decoded from its file (CountPixelsDrawn). The interpreter's work budget reads it;
// games played side by side on their own threads never share the count.
uint64_t PixelsDrawn();
void CountPixelsDrawn(uint64_t n);

void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy,
          Rop rop);

}  // namespace km
