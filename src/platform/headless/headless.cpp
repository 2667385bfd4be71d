/*
 * Answers a backend's calls without a desktop: media commands are logged and checked against a
 * list of open names, and time moves only when a caller advances it. Attached timers hold a due
 * time on that clock; each pass picks the earliest, moves the clock there and hands its handler to
 * the window system. A timer's onChange leads back to Schedule, so a change made inside a handler
 * counts on the next pass.
 */
#include "platform/headless/headless.h"

#include <algorithm>

namespace km {

namespace {
bool Strip(const std::string& command, const std::string& verb, std::string& name) {
  if (command.compare(0, verb.size(), verb) != 0) return false;
  name = command.substr(verb.size());
  // At most one carriage return is removed, so "Open a.wav\r" and "Open a.wav" give the same name.
  if (!name.empty() && name.back() == '\r') name.pop_back();
  return true;
}
}  // namespace

int RecordingMedia::SendString(const std::string& command) {
  sent.push_back(command);
  std::string name;
  if (Strip(command, "Open ", name)) {
    if (name.empty() || !Exists(name)) return 275;  // file not found
    if (std::find(open_.begin(), open_.end(), name) == open_.end()) open_.push_back(name);
    return 0;
  }
  if (Strip(command, "Play ", name)) {
    if (std::find(open_.begin(), open_.end(), name) != open_.end()) return 0;
    return name.empty() ? 263 : (Exists(name) ? 0 : 275);
  }
  if (Strip(command, "Stop ", name)) {
    if (name == "all") return 0;
    return std::find(open_.begin(), open_.end(), name) != open_.end() ? 0 : 263;
  }
  if (Strip(command, "Close ", name)) {
    auto it = std::find(open_.begin(), open_.end(), name);
    if (it == open_.end()) return 263;
    open_.erase(it);
    return 0;
  }
  return 261;
}

std::string RecordingMedia::ErrorText(int code) {
  switch (code) {
    case 263: return "The specified device is not open or is not recognized.";
    case 275: return "Cannot find the specified file.";
    case 261: return "Unknown command.";
    default: return "";
  }
}

void HeadlessBackend::Attach(Timer& t) {
  t.order = static_cast<int>(timers_.size());
  timers_.push_back(&t);
  t.onChange = [this](Timer& timer) { Schedule(timer); };
  Schedule(t);
}

void HeadlessBackend::Schedule(Timer& t) {
  // An interval of 0 never ticks.
  t.due = now_ + t.Interval();
}

Timer* HeadlessBackend::NextDue(int64_t until) {
  Timer* best = nullptr;
  for (Timer* t : timers_) {
    if (!t->Enabled() || t->Interval() <= 0 || t->due > until) continue;
    // Timers due at the same moment fire in the order they were attached.
    if (!best || t->due < best->due || (t->due == best->due && t->order < best->order)) best = t;
  }
  return best;
}

void HeadlessBackend::Advance(int64_t ms) {
  AdvanceUntil([] { return false; }, ms);
}

int64_t HeadlessBackend::AdvanceUntil(const std::function<bool()>& done, int64_t limit) {
  const int64_t start = now_;
  const int64_t until = now_ + std::max<int64_t>(0, limit);
  while (!(windows && windows->Ended()) && !done()) {
    Timer* t = NextDue(until);
    if (!t) {
      now_ = until;
      break;
    }
    now_ = std::max(now_, t->due);
    // Set before the handler runs, so a due time it causes through onChange is not overwritten.
    // With an interval of 50, advancing 120 from zero ticks at 50 and 100, then leaves the clock
    // at 120 and the timer due at 150.
    t->due = now_ + t->Interval();
    if (t->onTick && windows) windows->DispatchTick(t->onTick);
  }
  return now_ - start;
}

}  // namespace km
