// Blit compositions in bytes per second, each against memcpy of the same number of bytes
// measured alternately with it (counter "vs_memcpy": 1.0 means as fast as memcpy).
#include <benchmark/benchmark.h>

#include "commands/surfaces.h"
#include "commands/walks.h"
#include "game/game.h"
#include "paired.h"
#include "platform/headless/headless.h"

namespace {

using km::Game;
using km::Surface;
using km::bench::MemcpyBaseline;

// Every figure counts the bytes written to the destination once, whatever the operation reads;
// the memcpy beside it writes the same number of bytes. Times are per batch of 64 calls.
constexpr int kBatch = 64;

template <class Op>
void Measure(benchmark::State& state, size_t bytes, Op op) {
  MemcpyBaseline memcpy(bytes);
  km::bench::MeasurePaired(state, "vs_memcpy", kBatch, op, memcpy);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * kBatch * state.iterations());
}

struct Scene {
  km::HeadlessBackend backend;
  Game g{backend};
  Scene() {
    km::CreateBuffers(g);
    for (int y = 0; y < km::kSceneHeight; ++y)
      for (int x = 0; x < km::kSceneWidth; ++x) g.BackBuffer.At(x, y) = static_cast<km::Pixel>(x * 977 + y * 131);
    km::Blit(g.WorkBuffer, 0, 0, km::kSceneWidth, km::kSceneHeight, g.BackBuffer, 0, 0, km::Rop::SrcCopy);
  }
};

constexpr size_t kPx = sizeof(km::Pixel);

void BM_DrawMasked61x101(benchmark::State& state) {
  Scene s;
  Surface mask(61, 101, km::kWhite), picture(61, 101, km::kBlack);
  for (int y = 10; y < 90; ++y)
    for (int x = 10; x < 50; ++x) mask.At(x, y) = km::kBlack, picture.At(x, y) = 0x00AA5500;
  Measure(state, 61 * 101 * kPx, [&] { km::DrawMasked(s.g.WorkBuffer, 300, 200, 61, 101, mask, picture); });
}
BENCHMARK(BM_DrawMasked61x101)->UseManualTime();

void BM_Present640x370(benchmark::State& state) {
  Scene s;
  Measure(state, size_t{640} * 370 * kPx, [&] { km::Present(s.g, 0, 0, 640, 370); });
}
BENCHMARK(BM_Present640x370)->UseManualTime();

// One step of *RIGHT in band mode: restore 77 x 101, the 57 x 97 player frame (drawn 61 x 101,
// clipped to its slot) masked, a 200 x 30 band, and the 77 x 101 present; the bytes written
// by the four copies.
void BM_WalkStep(benchmark::State& state) {
  Scene s;
  Game& g = s.g;
  g.ViewMode = 2;
  g.ViewArg1 = 200, g.ViewArg2 = 280, g.ViewArg3 = 30;
  g.WalkX1 = 100, g.WalkX2 = 500, g.WalkY2 = 250;
  km::WalkPlan plan(g, km::WalkKind::Right);
  km::WalkStep step;
  plan.Next(step);
  const size_t bytes = (77 * 101 + 57 * 97 + 200 * 30 + 77 * 101) * kPx;
  Measure(state, bytes, [&] { km::DrawWalkStep(g, km::WalkKind::Right, step); });
}
BENCHMARK(BM_WalkStep)->UseManualTime();

}  // namespace
