#include "harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compiler.h"
#include "memory_files.h"
#include "persistence/dialogs.h"
#include "platform/bitmap.h"
#include "platform/headless/headless.h"
#include "game/game.h"

namespace km::fuzz {

namespace {

namespace fs = std::filesystem;

// A small bottom-up 24-bit bitmap of one colour.
std::string SolidBitmap(int w, int h, uint32_t rgb) {
  const int row = (w * 3 + 3) / 4 * 4;
  std::string b;
  auto u16 = [&b](uint32_t v) { b += static_cast<char>(v & 255), b += static_cast<char>((v >> 8) & 255); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  b += "BM";
  u32(static_cast<uint32_t>(54 + row * h)), u32(0), u32(54);
  u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(24), u32(0);
  u32(static_cast<uint32_t>(row * h)), u32(0), u32(0), u32(0), u32(0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) b += {static_cast<char>(rgb), static_cast<char>(rgb >> 8), static_cast<char>(rgb >> 16)};
    b.append(static_cast<size_t>(row - w * 3), '\0');
  }
  return b;
}

// A new file each time: truncating one the disk is still writing back would wait for it.
void Write(const fs::path& p, const std::string& bytes) {
  ::unlink(p.c_str());
  if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
void Write(const fs::path& p, const uint8_t* data, size_t size) {
  Write(p, std::string(reinterpret_cast<const char*>(data), size));
}

// The game the saved-game harness loads into: labels with and without a sub-section letter,
// named checks that read the story, a picture and a walk.
constexpr const char* kSavedGameScript =
    "j1:\n*SHOW a.dat\n*COPYBACKTOWORK\n*KEY\nGo on\nSave here\n*KEY\n*GOTO k1\n"
    "k1:\n*TEXT\nA street.\n*TEXT\n*KEY\nchecktax\n*KEY\n*IF Tax not paid\n*GOTO k12\n*ENDIF Tax not paid\n"
    "*KEY\ncheckmap\n*KEY\n*KEY\nWalk\nWait\n*KEY\n*IF Walk\n*RIGHT 10 50 90 50\n*ENDIF Walk\n*GOTO k1b\n"
    "k1b:\n*KEY\ncheckzendraks\n*KEY\n*TALK\nYes\nNo\nMaybe\nclose\n*ANSWER 0\n*GOTO k12\n*ANSWER 0\n*GOTO j1\n"
    "k12:\n*TEXT\nThe end.\n*TEXT\n*DONE\n";

// The folder an entry point plays in, created once per process with the files its scripts
// name: a picture, a numbered series with masks and a sound.
const fs::path& Folder(const char* name) {
  // In memory where the system offers it: a run writes its input file every time. The folder
  // goes when the program ends normally.
  static const struct Root {
    fs::path path;
    Root() {
      std::error_code ec;
      const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
      std::string t = (base / "km_fuzz_XXXXXX").string();
      const char* made = ::mkdtemp(t.data());
      path = made ? made : t;
    }
    ~Root() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } root;
  static std::map<std::string, fs::path> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  const fs::path dir = root.path / name;
  fs::create_directories(dir);
  Write(dir / "a.dat", SolidBitmap(8, 6, 0x336699));
  for (int i = 1; i <= 3; ++i) {
    Write(dir / ("a" + std::to_string(i) + ".dat"), SolidBitmap(6, 8, 0x101010u * static_cast<uint32_t>(i)));
    Write(dir / ("m" + std::to_string(i) + ".dat"), SolidBitmap(6, 8, 0));
  }
  Write(dir / "s.wav", "RIFF");
  return made.emplace(name, dir).first->second;
}

// Runs in `dir` for the lifetime of the object.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() {
    std::error_code ec;
    fs::current_path(old_, ec);
  }

 private:
  fs::path old_;
};

// A run stops once it has drawn this much (a few tenths of a second with the sanitizers):
// effects that finish at once and start the next hand control back every few ticks, and each
// such call has a budget of its own.
constexpr uint64_t kRunPixels = 100'000'000;
bool RunSpent(uint64_t start) { return PixelsDrawn() - start > kRunPixels; }

// Presses the first enabled answer or reply button a few times, with time passing between.
void PressOn(Game& game, HeadlessBackend& backend, int turns) {
  static const char* const kButtons[] = {"Command1", "Command2", "Command3", "Command4",
                                         "Command6", "Command7", "Command8"};
  const uint64_t start = PixelsDrawn();
  for (int turn = 0; turn < turns && !game.ws.Ended() && !RunSpent(start); ++turn) {
    for (const char* b : kButtons)
      if (game.Click(game.readin, b)) break;
    backend.Advance(30);
  }
}

// Builds script source as the authoring tool does and writes it as KMWIN.dat.
bool WriteScript(const std::string& source) {
  std::string bytes;
  std::vector<Diagnostic> diags;
  if (!BuildScript(source, bytes, diags)) return false;
  Write("KMWIN.dat", bytes);
  return true;
}

// The saved games and what the open dialog lists, in memory for one run: the folder holds only
// what the run saved there, and the mount table and the current folder are fixed, so that making
// a game, saving and loading make no system call. Pictures, sounds and the script are read from
// the disk as the player reads them.
class RunFiles : public MemoryFiles {
 public:
  explicit RunFiles(std::string root) : MemoryFiles(root), root_(std::move(root)) {}
  // The disk's root and one removable volume, for the dialogs' drive list.
  std::string Mounts() override { return "/dev/root / ext4 rw 0 0\n/dev/sdb1 /media/usb vfat rw 0 0\n"; }
  std::string CurrentDirectory() override { return root_; }
  std::string Absolute(const std::string& folder) override {
    return folder.empty() || folder == root_ ? root_ : MemoryFiles::Absolute(folder);
  }

