/*
 * Holds the state behind windows and their controls and reports each change to a backend. The
 * control setters that compare first store a new value and call Changed, which passes through the
 * owning window to the system's onWindowChanged callback; timers report through their own onChange
 * instead. Clicks travel the other way: WindowSystem::Click checks the window and control, then
 * dispatches the wired action through Run, which tracks nesting, program end and queued
 * activation.
 */
#include "platform/controls.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>

namespace km {

Control::Control(Window* owner, ControlKind kind, std::string name, Rect twips, Font font, int tab)
    : owner_(owner), kind_(kind), name_(std::move(name)), twips_(twips), font_(std::move(font)),
      tab_(tab) {
  if (owner_) owner_->Register(this);
}

void Control::Changed() {
  if (owner_) owner_->Changed();
}

void Control::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  Changed();
}

void Control::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  Changed();
}

void Button::SetCaption(std::string_view c) {
  if (caption_ == c) return;
  caption_ = c;
  Changed();
}

void TextBox::SetText(std::string_view t) {
  if (text_ == t) return;
  text_ = t;
  Changed();
}

void Label::SetCaption(std::string_view c) {
  if (caption_ == c) return;
  caption_ = c;
  Changed();
}

std::string ListBox::Entry(int i) const {
  if (i < 0 || i >= Count()) return "";
  return items_[static_cast<size_t>(i)];
}

void ListBox::SetEntry(int i, const std::string& text) {
  if (i < 0) return;
  if (i < Count()) {
    items_[static_cast<size_t>(i)] = text;
  } else {
    items_.push_back(text);  // inserting past the end appends
  }
  Changed();
}

void ListBox::AddItem(const std::string& text) {
  if (sorted) {
    // upper_bound places a new entry after those equal to it without regard to case: adding "b" to
    // "a", "B", "c" puts it at index 2.
    auto at = std::upper_bound(items_.begin(), items_.end(), text, LessNoCase);
    items_.insert(at, text);
  } else {
    items_.push_back(text);
  }
  Changed();
}

void ListBox::RemoveItem(int i) {
  if (i < 0 || i >= Count()) return;
  items_.erase(items_.begin() + i);
  // Removing the last of three entries while it is selected leaves selected at 2 with a count of
  // 2, so the selection is cleared.
  if (selected >= Count()) selected = -1;
  Changed();
}

void ListBox::Clear() {
  items_.clear();
  selected = -1;
  Changed();
}

void Timer::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (onChange) onChange(*this);
}

// Unlike SetEnabled, this notifies even when the value is the same.
void Timer::SetInterval(int ms) {
  interval_ = ms;
  if (onChange) onChange(*this);
}

Window::Window(WindowSystem* system, std::string name, std::string caption, Rect twips, Font font)
    : system_(system), name_(std::move(name)), caption_(std::move(caption)), twips_(twips),
      font_(std::move(font)) {
  if (system_) system_->Add(this);
}

Window::~Window() {
  if (system_) system_->Remove(this);
}

void Window::Changed() {
  if (system_ && system_->onWindowChanged) system_->onWindowChanged(*this);
}

void Window::Show() {
  if (visible_) return;
  visible_ = true;
  Changed();
}

void Window::Hide() {
  if (!visible_) return;
  visible_ = false;
  Changed();
  if (system_) system_->WindowHidden(*this);
}

void Window::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  Changed();
}

Control* Window::Find(const std::string& name) const {
  for (Control* c : controls_)
    if (c->Name() == name) return c;
  return nullptr;
}

std::function<void()> Window::Click(const std::string& control) const {
  for (const auto& [name, action] : clicks)
    if (name == control) return action;
  return {};
}

Window* WindowSystem::Find(const std::string& name) const {
  for (Window* w : windows_)
    if (w->Name() == name) return w;
  return nullptr;
}

void WindowSystem::Remove(Window* w) { std::erase(windows_, w); }

bool WindowSystem::Click(Window& w, const std::string& control) {
  Control* c = w.Find(control);
  if (!c || !w.Visible() || !w.Enabled() || !c->Visible() || !c->Enabled()) return false;
  // The action is a copy, so it stays valid if running it changes the window's click list.
  auto action = w.Click(control);
  if (!action) return false;
  Dispatch(action);
  return true;
}

// Only sets a flag; Run performs the activation once the outermost action has returned.
void WindowSystem::WindowHidden(Window& w) {
  if (&w == main_ || !main_) return;
  if (main_->Visible() && main_->Enabled()) activationPending_ = true;
}

void WindowSystem::Run(const std::function<void()>& action, bool byPlayer) {
  if (ended_) return;
  // At depth 0 this is a new event; a nested dispatch belongs to the one already running.
  if (byPlayer && depth_ == 0 && onPlayerAction) onPlayerAction();
  ++depth_;
  try {
    action();
    while (activationPending_ && !ended_ && depth_ == 1) {
      // Cleared before the callback, so a window hidden during activation queues another round.
      activationPending_ = false;
      if (onActivateMain) onActivateMain();
    }
  } catch (const ProgramEnded&) {
    // A nested Run rethrows so that the outer actions unwind too; the outermost one, at depth 1,
    // absorbs the exception.
    if (depth_ > 1) {
      --depth_;
      throw;
    }
  }
  --depth_;
}

void WindowSystem::EndProgram() {
  // Set before throwing, so Run ignores further events until Revive.
  ended_ = true;
  throw ProgramEnded{};
}

}  // namespace km
