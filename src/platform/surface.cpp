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
}

uint64_t PixelsDrawn() { return gPixelsDrawn; }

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

void Surface::Materialize() const {
  const size_t n = static_cast<size_t>(w_) * h_;
  auto v = NewPixels(n);
  FillPixels(v->data(), n, fill_);
  gPixelsDrawn += n;
  px_ = std::move(v);
}

void Surface::Own(bool keep) {
  const size_t n = static_cast<size_t>(w_) * h_;
  if (!keep) {
    if (px_ && px_.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);  // as in Write(): the last sharer let go
      return;
    }
    px_ = NewPixels(n);  // contents about to be overwritten
  } else if (!px_) {
    Materialize();
  } else {
    auto copy = NewPixels(n);
    std::memcpy(copy->data(), px_->data(), n * sizeof(Pixel));
    gPixelsDrawn += n;
    px_ = std::move(copy);
  }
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

  if (rop == Rop::SrcCopy && n == dest.w_ && rows == dest.h_ && &dest != &src) {
    // The whole destination is replaced: a source of the same shape is shared, not copied.
    if (src.w_ == dest.w_ && src.h_ == dest.h_) {
      dest.fill_ = src.fill_;
      dest.px_ = src.px_;
      return;
    }
    dest.Own(false);
  }

  gPixelsDrawn += static_cast<uint64_t>(n) * static_cast<uint64_t>(rows);
  // A copy within one surface reads the source as it was before the copy.
  Surface scratch;
  const Surface* from = &src;
  int fx = csx, fy = csy;
  if (&dest == &src) {
    scratch.Resize(n, rows);
    Pixel* const to = scratch.Row(0);
    const Pixel* const at = src.Row(csy) + csx;
    for (size_t row = 0; row < static_cast<size_t>(rows); ++row)
      std::memcpy(to + row * n, at + row * static_cast<size_t>(src.w_), static_cast<size_t>(n) * sizeof(Pixel));
    from = &scratch;
    fx = fy = 0;
  }
  // The rows are reached by stepping from the first: taking a row checks the sharing each time.
  Pixel* const dFirst = dest.Row(cy) + cx;
  const Pixel* const sFirst = from->Row(fy) + fx;
  const size_t dStep = static_cast<size_t>(dest.w_), sStep = static_cast<size_t>(from->w_);
  for (size_t row = 0; row < static_cast<size_t>(rows); ++row) {
    Pixel* d = dFirst + row * dStep;
    const Pixel* s = sFirst + row * sStep;
    switch (rop) {
      case Rop::SrcCopy: std::memcpy(d, s, static_cast<size_t>(n) * sizeof(Pixel)); break;
      case Rop::SrcAnd: RowAnd(d, s, n); break;
      case Rop::SrcInvert: RowXor(d, s, n); break;
    }
  }
}

}  // namespace km
