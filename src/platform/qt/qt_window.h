// One top-level widget per model window: its controls at their catalogue positions, kept in
// step with the model by Mirror, and the user's input handed to the backend.
#pragma once

#include <QFont>
#include <QRegion>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "platform/controls.h"

namespace km {

class QtBackend;
class Surface;

// The font a catalogue font is shown with, sized in pixels at 96 dots per inch.
QFont QtFont(const Font& f);
// The client size of a window: its stored size less the frame, grown to hold its controls;
// the game window is 640 pixels wide.
QSize ClientSize(const Window& w);

class QtWindow : public QWidget {
 public:
  QtWindow(QtBackend& backend, const Window& model, QWidget* parent);

  const std::string& Name() const { return name_; }
  // Brings the widgets in line with the model window: those whose control changed since the
  // last mirror (or all of them after Forget).
  void Mirror(const Window& w);
  // Makes the next Mirror set every widget again (after the player changed one the model refused).
  void Forget() { shown_.clear(); }
  // The widget of a control (built now if it is one built late), or null.
  QWidget* ControlWidget(const std::string& control);
  // The control name of a widget of this window, or "".
  std::string ControlName(const QWidget* widget) const;

  // Increases each time a window is shown: the later, the higher it stands.
  int ShownOrder() const { return shownOrder_; }

  // The game window paints this surface as its picture.
  void SetScene(const Surface* scene) { scene_ = scene; }
  // The scene changed in `r` (scene pixels); it is repainted soon, or by PaintDirtyNow.
  void SceneChanged(const QRect& r);
  // Repaints the changed part of the scene now.
  void PaintDirtyNow();

  // Shows the content `factor` times its size. Letterboxed (full screen), the window keeps the
  // size it has and the content stands at `origin` between black bars; otherwise the window
  // takes the content's size.
  void SetScale(int factor, bool letterboxed = false, QPoint origin = {});
  int Scale() const { return scale_; }
  QPoint Origin() const { return origin_; }
  // The client size at factor 1.
  QSize BaseSize() const { return baseSize_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Build(const Window& model);
  static bool BuiltLate(const Control& c);
  // Builds the widgets of the controls left for later, in the model's present state.
  void BuildLate();
  QWidget* MakeWidget(const Control& c);
  // Names, places and registers a control's new widget.
  void Adopt(const Control& c, QWidget* widget);
  QWidget* Existing(const std::string& control) const;
  void MirrorControl(const Control& c, QWidget* widget);

  // What the last mirror showed of a control's model state.
  struct Shown {
    bool visible = false, enabled = false;
    std::string text;                // caption, text, the drive, or the folder and pattern
    std::vector<std::string> items;  // list rows, drives, folders or files
    int selected = -1;
  };
  static bool SameAsShown(const Control& c, const Shown& s);
  static Shown ShownOf(const Control& c);
  void FocusFirst();
  // The button that Enter presses when no button has the focus: the default button, or in a
  // window without one, its only button.
  std::string EnterButton() const;
  QRect ToWidget(const QRect& sceneRect) const;
  // The code-entry window has a sizeable border; the others keep their size.
  bool Resizable() const { return name_ == "Form5"; }

  // A control's place and font at factor 1.
  struct Placement {
    QWidget* widget;
    QRect rect;
    QFont font;
  };

  // Sets a widget's geometry and font at the current factor.
  void Fit(const Placement& p);

  QtBackend& backend_;
  std::string name_;
  std::map<std::string, QWidget*> controls_;
  std::vector<std::string> late_;       // controls whose widget is not built yet (BuiltLate)
  std::map<std::string, Shown> shown_;  // by control name
  std::string shownTitle_;
  std::vector<Placement> placements_;
  std::vector<QWidget*> tabOrder_;  // the controls that take the focus, in tab order
  std::vector<std::string> buttons_;
  std::string defaultButton_, cancelButton_;
  QSize baseSize_;
  int scale_ = 1;
  bool letterboxed_ = false;
  QPoint origin_;
  const Surface* scene_ = nullptr;
  QRegion dirty_;  // in widget pixels
  bool mirroring_ = false;
  int shownOrder_ = 0;
};

}  // namespace km
