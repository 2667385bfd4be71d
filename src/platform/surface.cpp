#include "platform/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace km {

void Surface::Resize(int w, int h, Pixel fill) {
  w_ = std::max(0, w);
  h_ = std::max(0, h);
  fill_ = fill;
  px_.reset();
}

void Surface::Fill(Pixel p) {
  fill_ = p;
  px_.reset();
}

const PixelBuffer& Surface::Data() const {
  Read();
  return *px_;
}

namespace {
thread_local uint64_t gPixelsDrawn = 0;  // one count per thread
constexpr int kRowCharge = 16;           // the least a copied row counts, in pixels
}

uint64_t PixelsDrawn() { return gPixelsDrawn; }
void CountPixelsDrawn(uint64_t n) { gPixelsDrawn += n; }

namespace {

// A few buffers by exact size, at most 64 MB in all. The store is never destroyed: surfaces
// held in statics give their buffers back while the program ends.
struct KeptBuffers {
  static constexpr size_t kMaxBytes = size_t{64} << 20, kMaxCount = 16;
  std::mutex lock;
  std::vector<std::pair<size_t, void*>> buffers;
  size_t bytes = 0;
};
KeptBuffers& Kept() {
  static KeptBuffers* kept = new KeptBuffers;
  return *kept;
}

}  // namespace

void* TakeKeptBuffer(size_t bytes) {
  KeptBuffers& k = Kept();
  std::lock_guard<std::mutex> hold(k.lock);
  for (size_t i = 0; i < k.buffers.size(); ++i)
    if (k.buffers[i].first == bytes) {
      void* p = k.buffers[i].second;
      k.buffers[i] = k.buffers.back();
      k.buffers.pop_back();
      k.bytes -= bytes;
      return p;
    }
  return nullptr;
}

bool KeepBuffer(void* p, size_t bytes) {
  KeptBuffers& k = Kept();
  std::lock_guard<std::mutex> hold(k.lock);
  if (k.buffers.size() >= KeptBuffers::kMaxCount || k.bytes + bytes > KeptBuffers::kMaxBytes) return false;
  k.buffers.emplace_back(bytes, p);
  k.bytes += bytes;
  return true;
}

PixelBuffer::PixelBuffer(size_t n) : n_(n) {
  if (n == 0) return;
  const size_t bytes = n * sizeof(Pixel);
  void* p = bytes >= kKeptBufferMin ? TakeKeptBuffer(bytes) : nullptr;
  p_ = static_cast<Pixel*>(p ? p : ::operator new(bytes));
}

PixelBuffer::~PixelBuffer() {
  const size_t bytes = n_ * sizeof(Pixel);
  if (!p_ || (bytes >= kKeptBufferMin && KeepBuffer(p_, bytes))) return;
  ::operator delete(p_);
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
  return a.n_ == b.n_ && (a.n_ == 0 || std::memcmp(a.p_, b.p_, a.n_ * sizeof(Pixel)) == 0);
}

namespace {
std::shared_ptr<PixelBuffer> NewPixels(size_t n) { return std::make_shared<PixelBuffer>(n); }
}  // namespace

namespace {
// Sets n pixels to one colour: a few by hand, then copies of the filled start, doubling up to a
// block that stays in the cache. Each copy is one call, which an instrumented build checks once
// instead of at every pixel.
void FillPixels(Pixel* p, size_t n, Pixel colour) {
  size_t done = std::min<size_t>(n, 16);
  std::fill_n(p, done, colour);
  while (done < n) {
    const size_t more = std::min({done, n - done, size_t{4096}});
    std::memcpy(p + done, p, more * sizeof(Pixel));
    done += more;
  }
}
}  // namespace

Pixel Surface::At(int x, int y) const {
  if (!Holds(x, y, 1, 1)) return fill_;
  return px_->data()[static_cast<size_t>(y - by_) * bw_ + (x - bx_)];
}

const Pixel* Surface::Stored(int x, int y, int w, int h, size_t& stride) const {
  if (!Holds(x, y, w, h)) return nullptr;
  stride = static_cast<size_t>(bw_);
  return px_->data() + static_cast<size_t>(y - by_) * bw_ + (x - bx_);
}

