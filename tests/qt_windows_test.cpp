// The real windows on Qt's offscreen platform: layout and fonts from the catalogue, widgets that
// follow the model, input held back while an action runs or the window is disabled, and kelc run
// --ui giving the same transcript as the headless run.
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <set>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_window.h"
#include "test_support.h"
#include "ui_runner.h"

namespace km::test {

namespace {

QApplication& App() {
  static QApplication* app = [] {
    static int argc = 1;
    static char name[] = "km_tests";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  const QPointF at = QRectF(w->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Types the text key by key, as the keyboard would.
void Type(QWidget* w, const std::string& text) {
  for (char c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(w, &press);
  }
}

const char* const kGate =
    "j1:\n*TEXT\nAt the gate.\n*TEXT\n*KEY\nTake crowbar\nTake pipe\n*KEY\n"
    "*IF Take crowbar\n*GOTO j2\n*ENDIF Take crowbar\n*GOTO j1\n"
    "j2:\n*TEXT\nYou have the crowbar.\n*TEXT\n*KEY\nLook around\n*KEY\n*GOTO j2\n";

// A game in the real windows, started in a fixture folder; `settle`: the events of the start
// (the first paint among them) are handled too.
struct QtSession {
  explicit QtSession(const fs::path& dir, QtOptions options = {}, bool settle = true) : cd(dir) {
    App();
    options.walkPauseMs = 0;
    options.quitOnEnd = false;
    backend = std::make_unique<QtBackend>(std::make_unique<RecordingMedia>(), options);
    backend->GetRandom().Pin(1);
    game = std::make_unique<Game>(*backend);
    backend->Bind(game->ws);
    backend->Start();
    if (settle) QCoreApplication::processEvents();
  }
  ~QtSession() {
    backend->Unbind();
    game.reset();
    backend.reset();
  }
  QtWindow* Top(const std::string& window) const { return backend->Widget(window); }
  template <typename T = QWidget>
  T* W(const std::string& window, const std::string& control) const {
    QtWindow* top = Top(window);
    return top ? dynamic_cast<T*>(top->ControlWidget(control)) : nullptr;
  }
  Game& g() { return *game; }

  ScopedChdir cd;
  std::unique_ptr<QtBackend> backend;
  std::unique_ptr<Game> game;
};

// The lines of a transcript without what real time changes: the times, and the requests of the
// sound repeat timer, which ticks between the actions of a run in the real windows.
std::vector<std::string> Comparable(const std::string& transcript) {
  std::vector<std::string> out;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) {
    const size_t t = line.find("\"t\":");
    if (t != std::string::npos) line.erase(t, line.find(',', t) - t + 1);
    out.push_back(line.substr(0, line.rfind(",\"mci\":")));
  }
  return out;
}

}  // namespace

TEST(QtWindows, LayoutFollowsTheCatalogue) {
  TempGame game(kGate);
  QtSession s(game.Dir());
  // The open dialog exists from start-up; the code window only shows later but is built too.
  for (const char* name : {"readin", "Form2", "Form5", "SaveForm", "LoadForm"}) {
    SCOPED_TRACE(name);
    Window* model = s.backend->ModelWindow(name);
    QtWindow* top = s.Top(name);
    ASSERT_TRUE(model && top);
    EXPECT_EQ(top->pos(), QPoint(Px(model->Twips().x), Px(model->Twips().y)));
    EXPECT_EQ(top->windowTitle().toStdString(), model->Caption());
    const Qt::WindowFlags flags = top->windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    if (std::string(name) != "Form5") {
      EXPECT_EQ(top->minimumSize(), top->maximumSize()) << "fixed size";
    }
    for (const Control* c : model->Controls()) {
      SCOPED_TRACE(c->Name());
      QWidget* w = top->ControlWidget(c->Name());
      ASSERT_NE(w, nullptr);
      const Rect r = c->Pixels();
      EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.w, r.h));
      if (c->Kind() != ControlKind::Label) {
        EXPECT_TRUE(top->rect().contains(w->geometry()));
      }
    }
  }
  EXPECT_EQ(s.Top("readin")->width(), 640);

