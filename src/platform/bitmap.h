// Windows device-independent bitmaps decoded from bytes in memory: the core and info headers
// (12 and 40 to 124 bytes), 1, 4 and 8 bits with a palette, RLE8 and RLE4 runs, 16 and 32 bits
// plain or with bit-field masks, and 24 bits. Nothing is read outside the bytes given or written
// outside the picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/surface.h"

namespace km {

LoadResult DecodeBitmap(const unsigned char* data, size_t size, Surface& out);

// A channel of `bits` bits expanded to the full 0-255 range (rounded to the nearest level).
inline uint32_t ExpandChannel(uint64_t value, int bits) {
  if (bits <= 0) return 0;
  const uint64_t max = (uint64_t{1} << bits) - 1;
  return static_cast<uint32_t>((value * 255 + max / 2) / max);
}

}  // namespace km