const Pixel* Surface::Span(int x, int y, int n, Pixel* scratch) const {
  size_t stride;
  if (const Pixel* p = Stored(x, y, n, 1, stride)) return p;
  // The stored part of the row is copied, the rest on either side filled.
  int from = x, to = x;
  if (px_ && y >= by_ && y < by_ + bh_) {
    from = std::max(x, bx_), to = std::min(x + n, bx_ + bw_);
    if (from < to)
      std::memcpy(scratch + (from - x), px_->data() + static_cast<size_t>(y - by_) * bw_ + (from - bx_),
                  static_cast<size_t>(to - from) * sizeof(Pixel));
    else
      from = to = x;
  }
  FillPixels(scratch, static_cast<size_t>(from - x), fill_);
  FillPixels(scratch + (to - x), static_cast<size_t>(x + n - to), fill_);
  return scratch;
}

Pixel* Surface::Writable(int x, int y, int w, int h, bool keep, size_t& stride) {
  if (Holds(x, y, w, h) && px_.use_count() == 1)
    std::atomic_thread_fence(std::memory_order_acquire);  // as in Write(): the last sharer let go
  else
    Store(x, y, w, h, keep, true);
  stride = static_cast<size_t>(bw_);
  return px_->data() + static_cast<size_t>(y - by_) * bw_ + (x - bx_);
}

void Surface::Store(int x, int y, int w, int h, bool keep, bool own) const {
  // The new block: the old one grown to take in the rectangle.
  int nx = x, ny = y, nw = w, nh = h;
  if (px_) {
    if (Holds(x, y, w, h) && !(own && px_.use_count() != 1)) return;
    // A block that grows takes in as much again towards each side it grows to, within the
    // surface: a figure walking step by step makes a few new blocks, not one a step.
    const int right = std::max(x + w, bx_ + bw_), bottom = std::max(y + h, by_ + bh_);
    nx = x < bx_ ? std::min(x, std::max(0, bx_ - bw_)) : bx_;
    ny = y < by_ ? std::min(y, std::max(0, by_ - bh_)) : by_;
    nw = (right > bx_ + bw_ ? std::max(right, std::min(w_, bx_ + 2 * bw_)) : right) - nx;
    nh = (bottom > by_ + bh_ ? std::max(bottom, std::min(h_, by_ + 2 * bh_)) : bottom) - ny;
  }
  const size_t n = static_cast<size_t>(nw) * nh;
  auto v = NewPixels(n);
  // Nothing to keep when the caller overwrites the whole new block.
  if (keep || nx != x || ny != y || nw != w || nh != h) {
    const bool same = px_ && nx == bx_ && ny == by_ && nw == bw_ && nh == bh_;
    if (!same) FillPixels(v->data(), n, fill_);
    if (px_)
      for (int row = 0; row < bh_; ++row)
        std::memcpy(v->data() + static_cast<size_t>(by_ - ny + row) * nw + (bx_ - nx),
                    px_->data() + static_cast<size_t>(row) * bw_, static_cast<size_t>(bw_) * sizeof(Pixel));
    gPixelsDrawn += n;
  }
  bx_ = nx;
  by_ = ny;
  bw_ = nw;
  bh_ = nh;
  px_ = std::move(v);
}

namespace {

// Row kernels over distinct rows, in blocks of eight so the compiler can use vector registers.
void RowAnd(Pixel* __restrict d, const Pixel* __restrict s, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) d[i + j] &= s[i + j];
  for (; i < n; ++i) d[i] &= s[i];
}

void RowXor(Pixel* __restrict d, const Pixel* __restrict s, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) d[i + j] ^= s[i + j];
  for (; i < n; ++i) d[i] ^= s[i];
}

}  // namespace

