#include "platform/qt/qt_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"
#include "platform/surface.h"

namespace km {

namespace {

QString Q(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }

// A file or folder name as the engine holds it from the disk, to show: one kept byte for byte
// because Windows-1252 cannot hold its characters is UTF-8 and shows as such; any other is
// Windows-1252 text (see NameFromDisk). Only the shown text: what a row hands back stays Q().
QString QName(const std::string& name) {
  std::string text;
  if (!Utf8ToCp1252(name, text)) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString shown = utf8(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    if (!utf8.hasError()) return shown;
  }
  return Q(name);
}

// Multi-line boxes take CR LF line breaks; the widget wants plain line feeds.
QString Lines(const std::string& cp1252) {
  QString s = Q(cp1252);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.remove(QLatin1Char('\r'));
  return s;
}

// Typed text back to the script's code page; a character it cannot hold becomes '?'.
std::string ToCp1252(const QString& text) {
  std::string out;
  if (Utf8ToCp1252(text.toStdString(), out)) return out;
  out.clear();
  for (char32_t cp : text.toUcs4()) {
    std::string one;
    out += Utf8ToCp1252(QString::fromUcs4(&cp, 1).toStdString(), one) ? one : std::string("?");
  }
  return out;
}

QRect ToQRect(const Rect& r) { return QRect(r.x, r.y, r.w, r.h); }

// What a screen reader calls a control: its caption without the mnemonic mark ("&&" is a plain
// "&"), or for a control without a caption, what it is for.
QString AccessibleCaption(const std::string& cp1252) {
  const QString caption = Q(cp1252);
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

const std::map<std::string, const char*> kUncaptioned = {
    {"readin.Text2", "Narration"},
    {"readin.Text1(0)", "Speech bubble"},
    {"readin.Text1(1)", "Speech bubble"},
    {"Form2.List1", "Stuff in Yer Pocket"},
    {"Form5.Text1", "Digit"},
    {"SaveForm.FilenameBox", "Save File As"},
    {"LoadForm.Drive1", "Drive"},
    {"LoadForm.Dir1", "Folder"},
    {"LoadForm.File1", "Saved games"},
};

QString UncaptionedName(const std::string& window, const std::string& control) {
  auto it = kUncaptioned.find(window + "." + control);
  return it == kUncaptioned.end() ? QString::fromStdString(control) : QString::fromUtf8(it->second);
}

// The rows of a directory list: the open folders from the root down to the path, then the
// path's subfolders. Each row carries its absolute path and its depth below the root.
struct DirRow {
  QString text;
  QString path;
  bool open;
  int depth;
};

// What a directory row keeps besides its text and path.
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kOpenRole = Qt::UserRole + 2;

// Draws each directory row indented by its depth (two blanks a level), so that a name too long
// for the list loses its middle, never its start as an indentation made of blanks would.
class IndentedRows : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    const int indent =
        index.data(kDepthRole).toInt() * 2 * option.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    shifted.rect.setLeft(option.rect.left() + std::min(indent, option.rect.width() / 2));
    QStyledItemDelegate::paint(painter, shifted, index);
  }
};

std::vector<DirRow> DirRows(const DirList& d) {
  std::vector<DirRow> rows;
  std::string path = d.path.empty() ? "/" : d.path;
  std::vector<std::string> parts;
  for (size_t i = 0; i < path.size();) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  rows.push_back({QStringLiteral("/"), QStringLiteral("/"), true, 0});
  std::string at;
  int depth = 1;
  for (const std::string& p : parts) {
    at += "/" + p;
    rows.push_back({QName(p), Q(at), true, depth});
    ++depth;
  }
  for (const std::string& e : d.entries) rows.push_back({QName(e), Q(at + "/" + e), false, depth});
  return rows;
}

// The small icon size of the desktop at factor 1.
constexpr int kIconPixels = 16;

// The open dialog's lists at their catalogue size: compact rows, a name too long for the
// list shortened in the middle (whole in its tooltip), no sideways scrolling.
void FitRows(QListWidget* l) {
  l->setUniformItemSizes(true);
  l->setTextElideMode(Qt::ElideMiddle);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setIconSize(QSize(kIconPixels, kIconPixels));
}

// The style's folder icon, open or closed, with the larger drawings of the same folder that Qt
// ships beside it. Without an icon theme the style gives the folder at 16 pixels only, and an icon
// never enlarges its pictures: at factor 2, or on a screen of 2 device pixels a pixel, the folder
// would stay small or be blown up blurred. The 16-pixel picture stays the style's own.
QIcon FolderIcon(const QStyle* style, bool open) {
  QIcon icon = style->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
  if (icon.actualSize(QSize(128, 128)).width() >= 128) return icon;  // a theme's: drawn at any size
  const QString name = open ? QStringLiteral("diropen") : QStringLiteral("dirclosed");
  for (const int pixels : {32, 128}) {
    const QPixmap larger(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(name).arg(pixels));
    if (!larger.isNull()) icon.addPixmap(larger);
  }
  return icon;
}

QListWidgetItem* Row(const QIcon& icon, const QString& text, QListWidget* l) {
  auto* item = new QListWidgetItem(icon, text, l);
  item->setToolTip(text.trimmed());
  return item;
}

bool SameRows(const QListWidget* list, const std::vector<DirRow>& rows) {
  if (list->count() != static_cast<int>(rows.size())) return false;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    const DirRow& r = rows[static_cast<size_t>(i)];
    if (item->text() != r.text || item->data(Qt::UserRole).toString() != r.path ||
        item->data(kOpenRole).toBool() != r.open || item->data(kDepthRole).toInt() != r.depth)
      return false;
  }
  return true;
}

