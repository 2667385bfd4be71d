#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/qt/qt_window.h"

namespace km {

namespace {
// Where the remembered scale lives: ~/.config/Kelmoor/kelmoor.conf.
const char* const kSettingsOrg = "Kelmoor";
const char* const kSettingsApp = "kelmoor";
const char* const kScaleKey = "window/scale";

bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}
}  // namespace

QtBackend::QtBackend(std::unique_ptr<Media> media, QtOptions options)
    : media_(std::move(media)), options_(std::move(options)) {
  retry_ = new QTimer(this);
  retry_->setInterval(10);
  connect(retry_, &QTimer::timeout, this, [this] { DeliverPending(); });
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtBackend::~QtBackend() {
  Unbind();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void QtBackend::Bind(WindowSystem& ws) {
  ws_ = &ws;
  ws.onWindowChanged = [this](Window& w) {
    ++changes_;
    Mirror(w);
  };
  MirrorAll();
  int factor = options_.scale;
  if (factor <= 0 && options_.rememberScale)
    factor = QSettings(kSettingsOrg, kSettingsApp).value(kScaleKey, 0).toInt();
  scale_ = factor > 0 ? std::min(factor, FitScale(false)) : FitScale(false);
  Relayout();
}

QtWindow* QtBackend::MainWidget() const {
  const Window* main = ws_ ? ws_->MainWindow() : nullptr;
  return main ? Built(main->Name()) : nullptr;
}

int QtBackend::FitScale(bool fullScreen) const {
  const Window* model = ws_ ? ws_->MainWindow() : nullptr;
  if (!model) return 1;
  // The game window's widget may not be built yet; its size at factor 1 is known anyway.
  QtWindow* main = MainWidget();
  QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  if (!screen) return 1;
  QSize room = fullScreen ? screen->geometry().size() : screen->availableGeometry().size();
  // The frame the window system puts round the window, once it is known.
  if (!fullScreen && main && main->isVisible()) room -= main->frameGeometry().size() - main->size();
  const QSize base = ClientSize(*model);
  return std::max(1, std::min(room.width() / base.width(), room.height() / base.height()));
}

int QtBackend::Scale() const {
  QtWindow* main = MainWidget();
  return main ? main->Scale() : scale_;
}

void QtBackend::Zoom(int step) {
  if (fullScreen_ || !MainWidget()) return;
  const int factor = std::clamp(scale_ + step, 1, FitScale(false));
  if (factor == scale_) return;
  scale_ = factor;
  if (options_.rememberScale) QSettings(kSettingsOrg, kSettingsApp).setValue(kScaleKey, scale_);
  Relayout();
}

void QtBackend::ToggleFullScreen() {
  QtWindow* main = MainWidget();
  if (!main) return;
  fullScreen_ = !fullScreen_;
  if (fullScreen_) {
    windowedAt_ = main->pos();
    main->setMinimumSize(0, 0);
    main->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    main->showFullScreen();
    // Without a window manager nobody else gives the window the whole screen.
    main->setGeometry(main->screen()->geometry());
  } else {
    main->showNormal();
  }
  Relayout();
  if (!fullScreen_) main->move(windowedAt_);
}

void QtBackend::Relayout() {
  QtWindow* main = MainWidget();
  if (!main) return;
  if (fullScreen_) {
    const int factor = FitScale(true);
    const QSize screen =
        (main->screen() ? main->screen() : QGuiApplication::primaryScreen())->geometry().size();
    const QSize content = main->BaseSize() * factor;
    main->SetScale(factor, true,
                   QPoint((screen.width() - content.width()) / 2, (screen.height() - content.height()) / 2));
  } else {
    main->SetScale(scale_);
  }
  for (QtWindow* w : Widgets())
    if (w != main) {
      w->SetScale(main->Scale());
      Place(*w);
    }
}

void QtBackend::Place(QtWindow& small) {
  QtWindow* main = MainWidget();
  const Window* model = ModelWindow(small.Name());
  const Window* game = ws_->MainWindow();
  if (!main || !model || !game) return;
  // Window positions are those of the frames, as in the catalogue.
  const QPoint content = fullScreen_ ? main->screen()->geometry().topLeft() + main->Origin() : main->pos();
  const QPoint offset(Px(model->Twips().x) - Px(game->Twips().x), Px(model->Twips().y) - Px(game->Twips().y));
  small.move(content + offset * main->Scale());
}

void QtBackend::Unbind() {
  for (auto& [timer, q] : timers_) {
    q->stop();
    timer->onChange = nullptr;
    delete q;
  }
  timers_.clear();
  pending_.clear();
  retry_->stop();
  if (ws_) ws_->onWindowChanged = nullptr;
  // The small windows are children of the game window's widget and go with it.
  std::vector<QtWindow*> tops;
  for (auto& [name, w] : widgets_)
    if (!w->parentWidget()) tops.push_back(w);
  widgets_.clear();
  for (QtWindow* w : tops) delete w;
  ws_ = nullptr;
}

void QtBackend::Start() {
  if (!ws_ || !ws_->onLoad) return;
  ws_->Dispatch(ws_->onLoad);
  AfterDispatch();
}

Window* QtBackend::ModelWindow(const std::string& name) const { return ws_ ? ws_->Find(name) : nullptr; }

QtWindow* QtBackend::Built(const std::string& name) const {
  auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

QtWindow* QtBackend::Widget(const std::string& name) {
  if (QtWindow* q = Built(name)) return q;
  Window* w = ModelWindow(name);
  return w ? Ensure(*w) : nullptr;
}

std::vector<QtWindow*> QtBackend::Widgets() const {
  std::vector<QtWindow*> out;
  if (!ws_) return out;
  for (Window* w : ws_->Windows())
    if (QtWindow* q = Built(w->Name())) out.push_back(q);
  return out;
}

QtWindow* QtBackend::Ensure(Window& w) {
  if (QtWindow* q = Built(w.Name())) return q;
  // The small windows are children of the main window's widget.
  Window* main = ws_->MainWindow();
  QWidget* parent = !main || main == &w ? nullptr : Ensure(*main);
  auto* q = new QtWindow(*this, w, parent);
  if (w.picture) q->SetScene(w.picture);
  widgets_[w.Name()] = q;
  // Built late, a window takes the factor the others show at.
  if (parent) {
    q->SetScale(Scale());
    Place(*q);
  } else {
    Relayout();
  }
  q->Mirror(w);
  return q;
}

void QtBackend::Mirror(Window& w) {
  if (!ws_ || closing_) return;
  // The model's window of that name is the one to show (the open dialog is recreated).
  if (ModelWindow(w.Name()) != &w) return;
  // A window's widgets are built when it is first shown (or first asked for).
  if (!Built(w.Name()) && !w.Visible()) return;
  QtWindow* q = Ensure(w);
  // A small window opens over the game window where that stands now.
  if (w.Visible() && !q->isVisible() && q->parentWidget()) Place(*q);
  q->Mirror(w);
}

void QtBackend::MirrorAll() {
  if (!ws_) return;
  const std::vector<Window*> windows = ws_->Windows();  // mirroring may create the open dialog's widget
  for (Window* w : windows) Mirror(*w);
}

void QtBackend::AfterDispatch(bool changed) {
  if (!ws_ || closing_) return;
  if (ws_->Ended()) {
    closing_ = true;
    retry_->stop();
    for (auto& [timer, q] : timers_) q->stop();
    for (QtWindow* w : Widgets()) w->hide();
    // Only when the application's loop runs: an exit without it would end every later loop
    // (message boxes, waits) at once.
    if (options_.quitOnEnd) QCoreApplication::exit(FatalBoxShown() ? 1 : 0);
    return;
  }
  if (changed) MirrorAll();
  if (!pending_.empty()) retry_->start();
}

void QtBackend::RunTick(Timer& t) {
  const uint64_t before = changes_;
  if (t.onTick) ws_->DispatchTick(t.onTick);
  // A tick that changed no window (the sound repeat timer's, while the sound plays) has nothing
  // to mirror: every change of the model is told through onWindowChanged.
  AfterDispatch(changes_ != before);
}

bool QtBackend::FatalBoxShown() const {
  return std::any_of(boxes_.begin(), boxes_.end(), [this](const RecordedBox& b) {
    return !options_.fatalTitle.empty() && b.title == options_.fatalTitle;
  });
}

bool QtBackend::InputBlocked(const std::string& window) const {
  if (!ws_ || closing_ || ws_->Ended() || ws_->InAction()) return true;
  const Window* w = ModelWindow(window);
  return !w || !w->Enabled() || !w->Visible();
}

void QtBackend::ClickControl(const std::string& window, const std::string& control) {
  if (InputBlocked(window)) return;
  if (onInput) onInput("click " + window + "." + control);
  ws_->Click(*ModelWindow(window), control);
  AfterDispatch();
}

void QtBackend::ListAction(const std::string& verb, const std::string& window, const std::string& control,
                           const std::string& arg) {
  if (InputBlocked(window)) {
    lastListRefusal_ = window + " takes no input now";
    return;
  }
  lastListRefusal_.clear();
  if (onInput) onInput(verb + " " + window + "." + control + " " + arg);
  ws_->Dispatch([&] {
    lastListRefusal_ = ws_->onListAction ? ws_->onListAction(verb, window, control, arg) : "no list actions";
  });
  AfterDispatch();
}

void QtBackend::TextEdited(const std::string& window, const std::string& control, const std::string& text) {
  if (InputBlocked(window)) {
    if (Window* w = ModelWindow(window)) {  // put the model's text back
      if (QtWindow* q = Built(window)) q->Forget();
      Mirror(*w);
    }
    return;
  }
  if (onInput) onInput("type " + window + "." + control + " " + text);
  if (auto* box = dynamic_cast<TextBox*>(ModelWindow(window)->Find(control))) box->SetText(text);
}

void QtBackend::CloseRequested(const std::string& window) {
  // The game window has no close box; a close request from the desktop ends the game the way
  // "&End Game" does. The small windows can only be left through their buttons.
  if (window != "readin" || !ws_ || ws_->InAction() || ws_->Ended()) return;
  if (onInput) onInput("close " + window);
  ws_->Dispatch([this] { ws_->EndProgram(); });
  AfterDispatch();
}

bool QtBackend::eventFilter(QObject* watched, QEvent* event) {
  if (!IsInput(event->type()) || !watched->isWidgetType()) return false;
  auto* top = dynamic_cast<QtWindow*>(static_cast<QWidget*>(watched)->window());
  if (!top) return false;
  return InputBlocked(top->Name());
}

void QtBackend::MessageBox(const std::string& title, const std::string& text) {
  boxes_.push_back({title, text});
  if (closing_) return;
  QtWindow* main = Built("readin");
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(Cp1252ToUtf8(title)),
                  QString::fromStdString(Cp1252ToUtf8(text)), QMessageBox::Ok,
                  main && main->isVisible() ? main : nullptr);
  box.setTextFormat(Qt::PlainText);
  if (options_.boxAutoCloseMs >= 0) {
    const size_t index = boxes_.size();
    QTimer::singleShot(options_.boxAutoCloseMs, &box, [this, &box, index] {
      if (!options_.boxShotsDir.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/box-%03zu.png", index);
        box.grab().save(QString::fromStdString(options_.boxShotsDir + name), "PNG");
      }
      box.accept();
    });
  }
  box.exec();
}

void QtBackend::Attach(Timer& t) {
  auto* q = new QTimer(this);
  q->setTimerType(Qt::PreciseTimer);
  connect(q, &QTimer::timeout, this, [this, &t] { Tick(t); });
  t.order = static_cast<int>(timers_.size());
  timers_[&t] = q;
  t.onChange = [this](Timer& changed) { Reschedule(changed); };
  Reschedule(t);
}

void QtBackend::Reschedule(Timer& t) {
  auto it = timers_.find(&t);
  if (it == timers_.end()) return;
  QTimer* q = it->second;
  if (closing_ || !t.Enabled() || t.Interval() <= 0) {
    q->stop();
    pending_.erase(&t);
  } else {
    q->start(t.Interval());
  }
}

void QtBackend::Tick(Timer& t) {
  if (!ws_ || closing_ || ws_->Ended() || !t.Enabled()) return;
  if (ws_->InAction()) {
    // A tick runs only between actions: it waits, like a queued timer message.
    pending_.insert(&t);
    retry_->start();
    return;
  }
  RunTick(t);
}

void QtBackend::DeliverPending() {
  if (!ws_ || ws_->InAction()) return;
  retry_->stop();
  std::vector<Timer*> due(pending_.begin(), pending_.end());
  pending_.clear();
  std::sort(due.begin(), due.end(), [](const Timer* a, const Timer* b) { return a->order < b->order; });
  for (Timer* t : due) {
    if (!ws_ || closing_ || ws_->Ended() || !t->Enabled()) continue;
    RunTick(*t);
  }
}

void QtBackend::ScenePresented(const Rect& r) {
  QtWindow* w = Built("readin");
  if (!w || closing_) return;
  w->SceneChanged(QRect(r.x, r.y, r.w, r.h));
}

void QtBackend::WalkStepShown() {
  QtWindow* w = Built("readin");
  if (!w || closing_ || !w->isVisible()) return;
  w->PaintDirtyNow();
  // Let the display catch up (paints, window-system traffic). Input that comes meanwhile meets
  // the locked buttons and is dropped by the event filter, as it would be on disabled buttons;
  // held back, it would press whatever button stands there once the walk is over.
  QCoreApplication::processEvents();
  if (options_.walkPauseMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.walkPauseMs));
    QCoreApplication::processEvents();
  }
}

}  // namespace km
