/*
 * Plays a script of actions on the game's real Qt windows and writes a transcript line after the
 * start and after each action it can parse. RunUiTranscript sees to it that a QApplication exists
 * and hands over to UiRun::Run, which builds backend and game, then alternates Perform, which
 * turns a script line into Qt input, with Emit, which reports the outcome. Emit copies time and
 * message boxes into a headless backend, from which the line is written. The game is built on the
 * backend, so it comes after it and is torn down before it.
 */
#include "ui_runner.h"

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "actions.h"
#include "commands/interpreter.h"
#include "game/game.h"
#include "persistence/dialogs.h"
#include "platform/headless/headless.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_window.h"

namespace km {

namespace {


// `at` is in the widget's own coordinates. A release carries no held buttons, as Qt reports the
// state after the event. sendEvent handles the event before it returns, so it can live on the
// stack.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A left click as the desktop delivers it: press and release at the point.
void ClickAt(QWidget* w, QPoint at) {
  SendMouse(w, QEvent::MouseButtonPress, at);
  SendMouse(w, QEvent::MouseButtonRelease, at);
}

// Qt delivers the second press of a double click as MouseButtonDblClick, so the widget sees press,
// release, double click, release.
void DoubleClickAt(QWidget* w, QPoint at) {
  ClickAt(w, at);
  SendMouse(w, QEvent::MouseButtonDblClick, at);
  SendMouse(w, QEvent::MouseButtonRelease, at);
}

void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// One run of a script, used once. It keeps references to the options and the output stream, so
// both must outlive it.
class UiRun {
 public:
  UiRun(const UiRunOptions& options, std::ostream& out) : options_(options), out_(out) {}

  int Run(std::istream& actions, std::ostream& err);

 private:
  bool Perform(const std::string& line, std::string& refused);
  void Emit(const std::string& action, const std::string& refused);
  void Shots();
  bool Ended() const { return game_->ws.Ended(); }
  // Null when the window or the control has no widget; callers must check.
  QWidget* ControlWidget(const std::string& window, const std::string& control) const {
    QtWindow* w = backend_->Widget(window);
    return w ? w->ControlWidget(control) : nullptr;
  }
  std::string ListAction(const std::string& verb, const std::string& window, const std::string& control,
                         const std::string& arg);