bool SameItems(const QListWidget* list, const std::vector<QString>& texts) {
  if (list->count() != static_cast<int>(texts.size())) return false;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() != texts[static_cast<size_t>(i)]) return false;
  return true;
}

void SetRow(QListWidget* list, int row) {
  if (row >= 0 && row < list->count()) {
    if (list->currentRow() != row) list->setCurrentRow(row);
  } else if (list->currentRow() != -1 || !list->selectedItems().isEmpty()) {
    list->setCurrentRow(-1);
    list->clearSelection();
  }
}

}  // namespace

QFont QtFont(const Font& f) {
  QFont q;
  bool bold = f.bold;
  if (f.family == "Times New Roman") {
    q.setFamily(QStringLiteral("Liberation Serif"));
    q.setStyleHint(QFont::Serif);
  } else if (f.family == "MS Sans Serif") {
    q.setFamily(QStringLiteral("Liberation Sans"));
    q.setStyleHint(QFont::SansSerif);
  } else if (f.family == "System") {
    q.setFamily(QStringLiteral("Liberation Sans"));
    q.setStyleHint(QFont::SansSerif);
    bold = true;
  } else if (f.family == "Fixedsys") {
    q.setFamily(QStringLiteral("Liberation Mono"));
    q.setStyleHint(QFont::Monospace);
    q.setFixedPitch(true);
  } else {
    q.setFamily(QString::fromStdString(f.family));
  }
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.points * 96.0 / 72.0))));
  q.setBold(bold);
  return q;
}

QSize ClientSize(const Window& w) {
  int right = 0, bottom = 0;
  for (const Control* c : w.Controls()) {
    if (c->Kind() == ControlKind::Label) continue;  // a label's box may overhang; its text fits
    const Rect r = c->Pixels();
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
  }
  constexpr int kMargin = 4;
  const Rect outer{Px(w.Twips().x), Px(w.Twips().y), Px(w.Twips().w), Px(w.Twips().h)};
  if (w.Name() == "readin") return QSize(640, std::max(outer.h - 2, bottom + kMargin));
  const int frameH = 8 + (w.Caption().empty() ? 0 : 18);
  return QSize(std::max(outer.w - 8, right + kMargin), std::max(outer.h - frameH, bottom + kMargin));
}