void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy,
          Rop rop) {
  // Clip against the source, then the destination, moving both origins together. The
  // arithmetic is done in 64 bits so that far-off coordinates cannot overflow.
  auto clip = [](int64_t& d, int64_t& s, int64_t& len, int64_t srcLimit, int64_t destLimit) {
    if (s < 0) {
      d -= s;
      len += s;
      s = 0;
    }
    if (d < 0) {
      s -= d;
      len += d;
      d = 0;
    }
    len = std::min({len, srcLimit - s, destLimit - d});
  };
  int64_t x0 = dx, y0 = dy, sx0 = sx, sy0 = sy, cw = w, ch = h;
  clip(x0, sx0, cw, src.Width(), dest.Width());
  clip(y0, sy0, ch, src.Height(), dest.Height());
  if (cw <= 0 || ch <= 0) return;
  const int cx = static_cast<int>(x0), cy = static_cast<int>(y0);
  const int csx = static_cast<int>(sx0), csy = static_cast<int>(sy0);
  const int n = static_cast<int>(cw), rows = static_cast<int>(ch);

  if (rop == Rop::SrcCopy && &dest != &src) {
    if (cx == 0 && cy == 0 && csx == 0 && csy == 0 && n == dest.w_ && rows == dest.h_ &&
        (!src.px_ || (src.bx_ + src.bw_ <= n && src.by_ + src.bh_ <= rows))) {
      // The whole destination is replaced by the same part of the source, which stores nothing
      // outside it (a source of the same shape, or a larger one drawn only there): it is shared,
      // not copied.
      dest.fill_ = src.fill_;
      dest.bx_ = src.bx_, dest.by_ = src.by_, dest.bw_ = src.bw_, dest.bh_ = src.bh_;
      dest.px_ = src.px_;
      return;
    }
    // The source's stored block, and nothing else, onto a destination that holds nothing
    // outside the rectangle: the destination stores the same block.
    const bool destPlain = !dest.px_ || (cx <= dest.bx_ && cy <= dest.by_ && cx + n >= dest.bx_ + dest.bw_ &&
                                         cy + rows >= dest.by_ + dest.bh_);
    if (destPlain && src.px_ && csx == src.bx_ && csy == src.by_ && n == src.bw_ && rows == src.bh_) {
      dest.bx_ = cx, dest.by_ = cy, dest.bw_ = n, dest.bh_ = rows;
      dest.px_ = src.px_;
      return;
    }
  }

  // A row costs its set-up as well as its pixels: a copy of many very thin rows is charged as if
  // each row were kRowCharge pixels wide, so a loop of such copies meets the work budget too.
  gPixelsDrawn += static_cast<uint64_t>(std::max(n, kRowCharge)) * static_cast<uint64_t>(rows);
  // A copy within one surface reads the source as it was before the copy.
  Surface scratch;
  const Surface* from = &src;
  int fx = csx, fy = csy;
  if (&dest == &src) {
    scratch.Resize(n, rows);
    size_t stride;
    Pixel* to = scratch.Writable(0, 0, n, rows, false, stride);
    for (int row = 0; row < rows; ++row) {
      Pixel* d = to + static_cast<size_t>(row) * stride;
      const Pixel* s = src.Span(csx, csy + row, n, d);
      if (s != d) std::memcpy(d, s, static_cast<size_t>(n) * sizeof(Pixel));
    }
    from = &scratch;
    fx = fy = 0;
  }
  size_t dStride, sStride = 0;
  Pixel* d = dest.Writable(cx, cy, n, rows, rop != Rop::SrcCopy, dStride);
  const Pixel* block = from->Stored(fx, fy, n, rows, sStride);
  // Rows of the source that are partly the fill colour are composed here.
  std::vector<Pixel> composed(block ? 0 : static_cast<size_t>(n));
  for (int row = 0; row < rows; ++row, d += dStride) {
    const Pixel* s = block ? block + static_cast<size_t>(row) * sStride : from->Span(fx, fy + row, n, composed.data());
    switch (rop) {
      case Rop::SrcCopy: std::memcpy(d, s, static_cast<size_t>(n) * sizeof(Pixel)); break;
      case Rop::SrcAnd: RowAnd(d, s, n); break;
      case Rop::SrcInvert: RowXor(d, s, n); break;
    }
  }
}

}  // namespace km
