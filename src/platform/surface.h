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
// only a size and a colour until then. Copies share their pixels until one of them is written
// to, so a game holding many slots that start with the same picture pays for that picture once.
class Surface {
 public:
  Surface() = default;
  Surface(int w, int h, Pixel fill = kBlack) { Resize(w, h, fill); }
  void Resize(int w, int h, Pixel fill = kBlack);
  int Width() const { return w_; }
  int Height() const { return h_; }
  bool Empty() const { return w_ == 0 || h_ == 0; }
  Pixel At(int x, int y) const { return Read()[static_cast<size_t>(y) * w_ + x]; }
  Pixel& At(int x, int y) { return Write()[static_cast<size_t>(y) * w_ + x]; }
  const Pixel* Row(int y) const { return Read() + static_cast<size_t>(y) * w_; }
  Pixel* Row(int y) { return Write() + static_cast<size_t>(y) * w_; }
  void Fill(Pixel p);
  const PixelBuffer& Data() const;
  // Whether the pixels have been allocated (or are shared with another surface).
  bool Allocated() const { return px_ != nullptr; }

 private:
  friend void Blit(Surface&, int, int, int, int, const Surface&, int, int, Rop);
  const Pixel* Read() const {
    if (!px_) Materialize();
    return px_->data();
  }
  Pixel* Write() {
    if (!px_ || px_.use_count() != 1)
      Own(true);
    else  // the last other owner's release happens before this write
      std::atomic_thread_fence(std::memory_order_acquire);
    return px_->data();
  }
  void Materialize() const;
  // Makes the pixels this surface's own; keep = false when every pixel is about to be written.
  void Own(bool keep);

  int w_ = 0, h_ = 0;
  Pixel fill_ = kBlack;  // the colour of every pixel while none is allocated
  mutable std::shared_ptr<PixelBuffer> px_;
};

// Copies the w x h rectangle at (sx, sy) of src to (dx, dy) of dest. The rectangle is clipped
// to both surfaces; destination pixels with no source pixel are left unchanged.
// Pixels written on this thread since it started: by Blit (a whole surface shared instead of
// copied counts nothing), and by a surface filling or copying its pixels when first written to.
// The interpreter's work budget reads it; games played side by side on their own threads never
// share the count.
uint64_t PixelsDrawn();

void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy,
          Rop rop);

}  // namespace km
