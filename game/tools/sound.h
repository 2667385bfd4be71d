// Writers for the demo's sounds: 16-bit mono PCM WAV files and format-0 standard MIDI files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace snd {

// Low byte first, the order WAV wants; the casts drop any bits above 16. 0x1234 goes out as 34 12.
// MIDI wants the high byte first, so WriteMidi pushes its numbers by hand.
inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
inline void PutTag(std::vector<uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return bool(out);
}

// The WAV file of samples in [-1, 1] at `rate` Hz.
inline std::vector<uint8_t> WavBytes(const std::vector<double>& samples, uint32_t rate = 22050) {
  std::vector<uint8_t> b;
  const uint32_t data = uint32_t(samples.size() * 2);
  PutTag(b, "RIFF");
  // This size leaves out the eight bytes up to and including itself: 4 for WAVE, 24 for the fmt
  // chunk and 8 for the data header make 36.
  Put32(b, 36 + data);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, rate);
  Put32(b, rate * 2);
  Put16(b, 2);
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, data);
  for (double s : samples) {
    // Clamping comes before scaling so that the rounded value stays within 32000 either way and
    // fits int16_t. 0.5 gives 16000, and 1.7 is held to 32000.
    const double c = std::fmax(-1.0, std::fmin(1.0, s));
    Put16(b, uint32_t(uint16_t(int16_t(std::lround(c * 32000.0)))));
  }
  return b;
}

inline bool WriteWav(const std::string& path, const std::vector<double>& samples, uint32_t rate = 22050) {
  return WriteFile(path, WavBytes(samples, rate));
}

// One note of a tune: start and length in ticks, MIDI key, velocity, channel.
struct Note {
  uint32_t start, length;
  uint8_t key, velocity = 90, channel = 0;
};

// Seven bits to a byte, highest group first, with the top bit set on all but the last. The groups
// are found lowest first, hence the buffer read backwards: 200 is stored as 48 81 and written as
// 81 48 (hex). Five bytes cover 32 bits.
inline void PutVarLen(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  tmp[n++] = uint8_t(v & 0x7f);
  while ((v >>= 7) != 0) tmp[n++] = uint8_t(0x80 | (v & 0x7f));
  while (n > 0) b.push_back(tmp[--n]);
}

// Format-0 file, `division` ticks per quarter note; programs[c] is the instrument of channel c.
inline bool WriteMidi(const std::string& path, std::vector<Note> notes, uint32_t division,
                      uint32_t microsPerQuarter, const std::vector<uint8_t>& programs) {
  struct Event {
    uint32_t tick;
    int order;  // note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
  };
  std::vector<Event> ev;
  for (const Note& n : notes) {
    // If the off came after an on at the same tick, it would cut short a note that repeats the key
    // just ending.
    ev.push_back({n.start + n.length, 0, {uint8_t(0x80 | n.channel), n.key, 0}});
    ev.push_back({n.start, 1, {uint8_t(0x90 | n.channel), n.key, n.velocity}});
  }
  std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::vector<uint8_t> trk;
  // tempo
  trk.insert(trk.end(), {0x00, 0xff, 0x51, 0x03, uint8_t(microsPerQuarter >> 16),
                         uint8_t(microsPerQuarter >> 8), uint8_t(microsPerQuarter)});
  for (size_t c = 0; c < programs.size(); ++c) {
    trk.push_back(0x00);
    trk.push_back(uint8_t(0xc0 | c));
    trk.push_back(programs[c]);
  }
  uint32_t now = 0;
  for (const Event& e : ev) {
    // Times in the track are gaps since the previous event, so ev must be sorted or this unsigned
    // subtraction would wrap. Ticks 0, 480, 480 give 0, 480, 0.
    PutVarLen(trk, e.tick - now);
    now = e.tick;
    trk.insert(trk.end(), e.bytes.begin(), e.bytes.end());
  }
  trk.insert(trk.end(), {0x00, 0xff, 0x2f, 0x00});
  std::vector<uint8_t> b;
  PutTag(b, "MThd");
  b.insert(b.end(), {0, 0, 0, 6, 0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division)});
  PutTag(b, "MTrk");
  // The length stands before the track data, which is why trk is built whole in its own buffer
  // first.
  b.push_back(uint8_t(trk.size() >> 24));
  b.push_back(uint8_t(trk.size() >> 16));
  b.push_back(uint8_t(trk.size() >> 8));
  b.push_back(uint8_t(trk.size()));
  b.insert(b.end(), trk.begin(), trk.end());
  return WriteFile(path, b);
}

}  // namespace snd
