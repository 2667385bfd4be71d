#include "commands/surfaces.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "commands/interpreter.h"
#include "game/game.h"
#include "platform/platform.h"
#include "script/reader.h"

namespace km {

const char* const kBufferMemoryText =
    "Insufficient memory.  Kelmoor cannot continue. Close other Windows applications to free up more RAM.";
const char* const kNotReadyTitle = "Kelmoor not ready";

namespace {

using Pixels8 = Pixel __attribute__((vector_size(32)));

// A function built in versions for several CPUs is chosen by a resolver that runs while the
// program is being loaded. Under the thread sanitizer that resolver is instrumented too and
// crashes, the sanitizer not having started yet: such a build keeps the baseline version only.
#if defined(__SANITIZE_THREAD__)
#define KM_CPU_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KM_CPU_CLONES
#endif
#endif
#ifndef KM_CPU_CLONES
#define KM_CPU_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// The fused masked draw over a rectangle of rows (strides in pixels). Built for AVX2 as well as
// the baseline SSE2; the better one is chosen when the program starts.
KM_CPU_CLONES void RectMasked(Pixel* __restrict d, size_t dStride, const Pixel* __restrict m, size_t mStride,
                              const Pixel* __restrict p, size_t pStride, int n, int rows) {
  for (int row = 0; row < rows; ++row, d += dStride, m += mStride, p += pStride) {
    // The destination rows lie a scene width apart: fetch a few rows ahead.
    if (row + 8 < rows) {
      __builtin_prefetch(d + 8 * dStride, 1);
      __builtin_prefetch(d + 8 * dStride + n - 1, 1);
    }
    // Eight pixels at a time in one vector (two halves where the CPU has no 256-bit registers),
    // written out so that every optimisation level makes the same loop.
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      Pixels8 a, b, c;
      std::memcpy(&a, d + i, sizeof a);
      std::memcpy(&b, m + i, sizeof b);
      std::memcpy(&c, p + i, sizeof c);
      a = (a & b) ^ c;
      std::memcpy(d + i, &a, sizeof a);
    }
    for (; i < n; ++i) d[i] = (d[i] & m[i]) ^ p[i];
  }
}

// Clips one axis of a copy from (0, 0) of a source of length srcLen to d on a destination of
// length destLen; returns the source offset, or -1 when nothing is left.
int64_t ClipAxis(int64_t& d, int64_t& len, int64_t srcLen, int64_t destLen) {
  int64_t s = 0;
  if (d < 0) {
    s = -d;
    len += d;
    d = 0;
  }
  len = std::min({len, srcLen - s, destLen - d});
  return len > 0 ? s : -1;
}

}  // namespace

void DrawMasked(Surface& dest, int x, int y, int w, int h, const Surface& mask, const Surface& picture) {
  // The AND and the XOR pass are fused when they cover the same pixels: same-sized slots that
  // are not the destination itself. Otherwise the two copies run one after the other.
  const bool fused = mask.Width() == picture.Width() && mask.Height() == picture.Height() && &dest != &mask &&
                     &dest != &picture;
  if (!fused) {
    Blit(dest, x, y, w, h, mask, 0, 0, Rop::SrcAnd);
    Blit(dest, x, y, w, h, picture, 0, 0, Rop::SrcInvert);
    return;
  }
  int64_t dx = x, dy = y, cw = w, ch = h;
  const int64_t sx = ClipAxis(dx, cw, mask.Width(), dest.Width());
  const int64_t sy = ClipAxis(dy, ch, mask.Height(), dest.Height());
  if (sx < 0 || sy < 0) return;
  const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy), n = static_cast<int>(cw), rows = static_cast<int>(ch);
  size_t ds, ms, ps;
  Pixel* d = dest.Writable(static_cast<int>(dx), static_cast<int>(dy), n, rows, true, ds);
  const Pixel* m = mask.Stored(x0, y0, n, rows, ms);
  const Pixel* p = picture.Stored(x0, y0, n, rows, ps);
  if (m && p) {
    RectMasked(d, ds, m, ms, p, ps, n, rows);
    return;
  }
  // Part of a slot is still its fill colour: row by row, composing what is not stored.
  std::vector<Pixel> scratch(2 * static_cast<size_t>(n));
  for (int row = 0; row < rows; ++row, d += ds)
    RectMasked(d, 0, mask.Span(x0, y0 + row, n, scratch.data()), 0, picture.Span(x0, y0 + row, n, scratch.data() + n),
               0, n, 1);
}

