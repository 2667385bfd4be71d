// Bitmap files decoded with QtGui's image reader, forced to the BMP format whatever the
// file's extension. No display is needed.
#include <QImage>
#include <QImageReader>

#include "platform/platform.h"

namespace km {

namespace {
constexpr int kMaxSide = 16384;
}

LoadResult LoadPicture(const std::string& path, Surface& dest, bool resize) {
  if (!FileExists(path)) return LoadResult::NotFound;
  QImageReader reader(QString::fromStdString(path), "bmp");
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (!size.isValid()) return LoadResult::Undecodable;
  if (size.width() > kMaxSide || size.height() > kMaxSide) return LoadResult::TooLarge;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return LoadResult::Undecodable;
  image = image.convertToFormat(QImage::Format_RGB32);
  if (resize) dest.Resize(image.width(), image.height(), kWhite);
  const int w = std::min(image.width(), dest.Width());
  const int h = std::min(image.height(), dest.Height());
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    Pixel* row = dest.Row(y);
    for (int x = 0; x < w; ++x) row[x] = src[x] & 0x00FFFFFF;
  }
  return LoadResult::Ok;
}

}  // namespace km
