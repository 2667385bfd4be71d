#include "platform/bitmap.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace km {

namespace {

constexpr int64_t kMaxSide = 8192;
constexpr int64_t kMaxPixels = int64_t{16} << 20;  // 64 MB as 32-bit pixels

// The bytes of the file; every read is checked against the end.
struct Bytes {
  const unsigned char* p;
  size_t n;
  bool Has(uint64_t at, uint64_t len) const { return at <= n && len <= n - at; }
  uint32_t U16(size_t at) const { return p[at] | (p[at + 1] << 8); }
  uint32_t U32(size_t at) const { return U16(at) | (U16(at + 2) << 16); }
};

// One bit-field channel: where it sits and how wide it is.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    // A mask with gaps is taken as the whole span from its lowest to its highest bit.
    shift = std::countr_zero(m);
    bits = 32 - std::countl_zero(m) - shift;
  }
  uint32_t Of(uint32_t v) const { return ExpandChannel((v & mask) >> shift, bits); }
};

struct Header {
  int64_t width = 0, height = 0;
  bool topDown = false;
  uint32_t bpp = 0, compression = 0;
  uint64_t offBits = 0;
  Channel red, green, blue;
  std::vector<Pixel> palette;
};

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

LoadResult ReadHeader(const Bytes& b, Header& h) {
  if (!b.Has(0, 18) || b.p[0] != 'B' || b.p[1] != 'M') return LoadResult::Undecodable;
  h.offBits = b.U32(10);
  const uint32_t headerSize = b.U32(14);
  if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) return LoadResult::Undecodable;
  if (!b.Has(14, headerSize)) return LoadResult::Undecodable;
  uint64_t colours = 0;
  uint64_t palette = 14 + headerSize;
  if (headerSize == 12) {  // the old core header: 16-bit sides, three-byte palette entries
    h.width = b.U16(18);
    h.height = b.U16(20);
    h.bpp = b.U16(24);
  } else {
    h.width = static_cast<int32_t>(b.U32(18));
    h.height = static_cast<int32_t>(b.U32(22));
    h.bpp = b.U16(28);
    h.compression = b.U32(30);
    colours = b.U32(46);
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
      // The masks are part of the larger headers and follow the 40-byte one.
      const uint64_t at = 14 + 40;
      if (headerSize == 40) palette += h.compression == kAlphaBitFields ? 16 : 12;
      if (!b.Has(at, 12)) return LoadResult::Undecodable;
      h.red = Channel(b.U32(at));
      h.green = Channel(b.U32(at + 4));
      h.blue = Channel(b.U32(at + 8));
    }
  }
  if (h.height < 0) {
    h.topDown = true;
    h.height = -h.height;
  }
  if (h.width <= 0 || h.height <= 0) return LoadResult::Undecodable;
  if (h.width > kMaxSide || h.height > kMaxSide || h.width * h.height > kMaxPixels) return LoadResult::TooLarge;
  if (h.offBits < 14 + headerSize || h.offBits > b.n) return LoadResult::Undecodable;

  const bool masks = h.compression == kBitFields || h.compression == kAlphaBitFields;
  switch (h.compression) {
    case kRgb:
      if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
        return LoadResult::Undecodable;
      break;
    case kRle8:
      if (h.bpp != 8) return LoadResult::Undecodable;
      break;
    case kRle4:
      if (h.bpp != 4) return LoadResult::Undecodable;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (h.bpp != 16 && h.bpp != 32) return LoadResult::Undecodable;
      break;
    default: return LoadResult::Undecodable;
  }
  if (!masks && h.bpp == 16) {  // plain 16-bit pixels are 5-5-5
    h.red = Channel(0x7C00);
    h.green = Channel(0x03E0);
    h.blue = Channel(0x001F);
  } else if (!masks && h.bpp == 32) {
    h.red = Channel(0x00FF0000);
    h.green = Channel(0x0000FF00);
    h.blue = Channel(0x000000FF);
  }

  if (h.bpp <= 8) {
    // Entries beyond the pixel data's start or the end of the file are taken as black.
    const uint64_t entry = headerSize == 12 ? 3 : 4;
    uint64_t n = colours ? std::min<uint64_t>(colours, 256) : uint64_t{1} << h.bpp;
    const uint64_t room = h.offBits > palette ? (h.offBits - palette) / entry : 0;
    n = std::min(n, room);
    h.palette.assign(256, kBlack);
    for (uint64_t i = 0; i < n; ++i) {
      const size_t at = palette + i * entry;
      h.palette[i] = Pixel{b.p[at + 2]} << 16 | Pixel{b.p[at + 1]} << 8 | b.p[at];
    }
  }
  return LoadResult::Ok;
}