QtWindow::QtWindow(QtBackend& backend, const Window& model, QWidget* parent)
    : QWidget(parent), backend_(backend), name_(model.Name()) {
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
  flags |= parent ? Qt::Dialog : Qt::Window;
  if (Resizable()) flags &= ~Qt::WindowFlags(Qt::MSWindowsFixedSizeDialogHint);
  setWindowFlags(flags);
  setObjectName(QString::fromStdString(name_));
  setWindowTitle(Q(model.Caption()));
  setFont(QtFont(model.GetFont()));
  baseSize_ = ClientSize(model);
  move(Px(model.Twips().x), Px(model.Twips().y));
  Build(model);
  SetScale(1);
}

// A read-only multi-line box lays its empty text out as it is built, and with that loads the
// font database: it is built when the window first paints or is asked for it, so a game that ends
// before it shows anything never pays. Such a box takes no focus, so the tab order stays as it is.
bool QtWindow::BuiltLate(const Control& c) {
  if (c.Kind() != ControlKind::TextBox) return false;
  const auto& t = static_cast<const TextBox&>(c);
  return t.multiline && t.readOnly;
}

void QtWindow::Build(const Window& model) {
  std::vector<const Control*> order(model.Controls().begin(), model.Controls().end());
  for (const Control* c : order) {
    if (BuiltLate(*c))
      late_.push_back(c->Name());
    else
      Adopt(*c, MakeWidget(*c));
  }
  // Tab order follows the catalogue's tab column.
  std::stable_sort(order.begin(), order.end(),
                   [](const Control* a, const Control* b) { return a->Tab() < b->Tab(); });
  for (const Control* c : order) {
    QWidget* w = Existing(c->Name());
    if (!w || c->Tab() < 0 || w->focusPolicy() == Qt::NoFocus) continue;
    if (!tabOrder_.empty()) setTabOrder(tabOrder_.back(), w);
    tabOrder_.push_back(w);
  }
}

void QtWindow::BuildLate() {
  if (late_.empty()) return;
  const Window* model = backend_.ModelWindow(name_);
  const std::vector<std::string> names = std::move(late_);
  late_.clear();
  const bool wasMirroring = mirroring_;
  mirroring_ = true;
  for (const std::string& name : names) {
    const Control* c = model ? model->Find(name) : nullptr;
    if (!c) continue;
    QWidget* widget = MakeWidget(*c);
    Adopt(*c, widget);
    Fit(placements_.back());
    MirrorControl(*c, widget);
    shown_[name] = ShownOf(*c);
  }
  // Built last, they would stand over the rest; the catalogue's order is the stacking order (the
  // reply buttons stand over the narration).
  if (model)
    for (const Control* c : model->Controls())
      if (QWidget* widget = Existing(c->Name())) widget->raise();
  mirroring_ = wasMirroring;
}

