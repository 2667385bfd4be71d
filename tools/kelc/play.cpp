#include "play.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>

#include "actions.h"
#include "check.h"
#include "compiler.h"
#include "platform/qt/qt_backend.h"
#include "game/game.h"
#include "ui_runner.h"

#if __has_include("platform/sdl/sdl_media.h")
#include "platform/sdl/sdl_media.h"
#define KM_PLAY_SDL_MEDIA 1
#endif

namespace km {
namespace {

namespace fs = std::filesystem;

constexpr int kPollMs = 300;          // how often the source is looked at
constexpr int64_t kSettleMs = 60000;  // the longest wait for an effect during a replay

std::unique_ptr<Media> MakeMedia() {
#ifdef KM_PLAY_SDL_MEDIA
  if (auto media = CreateSdlMedia()) return media;
#endif
  return std::make_unique<RecordingMedia>();
}

// One input of the player. A click on an answer or reply button keeps the caption read on it,
// so a replay presses the same choice wherever the new version puts it.
struct Input {
  std::string line;     // the action line as given ("click readin.Command2")
  std::string caption;  // answer and reply buttons: the caption clicked (UTF-8)
};

class Player {
 public:
  Player(std::string source, std::string gameDir, uint64_t seed, std::ostream& out, std::ostream& err)
      : source_(std::move(source)), gameDir_(std::move(gameDir)), seed_(seed), out_(out), err_(err) {}

  int Run() {
    if (!ReadWholeFile(source_, text_) || !Build(text_)) return 1;
    Restart();
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, [this] { Poll(); });
    poll.start();
    QApplication::exec();
    Stop();
    return 0;
  }

 private:
  // Checks and compiles the source into the game folder. False (after the diagnostics) on errors.
  bool Build(const std::string& text) {
    if (ReportDiagnostics(source_, CheckStory(text, gameDir_), err_)) {
      err_ << "kelc play: " << source_ << " has errors; playing on with the last version that built\n";
      return false;
    }
    std::string bytes;
    std::vector<Diagnostic> diags;
    if (!BuildScript(text, bytes, diags)) return false;
    const fs::path target = fs::path(gameDir_) / "KMWIN.dat", temp = fs::path(gameDir_) / ".KMWIN.dat.play";
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.close();
    std::error_code ec;
    if (!file || (fs::rename(temp, target, ec), ec)) {
      err_ << "kelc play: cannot write " << target.string() << '\n';
      return false;
    }
    return true;
  }

  void Poll() {
    // Never from inside the game's own code (a walk or a message box runs the event loop) or a replay.
    if (busy_ || (game_ && game_->ws.InAction())) return;
    std::string now;
    if (!ReadWholeFile(source_, now) || now == text_) return;
    text_ = now;
    if (!Build(text_)) return;
    Restart();
  }

  void Stop() {
    if (!backend_) return;
    backend_->onInput = nullptr;
    backend_->Unbind();
    game_.reset();
    backend_.reset();
  }

  // A fresh game on the new script, with the same random draws, and the inputs so far.
  void Restart() {
    Stop();
    QtOptions options;
    options.quitOnEnd = false;  // the game ending leaves the tool waiting for the next version
    backend_ = std::make_unique<QtBackend>(MakeMedia(), options);
    backend_->GetRandom().Pin(seed_);
    game_ = std::make_unique<Game>(*backend_, gameDir_);
    backend_->Bind(game_->ws);
    backend_->Start();
    Replay();
    backend_->onInput = [this](const std::string& line) { Record(line); };
    if (game_->ws.Ended()) out_ << "kelc play: the game has ended; it starts again when " << source_ << " changes\n";
  }

