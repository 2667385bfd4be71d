// The control model: plain objects that hold the state of every window and control.
// A backend only mirrors these onto real widgets and feeds events back; reading a caption
// reads the model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace km {

class FileLayer;

class Surface;

class Window;

// Layout values are stored in twips; 15 twips make one pixel.
constexpr int kTwipsPerPixel = 15;
constexpr int Px(int twips) { return twips / kTwipsPerPixel; }

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Font {
  std::string family;  // as the window catalogue names it: "System", "Times New Roman", ...
  double points = 0;
  bool bold = false;
};

enum class ControlKind { Button, TextBox, Label, ListBox, DriveList, DirList, FileList };

class Control {
 public:
  Control(Window* owner, ControlKind kind, std::string name, Rect twips, Font font, int tab);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  ControlKind Kind() const { return kind_; }
  Window* Owner() const { return owner_; }
  Rect Twips() const { return twips_; }
  Rect Pixels() const { return {Px(twips_.x), Px(twips_.y), Px(twips_.w), Px(twips_.h)}; }
  const Font& GetFont() const { return font_; }
  int Tab() const { return tab_; }

  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  void SetVisible(bool v);
  void SetEnabled(bool e);

 protected:
  void Changed();

 private:
  Window* owner_;
  ControlKind kind_;
  std::string name_;
  Rect twips_;
  Font font_;
  int tab_;
  bool visible_ = true;
  bool enabled_ = true;
};

class Button : public Control {
 public:
  Button(Window* owner, std::string name, std::string caption, Rect twips, Font font, int tab)
      : Control(owner, ControlKind::Button, std::move(name), twips, std::move(font), tab),
        caption_(std::move(caption)) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view c);
  bool isDefault = false;  // pressed by Enter
  bool isCancel = false;   // pressed by Escape

 private:
  std::string caption_;
};

class TextBox : public Control {
 public:
  TextBox(Window* owner, std::string name, std::string text, Rect twips, Font font, int tab,
          bool multiline, bool readOnly)
      : Control(owner, ControlKind::TextBox, std::move(name), twips, std::move(font), tab),
        multiline(multiline), readOnly(readOnly), text_(std::move(text)) {}
  const std::string& Text() const { return text_; }
  void SetText(std::string_view t);
  const bool multiline;
  const bool readOnly;
  bool selectAllWhenShown = false;  // its window selects the whole text each time it is shown

 private:
  std::string text_;
};

class Label : public Control {
 public:
  Label(Window* owner, std::string name, std::string caption, Rect twips, Font font, int tab)
      : Control(owner, ControlKind::Label, std::move(name), twips, std::move(font), tab),
        caption_(std::move(caption)) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view c);

 private:
  std::string caption_;
};

// A list box. When `sorted`, AddItem inserts in case-insensitive alphabetical order;
// SetEntry replaces or inserts at a position and never re-sorts.
class ListBox : public Control {
 public:
  ListBox(Window* owner, std::string name, Rect twips, Font font, int tab, bool sorted)
      : Control(owner, ControlKind::ListBox, std::move(name), twips, std::move(font), tab),
        sorted(sorted) {}
  const std::vector<std::string>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The text of entry i, or "" when there is no such entry.
  std::string Entry(int i) const;
  void SetEntry(int i, const std::string& text);
  void AddItem(const std::string& text);
  void RemoveItem(int i);
  void Clear();
  int selected = -1;
  const bool sorted;

 private:
  std::vector<std::string> items_;
};

// A window timer: an interval in milliseconds and an enabled state. The backend schedules
// ticks; `onTick` is the action wired to it.
class Timer {
 public:
  explicit Timer(std::string name) : name_(std::move(name)) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  const std::string& Name() const { return name_; }
  bool Enabled() const { return enabled_; }
  int Interval() const { return interval_; }
  // Enabling a disabled timer, or changing the interval, restarts its countdown.
  void SetEnabled(bool e);
  void SetInterval(int ms);

  std::function<void()> onTick;
  std::function<void(Timer&)> onChange;  // set by the backend that schedules it
  int64_t due = 0;                       // scheduling data owned by the backend
  int order = 0;                         // tie-break between timers due at the same time

 private:
  std::string name_;
  bool enabled_ = false;
  int interval_ = 0;
};

class WindowSystem;

class Window {
 public:
  Window(WindowSystem* system, std::string name, std::string caption, Rect twips, Font font);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  Rect Twips() const { return twips_; }
  const Font& GetFont() const { return font_; }
  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  void Show();
  void Hide();
  void SetEnabled(bool e);

  const std::vector<Control*>& Controls() const { return controls_; }
  Control* Find(const std::string& name) const;
  void Register(Control* c) { controls_.push_back(c); }

  // Click actions, by control name.
  std::vector<std::pair<std::string, std::function<void()>>> clicks;
  std::function<void()> onDoubleClickFile;  // the open dialog's file list
  std::function<void()> Click(const std::string& control) const;

  void Changed();