void Restore(Game& g, Surface& dest, int x, int y, int w, int h) {
  Blit(dest, x, y, w, h, g.BackBuffer, x, y, Rop::SrcCopy);
}

void BlitToWindow(Game& g, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, Rop rop) {
  Surface& scene = g.readin.scene;
  Blit(scene, dx, dy, w, h, src, sx, sy, rop);
  // The backend hears of the part of the rectangle that lies on the window, if any.
  const int64_t x0 = std::max<int64_t>(dx, 0), y0 = std::max<int64_t>(dy, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{dx} + w, scene.Width());
  const int64_t y1 = std::min<int64_t>(int64_t{dy} + h, scene.Height());
  if (x1 <= x0 || y1 <= y0) return;
  g.backend.ScenePresented({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
}

void Present(Game& g, int x, int y, int w, int h) {
  BlitToWindow(g, x, y, w, h, g.WorkBuffer, x, y, Rop::SrcCopy);
}

void CreateBuffers(Game& g) {
  if (g.BuffersReady) return;
  // The platform decides whether the two bitmaps can be had (the old memory compaction and
  // allocation); a refusal leaves the game running without buffers.
  if (!g.backend.AllowBufferAllocation()) {
    g.backend.MessageBox(kNotReadyTitle, kBufferMemoryText);
    return;
  }
  g.BackBuffer.Resize(kSceneWidth, kSceneHeight, kWhite);
  g.WorkBuffer.Resize(kSceneWidth, kSceneHeight, kWhite);
  g.BuffersReady = true;
}

void CaptureScene(Game& g) {
  Blit(g.BackBuffer, 0, 0, kSceneWidth, kSceneHeight, g.readin.scene, 0, 0, Rop::SrcCopy);
}

void ShowWork(Game& g) {
  if (!g.BuffersReady) return;
  if (g.ViewMode == 1) {
    BlitToWindow(g, g.ViewArg1, g.ViewArg2, Coord(int64_t{kSceneWidth} - g.ViewArg3),
                 Coord(int64_t{kSceneHeight} - g.ViewArg4), g.WorkBuffer, g.ViewArg1, g.ViewArg2, Rop::SrcCopy);
  } else {
    Present(g, 0, 0, kSceneWidth, kSceneHeight);
  }
}

void LoadSlot(Game& g, const std::string& name, Surface& dest) {
  SpendPicture(g);
  switch (LoadPicture(g.folder.CheckScriptName(name), dest, false, &g.backend.pictures)) {
    case LoadResult::Ok: return;
    case LoadResult::NotFound: Fail(ScriptError::FileNotFound);
    case LoadResult::Undecodable:
    case LoadResult::TooLarge: break;
  }
  Fail(ScriptError::Unknown);
}

Surface& GuestPicture(Game& g, int64_t i) {
  if (i < 0 || i >= GuestHolder::kSlots) Fail(ScriptError::Unknown);
  return g.guest.guest[i];
}

Surface& GuestMask(Game& g, int64_t i) {
  if (i < 0 || i >= GuestHolder::kSlots) Fail(ScriptError::Unknown);
  return g.guest.guestmat[i];
}

void CutKeyword(Game& g, size_t n) {
  if (g.ScriptLine.size() < n + 1) Fail(ScriptError::Unknown);
  g.ScriptLine.erase(0, n + 1);
}

int SlotDigit(Game& g) {
  const std::string& line = g.ScriptLine;
  g.SlotNumber = line.empty() ? 0 : WholeNumber(line.substr(line.size() - 1));
  return g.SlotNumber;
}

int RowLine(Game& g, int base) { return FlipRow(base, NumberLine(g)); }

}  // namespace km
