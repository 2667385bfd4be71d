// Helpers shared by the test suites: temporary game folders built from script source, headless
// sessions, and golden transcripts.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "compiler.h"
#include "platform/headless/headless.h"
#include "runner.h"
#include "game/game.h"

namespace km::test {

namespace fs = std::filesystem;

// How long a wait for something that must come (a screen, a file, the program's exit) may take
// before it counts as never: far beyond what a loaded machine needs, so only a fault reaches it.
// The waits end as soon as their condition holds; none of them decides a result by its length.
constexpr std::chrono::seconds kPatience{120};

// Polls `done` until it holds or kPatience has passed; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A temporary folder holding KMWIN.dat built from `source` plus any extra files.
class TempGame {
 public:
  explicit TempGame(const std::string& source, const std::map<std::string, std::string>& files = {}) {
    char tmpl[] = "/tmp/kmtestXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    if (!source.empty()) {
      std::string bytes;
      std::vector<Diagnostic> diags;
      const bool ok = BuildScript(source, bytes, diags);
      for (const auto& d : diags) ADD_FAILURE() << FormatDiagnostic("fixture", d);
      EXPECT_TRUE(ok);
      WriteText(dir_ / "KMWIN.dat", bytes);
    }
    for (const auto& [name, content] : files) WriteText(dir_ / name, content);
  }
  ~TempGame() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempGame(const TempGame&) = delete;
  TempGame& operator=(const TempGame&) = delete;
  const fs::path& Dir() const { return dir_; }
  fs::path Path(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

// Changes the current directory for the lifetime of the object.
class ScopedChdir {
 public:
  explicit ScopedChdir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedChdir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

#ifdef KM_KELC
// The kelc program run with `words` (shell words) in `cwd`: its exit status and both streams.
struct Ran {
  int status;
  std::string out, err;
};
inline Ran Kelc(const std::string& words, const fs::path& cwd = fs::temp_directory_path()) {
  TempGame tmp("");
  const std::string cmd = "cd '" + cwd.string() + "' && " + KM_KELC + " " + words + " >" +
                          tmp.Path("out").string() + " 2>" + tmp.Path("err").string() + " </dev/null";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(tmp.Path("out")), ReadText(tmp.Path("err"))};
}
#endif

// A game started headless in a folder, with a pinned random seed.
class Session {
 public:
  explicit Session(const fs::path& dir, uint64_t seed = 1) {
    backend.GetRandom().Pin(seed);
    game = std::make_unique<Game>(backend, dir.string());
    game->keepMciLog = true;
    game->Start();
  }
  Game& g() { return *game; }
  bool Click(const std::string& window, const std::string& control) {
    Window* w = game->FindWindow(window);
    return w && game->Click(*w, control);
  }
  // Clicks the visible, enabled game-window button reading `caption`.
  bool Choose(const std::string& caption) {
    for (const char* n :
         {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8"}) {
      auto* b = static_cast<Button*>(game->readin.Find(n));
      if (b->Caption() == caption && b->Visible() && b->Enabled()) return game->Click(game->readin, n);
    }
    return false;
  }
  std::string LastBoxText() const { return backend.boxes.empty() ? "" : backend.boxes.back().text; }

  HeadlessBackend backend;
  std::unique_ptr<Game> game;
};

// A file layer in the backend for its lifetime: `fault` is called with the 1-based number of each
// line a save writes, before it is written; returning true makes that write fail as a full disk
// would.
class SavedLineFault : public FileLayer {
 public:
  SavedLineFault(Backend& backend, std::function<bool(int line)> fault)
      : backend_(backend), fault_(std::move(fault)) {
    backend_.files = this;
  }
  ~SavedLineFault() override { backend_.files = &backend_.plainFiles; }
  SavedLineFault(const SavedLineFault&) = delete;
  SavedLineFault& operator=(const SavedLineFault&) = delete;
  bool Write(std::FILE* f, const char* data, size_t n) override {
    return !fault_(++line_) && FileLayer::Write(f, data, n);
  }

 private:
  Backend& backend_;
  std::function<bool(int line)> fault_;
  int line_ = 0;
};

// Runs `kelc run` in-process over `actions` in game folder `dir`; returns the transcript.
inline std::string Transcript(const fs::path& dir, const std::string& actions, int* status = nullptr,
                              uint64_t seed = 1) {
  const fs::path old = fs::current_path();
  RunOptions opt;
  opt.gameDir = dir.string();
  opt.seeded = true;
  opt.seed = seed;
  std::istringstream in(actions);
  std::ostringstream out, err;
  const int rc = RunTranscript(opt, in, out, err);
  fs::current_path(old);
  if (status) *status = rc;
  return out.str();
}

// Compares `actual` with tests/golden/NAME; KM_UPDATE_GOLDEN=1 rewrites the file instead.
inline void ExpectGolden(const std::string& name, const std::string& actual) {
  const fs::path path = fs::path(KM_SOURCE_DIR) / "tests" / "golden" / name;
  if (const char* u = std::getenv("KM_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    WriteText(path, actual);
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << "missing golden file " << path << " (run with KM_UPDATE_GOLDEN=1)";
  EXPECT_EQ(ReadText(path), actual) << "transcript differs from " << path;
}

}  // namespace km::test
