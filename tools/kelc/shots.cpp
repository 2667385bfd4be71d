#include <QImage>

#include "platform/surface.h"
#include "runner.h"

namespace km {

bool WritePng(const Surface& s, int w, int h, const std::string& path) {
  w = std::min(w, s.Width());
  h = std::min(h, s.Height());
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | s.At(x, y);
  }
  return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace km
