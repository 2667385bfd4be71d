// The platform boundary: what the engine asks of the desktop beyond the control model.
// Two backends implement it: headless (tests, kelc) and Qt (the real window).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/surface.h"

namespace km {

// Random values from 0 up to but not including 1.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  // Seeds from the time of day (milliseconds since local midnight), unless pinned.
  void SeedFromTimeOfDay();
  // A pinned generator keeps its seed through SeedFromTimeOfDay (tests, kelc run --seed).
  void Pin(uint64_t seed) {
    Seed(seed);
    pinned_ = true;
  }
  double Next();

 private:
  uint64_t state_ = 0;
  bool pinned_ = false;
};

// The media-command component: carries out "Open NAME\r", "Play NAME" and "Close NAME\r".
class Media {
 public:
  virtual ~Media() = default;
  // 0 = success, otherwise an error code.
  virtual int SendString(const std::string& command) = 0;
  // The text for an error code; "" when there is none.
  virtual std::string ErrorText(int code) = 0;
};

enum class LoadResult { Ok, NotFound, Undecodable, TooLarge };

class Backend {
 public:
  virtual ~Backend() = default;

  // A message box with an exclamation icon and one OK button; returns when it is closed.
  virtual void MessageBox(const std::string& title, const std::string& text) = 0;

  // Timer scheduling: the backend keeps Timer::due and fires Timer::onTick through the
  // window system's Dispatch.
  virtual void Attach(Timer& t) = 0;

  // The visible scene of the game window changed in this rectangle.
  virtual void ScenePresented(const Rect& r) { (void)r; }

  // One step of a walk has been presented; the real window paces here.
  virtual void WalkStepShown() {}

  // Whether the scene buffers may be allocated (tests can refuse them).
  virtual bool AllowBufferAllocation() { return true; }

  virtual Media& GetMedia() = 0;
  virtual Random& GetRandom() = 0;

  // The window system whose Dispatch runs timer ticks; set by the game that uses the backend.
  WindowSystem* windows = nullptr;
};

// Loads a Windows bitmap file into `dest` at its top-left, clipped to dest's size.
// With `resize`, dest takes the picture's size first (the window's background picture).
LoadResult LoadPicture(const std::string& path, Surface& dest, bool resize = false);

// Resolves a file name as the old desktop did: relative to the current directory, a backslash
// taken as a separator, and when the exact name does not exist, a case-insensitive match in
// its folder. Returns the name to open (the input with separators converted when nothing
// matched).
std::string ResolvePath(const std::string& name);
bool FileExists(const std::string& resolvedPath);

enum class FileRead { Ok, NotFound, TooLarge, Error };
// Opens `path` only when it is a regular file (never blocking on a FIFO or reading a device) and
// reads it whole into `out`, refusing files larger than `maxBytes` before reading anything.
// NotFound covers a missing name and anything that is not a regular file.
FileRead ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& out);
// Opens `path` for reading only when it is a regular file; -1 otherwise. The descriptor blocks.
int OpenRegularFile(const std::string& path);
// Equal without regard to the case of ASCII letters.
bool EqualNoCase(const std::string& a, const std::string& b);

// Text conversion between the single-byte Windows-1252 text of scripts and UTF-8.
std::string Cp1252ToUtf8(const std::string& s);
// Returns false (and leaves `out` partial) when a character has no Windows-1252 code; `bad`
// receives the byte offset of the first such character.
bool Utf8ToCp1252(const std::string& s, std::string& out, size_t* bad = nullptr);

}  // namespace km