QWidget* QtWindow::MakeWidget(const Control& control) {
  const Control* c = &control;
  const std::string cname = c->Name();
  QWidget* widget = nullptr;
  switch (c->Kind()) {
    case ControlKind::Button: {
      auto* b = new QPushButton(this);
      const auto* mb = static_cast<const Button*>(c);
      b->setAutoDefault(false);
      b->setFocusPolicy(Qt::StrongFocus);
      if (mb->isDefault) defaultButton_ = cname;
      if (mb->isCancel) cancelButton_ = cname;
      connect(b, &QPushButton::clicked, this, [this, cname] {
        if (!mirroring_) backend_.ClickControl(name_, cname);
      });
      widget = b;
      break;
    }
    case ControlKind::TextBox: {
      const auto* mt = static_cast<const TextBox*>(c);
      if (mt->multiline) {
        auto* t = new QPlainTextEdit(this);
        t->setReadOnly(mt->readOnly);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        t->setFocusPolicy(mt->readOnly ? Qt::NoFocus : Qt::StrongFocus);
        t->setTextInteractionFlags(mt->readOnly ? Qt::NoTextInteraction : Qt::TextEditorInteraction);
        t->viewport()->setCursor(Qt::ArrowCursor);
        if (!mt->readOnly)
          connect(t, &QPlainTextEdit::textChanged, this, [this, cname, t] {
            if (!mirroring_) backend_.TextEdited(name_, cname, ToCp1252(t->toPlainText()));
          });
        widget = t;
      } else {
        auto* e = new QLineEdit(this);
        e->setReadOnly(mt->readOnly);
        connect(e, &QLineEdit::textChanged, this, [this, cname](const QString& text) {
          if (!mirroring_) backend_.TextEdited(name_, cname, ToCp1252(text));
        });
        widget = e;
      }
      break;
    }
    case ControlKind::Label: {
      auto* l = new QLabel(this);
      l->setTextFormat(Qt::PlainText);
      l->setWordWrap(true);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget = l;
      break;
    }
    case ControlKind::ListBox: {
      auto* l = new QListWidget(this);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      connect(l, &QListWidget::currentRowChanged, this, [this, cname](int row) {
        if (mirroring_) return;
        Window* w = backend_.ModelWindow(name_);
        if (auto* list = w ? dynamic_cast<ListBox*>(w->Find(cname)) : nullptr) list->selected = row;
      });
      widget = l;
      break;
    }
    case ControlKind::DriveList: {
      auto* d = new QComboBox(this);
      connect(d, &QComboBox::activated, this, [this, cname, d](int i) {
        if (!mirroring_) backend_.ListAction("drive", name_, cname, ToCp1252(d->itemData(i).toString()));
      });
      widget = d;
      break;
    }
    case ControlKind::DirList: {
      auto* l = new QListWidget(this);
      FitRows(l);
      l->setItemDelegate(new IndentedRows(l));
      connect(l, &QListWidget::itemDoubleClicked, this, [this, cname](QListWidgetItem* item) {
        if (!mirroring_)
          backend_.ListAction("cd", name_, cname, ToCp1252(item->data(Qt::UserRole).toString()));
      });
      widget = l;
      break;
    }
    case ControlKind::FileList: {
      auto* l = new QListWidget(this);
      FitRows(l);
      connect(l, &QListWidget::currentRowChanged, this, [this, cname, l](int row) {
        if (!mirroring_ && row >= 0)
          backend_.ListAction("select", name_, cname, ToCp1252(l->item(row)->data(Qt::UserRole).toString()));
      });
      connect(l, &QListWidget::itemDoubleClicked, this, [this, cname](QListWidgetItem* item) {
        if (!mirroring_)
          backend_.ListAction("dblclick", name_, cname, ToCp1252(item->data(Qt::UserRole).toString()));
      });
      widget = l;
      break;
    }
  }
  return widget;
}

void QtWindow::Adopt(const Control& c, QWidget* widget) {
  const std::string& cname = c.Name();
  widget->setObjectName(QString::fromStdString(cname));
  if (c.Kind() != ControlKind::Button && c.Kind() != ControlKind::Label)
    widget->setAccessibleName(UncaptionedName(name_, cname));
  if (c.Kind() == ControlKind::Label) widget->setFocusPolicy(Qt::NoFocus);
  if (c.Kind() == ControlKind::Button) buttons_.push_back(cname);
  controls_[cname] = widget;
  placements_.push_back({widget, ToQRect(c.Pixels()), QtFont(c.GetFont())});
}

void QtWindow::SetScale(int factor, bool letterboxed, QPoint origin) {
  scale_ = std::max(1, factor);
  letterboxed_ = letterboxed;
  origin_ = letterboxed ? origin : QPoint();
  for (const Placement& p : placements_) Fit(p);
  if (!letterboxed_) {
    if (Resizable())
      resize(baseSize_ * scale_);
    else
      setFixedSize(baseSize_ * scale_);
  }
  dirty_ = QRegion();
  update();
}

void QtWindow::Fit(const Placement& p) {
  p.widget->setGeometry(QRect(origin_ + p.rect.topLeft() * scale_, p.rect.size() * scale_));
  QFont font = p.font;
  font.setPixelSize(p.font.pixelSize() * scale_);
  p.widget->setFont(font);
  if (auto* list = qobject_cast<QListWidget*>(p.widget))
    list->setIconSize(QSize(kIconPixels, kIconPixels) * scale_);
}

QRect QtWindow::ToWidget(const QRect& sceneRect) const {
  return QRect(origin_ + sceneRect.topLeft() * scale_, sceneRect.size() * scale_);
}

