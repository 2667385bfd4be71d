// Bitmap files decoded with QtGui's image reader, forced to the BMP format whatever the
// file's extension. No display is needed. The headers are checked here first, so that absurd
// sizes, truncated pixel data and broken run-length streams are refused before the reader
// allocates anything.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/stat.h>

#include "platform/platform.h"

namespace km {

namespace {

constexpr int64_t kMaxSide = 8192;
constexpr int64_t kMaxPixels = int64_t{16} << 20;  // 64 MB as 32-bit pixels
constexpr int64_t kMaxFileBytes = int64_t{96} << 20;
constexpr int kAllocationLimitMb = 128;

uint32_t U16(const QByteArray& b, int64_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
  return p[0] | (p[1] << 8);
}
uint32_t U32(const QByteArray& b, int64_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

// Walks an RLE8 or RLE4 stream without drawing it: every run must stay inside the picture and
// inside the file, and the stream ends with the end-of-bitmap code or at the end of the file.
bool RunLengthStreamSound(const QByteArray& b, int64_t at, int64_t width, int64_t height, bool four) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
  const int64_t end = b.size();
  int64_t x = 0, y = 0;
  while (at < end) {
    if (at + 2 > end) return false;
    const int count = p[at], code = p[at + 1];
    at += 2;
    if (count > 0) {  // an encoded run
      x += count;
      if (x > width || y >= height) return false;
      continue;
    }
    switch (code) {
      case 0:  // end of line
        x = 0;
        if (++y > height) return false;
        break;
      case 1: return true;  // end of bitmap
      case 2:               // delta
        if (at + 2 > end) return false;
        x += p[at];
        y += p[at + 1];
        at += 2;
        if (x > width || y > height) return false;
        break;
      default: {  // an absolute run of `code` pixels, padded to a whole word
        const int64_t bytes = four ? (code + 1) / 2 : code;
        at += bytes + (bytes & 1);
        if (at > end) return false;
        x += code;
        if (x > width || y >= height) return false;
        break;
      }
    }
  }
  return true;
}

LoadResult CheckHeaders(const QByteArray& b) {
  const int64_t size = b.size();
  if (size < 14 + 12 || b[0] != 'B' || b[1] != 'M') return LoadResult::Undecodable;
  const int64_t offBits = U32(b, 10);
  const int64_t headerSize = U32(b, 14);
  int64_t width = 0, height = 0, bpp = 0, compression = 0;
  if (headerSize == 12) {  // the old core header
    width = U16(b, 18);
    height = U16(b, 20);
    bpp = U16(b, 24);
  } else if (headerSize >= 40 && headerSize <= 124) {
    if (size < 14 + 40) return LoadResult::Undecodable;
    width = static_cast<int32_t>(U32(b, 18));
    height = static_cast<int32_t>(U32(b, 22));
    bpp = U16(b, 28);
    compression = U32(b, 30);
  } else {
    return LoadResult::Undecodable;
  }
  if (height < 0) height = -height;  // top-down rows
  if (width <= 0 || height <= 0) return LoadResult::Undecodable;
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) return LoadResult::TooLarge;
  if (offBits < 14 + headerSize || offBits > size) return LoadResult::Undecodable;
  switch (compression) {
    case 0:  // plain rows
    case 3:  // plain rows with bit-field masks
      if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return LoadResult::Undecodable;
      if (offBits + (width * bpp + 31) / 32 * 4 * height > size) return LoadResult::Undecodable;
      return LoadResult::Ok;
    case 1:
      if (bpp != 8) return LoadResult::Undecodable;
      return RunLengthStreamSound(b, offBits, width, height, false) ? LoadResult::Ok : LoadResult::Undecodable;
    case 2:
      if (bpp != 4) return LoadResult::Undecodable;
      return RunLengthStreamSound(b, offBits, width, height, true) ? LoadResult::Ok : LoadResult::Undecodable;
    default: return LoadResult::Undecodable;
  }
}

}  // namespace

namespace {

LoadResult Decode(const std::string& path, Surface& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return LoadResult::NotFound;
  const std::streamoff length = in.tellg();
  if (length < 0) return LoadResult::Undecodable;
  if (length > kMaxFileBytes) return LoadResult::TooLarge;
  QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
  in.seekg(0);
  if (!in.read(bytes.data(), length)) return LoadResult::Undecodable;

  if (const LoadResult r = CheckHeaders(bytes); r != LoadResult::Ok) return r;

  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  QImageReader::setAllocationLimit(kAllocationLimitMb);
  QImage image;
  if (!reader.read(&image) || image.isNull()) return LoadResult::Undecodable;
  image = image.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return LoadResult::Undecodable;
  out.Resize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    Pixel* row = out.Row(y);
    for (int x = 0; x < image.width(); ++x) row[x] = src[x] & 0x00FFFFFF;
  }
  return LoadResult::Ok;
}

// Decoded pictures by path, checked against the file's identity and time stamp on every use:
// scripts show the same scenes and frames again and again.
class PictureCache {
 public:
  const Surface* Find(const std::string& path, const struct stat& st) {
    auto it = entries_.find(path);
    if (it == entries_.end()) return nullptr;
    const Entry& e = it->second;
    if (e.dev != st.st_dev || e.ino != st.st_ino || e.size != st.st_size ||
        e.mtime.tv_sec != st.st_mtim.tv_sec || e.mtime.tv_nsec != st.st_mtim.tv_nsec) {
      Drop(it);
      return nullptr;
    }
    it->second.used = ++clock_;
    return &it->second.picture;
  }

  void Add(const std::string& path, const struct stat& st, Surface picture) {
    const int64_t pixels = int64_t{picture.Width()} * picture.Height();
    if (pixels > kBudget) return;
    if (auto it = entries_.find(path); it != entries_.end()) Drop(it);
    while (pixels_ + pixels > kBudget) {
      auto oldest = entries_.begin();
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
      Drop(oldest);
    }
    pixels_ += pixels;
    entries_[path] = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, ++clock_, std::move(picture)};
  }

 private:
  static constexpr int64_t kBudget = int64_t{16} << 20;  // pixels (64 MB)
  struct Entry {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    uint64_t used;
    Surface picture;
  };
  void Drop(std::map<std::string, Entry>::iterator it) {
    pixels_ -= int64_t{it->second.picture.Width()} * it->second.picture.Height();
    entries_.erase(it);
  }
  std::map<std::string, Entry> entries_;
  int64_t pixels_ = 0;
  uint64_t clock_ = 0;
};

}  // namespace

LoadResult LoadPicture(const std::string& path, Surface& dest, bool resize) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return LoadResult::NotFound;
  static PictureCache cache;
  const Surface* picture = cache.Find(path, st);
  Surface decoded;
  if (!picture) {
    if (const LoadResult r = Decode(path, decoded); r != LoadResult::Ok) return r;
    cache.Add(path, st, decoded);
    picture = &decoded;
  }
  if (resize) dest.Resize(picture->Width(), picture->Height(), kWhite);
  Blit(dest, 0, 0, picture->Width(), picture->Height(), *picture, 0, 0, Rop::SrcCopy);
  return LoadResult::Ok;
}

}  // namespace km
