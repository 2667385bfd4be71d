// The application icon: the player under the moon at the city gate, 128 x 128, written as a PNG
// (stored deflate blocks, so no compression library is needed).
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "canvas.h"
#include "figures.h"

namespace art {

inline Canvas DrawIcon() {
  namespace P = pal;
  Canvas c(128, 128);
  c.VGradient(0, 0, 128, 96, {P::Night, P::Indigo, P::Violet, P::Rose});
  c.Ellipse(92, 30, 17, 17, P::Peach);
  c.Ellipse(92, 30, 14, 14, P::Pale);
  // The gate: two towers and the arch between them.
  c.OutlinedRect(6, 40, 28, 66, P::BlueGrey);
  c.OutlinedRect(94, 52, 28, 54, P::BlueGrey);
  c.OutlinedRect(34, 60, 60, 46, P::Slate);
  c.OutlinedEllipse(64, 84, 18, 22, P::Night);
  c.Rect(47, 84, 35, 22, P::Night);
  for (int x : {12, 22}) c.Rect(x, 52, 5, 8, P::Gold);
  c.Rect(104, 64, 5, 8, P::Cyan);
  c.VGradient(0, 96, 128, 32, {P::Umber, P::Terra});
  c.Frame(0, 0, 128, 128, P::Ink);
  // The player, standing in the gateway.
  Look player;
  const Canvas figure = Person(player, 1);
  for (int y = 0; y < figure.H(); ++y)
    for (int x = 0; x < figure.W(); ++x)
      if (figure.IsSet(x, y)) c.Put(36 + x, 22 + y, figure.Get(x, y));
  return c;
}

namespace png {

inline uint32_t Crc(const std::string& bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t v = n;
      for (int k = 0; k < 8; ++k) v = v & 1 ? 0xedb88320u ^ (v >> 1) : v >> 1;
      t[n] = v;
    }
    return t;
  }();
  uint32_t v = 0xffffffffu;
  for (unsigned char b : bytes) v = table[(v ^ b) & 0xff] ^ (v >> 8);
  return v ^ 0xffffffffu;
}

inline void Be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

inline void Chunk(std::string& out, const char* type, const std::string& data) {
  Be32(out, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  Be32(out, Crc(body));
}

}  // namespace png

// An 8-bit RGB PNG of the canvas.
inline bool WritePng(const std::string& path, const Canvas& c) {
  std::string raw;
  for (int y = 0; y < c.H(); ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < c.W(); ++x) {
      const Rgb p = c.Get(x, y);
      raw += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
    }
  }
  std::string z = "\x78\x01";  // zlib header, stored blocks follow
  uint32_t a = 1, b = 0;       // Adler-32 of the raw bytes
  for (unsigned char v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += {static_cast<char>(n & 0xff), static_cast<char>(n >> 8), static_cast<char>(~n & 0xff),
          static_cast<char>((~n >> 8) & 0xff)};
    z += raw.substr(at, n);
    if (last) break;
  }
  png::Be32(z, (b << 16) | a);
  std::string ihdr;
  png::Be32(ihdr, static_cast<uint32_t>(c.W()));
  png::Be32(ihdr, static_cast<uint32_t>(c.H()));
  ihdr += {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  png::Chunk(out, "IHDR", ihdr);
  png::Chunk(out, "IDAT", z);
  png::Chunk(out, "IEND", "");
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << out;
  return f.good();
}

}  // namespace art
