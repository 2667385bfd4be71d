#include "snapshot.h"

#include <cstring>
#include <string_view>
#include <type_traits>

#include "game/game.h"
#include "platform/headless/headless.h"

namespace km {

namespace {

// The random generator is saved as the bytes of its state word and its pinned flag, which it
// holds in that order; the padding after them is left out so that equal states give equal bytes.
constexpr size_t kRandomBytes = sizeof(uint64_t) + sizeof(bool);
static_assert(std::is_trivially_copyable_v<Random> && std::is_standard_layout_v<Random> &&
                  sizeof(Random) == 2 * sizeof(uint64_t),
              "the random generator is saved as bytes");

// Writes the leaves of the game's records: all saved fields for a snapshot, or only those that
// decide what happens next for the state key.
struct Out {
  std::string& s;
  bool key = false;
  bool loadKept = false;  // leave out what a load replaces

  template <class T>
  void Pod(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void Str(const std::string& v) {
    Pod(static_cast<uint32_t>(v.size()));
    s.append(v);
  }

  template <class T>
  void operator()(const char* name, T& v, Field f) {
    if (!f.saved || (key && !f.decides)) return;
    if (loadKept && (std::is_same_v<T, StoryState> || std::is_same_v<T, ScriptChannel> ||
                     std::strcmp(name, "ResumeLabel") == 0))
      return;
    Put(v);
  }
  template <class T>
  void Put(const T& v) {
    Pod(v);  // numbers and arrays of numbers
  }
  void Put(const std::string& v) { Str(v); }
  void Put(const StoryState& v) { Pod(v.v); }
  void Put(const Surface&) {}  // pixels are not part of the state
  void Put(const std::vector<std::string>&) {}  // logs
  void Put(const ScriptChannel& c) {
    if (key) {
      Pod(c.IsOpen() ? c.Tell() : int64_t{0});
    } else {
      Pod(c.IsOpen());
      Pod(c.Tell());
    }
  }
};

struct In {
  const std::string& s;
  size_t at = 0;
  bool channelOpen = false;
  int64_t channelPos = 0;

  template <class T>
  void Pod(T& v) {
    std::memcpy(&v, s.data() + at, sizeof v);
    at += sizeof v;
  }
  template <class T>
  T Get() {
    T v{};
    Pod(v);
    return v;
  }
  void Str(std::string& v) {
    const uint32_t n = Get<uint32_t>();
    v.assign(s, at, n);
    at += n;
  }
  // The next string, in place in the snapshot.
  std::string_view View() {
    const uint32_t n = Get<uint32_t>();
    const std::string_view v(s.data() + at, n);
    at += n;
    return v;
  }