// The surface row that file row `i` (bottom-up unless the picture is top-down) lands on.
int RowOf(const Header& h, int64_t i) { return static_cast<int>(h.topDown ? i : h.height - 1 - i); }

LoadResult DecodeRows(const Bytes& b, const Header& h, Surface& out) {
  const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bpp + 31) / 32 * 4;
  if (!b.Has(h.offBits, stride * h.height)) return LoadResult::Undecodable;
  for (int64_t i = 0; i < h.height; ++i) {
    const unsigned char* src = b.p + h.offBits + stride * i;
    Pixel* row = out.Row(RowOf(h, i));
    for (int64_t x = 0; x < h.width; ++x) {
      Pixel p;
      switch (h.bpp) {
        case 1: p = h.palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: p = h.palette[(src[x >> 1] >> (x & 1 ? 0 : 4)) & 15]; break;
        case 8: p = h.palette[src[x]]; break;
        case 24: p = Pixel{src[x * 3 + 2]} << 16 | Pixel{src[x * 3 + 1]} << 8 | src[x * 3]; break;
        default: {
          const unsigned char* q = src + x * (h.bpp / 8);
          const uint32_t v = h.bpp == 16 ? q[0] | q[1] << 8 : q[0] | q[1] << 8 | q[2] << 16 | uint32_t{q[3]} << 24;
          p = h.red.Of(v) << 16 | h.green.Of(v) << 8 | h.blue.Of(v);
        }
      }
      row[x] = p;
    }
  }
  return LoadResult::Ok;
}

// RLE8 and RLE4: runs and deltas that reach past the row or the picture are clipped to it, the
// stream may end early (the rest keeps colour 0), and a code cut off by the end of the file is
// refused.
LoadResult DecodeRuns(const Bytes& b, const Header& h, Surface& out) {
  const bool four = h.compression == kRle4;
  out.Fill(h.palette[0]);
  int64_t x = 0, y = 0;
  auto put = [&](unsigned index) {
    if (x < h.width && y < h.height) out.Row(RowOf(h, y))[x] = h.palette[index];
    ++x;
  };
  size_t at = h.offBits;
  while (at < b.n) {
    if (!b.Has(at, 2)) return LoadResult::Undecodable;
    const unsigned count = b.p[at], code = b.p[at + 1];
    at += 2;
    if (count > 0) {  // an encoded run
      for (unsigned i = 0; i < count && x < h.width; ++i)
        put(four ? (i & 1 ? code & 15 : code >> 4) : code);
      continue;
    }
    if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      break;
    } else if (code == 2) {  // delta
      if (!b.Has(at, 2)) return LoadResult::Undecodable;
      x += b.p[at];
      y += b.p[at + 1];
      at += 2;
    } else {  // an absolute run of `code` pixels, padded to a whole word
      const size_t bytes = four ? (code + 1) / 2 : code;
      if (!b.Has(at, bytes + (bytes & 1))) return LoadResult::Undecodable;
      for (unsigned i = 0; i < code; ++i) put(four ? (b.p[at + i / 2] >> (i & 1 ? 0 : 4)) & 15 : b.p[at + i]);
      at += bytes + (bytes & 1);
    }
    if (y >= h.height) break;  // nothing further can land on the picture
  }
  return LoadResult::Ok;
}

}  // namespace

LoadResult DecodeBitmap(const unsigned char* data, size_t size, Surface& out) {
  const Bytes b{data, size};
  Header h;
  if (const LoadResult r = ReadHeader(b, h); r != LoadResult::Ok) return r;
  Surface picture(static_cast<int>(h.width), static_cast<int>(h.height));
  const bool runs = h.compression == kRle8 || h.compression == kRle4;
  if (const LoadResult r = runs ? DecodeRuns(b, h, picture) : DecodeRows(b, h, picture); r != LoadResult::Ok)
    return r;
  out = std::move(picture);
  return LoadResult::Ok;
}

}  // namespace km