  struct FontCase {
    const char* window;
    const char* control;
    const char* family;
    int pixels;
    bool bold;
  };
  const FontCase fonts[] = {
      {"readin", "Command1", "Liberation Sans", 13, true},    // System 9.75 bold
      {"readin", "Text2", "Liberation Serif", 18, false},     // Times New Roman 13.5
      {"readin", "Text1(0)", "Liberation Serif", 20, true},   // Times New Roman 15 bold
      {"Form2", "Label2", "Liberation Serif", 24, true},      // Times New Roman 18 bold
      {"Form2", "Label1", "Liberation Mono", 12, true},       // Fixedsys 9 bold
      {"Form5", "Text1", "Liberation Sans", 16, true},        // MS Sans Serif 12 bold
      {"LoadForm", "OKButton", "Liberation Sans", 24, true},  // MS Sans Serif 18 bold
  };
  for (const FontCase& f : fonts) {
    SCOPED_TRACE(std::string(f.window) + "." + f.control);
    QWidget* w = s.W(f.window, f.control);
    ASSERT_NE(w, nullptr);
    const QFontInfo info(w->font());
    EXPECT_EQ(info.family().toStdString(), f.family) << "the font must be installed and used";
    EXPECT_EQ(info.pixelSize(), f.pixels);
    EXPECT_EQ(info.bold(), f.bold);
  }

