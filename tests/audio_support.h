// Sound test helpers: WAV files made on the spot, and the samples SDL's disk audio driver writes
// (16-bit stereo at 44.1 kHz).
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "../game/tools/sound.h"
#include "test_support.h"

namespace km::test {

constexpr int kRate = 44100;  // the component mixes 16-bit stereo at this rate
constexpr size_t kSamplesPerSecond = 2 * kRate;
constexpr size_t kBufferBytes = 1024 * 4;  // one mixing buffer of the device

// A mono 16-bit WAV file: a 440 Hz square wave for `toneMs`, then `silenceMs` of silence.
inline std::string Wav(int toneMs, int silenceMs) {
  std::vector<double> samples;
  for (int i = 0; i < kRate * toneMs / 1000; ++i) samples.push_back((i / 50) % 2 ? 0.25 : -0.25);
  samples.resize(samples.size() + static_cast<size_t>(kRate * silenceMs / 1000), 0.0);
  const std::vector<uint8_t> bytes = snd::WavBytes(samples, kRate);
  return std::string(bytes.begin(), bytes.end());
}

inline std::vector<int16_t> Samples(const fs::path& raw) {
  const std::string bytes = ReadText(raw);
  std::vector<int16_t> out(bytes.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

struct Burst {
  size_t begin, end;  // sample indices
};

// Runs of loud samples, joined across gaps shorter than 50 ms.
inline std::vector<Burst> Bursts(const std::vector<int16_t>& s) {
  std::vector<Burst> out;
  const size_t gap = kSamplesPerSecond / 20;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) < 1000) continue;
    if (!out.empty() && i - out.back().end < gap) out.back().end = i + 1;
    else out.push_back({i, i + 1});
  }
  return out;
}

inline bool Silent(const std::vector<int16_t>& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    if (s[i] != 0) return false;
  return true;
}

}  // namespace km::test