  const UiRunOptions& options_;
  std::ostream& out_;
  std::unique_ptr<QtBackend> backend_;
  std::unique_ptr<Game> game_;
  HeadlessBackend clock_;  // carries the time and the message boxes into the transcript
  QElapsedTimer since_;
  // boxesCopied_ counts the backend's boxes already handed to clock_, so that each is carried over
  // once.
  size_t boxesSeen_ = 0, boxesCopied_ = 0;
  int shot_ = 0;
  std::string shotsDir_, windowShotsDir_;
  ShotWriter shotWriter_;
};

void UiRun::Emit(const std::string& action, const std::string& refused) {
  QCoreApplication::processEvents();
  // Brings the headless clock up to real time: at 120 with 175 ms elapsed it advances by 55. The
  // floor of 0 keeps it from going back.
  clock_.Advance(std::max<int64_t>(0, since_.elapsed() - clock_.Now()));
  const auto& boxes = backend_->Boxes();
  for (; boxesCopied_ < boxes.size(); ++boxesCopied_) clock_.boxes.push_back(boxes[boxesCopied_]);
  out_ << TranscriptLine(*game_, clock_, boxesSeen_, action, refused) << '\n';
  out_.flush();
  Shots();
  ++shot_;
}

void UiRun::Shots() {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "/%04d", shot_);
  if (!shotsDir_.empty())
    shotWriter_.Add(game_->readin.scene, kSceneWidth, kSceneHeight, shotsDir_ + prefix + ".png");
  if (windowShotsDir_.empty()) return;
  // Each visible window by itself, and all of them where they stand on the screen.
  std::vector<std::pair<QPoint, QPixmap>> grabs;
  QRect bounds;
  std::vector<QtWindow*> windows = backend_->Widgets();
  // Windows shown later are painted later and so cover earlier ones; equal orders keep the
  // backend's order.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const QtWindow* a, const QtWindow* b) { return a->ShownOrder() < b->ShownOrder(); });
  for (QtWindow* w : windows) {
    if (!w->isVisible()) continue;
    QPixmap p = w->grab();
    p.save(QString::fromStdString(windowShotsDir_ + prefix + "-" + w->Name() + ".png"), "PNG");
    const QPoint at = w->geometry().topLeft();
    // A pixmap's size is in device pixels: 1280 wide at a ratio of 2 covers 640 on the screen.
    bounds = bounds.united(QRect(at, p.size() / p.devicePixelRatio()));
    grabs.emplace_back(at, p);
  }
  if (grabs.empty()) return;
  // QRect::right() is the last column inside, so a window at x = 100, 640 wide, has right 739 and
  // needs an image 740 wide. The image starts at the screen's origin, which keeps each window at
  // its place.
  QImage screen(bounds.right() + 1, bounds.bottom() + 1, QImage::Format_RGB32);
  screen.fill(Qt::black);
  QPainter painter(&screen);
  for (const auto& [at, p] : grabs) painter.drawPixmap(at, p);
  painter.end();
  screen.save(QString::fromStdString(windowShotsDir_ + prefix + "-screen.png"), "PNG");
}

// Returns the refusal to report. It tries the visible widget first; when there is no such row,
// entry or usable widget, DialogAction answers instead.
std::string UiRun::ListAction(const std::string& verb, const std::string& window, const std::string& control,
                              const std::string& arg) {
  QtWindow* top = backend_->Widget(window);
  QWidget* widget = ControlWidget(window, control);
  const bool usable = top && top->isVisible() && widget && widget->isVisible();
  if (auto* list = usable ? qobject_cast<QListWidget*>(widget) : nullptr) {
    // The row the player would click: a file by its name, a folder by its path.
    QString want = QString::fromStdString(arg);
    if (verb == "cd") {
      Window* m = backend_->ModelWindow(window);
      auto* dirs = m ? dynamic_cast<DirList*>(m->Find(control)) : nullptr;
      namespace fs = std::filesystem;
      // A relative folder is taken from the list's current path: "../b" in "/games/a" becomes
      // "/games/b". Normalising keeps a trailing slash, which must go for the comparison with the
      // rows, except for the root itself.
      fs::path p = arg.empty() || arg[0] != '/' ? fs::path(dirs ? dirs->path : "") / arg : fs::path(arg);
      std::string folder = p.lexically_normal().string();
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      want = QString::fromStdString(folder);
    }
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      const QString key = verb == "cd" ? item->data(Qt::UserRole).toString() : item->text();
      if (key != want) continue;
      // Scrolling comes first, as the row's rectangle is relative to the viewport and changes with
      // it. The click goes to the viewport, which is the widget that receives an item view's mouse
      // events.
      list->scrollToItem(item);
      const QPoint at = list->visualItemRect(item).center();
      if (verb == "select")
        ClickAt(list->viewport(), at);
      else if (verb == "dblclick" || verb == "cd")
        DoubleClickAt(list->viewport(), at);
      else
        break;
      return backend_->LastListRefusal();
    }
  }
  if (auto* combo = usable && verb == "drive" ? qobject_cast<QComboBox*>(widget) : nullptr) {
    const int at = combo->findData(QString::fromStdString(arg));
    if (at >= 0) {
      // Setting the index in code does not emit activated, which Qt keeps for the user's own
      // choice, so it is emitted by hand.
      combo->setCurrentIndex(at);
      emit combo->activated(at);
      return backend_->LastListRefusal();
    }
  }
  // Nothing on screen to click: the dialog says why.
  return DialogAction(*game_, verb, window, control, arg);
}