  template <class T>
  void operator()(const char*, T& v, Field f) {
    if (f.saved) Take(v);
  }
  template <class T>
  void Take(T& v) {
    Pod(v);
  }
  void Take(std::string& v) { Str(v); }
  void Take(StoryState& v) { Pod(v.v); }
  void Take(Surface&) {}
  void Take(std::vector<std::string>&) {}
  // The channel is reopened and positioned once the file name is back too.
  void Take(ScriptChannel&) {
    Pod(channelOpen);
    Pod(channelPos);
  }
};

// The windows whose state the story can reach (the file dialogs are left alone).
std::array<Window*, 3> StoryWindows(Game& g) { return {&g.readin, &g.Form2, &g.Form5}; }

// `texts`: include the texts of text boxes and labels (the snapshot does, the key does not);
// `closed`: a window written as hidden.
void WriteControls(Game& g, Out& o, bool texts, const Window* closed = nullptr) {
  for (Window* w : StoryWindows(g)) {
    o.Pod(w != closed && w->Visible());
    o.Pod(w->Enabled());
    for (Control* c : w->Controls()) {
      o.Pod(c->Visible());
      o.Pod(c->Enabled());
      switch (c->Kind()) {
        case ControlKind::Button: o.Str(static_cast<Button*>(c)->Caption()); break;
        case ControlKind::TextBox:
          if (texts) o.Str(static_cast<TextBox*>(c)->Text());
          break;
        case ControlKind::Label:
          if (texts) o.Str(static_cast<Label*>(c)->Caption());
          break;
        case ControlKind::ListBox: {
          if (o.loadKept) break;  // the menu's list: the save and the load open the menu, which clears it
          auto* l = static_cast<ListBox*>(c);
          o.Pod(static_cast<uint32_t>(l->Count()));
          for (const std::string& item : l->Items()) o.Str(item);
          o.Pod(l->selected);
          break;
        }
        default: break;
      }
    }
  }
}

void ReadControls(Game& g, In& in) {
  for (Window* w : StoryWindows(g)) {
    const bool visible = in.Get<bool>();
    const bool enabled = in.Get<bool>();
    if (visible) w->Show();
    else w->Hide();
    w->SetEnabled(enabled);
    for (Control* c : w->Controls()) {
      c->SetVisible(in.Get<bool>());
      c->SetEnabled(in.Get<bool>());
      switch (c->Kind()) {
        case ControlKind::Button: static_cast<Button*>(c)->SetCaption(in.View()); break;
        case ControlKind::TextBox: static_cast<TextBox*>(c)->SetText(in.View()); break;
        case ControlKind::Label: static_cast<Label*>(c)->SetCaption(in.View()); break;
        case ControlKind::ListBox: {
          auto* l = static_cast<ListBox*>(c);
          const uint32_t n = in.Get<uint32_t>();
          const size_t first = in.at;
          bool same = n == l->Items().size();
          for (uint32_t i = 0; i < n; ++i) {
            const std::string_view item = in.View();
            same = same && item == l->Items()[i];
          }
          if (!same) {
            // The list differs: it is written again from the snapshot's entries.
            in.at = first;
            l->Clear();
            for (uint32_t i = 0; i < n; ++i) l->SetEntry(static_cast<int>(i), std::string(in.View()));
          }
          in.Pod(l->selected);
          break;
        }
        default: break;
      }
    }
  }
}

}  // namespace

std::string TakeSnapshot(Game& g, HeadlessBackend& b) {
  std::string s;
  s.reserve(1024);
  Out o{s};
  VisitLeaves(g, o);
  WriteControls(g, o, true);
  for (Timer* t : g.readin.PauseOrder()) {
    o.Pod(t->Enabled());
    o.Pod(t->Interval());
    o.Pod(t->due - b.Now());
  }
  s.append(reinterpret_cast<const char*>(&b.GetRandom()), kRandomBytes);
  return s;
}

void RestoreSnapshot(Game& g, HeadlessBackend& b, const std::string& snapshot) {
  In in{snapshot};
  VisitLeaves(g, in);
  ReadControls(g, in);
  for (Timer* t : g.readin.PauseOrder()) {
    const bool enabled = in.Get<bool>();
    const int interval = in.Get<int>();
    const int64_t due = in.Get<int64_t>();
    t->SetInterval(interval);
    t->SetEnabled(enabled);
    t->due = b.Now() + due;
  }
  std::memcpy(reinterpret_cast<char*>(&b.GetRandom()), snapshot.data() + in.at, kRandomBytes);
  in.at += kRandomBytes;
  if (in.channelOpen) {
    if (!g.channel.IsOpen()) g.channel.Open(g.folder.Resolve(g.ScriptFileName));
    g.channel.Reposition(in.channelPos);
  } else {
    g.channel.Close();
  }
  // Hiding a small window above may have queued an activation; the state has none pending.
  g.ws.Revive();
  b.boxes.clear();
  g.mciLog.clear();
}

namespace {

void WriteKey(Game& g, HeadlessBackend& b, std::string& key, bool loadKept, const Window* closed) {
  key.clear();
  Out o{key, true, loadKept};
  VisitLeaves(g, o);
  WriteControls(g, o, false, closed);
  for (Timer* t : g.readin.PauseOrder()) {
    o.Pod(t->Enabled());
    if (!t->Enabled()) continue;
    o.Pod(t->Interval());
    if (t != &g.readin.Timer1) o.Pod(t->due - b.Now());
  }
}

}  // namespace

void StateKey(Game& g, HeadlessBackend& b, std::string& key, const Window* closed) {
  WriteKey(g, b, key, false, closed);
}

void LoadKeptKey(Game& g, HeadlessBackend& b, std::string& key) { WriteKey(g, b, key, true, nullptr); }

Hash128 HashBytes(const std::string& bytes) {
  // Two independent 64-bit multiply-xorshift lanes over 8-byte words.
  uint64_t a = 0x9E3779B97F4A7C15ull ^ bytes.size(), c = 0xC2B2AE3D27D4EB4Full + bytes.size();
  auto mix = [](uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
  };
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    a = mix(a ^ w) * 0x100000001B3ull;
    c = mix(c + w * 0x9FB21C651E98DF25ull) ^ (c >> 29);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  a = mix(a ^ tail ^ 0xA5);
  c = mix(c + tail + 0x5A);
  return {a, mix(c ^ a)};
}

}  // namespace km