  // Tab order follows the catalogue: the save dialog starts in its name box.
  QWidget* name = s.W("SaveForm", "FilenameBox");
  EXPECT_EQ(name->nextInFocusChain(), s.W("SaveForm", "OKButton"));
  EXPECT_EQ(s.W("SaveForm", "OKButton")->nextInFocusChain(), s.W("SaveForm", "CancelButton"));
}

TEST(QtWindows, WidgetsFollowTheModel) {
  TempGame game(kGate);
  QtSession s(game.Dir());
  Game& g = s.g();
  auto* narration = s.W<QPlainTextEdit>("readin", "Text2");
  auto* first = s.W<QPushButton>("readin", "Command1");
  ASSERT_TRUE(narration && first);
  EXPECT_TRUE(s.Top("readin")->isVisible());
  EXPECT_FALSE(s.Top("Form2")->isVisible());
  EXPECT_EQ(narration->toPlainText(), "At the gate.");
  EXPECT_EQ(first->text(), "Take crowbar");
  EXPECT_FALSE(s.W("readin", "Command3")->isEnabled());
  EXPECT_TRUE(s.W("readin", "Command6")->isHidden());
  EXPECT_TRUE(s.W("readin", "Text1(0)")->isHidden());

  // Line breaks, Windows-1252 text, shown controls and list rows reach the widgets.
  g.readin.Text2.SetText("One\r\nTwo \x80");
  EXPECT_EQ(narration->toPlainText(), QString::fromUtf8("One\nTwo \u20ac"));
  g.readin.Command6.SetCaption("Hello. Gassa deru.");
  g.readin.Command6.SetVisible(true);
  EXPECT_FALSE(s.W("readin", "Command6")->isHidden());
  EXPECT_EQ(s.W<QPushButton>("readin", "Command6")->text(), "Hello. Gassa deru.");
  g.Form2.List1.AddItem("pipe");
  g.Form2.List1.AddItem("crowbar");
  auto* pocket = s.W<QListWidget>("Form2", "List1");
  ASSERT_EQ(pocket->count(), 2);
  EXPECT_EQ(pocket->item(0)->text(), "crowbar");

  // A disabled button is drawn differently from the same button enabled.
  auto* second = s.W<QPushButton>("readin", "Command2");
  const QImage enabled = second->grab().toImage();
  g.readin.Command2.SetEnabled(false);
  EXPECT_FALSE(second->isEnabled());
  EXPECT_NE(second->grab().toImage(), enabled);
  g.readin.Command2.SetEnabled(true);
  g.readin.Command6.SetVisible(false);

  // A click on the widget runs the model's click action.
  Click(first);
  EXPECT_EQ(g.ChoiceCaption, "Take crowbar");
  EXPECT_EQ(narration->toPlainText(), "You have the crowbar.");
  EXPECT_EQ(first->text(), "Look around");
  EXPECT_FALSE(second->isEnabled());

  // While the menu is open the game window takes no input, yet its buttons look as before.
  Click(s.W("readin", "Command5"));
  EXPECT_TRUE(s.Top("Form2")->isVisible());
  EXPECT_FALSE(g.readin.Enabled());
  EXPECT_TRUE(first->isEnabled());
  Click(first);
  Key(first, Qt::Key_Space);
  EXPECT_EQ(g.ChoiceCaption, "Take crowbar") << "the disabled game window ran a click";

  // Escape on the menu is "&Done Lookin".
  Key(s.Top("Form2")->focusWidget() ? s.Top("Form2")->focusWidget() : s.Top("Form2"), Qt::Key_Escape);
  EXPECT_FALSE(s.Top("Form2")->isVisible());
  EXPECT_EQ(g.ModeWord(), "cancel");
  EXPECT_TRUE(g.readin.Enabled());

  // The save dialog comes up with its whole name selected, so a typed name replaces it, at every
  // showing; Enter in the name box presses its default button.
  for (const char* name : {"one.kel", "two.kel"}) {
    Click(s.W("readin", "Command5"));
    Click(s.W("Form2", "Command1"));
    ASSERT_TRUE(s.Top("SaveForm")->isVisible());
    EXPECT_EQ(s.Top("SaveForm")->focusWidget(), s.W("SaveForm", "FilenameBox"));
    auto* box = s.W<QLineEdit>("SaveForm", "FilenameBox");
    Type(box, name);
    EXPECT_EQ(g.SaveForm.FilenameBox.Text(), name);
    Key(box, Qt::Key_Return);
    EXPECT_FALSE(s.Top("SaveForm")->isVisible());
    EXPECT_TRUE(fs::exists(game.Path(name)));
  }

  // "&End Game" closes every window.
  Click(s.W("readin", "Command5"));
  Click(s.W("Form2", "Command6"));
  EXPECT_TRUE(g.ws.Ended());
  for (QtWindow* w : s.backend->Widgets()) EXPECT_FALSE(w->isVisible()) << w->Name();
}

// The small windows' widgets are built when first shown. Timer ticks that change nothing touch
// no widget, and a change reaches only the widget of the control that changed.
TEST(QtWindows, MirroringTouchesOnlyWhatChanged) {
  TempGame game(kGate);
  QtSession s(game.Dir());
  Game& g = s.g();
  auto built = [&s] {
    std::vector<std::string> names;
    for (QtWindow* w : s.backend->Widgets()) names.push_back(w->Name());
    return names;
  };
  EXPECT_EQ(built(), std::vector<std::string>{"readin"});

  // Two widgets changed behind the model's back: mirroring everything would put them back.
  auto* narration = s.W<QPlainTextEdit>("readin", "Text2");
  auto* first = s.W<QPushButton>("readin", "Command1");
  narration->setPlainText("marked");
  first->setText("marked");
  ASSERT_TRUE(g.readin.Timer1.Enabled());
  g.keepMciLog = true;
  RunFor(200);
  EXPECT_FALSE(g.mciLog.empty()) << "the sound repeat timer did not tick";
  EXPECT_EQ(narration->toPlainText(), "marked");
  EXPECT_EQ(first->text(), "marked");
  g.readin.Text2.SetText("Changed.");
  EXPECT_EQ(narration->toPlainText(), "Changed.");
  EXPECT_EQ(first->text(), "marked");
  g.readin.Command1.SetCaption("Take pipe");
  EXPECT_EQ(first->text(), "Take pipe");

  Click(s.W("readin", "Command5"));
  EXPECT_EQ(built(), (std::vector<std::string>{"readin", "Form2"}));
  EXPECT_TRUE(s.Top("Form2")->isVisible());
}

// The narration box, whose building loads the fonts, is built with the game window's first
// paint: a game that ends before it paints never builds it, and that first paint shows it already,
// in its place in the stack.
TEST(QtWindows, NarrationBoxIsBuiltWithTheFirstPaint) {
  TempGame game("j1:\n*KEY\nGo on\n*KEY\n*GOTO j1\n");
  QtSession s(game.Dir(), {}, false);
  QtWindow* top = s.Top("readin");
  ASSERT_TRUE(top->isVisible());
  EXPECT_EQ(top->findChild<QPlainTextEdit*>(), nullptr);
  const QImage first = top->grab().toImage();
  auto* narration = top->findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
  ASSERT_NE(narration, nullptr);
  EXPECT_TRUE(narration->isVisible());
  EXPECT_EQ(s.W("readin", "Text2"), narration);
  EXPECT_EQ(narration->geometry(), QRect(136, 376, 441, 97));
  const QObjectList stack = top->children();  // bottom first
  EXPECT_LT(stack.indexOf(narration), stack.indexOf(s.W("readin", "Command6"))) << "over the reply buttons";
  EXPECT_GT(stack.indexOf(narration), stack.indexOf(s.W("readin", "Command1")));
  QCoreApplication::processEvents();
  EXPECT_EQ(top->grab().toImage(), first) << "the first paint lacked the narration box";
}

// The game window shows its scene surface pixel for pixel from its top-left corner.
TEST(QtWindows, ScenePaintsTheModelSurface) {
  TempGame game(kGate);
  QtSession s(game.Dir());
  Surface& scene = s.g().readin.scene;
  Surface patch(30, 20, 0x00123456);
  Blit(scene, 300, 100, 30, 20, patch, 0, 0, Rop::SrcCopy);
  s.backend->ScenePresented({300, 100, 30, 20});
  const QImage shown = s.Top("readin")->grab().toImage().convertToFormat(QImage::Format_RGB32);
  struct Probe {
    int x, y;
  };
  for (const Probe p :
       {Probe{300, 100}, Probe{329, 119}, Probe{299, 100}, Probe{330, 119}, Probe{5, 5}, Probe{639, 369}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(shown.pixel(p.x, p.y) & 0xFFFFFFu, scene.At(p.x, p.y));
  }
}

// A tick or a click that comes while an action runs, here inside a message box's own event loop,
// waits: the tick runs after the action, the click is dropped.
TEST(QtWindows, TicksAndClicksWaitWhileAnActionRuns) {
  TempGame game(kGate);
  QtOptions options;
  options.boxAutoCloseMs = 300;
  QtSession s(game.Dir(), options);
  Game& g = s.g();
  bool inBox = false;
  int ticks = 0, ticksInBox = 0;
  g.readin.Timer2.onTick = [&] {
    ++ticks;
    if (inBox) ++ticksInBox;
  };
  g.readin.Timer2.SetInterval(10);
  g.readin.Timer2.SetEnabled(true);
  RunFor(60);
  EXPECT_GT(ticks, 0) << "an enabled timer ticks";

  QPushButton* first = s.W<QPushButton>("readin", "Command1");
  g.ws.Dispatch([&] {
    inBox = true;
    QTimer::singleShot(100, first, [first] { Click(first); });
    s.backend->MessageBox("Title", "Text");
    inBox = false;
  });
  EXPECT_EQ(ticksInBox, 0);
  EXPECT_EQ(g.ChoiceCaption, "") << "a click ran inside another action";
  EXPECT_EQ(s.backend->Boxes().back().text, "Text");
  const int before = ticks;
  RunFor(60);
  EXPECT_GT(ticks, before) << "the tick that fell due during the box runs after it";

  g.readin.Timer2.SetEnabled(false);
  QCoreApplication::processEvents();
  const int stopped = ticks;
  RunFor(40);
  EXPECT_EQ(ticks, stopped);
}

// Every action of a run carried out on the widgets leaves the model exactly as the headless
// run does, refusals included.
// The open dialog at its catalogue size: folders in the desktop's order (without regard to case),
// rows tall enough for their text, a long file name shortened rather than cut off or scrolled.
TEST(QtWindows, OpenDialogFitsItsCatalogueSize) {
  TempGame game(kGate, {{"Zeta/x", ""}, {"alpha/x", ""}, {"b.kel", ""},
                        {"a saved game with a name far too long for the list.kel", ""}});
  QtSession s(game.Dir());
  ASSERT_TRUE(s.g().Click(s.g().readin, "Command5"));
  ASSERT_TRUE(s.g().Click(s.g().Form2, "Command2"));
  QCoreApplication::processEvents();
  EXPECT_EQ(s.g().LoadForm->Dir1.entries, (std::vector<std::string>{"alpha", "Zeta"}));
  for (const char* name : {"Dir1", "File1"}) {
    SCOPED_TRACE(name);
    auto* list = s.W<QListWidget>("LoadForm", name);
    ASSERT_TRUE(list && list->count() > 0);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->count(); ++i) {
      const QRect row = list->visualItemRect(list->item(i));
      EXPECT_GE(row.height(), metrics.height()) << "row " << i;
      EXPECT_LE(row.right(), list->viewport()->width()) << "row " << i;
    }
  }
  auto* files = s.W<QListWidget>("LoadForm", "File1");
  EXPECT_EQ(files->textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(files->item(0)->toolTip().toStdString(), "a saved game with a name far too long for the list.kel");
}

// The folders grow with the rows: at factor 2 each is drawn from a picture of twice the size
// (which also serves a screen of 2 device pixels a pixel), not left at 16 pixels; at factor 1 it
// is the style's own picture.
TEST(QtWindows, FolderIconsScaleWithTheRows) {
  TempGame game(kGate, {{"alpha/x", ""}});
  QtSession s(game.Dir());
  ASSERT_TRUE(s.g().Click(s.g().readin, "Command5"));
  ASSERT_TRUE(s.g().Click(s.g().Form2, "Command2"));
  QCoreApplication::processEvents();
  auto* dirs = s.W<QListWidget>("LoadForm", "Dir1");
  ASSERT_TRUE(dirs && dirs->count() > 1);
  for (const int factor : {2, 1}) {
    SCOPED_TRACE(factor);
    s.Top("LoadForm")->SetScale(factor);
    QCoreApplication::processEvents();
    const QSize size = QSize(16, 16) * factor;
    ASSERT_EQ(dirs->iconSize(), size);
    for (int i = 0; i < dirs->count(); ++i) {
      EXPECT_EQ(dirs->item(i)->icon().actualSize(size), size) << "row " << i;
      EXPECT_GE(dirs->visualItemRect(dirs->item(i)).height(), size.height()) << "row " << i;
    }
  }
  for (const auto& [row, kind] : {std::pair{0, QStyle::SP_DirOpenIcon}, {dirs->count() - 1, QStyle::SP_DirClosedIcon}})
    EXPECT_EQ(dirs->item(row)->icon().pixmap(16, 16).toImage(), dirs->style()->standardIcon(kind).pixmap(16, 16).toImage())
        << "row " << row;
}

// Names as the disk spells them show as their characters: UTF-8 the code page holds, older
// Windows-1252 bytes, and UTF-8 beyond the code page (kept byte for byte by the engine); picking
// a row still hands the engine the name it listed.
TEST(QtWindows, OpenDialogShowsNamesAsTheDiskSpellsThem) {
  const std::string beyond = "\xE6\x97\xA5.kel";  // a CJK letter
  TempGame game(kGate,
                {{"caf\xC3\xA9.kel", ""}, {"d\xE9j\xE0.kel", ""}, {beyond, ""}, {"\xD0\x9D\xD0\xB8/x", ""}});
  QtSession s(game.Dir());
  ASSERT_TRUE(s.g().Click(s.g().readin, "Command5"));
  ASSERT_TRUE(s.g().Click(s.g().Form2, "Command2"));
  QCoreApplication::processEvents();
  auto* files = s.W<QListWidget>("LoadForm", "File1");
  auto* dirs = s.W<QListWidget>("LoadForm", "Dir1");
  ASSERT_TRUE(files && dirs);
  std::set<QString> shown;
  int beyondRow = -1;
  for (int i = 0; i < files->count(); ++i) {
    shown.insert(files->item(i)->text());
    if (files->item(i)->text() == QString::fromUtf8("\u65E5.kel")) beyondRow = i;
  }
  EXPECT_EQ(shown,
            (std::set<QString>{QString::fromUtf8("caf\u00E9.kel"), QString::fromUtf8("d\u00E9j\u00E0.kel"),
                               QString::fromUtf8("\u65E5.kel")}));
  bool folder = false;
  for (int i = 0; i < dirs->count(); ++i)
    folder |= dirs->item(i)->text().trimmed() == QString::fromUtf8("\u041D\u0438");
  EXPECT_TRUE(folder) << "the Cyrillic folder's row";
  ASSERT_GE(beyondRow, 0);
  files->setCurrentRow(beyondRow);
  QCoreApplication::processEvents();
  EXPECT_EQ(s.g().LoadForm->File1.SelectedName(), beyond);
}

// Deep in the folders a name too long for the directory list loses its middle, not its start
// (an indentation of blanks would count in what is kept): its row begins with the same pixels as
// the row of a folder named with its first letters.
TEST(QtWindows, DeepFolderNamesKeepTheirStart) {
  const std::string deep = "a/";
  TempGame game(kGate, {{deep + "Al/x", ""}, {deep + "Alphabetically/x", ""}});
  QtSession s(game.Dir());
  ASSERT_TRUE(s.g().Click(s.g().readin, "Command5"));
  ASSERT_TRUE(s.g().Click(s.g().Form2, "Command2"));
  s.backend->ListAction("cd", "LoadForm", "Dir1", deep);
  QCoreApplication::processEvents();
  auto* list = s.W<QListWidget>("LoadForm", "Dir1");
  ASSERT_NE(list, nullptr);
  QListWidgetItem *shortRow = nullptr, *longRow = nullptr;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text().trimmed() == QStringLiteral("Al")) shortRow = list->item(i);
    if (list->item(i)->text().trimmed() == QStringLiteral("Alphabetically")) longRow = list->item(i);
  }
  ASSERT_TRUE(shortRow && longRow);
  list->scrollToItem(longRow);
  QCoreApplication::processEvents();
  const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect a = list->visualItemRect(shortRow), b = list->visualItemRect(longRow);
  // Where the short name's last letter ends; the letter after it may touch the column before.
  int end = 0;
  for (int x = 0; x < std::min(a.width(), shown.width()); ++x)
    for (int y = 0; y < a.height(); ++y)
      if (qGray(shown.pixel(a.x() + x, a.y() + y)) < 128) end = x;
  ASSERT_GT(end, 20) << "no text in the row of Al";
  // A shortened text may stand a fraction of a pixel elsewhere: only clear differences count.
  int differ = 0;
  for (int x = 0; x < end - 2; ++x)
    for (int y = 0; y < a.height(); ++y)
      differ +=
          std::abs(qGray(shown.pixel(a.x() + x, a.y() + y)) - qGray(shown.pixel(b.x() + x, b.y() + y))) > 96;
  EXPECT_EQ(differ, 0) << "the long name does not begin with Al";
}

