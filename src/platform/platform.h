// The platform boundary: what the engine asks of the desktop beyond the control model.
// Two backends implement it: headless (tests, kelc) and Qt (the real window).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// Names between the engine and the file system. The engine's names are Windows-1252 text; on
// the disk a name is UTF-8, as the desktop expects, and every file the game creates is named
// so. Names written by older versions in Windows-1252 bytes still list and open.
//
// The engine's text for a name read from the disk: UTF-8 whose characters Windows-1252 holds is
// converted; anything else (older Windows-1252 bytes, or characters beyond the code page) is
// taken byte for byte, so that it still resolves to the same file.
std::string NameFromDisk(const std::string& disk);
// The same for each component of a path.
std::string PathFromDisk(const std::string& disk);

// Resolves a file name (engine text) as the old desktop did: relative to `root` (a path on the
// disk; the current directory when empty; an absolute name ignores it), a backslash taken as a
// separator. Each component is the existing entry named by its UTF-8 form, else by its bytes
// as they stand, else the entry that matches it without regard to case; a component that
// matches nothing takes its UTF-8 form. Returns the path to open.
class FileLayer;
std::string ResolvePath(FileLayer& files, const std::string& root, const std::string& name);
std::string ResolvePath(const std::string& root, const std::string& name);
inline std::string ResolvePath(const std::string& name) { return ResolvePath("", name); }
bool FileExists(const std::string& resolvedPath);

// What tells one version of a file from another: device, inode, size and modification time.
struct FileStamp {
  uint64_t dev = 0, ino = 0;
  int64_t size = -1, sec = 0, nsec = 0;
  bool operator==(const FileStamp&) const = default;
};
// False when the path names nothing.
bool StampOf(const std::string& path, FileStamp& out);
// The same for an open file descriptor.
bool StampOf(int fd, FileStamp& out);
// False also when the path names something other than a regular file.
bool RegularStampOf(const std::string& path, FileStamp& out);

// A picture or sound name from the script as one player action finds it.
struct ScriptFile {
  std::string path;      // resolved; "" for a name that leaves the game folder
  bool regular = false;  // a regular file is there
  FileStamp stamp;       // its version, when it is
};

// Whether a file name from the script stays inside the game folder: not absolute (no leading
// separator, no drive letter) and never climbing above the folder with "..". Backslashes count
// as separators.
bool StaysInFolder(const std::string& name);

// The folder a game plays from. Every file name the game uses (script, pictures, sounds, saved
// games) resolves against it, and the open dialog starts in it; an empty root is the current
// directory. Each game holds its own, so games in different folders run side by side.
class GameFolder {
 public:
  GameFolder() = default;
  explicit GameFolder(std::string root) : root_(std::move(root)) {}
  const std::string& Root() const { return root_; }
  std::string Resolve(const std::string& name) const { return ResolvePath(root_, name); }
  // The same, looked up through `files` (the saved games and the open dialog).
  std::string Resolve(FileLayer& files, const std::string& name) const { return ResolvePath(files, root_, name); }
  // A picture or sound name from the script: resolved inside the folder and its subfolders
  // only; an absolute name or one that climbs out gives "", a file that does not exist.
  std::string ResolveScriptName(const std::string& name) const { return StaysInFolder(name) ? Resolve(name) : ""; }
  // The same, with what is there, resolved and checked against the file system once per player
  // action: scenes load the same pictures into many slots, and a file that appears, goes or
  // changes between two actions is seen by the second.
  const ScriptFile& CheckScriptName(const std::string& name) const;
  // A player action begins: script names are resolved and checked afresh.
  void NewAction() { checked_.clear(); }
  // The folder as an absolute path without symbolic links, as the current directory reads.
  std::string Absolute() const;
  std::string Absolute(FileLayer& files) const;

 private:
  std::string root_;
  mutable std::unordered_map<std::string, ScriptFile> checked_;  // in this player action, by name
};

// The media-command component: carries out "Open NAME\r", "Play NAME" and "Close NAME\r".
class Media {
 public:
  virtual ~Media() = default;
  // 0 = success, otherwise an error code.
  virtual int SendString(const std::string& command) = 0;
  // The text for an error code; "" when there is none.
  virtual std::string ErrorText(int code) = 0;

  // The folder sound names resolve against; set by the game that sends the commands.
  const GameFolder* folder = nullptr;

 protected:
  // Sound names come from the script: they stay inside the game folder, which checks them once
  // per player action.
  std::string Resolve(const std::string& name) const {
    if (folder) return folder->CheckScriptName(name).path;
    return StaysInFolder(name) ? ResolvePath(name) : "";
  }
  bool Exists(const std::string& name) const {
    return folder ? folder->CheckScriptName(name).regular : FileExists(Resolve(name));
  }
};