  // The window's background picture with whatever was drawn over it, when it has one.
  Surface* picture = nullptr;

 private:
  WindowSystem* system_;
  std::string name_;
  std::string caption_;
  Rect twips_;
  Font font_;
  bool visible_ = false;
  bool enabled_ = true;
  std::vector<Control*> controls_;
};

// The set of windows of the program and the event boundary: every event runs to completion
// through Dispatch; activation after a small window hides over the game window runs once,
// after the action that hid it.
class WindowSystem {
 public:
  // Thrown by EndProgram; caught only at the event boundary.
  struct ProgramEnded {};

  void SetMainWindow(Window* w) { main_ = w; }
  Window* MainWindow() const { return main_; }
  std::function<void()> onLoad;          // the game window's load action (start-up)
  std::function<void()> onActivateMain;  // the game window's activation action
  std::function<void(Window&)> onWindowChanged;  // backends mirror the model here
  // The open dialog's list actions ("select", "dblclick", "cd", "drive" with their argument);
  // returns why one was refused, or "".
  std::function<std::string(const std::string& verb, const std::string& window, const std::string& control,
                            const std::string& arg)>
      onListAction;

  // The window registry: every window of the set, in the order they were created.
  const std::vector<Window*>& Windows() const { return windows_; }
  Window* Find(const std::string& name) const;
  void Add(Window* w) { windows_.push_back(w); }
  void Remove(Window* w);

  // Clicks a control through the event boundary; false when it or its window is disabled or
  // hidden, or it has no click action.
  bool Click(Window& w, const std::string& control);

  // Runs one event action to completion, then the activation it queued (if any). A timer's
  // tick is no action of the player's: the backends dispatch it with DispatchTick.
  void Dispatch(const std::function<void()>& action) { Run(action, true); }
  void DispatchTick(const std::function<void()>& action) { Run(action, false); }
  // Called as each event of the player's begins (a click, a key, a list action, the start).
  std::function<void()> onPlayerAction;
  [[noreturn]] void EndProgram();
  bool Ended() const { return ended_; }
  // Undoes EndProgram between events (the explorer goes back to an earlier state).
  void Revive() {
    ended_ = false;
    activationPending_ = false;
  }
  bool InAction() const { return depth_ > 0; }

  // Called by Window::Hide.
  void WindowHidden(Window& w);

 private:
  void Run(const std::function<void()>& action, bool byPlayer);

  Window* main_ = nullptr;
  std::vector<Window*> windows_;
  bool ended_ = false;
  bool activationPending_ = false;
  int depth_ = 0;
};

}  // namespace km

namespace km {

// What the file-selection lists made of the folders and the mount table they read, kept while
// the file layer's listing stamp stays the same: a dialog recreated or refreshed over unchanged
// folders takes its lists from here instead of reading and sorting them again.
class ListingMemo {
 public:
  // The names kept for `key` at `stamp`, or nullptr.
  const std::vector<std::string>* Find(uint64_t stamp, const std::string& key) const;
  // Keeps `names` for `key` at `stamp`; what was kept at another stamp is forgotten.
  const std::vector<std::string>& Keep(uint64_t stamp, const std::string& key, std::vector<std::string> names);

 private:
  uint64_t stamp_ = 0;
  std::unordered_map<std::string, std::vector<std::string>> names_;
};

// The standard file-selection controls of the open dialog. Each keeps its own listing, read
// from the file system by Refresh.
class DriveList : public Control {
 public:
  DriveList(Window* owner, std::string name, Rect twips, Font font, int tab)
      : Control(owner, ControlKind::DriveList, std::move(name), twips, std::move(font), tab) {}
  std::vector<std::string> drives;  // file-system roots and mounted volumes
  std::string drive;                // the chosen one
  std::string home;                 // the folder whose volume is chosen first ("" = the current one)
  void Refresh(FileLayer& files);
  void Touch() { Changed(); }
};

class DirList : public Control {
 public:
  DirList(Window* owner, std::string name, Rect twips, Font font, int tab)
      : Control(owner, ControlKind::DirList, std::move(name), twips, std::move(font), tab) {}
  std::string path;                  // absolute, with '/' separators
  std::vector<std::string> entries;  // subfolders of path, sorted
  void Refresh(FileLayer& files);
  void Touch() { Changed(); }
};

class FileList : public Control {
 public:
  FileList(Window* owner, std::string name, std::string pattern, Rect twips, Font font, int tab)
      : Control(owner, ControlKind::FileList, std::move(name), twips, std::move(font), tab),
        pattern(std::move(pattern)) {}
  std::string path;
  std::string pattern;
  std::vector<std::string> items;  // matching file names, sorted
  int selected = -1;
  std::string SelectedName() const {
    return selected >= 0 && selected < static_cast<int>(items.size()) ? items[static_cast<size_t>(selected)] : "";
  }
  void Refresh(FileLayer& files);
  void Touch() { Changed(); }
};

}  // namespace km
