#include "snapshot.h"

#include <cstring>
#include <type_traits>

#include "platform/headless/headless.h"
#include "shell/game.h"

namespace km {

namespace {

// The random generator is saved as the bytes of its state word and its pinned flag, which it
// holds in that order; the padding after them is left out so that equal states give equal bytes.
constexpr size_t kRandomBytes = sizeof(uint64_t) + sizeof(bool);
static_assert(std::is_trivially_copyable_v<Random> && std::is_standard_layout_v<Random> &&
                  sizeof(Random) == 2 * sizeof(uint64_t),
              "the random generator is saved as bytes");

struct Out {
  std::string& s;
  template <class T>
  void Pod(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void Str(const std::string& v) {
    Pod(static_cast<uint32_t>(v.size()));
    s.append(v);
  }
};

struct In {
  const std::string& s;
  size_t at = 0;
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
  std::string Str() {
    std::string v;
    Str(v);
    return v;
  }
};

// The plain members of the game, read or written in one order.
template <class A>
void Members(Game& g, A& a) {
  a.Str(g.ScriptFileName);
  a.Str(g.ResumeLabel);
  a.Str(g.ScriptLine);
  a.Pod(g.ResumePending);
  a.Pod(g.RestartPending);
  a.Pod(g.AnswerIndex);
  a.Pod(g.EffectRunning);
  a.Pod(g.EffectFinished);
  a.Str(g.ChoiceCaption);
  a.Str(g.Arg1);
  a.Str(g.Arg2);
  a.Str(g.Arg3);
  a.Str(g.Arg4);
  a.Pod(g.SoundOpen);
  a.Str(g.SoundName);
  a.Pod(g.story.v);
  for (std::string& s : g.KeyLines) a.Str(s);
  for (std::string& s : g.OfferText) a.Str(s);
  a.Pod(g.DrapesFlag);
  a.Str(g.DigitText);
  a.Pod(g.DigitIndex);
  a.Pod(g.CodeFailed);
  a.Pod(g.BuffersReady);
  a.Pod(g.ViewMode);
  for (int* v : {&g.ViewArg1, &g.ViewArg2, &g.ViewArg3, &g.ViewArg4, &g.WalkX1, &g.WalkY1, &g.WalkX2, &g.WalkY2,
                 &g.PicX, &g.PicY, &g.PicWidth, &g.PicHeight, &g.FrameCount, &g.FrameDelay, &g.RepeatCount,
                 &g.FrameNumber, &g.RepeatNumber, &g.SlotNumber, &g.ObjX, &g.ObjY, &g.ObjWidth, &g.ObjHeight})
    a.Pod(*v);
  a.Pod(g.walkFrame);
  a.Pod(g.SaveX);
  a.Pod(g.SaveY);
  a.Pod(g.ClipX);
  a.Pod(g.ClipY);
  a.Pod(g.pause.timers);
  a.Pod(g.pause.bubble0);
  a.Pod(g.pause.bubble1);
  a.Pod(g.form5Created);
}

// The windows whose state the story can reach (the file dialogs are left alone).
std::array<Window*, 3> StoryWindows(Game& g) { return {&g.readin, &g.Form2, &g.Form5}; }

// `texts`: include the texts of text boxes and labels (the snapshot does, the key does not).
void WriteControls(Game& g, Out& o, bool texts) {
  for (Window* w : StoryWindows(g)) {
    o.Pod(w->Visible());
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
        case ControlKind::Button: static_cast<Button*>(c)->SetCaption(in.Str()); break;
        case ControlKind::TextBox: static_cast<TextBox*>(c)->SetText(in.Str()); break;
        case ControlKind::Label: static_cast<Label*>(c)->SetCaption(in.Str()); break;
        case ControlKind::ListBox: {
          auto* l = static_cast<ListBox*>(c);
          const uint32_t n = in.Get<uint32_t>();
          std::vector<std::string> items(n);
          for (std::string& item : items) in.Str(item);
          if (items != l->Items()) {
            l->Clear();
            for (uint32_t i = 0; i < n; ++i) l->SetEntry(static_cast<int>(i), items[i]);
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
  Members(g, o);
  WriteControls(g, o, true);
  for (Timer* t : g.readin.PauseOrder()) {
    o.Pod(t->Enabled());
    o.Pod(t->Interval());
    o.Pod(t->due - b.Now());
  }
  s.append(reinterpret_cast<const char*>(&b.GetRandom()), kRandomBytes);
  o.Pod(g.channel.IsOpen());
  o.Pod(g.channel.Tell());
  return s;
}

void RestoreSnapshot(Game& g, HeadlessBackend& b, const std::string& snapshot) {
  In in{snapshot};
  Members(g, in);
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
  const bool open = in.Get<bool>();
  const int64_t pos = in.Get<int64_t>();
  if (open) {
    if (!g.channel.IsOpen()) g.channel.Open(ResolvePath(g.ScriptFileName));
    g.channel.Reposition(pos);
  } else {
    g.channel.Close();
  }
  // Hiding a small window above may have queued an activation; the state has none pending.
  g.ws.Revive();
  b.boxes.clear();
  g.mciLog.clear();
}

void StateKey(Game& g, HeadlessBackend& b, std::string& key) {
  key.clear();
  Out o{key};
  o.Str(g.ResumeLabel);
  o.Pod(g.channel.IsOpen() ? g.channel.Tell() : int64_t{0});
  for (int v : {g.ResumePending, g.RestartPending, g.AnswerIndex, g.EffectRunning, g.EffectFinished, g.DrapesFlag,
                g.DigitIndex, g.CodeFailed, g.SlotNumber, g.FrameCount, g.FrameNumber, g.RepeatNumber, g.RepeatCount,
                g.FrameDelay})
    o.Pod(v);
  o.Str(g.ChoiceCaption);
  o.Str(g.DigitText);
  o.Pod(g.story.v);
  o.Pod(g.form5Created);
  WriteControls(g, o, false);
  for (Timer* t : g.readin.PauseOrder()) {
    o.Pod(t->Enabled());
    if (!t->Enabled()) continue;
    o.Pod(t->Interval());
    if (t != &g.readin.Timer1) o.Pod(t->due - b.Now());
  }
}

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