void QtWindow::SceneChanged(const QRect& r) {
  const QRect w = ToWidget(r);
  dirty_ += w;
  update(w);
}

QWidget* QtWindow::Existing(const std::string& control) const {
  auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : it->second;
}

QWidget* QtWindow::ControlWidget(const std::string& control) {
  if (std::find(late_.begin(), late_.end(), control) != late_.end()) BuildLate();
  return Existing(control);
}

std::string QtWindow::ControlName(const QWidget* widget) const {
  for (const auto& [name, w] : controls_)
    if (w == widget) return name;
  return "";
}

QtWindow::Shown QtWindow::ShownOf(const Control& c) {
  Shown s;
  s.visible = c.Visible();
  s.enabled = c.Enabled();
  switch (c.Kind()) {
    case ControlKind::Button:
      s.text = static_cast<const Button&>(c).Caption();
      break;
    case ControlKind::TextBox:
      s.text = static_cast<const TextBox&>(c).Text();
      break;
    case ControlKind::Label:
      s.text = static_cast<const Label&>(c).Caption();
      break;
    case ControlKind::ListBox:
      s.items = static_cast<const ListBox&>(c).Items();
      s.selected = static_cast<const ListBox&>(c).selected;
      break;
    case ControlKind::DriveList:
      s.items = static_cast<const DriveList&>(c).drives;
      s.text = static_cast<const DriveList&>(c).drive;
      break;
    case ControlKind::DirList:
      s.items = static_cast<const DirList&>(c).entries;
      s.text = static_cast<const DirList&>(c).path;
      break;
    case ControlKind::FileList: {
      const auto& f = static_cast<const FileList&>(c);
      s.items = f.items;
      s.text = f.path + '\n' + f.pattern;
      s.selected = f.selected;
      break;
    }
  }
  return s;
}

bool QtWindow::SameAsShown(const Control& c, const Shown& s) {
  if (s.visible != c.Visible() || s.enabled != c.Enabled()) return false;
  switch (c.Kind()) {
    case ControlKind::Button:
      return s.text == static_cast<const Button&>(c).Caption();
    case ControlKind::TextBox:
      return s.text == static_cast<const TextBox&>(c).Text();
    case ControlKind::Label:
      return s.text == static_cast<const Label&>(c).Caption();
    case ControlKind::ListBox:
      return s.items == static_cast<const ListBox&>(c).Items() &&
             s.selected == static_cast<const ListBox&>(c).selected;
    case ControlKind::DriveList:
      return s.items == static_cast<const DriveList&>(c).drives &&
             s.text == static_cast<const DriveList&>(c).drive;
    case ControlKind::DirList:
      return s.items == static_cast<const DirList&>(c).entries &&
             s.text == static_cast<const DirList&>(c).path;
    case ControlKind::FileList: {
      const auto& f = static_cast<const FileList&>(c);
      return s.items == f.items && s.selected == f.selected &&
             s.text.size() == f.path.size() + 1 + f.pattern.size() &&
             s.text.compare(0, f.path.size(), f.path) == 0 &&
             s.text.compare(f.path.size() + 1, f.pattern.size(), f.pattern) == 0;
    }
  }
  return false;
}

void QtWindow::Mirror(const Window& w) {
  mirroring_ = true;
  if (shown_.empty() || shownTitle_ != w.Caption()) {
    const QString title = Q(w.Caption());
    if (windowTitle() != title) setWindowTitle(title);
    shownTitle_ = w.Caption();
  }
  // Only the controls whose model state differs from what was last shown are touched: the
  // timers tick between actions, and most ticks change nothing.
  for (const Control* c : w.Controls()) {
    QWidget* widget = Existing(c->Name());  // one built late takes its state when it is built
    if (!widget) continue;
    auto at = shown_.find(c->Name());
    if (at != shown_.end() && SameAsShown(*c, at->second)) continue;
    MirrorControl(*c, widget);
    shown_[c->Name()] = ShownOf(*c);
  }
  if (w.Visible() && !isVisible()) {
    static int shown = 0;
    shownOrder_ = ++shown;
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
    activateWindow();
    FocusFirst();
    for (const Control* c : w.Controls())
      if (c->Kind() == ControlKind::TextBox && static_cast<const TextBox*>(c)->selectAllWhenShown)
        if (auto* le = qobject_cast<QLineEdit*>(Existing(c->Name()))) le->selectAll();
  } else if (!w.Visible() && isVisible()) {
    hide();
    // A small window hands the activation back to the game window.
    if (QWidget* main = parentWidget(); main && main->isVisible()) main->activateWindow();
  }
  mirroring_ = false;
}

