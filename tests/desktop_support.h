// Real-window test helpers: a private Xvfb display, children started on it, real input through
// xdotool and screens taken with ImageMagick's import. Set KM_QT_SHOTS=DIR to keep the screens.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "test_support.h"

extern char** environ;

namespace km::test {

inline bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The environment for a child on `display`: no offscreen platform, the given DISPLAY.
inline std::vector<std::string> ChildEnv(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("DISPLAY=" + display);
  return env;
}

// The environment for a child without a display: Qt's offscreen platform, SDL's silent audio
// driver, and settings kept in `configDir`.
inline std::vector<std::string> OffscreenEnv(const fs::path& configDir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("SDL_AUDIODRIVER=", 0) == 0 ||
        v.rfind("XDG_CONFIG_HOME=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + configDir.string()});
  return env;
}

// Starts `argv` in `dir` with `env`, output to `log` (standard error to `errLog` when given);
// returns the child's id.
inline pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& env,
                   const fs::path& log, const fs::path& errLog = {}) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string where = dir.string(), logName = log.string(), errName = errLog.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = errName.empty() ? out : ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits up to `ms` (by default kPatience) for the child to end; returns its exit status, -1 if it
// still runs, or -2 if it was waited for already.
inline int WaitExit(pid_t pid, int ms = static_cast<int>(std::chrono::milliseconds(kPatience).count())) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (got < 0) return -2;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Holds the child still (SIGSTOP) and lets it go on (SIGCONT). While it is held, the X server
// keeps showing what it drew last, so a screen can be taken at leisure: the walks pace themselves
// with pauses between steps, and a held walk resumes where it stood.
inline void Hold(pid_t pid) {
  ::kill(pid, SIGSTOP);
  int status = 0;
  ::waitpid(pid, &status, WUNTRACED);
}
inline void Release(pid_t pid) { ::kill(pid, SIGCONT); }

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  if (WaitExit(pid, 0) != -1) return;
  ::kill(pid, SIGTERM);
  if (WaitExit(pid, 3000) == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// The address of the local socket `address` (a path, or "@" and a name in the abstract
// namespace) in `sa`; its length, or 0 when it does not fit.
inline socklen_t LocalAddress(const std::string& address, sockaddr_un& sa) {
  sa = sockaddr_un{};
  sa.sun_family = AF_UNIX;
  if (address.empty() || address.size() >= sizeof sa.sun_path) return 0;
  std::memcpy(sa.sun_path, address.data(), address.size());
  if (address[0] == '@') sa.sun_path[0] = '\0';
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() + (address[0] != '@'));
}

// The process listening on the local socket `address`, or -1 when none answers.
inline pid_t ListenerPid(const std::string& address) {
  sockaddr_un sa;
  const socklen_t len = LocalAddress(address, sa);
  const int fd = len ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (fd < 0) return -1;
  pid_t pid = -1;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0 &&
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
    pid = peer.pid;
  ::close(fd);
  return pid;
}

// Where clients reach display `number`: the abstract socket first (the one they try first, and
// shared between every root on the machine), then the socket file.
inline std::vector<std::string> DisplaySockets(int number) {
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
  return {"@" + name, name};
}

// A private X server on a free display, chosen by the server itself. A display number says
// nothing about whose server answers on it (a server in another root, or one started after ours
// ended, may hold it), so the server is proved to be ours by the process behind its sockets: at
// the start (a server that is not ours is dropped and another started) and before every child
// and every command that talks to it.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1024x768x24") {
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts && display_.empty(); ++attempt) {
      Start(screen);
      if (!display_.empty() && !Ours()) {
        Stop(pid_);
        display_.clear();
      }
    }
  }
  ~Xvfb() { Stop(pid_); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }
  // Whether our server still runs and every socket of its display that answers is its own.
  bool Ours() const {
    if (display_.empty() || WaitExit(pid_, 0) != -1) return false;
    bool any = false;
    for (const std::string& s : DisplaySockets(std::stoi(display_.substr(1)))) {
      const pid_t at = ListenerPid(s);
      if (at != -1 && at != pid_) return false;
      any = any || at == pid_;
    }
    return any;
  }

 private:
  void Start(const std::string& screen) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    const int ms = static_cast<int>(std::chrono::milliseconds(kPatience).count());
    while (::poll(&p, 1, ms) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
      display_ = ":" + number;
  }

  pid_t pid_ = -1;
  std::string display_;
};