// What a screen reader finds: every control named (a caption without its &), the narration box a
// read-only text whose value is the narration, and an event for each narration or caption change.
TEST(QtWindows, ControlsSpeakToScreenReaders) {
  App();
  // What a screen reader's bridge does when it connects; the offscreen platform has none.
  QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
  if (!bridge) GTEST_SKIP() << "this Qt has no accessibility";
  static std::vector<std::pair<QObject*, QAccessible::Event>> events;
  events.clear();
  QAccessible::installUpdateHandler([](QAccessibleEvent* e) { events.emplace_back(e->object(), e->type()); });
  bridge->setActive(true);
  TempGame game(kGate);
  {
    QtSession s(game.Dir());
    for (const char* window : {"readin", "Form2", "Form5", "SaveForm", "LoadForm"})
      for (const Control* c : s.backend->ModelWindow(window)->Controls()) {
        SCOPED_TRACE(std::string(window) + "." + c->Name());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(s.W(window, c->Name()));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
      }
    const struct {
      const char* window;
      const char* control;
      const char* name;
    } names[] = {{"Form2", "Command3", "SOUND ON"}, {"readin", "Command5", "Menu"}, {"readin", "Command1", "Take crowbar"},
                 {"readin", "Text2", "Narration"},  {"Form5", "Label1", "Please Enter the first digit."}};
    for (const auto& n : names)
      EXPECT_EQ(QAccessible::queryAccessibleInterface(s.W(n.window, n.control))->text(QAccessible::Name).toStdString(),
                n.name);

    QPlainTextEdit* narration = s.W<QPlainTextEdit>("readin", "Text2");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(narration);
    EXPECT_TRUE(box->state().readOnly);
    EXPECT_FALSE(box->state().editable);
    EXPECT_EQ(box->text(QAccessible::Value).toStdString(), "At the gate.");

    events.clear();
    ASSERT_TRUE(s.g().Click(s.g().readin, "Command1"));  // Take crowbar
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(QAccessible::Value).toStdString(), "You have the crowbar.");
    auto sent = [](QObject* o, QAccessible::Event type) {
      return std::find(events.begin(), events.end(), std::make_pair(o, type)) != events.end();
    };
    EXPECT_TRUE(sent(narration, QAccessible::TextUpdated)) << "the narration change is not announced";
    EXPECT_TRUE(sent(s.W("readin", "Command1"), QAccessible::NameChanged)) << "the new caption is not announced";
  }
  bridge->setActive(false);
  QAccessible::installUpdateHandler(nullptr);
}