void QtWindow::MirrorControl(const Control& c, QWidget* widget) {
  if (widget->isHidden() == c.Visible()) widget->setVisible(c.Visible());
  if (widget->isEnabled() != c.Enabled()) widget->setEnabled(c.Enabled());
  switch (c.Kind()) {
    case ControlKind::Button: {
      auto* b = static_cast<QPushButton*>(widget);
      const std::string& caption = static_cast<const Button&>(c).Caption();
      const QString text = Q(caption);
      if (b->text() != text) b->setText(text);
      // An empty answer button is still called something.
      const QString name = caption.empty() ? UncaptionedName(name_, c.Name()) : AccessibleCaption(caption);
      if (b->accessibleName() != name) b->setAccessibleName(name);
      break;
    }
    case ControlKind::TextBox: {
      const auto& t = static_cast<const TextBox&>(c);
      if (auto* pe = qobject_cast<QPlainTextEdit*>(widget)) {
        const QString text = Lines(t.Text());
        if (pe->toPlainText() != text) {
          const QString old = pe->toPlainText();
          pe->setPlainText(text);
          // The narration changed: what a screen reader reads out.
          QAccessibleTextUpdateEvent changed(pe, 0, old, text);
          QAccessible::updateAccessibility(&changed);
        }
      } else if (auto* le = qobject_cast<QLineEdit*>(widget)) {
        const QString text = Q(t.Text());
        if (le->text() != text) le->setText(text);
      }
      break;
    }
    case ControlKind::Label: {
      auto* l = static_cast<QLabel*>(widget);
      const std::string& caption = static_cast<const Label&>(c).Caption();
      const QString text = Q(caption);
      if (l->text() != text) l->setText(text);
      if (l->accessibleName() != AccessibleCaption(caption)) l->setAccessibleName(AccessibleCaption(caption));
      break;
    }
    case ControlKind::ListBox: {
      auto* l = static_cast<QListWidget*>(widget);
      const auto& m = static_cast<const ListBox&>(c);
      std::vector<QString> texts;
      for (const std::string& s : m.Items()) texts.push_back(Q(s));
      if (!SameItems(l, texts)) {
        l->clear();
        for (const QString& s : texts) l->addItem(s);
      }
      SetRow(l, m.selected);
      break;
    }
    case ControlKind::DriveList: {
      auto* d = static_cast<QComboBox*>(widget);
      const auto& m = static_cast<const DriveList&>(c);
      bool same = d->count() == static_cast<int>(m.drives.size());
      for (int i = 0; same && i < d->count(); ++i)
        same = d->itemData(i).toString() == Q(m.drives[static_cast<size_t>(i)]);
      if (!same) {
        d->clear();
        for (const std::string& s : m.drives) d->addItem(QName(s), Q(s));
      }
      const int at = d->findData(Q(m.drive));
      if (at >= 0 && d->currentIndex() != at) d->setCurrentIndex(at);
      break;
    }
    case ControlKind::DirList: {
      auto* l = static_cast<QListWidget*>(widget);
      const auto rows = DirRows(static_cast<const DirList&>(c));
      if (!SameRows(l, rows)) {
        l->clear();
        const QIcon open = FolderIcon(style(), true), closed = FolderIcon(style(), false);
        for (const DirRow& r : rows) {
          QListWidgetItem* item = Row(r.open ? open : closed, r.text, l);
          item->setData(Qt::UserRole, r.path);
          item->setData(kOpenRole, r.open);
          item->setData(kDepthRole, r.depth);
        }
      }
      int current = -1;
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].open) current = static_cast<int>(i);
      SetRow(l, current);
      break;
    }
    case ControlKind::FileList: {
      auto* l = static_cast<QListWidget*>(widget);
      const auto& m = static_cast<const FileList&>(c);
      std::vector<QString> texts;
      for (const std::string& s : m.items) texts.push_back(QName(s));
      if (!SameItems(l, texts)) {
        l->clear();
        for (size_t i = 0; i < texts.size(); ++i)
          Row(QIcon(), texts[i], l)->setData(Qt::UserRole, Q(m.items[i]));
      }
      SetRow(l, m.selected);
      break;
    }
  }
}