 private:
  std::string root_;
};

// A fresh headless game for one run in `dir`, started.
struct Run {
  RunFiles files;
  HeadlessBackend backend;
  Game game{backend};
  Run(const fs::path& dir, uint64_t seed) : files(dir.string()) {
    backend.files = &files;
    game.folder = GameFolder(dir.string());
    backend.GetRandom().Pin(seed);
    game.Start();
  }
};

}  // namespace

int ScriptFile(const uint8_t* data, size_t size) {
  const fs::path& dir = Folder("script");
  InFolder in(dir);
  Write("KMWIN.dat", data, size);
  Run run(dir, size);
  PressOn(run.game, run.backend, 6);
  return 0;
}

int SavedGame(const uint8_t* data, size_t size) {
  const fs::path& dir = Folder("save");
  InFolder in(dir);
  static const bool built = WriteScript(kSavedGameScript);
  (void)built;
  Run run(dir, size);
  run.files.Replace((dir / "s.kel").string(), {std::string(reinterpret_cast<const char*>(data), size)});
  Game& game = run.game;
  game.SetModeWord("load");
  game.Form2.List1.SetEntry(1, "s.kel");
  game.ws.Dispatch([&game] { LoadGame(game); });  // as the activation after the open dialog
  PressOn(game, run.backend, 6);
  return 0;
}

int Bitmap(const uint8_t* data, size_t size) {
  Surface picture;
  if (DecodeBitmap(data, size, picture) != LoadResult::Ok) return 0;
  // Every pixel is read once, so a decoder that left any undefined is caught.
  Pixel all = 0;
  for (Pixel p : picture.Data()) all |= p;
  if (all >> 24) std::abort();  // the top byte is kept zero
  return 0;
}

int Play(const uint8_t* data, size_t size) {
  const fs::path& dir = Folder("play");
  InFolder in(dir);
  size_t cut = 0;
  while (cut < size && data[cut] != 0) ++cut;
  if (!WriteScript(std::string(reinterpret_cast<const char*>(data), cut))) return 0;
  Run run(dir, size);
  Game& game = run.game;
  HeadlessBackend& backend = run.backend;
  // One byte an action: the low five bits choose it, the high three give it an argument.
  static const struct {
    const char* window;
    const char* control;
  } kClicks[] = {
      {"readin", "Command1"}, {"readin", "Command2"},    {"readin", "Command3"},  {"readin", "Command4"},
      {"readin", "Command5"}, {"readin", "Command6"},    {"readin", "Command7"},  {"readin", "Command8"},
      {"Form2", "Command1"},  {"Form2", "Command2"},     {"Form2", "Command3"},   {"Form2", "Command5"},
      {"Form2", "Command6"},  {"Form5", "Command1"},     {"SaveForm", "OKButton"}, {"SaveForm", "CancelButton"},
      {"LoadForm", "OKButton"}, {"LoadForm", "CancelButton"},
  };
  constexpr size_t kClickCount = sizeof kClicks / sizeof kClicks[0];
  const char* const names[] = {"s.kel", "t.kel", "", "KMWIN.dat"};
  int64_t waited = 0;
  const uint64_t start = PixelsDrawn();
  for (size_t i = cut + 1, actions = 0; i < size && actions < 64 && !game.ws.Ended() && !RunSpent(start);
       ++i, ++actions) {
    const unsigned op = data[i] & 31, arg = data[i] >> 5;
    if (op < kClickCount) {
      if (Window* w = game.FindWindow(kClicks[op].window)) game.Click(*w, kClicks[op].control);
    } else if (op == kClickCount) {
      game.Form5.Text1.SetText(std::string(1, static_cast<char>('0' + arg)));
    } else if (op == kClickCount + 1) {
      game.SaveForm.FilenameBox.SetText(names[arg & 3]);
    } else if (op == kClickCount + 2) {
      DialogAction(game, "select", "LoadForm", "File1", names[arg & 3]);
    } else {
      // 1 ms to an eighth of a second, at most 0.3 s in all: a fast effect timer redraws the
      // scene at every tick, and the run is to stay far below a second.
      const int64_t ms = std::min<int64_t>(int64_t{1} << arg, 300 - waited);
      waited += ms;
      backend.Advance(ms);
    }
  }
  return 0;
}

}  // namespace km::fuzz