enum class FileRead { Ok, NotFound, TooLarge, Error };
// Opens `path` only when it is a regular file (never blocking on a FIFO or reading a device) and
// reads it whole into `out`, refusing files larger than `maxBytes` before reading anything.
// NotFound covers a missing name and anything that is not a regular file.
FileRead ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& out);
// Opens `path` for reading only when it is a regular file; -1 otherwise. The descriptor blocks.
int OpenRegularFile(const std::string& path);

// What a path names. Error: it could not be looked up for another reason than a missing name.
enum class PathKind { Missing, File, Folder, Other, Error };

// One entry of a folder, named as on the disk. An entry that vanished while it was being looked
// at (a link that leads nowhere is a File) is Missing.
struct FolderEntry {
  std::string name;
  PathKind kind = PathKind::Missing;
};

// The file system as the saved games and the open dialog see it: writing and reading saved
// games, looking up and listing folders, the mounted volumes. The plain layer is the disk; a test
// puts in one that fails like a full disk, and a search that saves and loads millions of times
// one that keeps its saved games in memory.
class FileLayer {
 public:
  virtual ~FileLayer() = default;
  // Writes all `n` bytes; false when they could not all be written.
  virtual bool Write(std::FILE* f, const char* data, size_t n) { return std::fwrite(data, 1, n, f) == n; }
  // Puts `pieces`, each written through Write, into the file `target` in place of what it held,
  // flushed to the disk: a failure leaves an existing file as it was. A read-only target is not
  // replaced; a link is followed to the file it names.
  virtual bool Replace(const std::string& target, const std::vector<std::string>& pieces);
  virtual FileRead Read(const std::string& path, int64_t maxBytes, std::string& out) {
    return ReadRegularFile(path, maxBytes, out);
  }
  // What `path` names, a link followed.
  virtual PathKind Kind(const std::string& path);
  // The entries of a folder (a path on the disk, "" = the current directory) but "." and "..",
  // in the order the disk gives them; false when it cannot be read.
  virtual bool List(const std::string& folder, std::vector<FolderEntry>& out);
  // The mount table, as /proc/mounts writes it.
  virtual std::string Mounts();
  virtual std::string CurrentDirectory();
  // A folder as an absolute path without symbolic links, as the current directory reads.
  virtual std::string Absolute(const std::string& folder);
  // While this stays the same number other than 0, Kind, List and Mounts answer as they did
  // before. The disk gives 0: it can change at any moment, so the lists read it again.
  virtual uint64_t ListingStamp() { return 0; }

  // The open dialog's lists as they were made from this layer's folders.
  ListingMemo listings;
};
// The disk itself, for callers without a backend.
FileLayer& PlainFiles();

enum class LoadResult { Ok, NotFound, Undecodable, TooLarge };

// Decoded pictures by path, each checked against its file's identity and time stamp when used:
// scripts show the same scenes and frames again and again. One per backend, unless backends
// playing on several threads share one.
class PictureCache {
 public:
  PictureCache();
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;
  // From now on, this cache holds what `with` holds: a picture decoded through either is there
  // for both.
  void Share(const PictureCache& with);

 private:
  friend LoadResult LoadPicture(const ScriptFile& file, Surface& dest, bool resize, PictureCache* cache);
  struct Entries;
  std::shared_ptr<Entries> entries_;
};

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

  PictureCache pictures;
  FileLayer plainFiles;
  FileLayer* files = &plainFiles;

  // The window system whose Dispatch runs timer ticks; set by the game that uses the backend.
  WindowSystem* windows = nullptr;
};

// Loads a Windows bitmap file into `dest` at its top-left, clipped to dest's size.
// With `resize`, dest takes the picture's size first (the window's background picture).
// With a cache, a picture decoded before is taken from it while its file is unchanged.
LoadResult LoadPicture(const std::string& path, Surface& dest, bool resize = false,
                       PictureCache* cache = nullptr);
// The same for a file as the current player action found it (GameFolder::CheckScriptName).
LoadResult LoadPicture(const ScriptFile& file, Surface& dest, bool resize = false, PictureCache* cache = nullptr);

// Equal, and ordered, without regard to the case of ASCII letters.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool EqualNoCase(const std::string& a, const std::string& b);
bool LessNoCase(const std::string& a, const std::string& b);

// Text conversion between the single-byte Windows-1252 text of scripts and UTF-8.
std::string Cp1252ToUtf8(const std::string& s);
// Returns false (and leaves `out` partial) when a character has no Windows-1252 code; `bad`
// receives the byte offset of the first such character.
bool Utf8ToCp1252(const std::string& s, std::string& out, size_t* bad = nullptr);

}  // namespace km