// False only when the line cannot be parsed, which ends the run. An action that is refused still
// returns true, with the reason in `refused`.
bool UiRun::Perform(const std::string& line, std::string& refused) {
  Action a;
  if (!ResolveAction(*game_, line, a)) return false;
  refused = a.refused;
  if (a.verb == "click") {
    // A disabled control still gets the click, to show that nothing happens.
    if (refused.empty() || refused.find("disabled") != std::string::npos)
      if (QWidget* w = ControlWidget(a.window, a.control)) ClickAt(w, w->rect().center());
  } else if (a.verb == "choose") {
    if (refused.empty())
      if (QWidget* w = ControlWidget(a.window, a.control)) ClickAt(w, w->rect().center());
  } else if (a.verb == "type") {
    if (auto* edit = refused.empty() ? qobject_cast<QLineEdit*>(ControlWidget(a.window, a.control)) : nullptr) {
      edit->setFocus(Qt::MouseFocusReason);
      // With everything selected, insert replaces the old text; an empty text clears the field.
      edit->selectAll();
      edit->insert(QString::fromStdString(a.text));
    }
  } else if (a.verb == "key") {
    if (QtWindow* top = a.control.empty() ? nullptr : backend_->Widget(a.window); top && top->isVisible()) {
      // The key goes to the child that has the window's focus, or to the window itself when none
      // has. Any text but "Enter" is sent as Escape.
      QWidget* focus = top->focusWidget() ? top->focusWidget() : top;
      PressKey(focus, a.text == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
    }
  } else if (IsListVerb(a.verb)) {
    refused = ListAction(a.verb, a.window, a.control, a.text);
  } else if (a.verb == "wait") {
    // The wait is cut short when the game ends; for "settle" the time is likewise an upper limit.
    RunFor(a.ms, [this] { return Ended(); });
  } else if (a.verb == "settle") {
    RunFor(a.ms, [this] { return Ended() || Settled(*game_); });
  }
  return true;
}

// Returns 0 for a completed run, 2 for a bad folder or action line, and 3 when the game ended with
// a fatal box.
int UiRun::Run(std::istream& actions, std::ostream& err) {
  shotsDir_ = AbsolutePath(options_.run.shotsDir);
  windowShotsDir_ = AbsolutePath(options_.windowShotsDir);
  for (const auto& [dir, given] :
       {std::pair{shotsDir_, options_.run.shotsDir}, std::pair{windowShotsDir_, options_.windowShotsDir}}) {
    std::error_code ec;
    if (dir.empty()) continue;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      err << "kelc run: cannot create shots folder '" << given << "'\n";
      return 2;
    }
  }
  if (!options_.run.gameDir.empty() && !std::filesystem::is_directory(options_.run.gameDir)) {
    err << "kelc run: cannot enter game folder '" << options_.run.gameDir << "'\n";
    return 2;
  }
  QtOptions qt;
  qt.fatalTitle = kErrorTitle;
  qt.boxAutoCloseMs = 50;  // nobody is there to press OK
  qt.boxShotsDir = windowShotsDir_;
  qt.quitOnEnd = false;  // the run drives its own loops
  backend_ = std::make_unique<QtBackend>(std::make_unique<RecordingMedia>(), qt);
  // Pinned before the game is built, so that nothing the game draws can come before the seed.
  if (options_.run.seeded) backend_->GetRandom().Pin(options_.run.seed);
  game_ = std::make_unique<Game>(*backend_, options_.run.gameDir);
  game_->keepMciLog = true;  // the transcript's "mci" field
  backend_->Bind(game_->ws);
  since_.start();
  backend_->Start();
  Emit("start", "");
  std::string line;
  int lineNo = 0;
  int status = 0;
  // The end of the game is tested before reading, so later lines stay unread. Blank lines and #
  // lines count for the line number but give no transcript line.
  while (!Ended() && std::getline(actions, line)) {
    ++lineNo;
    const std::string text = TrimLine(line);
    if (text.empty() || text[0] == '#') continue;
    std::string refused;
    if (!Perform(text, refused)) {
      err << "kelc run: actions line " << lineNo << ": cannot parse '" << text << "'\n";
      status = 2;
      break;
    }
    Emit(text, refused);
  }
  if (status == 0 && Ended() && backend_->FatalBoxShown()) status = 3;
  // Unwritten shots are reported but leave the status as it is.
  for (const std::string& path : shotWriter_.Finish()) err << "kelc run: cannot write shot '" << path << "'\n";
  backend_->Unbind();
  game_.reset();
  backend_.reset();
  return status;
}

}  // namespace

// The time is tested only on timer ticks: 12 ms ends at about the third tick, near 15, and 0 still
// runs the loop until the first. When `done` holds at the start, it returns without processing any
// events.
void RunFor(int64_t ms, const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (clock.elapsed() >= ms || (done && done())) loop.quit();
  });
  if (done && done()) return;
  poll.start();
  loop.exec();
}

int RunUiTranscript(const UiRunOptions& options, std::istream& actions, std::ostream& out,
                    std::ostream& err) {
  std::unique_ptr<QApplication> app;
  // QApplication keeps references to argc and argv, so they are static to outlast it.
  static int argc = 1;
  static char name[] = "kelc";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    // With no display at all the windows live on the offscreen platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
  }
  // An application made by the caller may be one without widget support, in which no window could
  // be created.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    err << "kelc run --ui: needs a widget application\n";
    return 2;
  }
  // Declared after `app`, so it is destroyed first, while the application still exists.
  UiRun run(options, out);
  return run.Run(actions, err);
}

}  // namespace km