// Pixel positions on the screen: the game window's client area starts at (18, 5).
struct Box {
  int x, y, w, h;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};
inline Box Screen(const Rect& windowTwips, const Rect& controlTwips) {
  return {Px(windowTwips.x) + Px(controlTwips.x), Px(windowTwips.y) + Px(controlTwips.y), Px(controlTwips.w),
          Px(controlTwips.h)};
}
inline const Rect kReadin{270, 75, 9285, 6915}, kForm2{1905, 270, 5655, 6750}, kLoadForm{2895, 585, 5145, 6540};
inline const Box kScene{18, 5, 640, 370};
inline const Box kAnswer1 = Screen(kReadin, {0, 5640, 2055, 375});
inline const Box kMenuButton = Screen(kReadin, {8640, 5640, 855, 1455});
inline const Box kNarration = Screen(kReadin, {2040, 5640, 6615, 1455});
inline const Box kReply1 = Screen(kReadin, {2040, 5760, 6375, 375});
inline const Box kSaveButton = Screen(kForm2, {360, 960, 1935, 735});
inline const Box kLoadButton = Screen(kForm2, {360, 1800, 1935, 735});
inline const Box kEndButton = Screen(kForm2, {360, 6120, 1935, 495});
inline const Box kMenuArea = Screen(kForm2, {0, 0, 5400, 6600});
inline const Box kFileList = Screen(kLoadForm, {3360, 240, 1575, 6075});

class Desktop {
 public:
  Desktop(const Xvfb& x, const fs::path& dir) : x_(x), display_(x.Display()), dir_(dir) {}
  ~Desktop() {
    // Keep the screens when asked to.
    if (const char* keep = std::getenv("KM_QT_SHOTS"); keep && *keep) {
      fs::create_directories(keep);
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().extension() == ".png")
          fs::copy_file(e.path(), fs::path(keep) / e.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
  // Runs `command` on the display; nothing goes to a server that is not the test's own.
  bool Run(const std::string& command) const {
    if (!Ours()) return false;
    return std::system(("DISPLAY=" + display_ + " " + command + " >/dev/null 2>&1").c_str()) == 0;
  }
  void Click(const Box& b, int times = 1) const {
    Run("xdotool mousemove " + std::to_string(b.cx()) + " " + std::to_string(b.cy()) + " click --repeat " +
        std::to_string(times) + " --delay 80 1");
  }
  QImage Shot(const std::string& name) const {
    const fs::path file = dir_ / (name + ".png");
    Run("import -window root " + file.string());
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
  }
  // Takes screens until `ready` holds for one (at most kPatience, however long each screen takes
  // on a loaded machine); the last one is kept as NAME.png.
  QImage ShotWhen(const std::string& name, const std::function<bool(const QImage&)>& ready) const {
    QImage image;
    if (!WaitUntil([&] {
          image = Shot(name);
          return !image.isNull() && ready(image);
        }))
      ADD_FAILURE() << "the screen never got to " << name;
    return image;
  }
  // The child's settings (the window's scale) live in the test's folder, not the user's.
  std::vector<std::string> Env() const {
    Ours();
    std::vector<std::string> env = ChildEnv(display_);
    env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    return env;
  }

 private:
  bool Ours() const {
    if (x_.Ours()) return true;
    if (!told_) ADD_FAILURE() << "the server on " << display_ << " is no longer the test's own";
    told_ = true;
    return false;
  }

  const Xvfb& x_;
  mutable bool told_ = false;
  std::string display_;
  fs::path dir_;
};

inline QImage Part(const QImage& image, const Box& b) { return image.copy(b.x, b.y, b.w, b.h); }

inline int Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

// Whether most of the area has the light face of a window or button.
inline bool Light(const QImage& image, const Box& b) {
  const QImage part = Part(image, b);
  int light = 0;
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x) light += qGray(part.pixel(x, y)) > 200;
  return light * 10 > part.width() * part.height() * 8;
}

// A private display `x` of the default screen size, or (REQUIRE_DESKTOP_SIZED) of `screen`.
#define REQUIRE_DESKTOP_SIZED(x, screen)                                                           \
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("import")) GTEST_SKIP() << "no Xvfb tools"; \
  Xvfb x(screen);                                                                                  \
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start"
#define REQUIRE_DESKTOP(x) REQUIRE_DESKTOP_SIZED(x, "1024x768x24")


}  // namespace km::test
