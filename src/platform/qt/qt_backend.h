// The Qt 6 backend: real top-level windows that mirror the control model, one QTimer per model
// timer, QMessageBox for message boxes, and the event boundary between Qt and the game.
#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

class QTimer;
class QWidget;

namespace km {

class QtWindow;

struct QtOptions {
  int walkPauseMs = 45;        // pause after each presented walk step
  int boxAutoCloseMs = -1;     // >= 0: a message box closes itself after this long (kelc run --ui)
  std::string boxShotsDir;     // when set, each message box is grabbed to DIR/box-NNN.png
  bool quitOnEnd = true;       // leave the application's event loop when the game ends
  std::string fatalTitle;      // the title of the message box after which the game has failed
  int scale = 0;               // > 0: the windows' whole factor at start; 0: the remembered one, or
                               // the largest the screen holds
  bool rememberScale = false;  // keep the factor chosen with Ctrl+Plus / Ctrl+Minus (QSettings)
};

class QtBackend : public QObject, public Backend {
 public:
  explicit QtBackend(std::unique_ptr<Media> media, QtOptions options = {});
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // Builds the widgets for the windows of the set; call once, right after creating them.
  void Bind(WindowSystem& ws);
  // Stops every timer and destroys the widgets; call before the windows go away.
  void Unbind();
  // Runs the main window's load action.
  void Start();

  // Backend.
  void MessageBox(const std::string& title, const std::string& text) override;
  void Attach(Timer& t) override;
  void ScenePresented(const Rect& r) override;
  void WalkStepShown() override;
  Media& GetMedia() override { return *media_; }
  Random& GetRandom() override { return random_; }

  // Events from the widgets. Each runs as one event action, and none while another runs.
  void ClickControl(const std::string& window, const std::string& control);
  // The open dialog's lists: "select", "dblclick", "cd", "drive".
  void ListAction(const std::string& verb, const std::string& window, const std::string& control,
                  const std::string& arg);
  // Text the player typed, already in the script's code page.
  void TextEdited(const std::string& window, const std::string& control, const std::string& text);
  void CloseRequested(const std::string& window);
  // Ctrl+Plus / Ctrl+Minus: one whole factor up or down, within what the screen holds.
  void Zoom(int step);
  // F11: full screen, the content at the largest factor that fits, between black bars.
  void ToggleFullScreen();
  bool FullScreen() const { return fullScreen_; }
  // The factor the windows show at now.
  int Scale() const;
  // The largest factor at which the game window fits the screen (whole, in full screen).
  int FitScale(bool fullScreen) const;

  // Whether input to this window is dropped (its model window is disabled or hidden, or an
  // action runs).
  bool InputBlocked(const std::string& window) const;

  Window* ModelWindow(const std::string& name) const;
  // The widget of a window, built now if it has not been shown yet.
  QtWindow* Widget(const std::string& name);
  // The widgets built so far, in the order of the window set.
  std::vector<QtWindow*> Widgets() const;

  const std::vector<RecordedBox>& Boxes() const { return boxes_; }
  // Each input the player gives, told before it is acted on, as an action line of kelc run
  // ("click readin.Command1", "type SaveForm.FilenameBox TEXT", "dblclick LoadForm.File1 NAME";
  // text as the model holds it), or "close readin" when the game window is closed.
  std::function<void(const std::string& line)> onInput;
  // The pause after each presented walk step (QtOptions::walkPauseMs).
  void SetWalkPause(int ms) { options_.walkPauseMs = ms; }
  bool FatalBoxShown() const;
  // Why the last list action was refused, or "".
  const std::string& LastListRefusal() const { return lastListRefusal_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Mirror(Window& w);
  void MirrorAll();
  // After an action or a tick: ends the loop when the game ended, else mirrors the windows
  // (`changed`: whether a window told of a change; a player's action always mirrors).
  void AfterDispatch(bool changed = true);
  void Reschedule(Timer& t);
  void Tick(Timer& t);
  void RunTick(Timer& t);
  void DeliverPending();
  QtWindow* Ensure(Window& w);
  QtWindow* Built(const std::string& name) const;  // null when not built yet
  // Lays every window out at the current factor; small windows stand where they stand at
  // factor 1, measured from the game window's content.
  void Relayout();
  void Place(QtWindow& small);
  // The widget of the window system's main window (the game window).
  QtWindow* MainWidget() const;

  std::unique_ptr<Media> media_;
  QtOptions options_;
  Random random_;
  WindowSystem* ws_ = nullptr;
  uint64_t changes_ = 0;  // window changes told by the model so far
  std::map<std::string, QtWindow*> widgets_;
  std::map<Timer*, QTimer*> timers_;
  std::set<Timer*> pending_;  // ticks that fell due while an action ran
  QTimer* retry_ = nullptr;
  std::vector<RecordedBox> boxes_;
  std::string lastListRefusal_;
  bool closing_ = false;
  int scale_ = 1;  // the windowed factor
  bool fullScreen_ = false;
  QPoint windowedAt_;  // where the game window stood before full screen
};

}  // namespace km
