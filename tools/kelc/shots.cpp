/*
 * Turns scenes into PNG files on worker threads while the caller goes on. Add copies the pixels,
 * starts an encoding when they differ from the previous shot, and queues a write that waits for
 * that encoding's shared result. Finish waits for the queue and hands over the paths that failed.
 * The bookkeeping has no lock, so Add and Finish must not run at the same time.
 */
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "platform/surface.h"
#include "runner.h"

namespace km {

namespace {

using Bytes = std::shared_ptr<const std::string>;

// Most significant byte first, as PNG wants it: 640 becomes 00 00 02 80.
void Put32(std::string& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.append(b, 4);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, because the checksum covers the type and the data but not
  // the length.
  const size_t at = out.size();
  out.append(type, 4);
  out += data;
  Put32(out, static_cast<uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(out.data() + at), static_cast<uInt>(out.size() - at))));
}

// An 8-bit RGB PNG. Every row takes the "Sub" filter and zlib its fastest level: the scene's
// flat areas and gradients still compress well, at a fraction of the cost of an adaptive
// filter choice and the default level.
Bytes Encode(const std::vector<Pixel>& rgb, int w, int h) {
  const size_t stride = static_cast<size_t>(w) * 3 + 1;
  std::string raw(stride * h, '\0');
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<unsigned char*>(raw.data() + stride * y);
    const Pixel* row = rgb.data() + static_cast<size_t>(y) * w;
    out[0] = 1;  // Sub
    Pixel left = 0;
    for (int x = 0; x < w; ++x) {
      const Pixel p = row[x];
      // Each byte is the difference from the pixel to the left, modulo 256: a red of 10 after one
      // of 200 is stored as 66, and the decoder's addition wraps back to 10. The cast drops all
      // higher bits, so no masking is needed.
      out[1 + 3 * x] = static_cast<unsigned char>((p >> 16) - (left >> 16));
      out[2 + 3 * x] = static_cast<unsigned char>((p >> 8) - (left >> 8));
      out[3 + 3 * x] = static_cast<unsigned char>(p - left);
      left = p;
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
    return nullptr;
  packed.resize(packedSize);
  auto png = std::make_shared<std::string>("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Put32(header, static_cast<uint32_t>(w));
  Put32(header, static_cast<uint32_t>(h));
  // The length is passed because the text holds zero bytes, where a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, adaptive filters, no interlace
  Chunk(*png, "IHDR", header);
  Chunk(*png, "IDAT", packed);
  Chunk(*png, "IEND", "");
  return png;
}

bool WriteFile(const Bytes& bytes, const std::string& path) {
  if (!bytes) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  // Closed before the test, so that a failure to flush the last bytes counts too.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

struct ShotWriter::Impl {
  std::vector<Pixel> last;  // the pixels of the last shot
  int lastW = 0, lastH = 0;
  std::shared_future<Bytes> lastBytes;
  struct Job {
    std::string path;
    std::future<bool> written;
  };
  std::deque<Job> jobs;
  std::vector<std::string> failed;
  size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);

  // Waits for the oldest jobs until keep are left. With 4 workers the fifth Add blocks until the
  // first file is done, which bounds the work waiting in memory.
  void Reap(size_t keep) {
    while (jobs.size() > keep) {
      if (!jobs.front().written.get()) failed.push_back(jobs.front().path);
      jobs.pop_front();
    }
  }
};

ShotWriter::ShotWriter() : impl_(std::make_unique<Impl>()) {}
// Failures found here are lost, so a caller that wants them calls Finish first.
ShotWriter::~ShotWriter() { Finish(); }

void ShotWriter::Add(const Surface& s, int w, int h, const std::string& path) {
  Impl& m = *impl_;
  w = std::max(0, std::min(w, s.Width()));
  h = std::max(0, std::min(h, s.Height()));
  std::vector<Pixel> argb(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    Pixel* row = argb.data() + static_cast<size_t>(y) * w;
    if (const Pixel* from = s.Span(0, y, w, row); from != row) std::memcpy(row, from, sizeof(Pixel) * w);
  }
  // A scene that did not change since the last shot is encoded once and written twice.
  if (!m.lastBytes.valid() || w != m.lastW || h != m.lastH || argb != m.last) {
    // The task gets its own copy, since argb is moved into last right after.
    m.lastBytes = std::async(std::launch::async, [pixels = argb, w, h] { return Encode(pixels, w, h); }).share();
    m.last = std::move(argb);
    m.lastW = w;
    m.lastH = h;
  }
  m.jobs.push_back({path, std::async(std::launch::async, [bytes = m.lastBytes, path] { return WriteFile(bytes.get(), path); })});
  m.Reap(m.workers);
}

std::vector<std::string> ShotWriter::Finish() {
  impl_->Reap(0);
  return std::exchange(impl_->failed, {});
}

}  // namespace km