  void Replay() {
    if (inputs_.empty()) return;
    busy_ = true;
    backend_->SetWalkPause(0);  // the way back is not worth watching
    size_t done = 0;
    std::string stop;
    for (; done < inputs_.size() && !game_->ws.Ended(); ++done) {
      stop = Perform(inputs_[done]);
      if (!stop.empty()) break;
      RunFor(kSettleMs, [this] { return game_->ws.Ended() || Settled(*game_); });
    }
    backend_->SetWalkPause(QtOptions{}.walkPauseMs);
    busy_ = false;
    if (done == inputs_.size()) {
      out_ << "kelc play: rebuilt " << source_ << "; replayed all " << done << " inputs\n";
    } else {
      out_ << "kelc play: rebuilt " << source_ << "; replayed " << done << " of " << inputs_.size()
           << " inputs; input " << done + 1 << " (" << Describe(inputs_[done]) << ") no longer fits"
           << (stop.empty() ? ": the game ended before it" : ": " + stop) << "; playing on from there\n";
      inputs_.resize(done);
    }
    out_.flush();
  }

  static std::string Describe(const Input& in) { return in.caption.empty() ? in.line : "choose " + in.caption; }

  // Carries out one recorded input; the reason when it does not fit this version, or "".
  std::string Perform(const Input& in) {
    Action a;
    if (!in.caption.empty()) {
      if (!ResolveAction(*game_, "choose " + in.caption, a)) return "cannot read it";
      if (!a.refused.empty()) return a.refused;
      backend_->ClickControl("readin", a.control);
      return "";
    }
    if (!ResolveAction(*game_, in.line, a)) return "cannot read it";
    if (!a.refused.empty()) return a.refused;
    if (a.verb == "click" || a.verb == "key") {
      backend_->ClickControl(a.window, a.control);
    } else if (a.verb == "type") {
      std::string text;
      Utf8ToCp1252(a.text, text);
      backend_->TextEdited(a.window, a.control, text);
    } else if (IsListVerb(a.verb)) {
      backend_->ListAction(a.verb, a.window, a.control, a.text);
      return backend_->LastListRefusal();
    }
    return "";
  }

  void Record(const std::string& cp1252) {
    const std::string line = Cp1252ToUtf8(cp1252);
    if (line == "close readin") {
      QCoreApplication::quit();
      return;
    }
    Input in{line, ""};
    const std::string prefix = "click readin.";
    if (line.rfind(prefix, 0) == 0) {
      const std::string control = line.substr(prefix.size());
      for (const char* answer : {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8"})
        if (control == answer)
          if (auto* b = dynamic_cast<Button*>(game_->readin.Find(control)); b && !b->Caption().empty())
            in = {line, Cp1252ToUtf8(b->Caption())};
    }
    // Typing into a box is one input: its last text.
    const size_t space = line.find(' ', 5);
    if (line.rfind("type ", 0) == 0 && !inputs_.empty() &&
        inputs_.back().line.compare(0, space, line, 0, space) == 0)
      inputs_.back() = in;
    else
      inputs_.push_back(in);
  }

  const std::string source_, gameDir_;
  const uint64_t seed_;
  std::ostream& out_;
  std::ostream& err_;
  std::string text_;  // the source as last read
  std::vector<Input> inputs_;
  bool busy_ = false;  // replaying
  std::unique_ptr<QtBackend> backend_;
  std::unique_ptr<Game> game_;
};

}  // namespace

const cli::Command& PlayCommand() {
  static const cli::Command c{
      "kelc play",
      "Builds a story and plays it in the window; rebuilds and replays when it changes.",
      {{"--game", cli::Kind::Text, "DIR", "the game folder (default: the folder of SRC); KMWIN.dat is written there"},
       {"--seed", cli::Kind::Count, "N", "seed of the random draws (default: the time of day)"}},
      {"SRC"},
      1,
      "Whenever SRC changes it is checked and built again, the game starts again and the inputs given so\n"
      "far are replayed with the same random draws, so play goes on where it stood in the new version.\n"
      "When an input no longer fits (its choice is gone, its button disabled), the replay stops there and\n"
      "says so. A version with errors is reported and the running game kept. Closing the game window ends it."};
  return c;
}

int RunPlay(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  cli::Args args;
  if (auto status = cli::Parse(PlayCommand(), words, args, out, err)) return *status;
  const std::string source = args.operands[0];
  const std::string gameDir = GameFolderOf(source, args.Text("--game"));
  const uint64_t seed =
      args.Has("--seed") ? args.Count("--seed")
                         : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  static int argc = 1;
  static char name[] = "kelc";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  return Player(source, gameDir, seed, out, err).Run();
}

}  // namespace km