TEST(QtTranscript, UiRunMatchesHeadless) {
  App();
  const char* const kSections =
      "j1:\n*GOTO k12b\n"
      "k12:\n*TEXT\nBack at k12.\n*TEXT\n*KEY\nTake pipe\nLook around\n*KEY\n*GOTO k12\n"
      "k12b:\n*TEXT\nAt k12b.\n*TEXT\n*KEY\nTake crowbar\nTake pipe\n*KEY\n*GOTO k12b\n";
  const char* const kCode =
      "j1:\n*KEY\nAsk the old man\nGo to the gate\n*KEY\n"
      "*IF Ask the old man\n*KEY\ngivefirstdigit\n*KEY\n*ENDIF Ask the old man\n"
      "*IF Go to the gate\n*KEY\ngetdigit1\n*KEY\n*TEXT\nThe gate opens.\n*TEXT\n*KEY\nWalk "
      "through\n*KEY\n*DONE\n"
      "*ENDIF Go to the gate\n*GOTO j1\n";
  // A timed effect runs on its QTimer in the real windows: settle waits for it in real time.
  const char* const kFloat =
      "j1:\n*FLOAT\n3\n200\n100\n200\n*TEXT\nFloated.\n*TEXT\n*KEY\nAgain\n*KEY\n*GOTO j1\n";
  struct Case {
    const char* name;
    const char* script;
    const char* actions;
  };
  const Case cases[] = {
      {"save, load and end from the menu", kSections,
       "choose Take crowbar\nclick readin.Command5\nclick Form2.Command3\nclick Form2.Command3\n"
       "click Form2.Command1\ntype SaveForm.FilenameBox game1.kel\nkey SaveForm Enter\n"
       "choose Take pipe\nclick readin.Command5\nclick Form2.Command2\ncd LoadForm.Dir1 ..\n"
       "cd LoadForm.Dir1 GAMEDIR\nselect LoadForm.File1 game1.kel\nkey LoadForm Enter\n"
       "click readin.Command5\nkey Form2 Escape\nclick readin.Command5\nclick Form2.Command6\n"},
      {"refused actions", kSections,
       "click readin.Command3\nclick readin.Command6\nchoose Nothing here\nkey readin Enter\n"
       "select LoadForm.File1 none.kel\ntype Form5.Text1 4\nclick readin.Command5\nclick readin.Command1\n"
       "click Form2.Command2\nselect LoadForm.File1 none.kel\ncd LoadForm.Dir1 nowhere\nkey LoadForm "
       "Escape\n"},
      {"the code window", kCode,
       "choose Ask the old man\nclick Form5.Command1\nchoose Go to the gate\ntype Form5.Text1 2\n"
       "key Form5 Enter\nclick Form5.Command1\nchoose Walk through\n"},
      {"no script: the fatal box", "", "click readin.Command1\n"},
      {"a timed effect", kFloat,
       "choose Again\nsettle\nclick readin.Command5\nkey Form2 Escape\nchoose Again\nsettle\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempGame game(c.script);
    std::string actions = c.actions;
    for (size_t at; (at = actions.find("GAMEDIR")) != std::string::npos;)
      actions.replace(at, 7, game.Dir().string());
    int headlessStatus = -1;
    const std::string headless = Transcript(game.Dir(), actions, &headlessStatus);
    fs::remove(game.Path("game1.kel"));

    const fs::path old = fs::current_path();
    UiRunOptions opt;
    opt.run.gameDir = game.Dir().string();
    opt.run.seeded = true;
    opt.run.seed = 1;
    std::istringstream in(actions);
    std::ostringstream out, err;
    const int status = RunUiTranscript(opt, in, out, err);
    fs::current_path(old);
    EXPECT_EQ(status, headlessStatus);
    EXPECT_EQ(err.str(), "");
    const auto ui = Comparable(out.str()), expected = Comparable(headless);
    ASSERT_EQ(ui.size(), expected.size());
    for (size_t i = 0; i < ui.size(); ++i) ASSERT_EQ(ui[i], expected[i]) << "line " << i;
  }
}

}  // namespace km::test
