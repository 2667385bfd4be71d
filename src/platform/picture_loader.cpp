// Bitmap files read whole (regular files only, never beyond their size) and decoded by the
// engine's own bitmap reader, whatever the file's extension.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/bitmap.h"
#include "platform/platform.h"

namespace km {

namespace {

constexpr int64_t kMaxFileBytes = int64_t{96} << 20;

LoadResult Decode(const std::string& path, Surface& out) {
  std::string bytes;
  switch (ReadRegularFile(path, kMaxFileBytes, bytes)) {
    case FileRead::Ok: break;
    case FileRead::NotFound: return LoadResult::NotFound;
    case FileRead::TooLarge: return LoadResult::TooLarge;
    case FileRead::Error: return LoadResult::Undecodable;
  }
  const LoadResult r = DecodeBitmap(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  // Decoding counts the picture's pixels once as it writes them, though they may never be drawn.
  // Reading the file and decoding it into fresh memory take several times as long as drawing a
  // pixel, so a loop over large pictures that the cache cannot keep together would outlast the
  // drawing budget's time: the picture is charged four times in all, which still lets one picture
  // of the largest size load within a call's budget.
  if (r == LoadResult::Ok)
    CountPixelsDrawn(3 * static_cast<uint64_t>(out.Width()) * static_cast<uint64_t>(out.Height()));
  return r;
}

}  // namespace

// Backends on several threads may share one: the entries are used under a lock, and a picture
// found is handed out as a copy that shares its pixels.
struct PictureCache::Entries {
  bool Find(const std::string& path, const FileStamp& stamp, Surface& picture) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(path);
    if (it == entries_.end()) return false;
    if (!(it->second.stamp == stamp)) {
      Drop(it);
      return false;
    }
    it->second.used = ++clock_;
    picture = it->second.picture;
    return true;
  }

  void Add(const std::string& path, const FileStamp& stamp, Surface picture) {
    std::lock_guard<std::mutex> hold(lock_);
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
    entries_[path] = {stamp, ++clock_, std::move(picture)};
  }

 private:
  static constexpr int64_t kBudget = int64_t{16} << 20;  // pixels (64 MB)
  struct Entry {
    FileStamp stamp;
    uint64_t used;
    Surface picture;
  };
  void Drop(std::unordered_map<std::string, Entry>::iterator it) {
    pixels_ -= int64_t{it->second.picture.Width()} * it->second.picture.Height();
    entries_.erase(it);
  }
  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  int64_t pixels_ = 0;
  uint64_t clock_ = 0;
};

PictureCache::PictureCache() : entries_(std::make_shared<Entries>()) {}
PictureCache::~PictureCache() = default;
void PictureCache::Share(const PictureCache& with) { entries_ = with.entries_; }

LoadResult LoadPicture(const std::string& path, Surface& dest, bool resize, PictureCache* cache) {
  ScriptFile file;
  file.path = path;
  file.regular = RegularStampOf(path, file.stamp);
  return LoadPicture(file, dest, resize, cache);
}

LoadResult LoadPicture(const ScriptFile& file, Surface& dest, bool resize, PictureCache* cache) {
  if (!file.regular) return LoadResult::NotFound;
  const std::string& path = file.path;
  Surface picture;
  if (!cache || !cache->entries_->Find(path, file.stamp, picture)) {
    if (const LoadResult r = Decode(path, picture); r != LoadResult::Ok) return r;
    if (cache) cache->entries_->Add(path, file.stamp, picture);
  }
  if (resize) dest.Resize(picture.Width(), picture.Height(), kWhite);
  Blit(dest, 0, 0, picture.Width(), picture.Height(), picture, 0, 0, Rop::SrcCopy);
  return LoadResult::Ok;
}

}  // namespace km