void QtWindow::FocusFirst() {
  for (QWidget* w : tabOrder_) {
    if (!w->isEnabled() || w->isHidden()) continue;
    w->setFocus(Qt::TabFocusReason);
    return;
  }
}

std::string QtWindow::EnterButton() const {
  if (!defaultButton_.empty()) return defaultButton_;
  return buttons_.size() == 1 ? buttons_.front() : "";
}

void QtWindow::PaintDirtyNow() {
  if (dirty_.isEmpty()) return;
  const QRegion r = dirty_;
  dirty_ = QRegion();
  repaint(r);
}

void QtWindow::paintEvent(QPaintEvent* e) {
  BuildLate();  // painted with the window's first paint
  QPainter p(this);
  const QRect content(origin_, baseSize_ * scale_);
  if (letterboxed_)
    for (const QRect& bar : QRegion(e->rect()) - content) p.fillRect(bar, Qt::black);
  if (!scene_ || scene_->Empty()) return;
  // The scene pixels under the area to paint, each drawn as a block of scale x scale pixels
  // (no smoothing, so they stay sharp at any factor and device pixel ratio).
  const QRect want = e->rect().translated(-origin_).intersected(
      QRect(0, 0, scene_->Width() * scale_, scene_->Height() * scale_));
  if (want.isEmpty()) return;
  const QRect area(QPoint(want.left() / scale_, want.top() / scale_),
                   QPoint(want.right() / scale_, want.bottom() / scale_));
  QImage image(area.size(), QImage::Format_RGB32);
  for (int y = 0; y < area.height(); ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const Pixel* src = scene_->Span(area.x(), area.y() + y, area.width(), dst);
    for (int x = 0; x < area.width(); ++x) dst[x] = 0xFF000000u | src[x];
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(ToWidget(area), image);
}

namespace {

// Keys of the game window that press a button, exactly as a click on it would.
const std::pair<int, const char*> kButtonKeys[] = {
    {Qt::Key_1, "Command1"}, {Qt::Key_2, "Command2"}, {Qt::Key_3, "Command3"}, {Qt::Key_4, "Command4"},
    {Qt::Key_6, "Command6"}, {Qt::Key_7, "Command7"}, {Qt::Key_8, "Command8"},
};

}  // namespace

void QtWindow::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (!parentWidget()) {  // the game window
    if (key == Qt::Key_F11) {
      backend_.ToggleFullScreen();
      return;
    }
    if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus)) {
      backend_.Zoom(key == Qt::Key_Minus ? -1 : 1);
      return;
    }
    for (const auto& [k, control] : kButtonKeys)
      if (plain && key == k && !e->isAutoRepeat()) {
        backend_.ClickControl(name_, control);
        return;
      }
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The focused button takes Enter; otherwise the window's default button does.
    QWidget* f = focusWidget();
    const std::string focused = f && qobject_cast<QPushButton*>(f) ? ControlName(f) : "";
    const std::string target = !focused.empty() ? focused : EnterButton();
    if (!target.empty()) {
      backend_.ClickControl(name_, target);
      return;
    }
  } else if (key == Qt::Key_Escape && !cancelButton_.empty()) {
    backend_.ClickControl(name_, cancelButton_);
    return;
  }
  QWidget::keyPressEvent(e);
}

void QtWindow::closeEvent(QCloseEvent* e) {
  // No window has a close box of its own; the backend decides what a close request means.
  e->ignore();
  backend_.CloseRequested(name_);
}

}  // namespace km
