#include "explore.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "actions.h"
#include "check.h"
#include "commands/choices.h"
#include "commands/interpreter.h"
#include "game/game.h"
#include "json.h"
#include "liveness.h"
#include "persistence/dialogs.h"
#include "platform/headless/headless.h"
#include "runner.h"
#include "snapshot.h"

namespace km {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr const char* kSaveName = "explore.kel";

// A private folder for the explorer's saved games, removed with the explorer. A save is flushed
// to the disk before it counts, so the folder goes into memory (/dev/shm) where there is one.
struct SaveFolder {
  std::string path;
  bool Create() {
    std::error_code ec;
    for (const std::filesystem::path& base : {std::filesystem::path("/dev/shm"), std::filesystem::temp_directory_path(ec)}) {
      std::string tmpl = (base / "kelc-explore-XXXXXX").string();
      if (!base.empty() && ::mkdtemp(tmpl.data())) {
        path = tmpl;
        return true;
      }
    }
    return false;
  }
  ~SaveFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

struct HashOf {
  size_t operator()(const Hash128& h) const { return static_cast<size_t>(h.lo ^ (h.hi * 0x9E3779B97F4A7C15ull)); }
};

// Answers media command strings as kelc run's component does, without keeping a log: an open
// succeeds when the file exists. The engine looks only at the reply to an open.
class QuietMedia : public Media {
 public:
  int SendString(const std::string& command) override {
    if (command.rfind("Open ", 0) != 0) return 0;
    std::string name = command.substr(5);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (name.empty()) return 275;
    auto it = exists_.find(name);
    if (it == exists_.end()) it = exists_.emplace(name, FileExists(Resolve(name))).first;
    return it->second ? 0 : 275;
  }
  std::string ErrorText(int) override { return "Cannot find the specified file."; }

 private:
  std::unordered_map<std::string, bool> exists_;
};

// Queued snapshots are mostly zero bytes (integers at rest, short strings' lengths): each run of
// zeros is stored as one zero and the run's length.
std::string Pack(const std::string& raw) {
  std::string out;
  out.reserve(raw.size() / 2);
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] != 0) {
      out += raw[i++];
      continue;
    }
    size_t run = 1;
    while (i + run < raw.size() && raw[i + run] == 0 && run < 255) ++run;
    out += '\0';
    out += static_cast<char>(run);
    i += run;
  }
  return out;
}

void Unpack(const std::string& packed, std::string& raw) {
  raw.clear();
  for (size_t i = 0; i < packed.size(); ++i) {
    if (packed[i] != 0) raw += packed[i];
    else raw.append(static_cast<unsigned char>(packed[++i]), '\0');
  }
}

enum class Kind : uint8_t { Play, Done, Fatal, WrongCode, Hang };

struct State {
  uint32_t parent = kNone;
  uint32_t depth = 0;
  Kind kind = Kind::Play;
  bool expanded = false;
  bool unknownNext = false;  // an action led to a state that was not kept
  bool noActions = false;
  uint16_t label = 0;  // index into labels_
  int line = 0;        // body line read last; -1 = the end of the file
  ExploreAction action;  // from the parent
  std::string message;   // fatal message box text
};

class Explorer {
 public:
  explicit Explorer(const ExploreOptions& o) : opt_(o) {}

  bool Run(ExploreReport& report, std::string& error) {
    const std::string reproDir = opt_.reproDir.empty() ? "" : Absolute(opt_.reproDir);
    if (!opt_.gameDir.empty() && !std::filesystem::is_directory(opt_.gameDir)) {
      error = "cannot enter game folder '" + opt_.gameDir + "'";
      return false;
    }
    return Explore(report, reproDir, error);
  }

 private:
  bool Explore(ExploreReport& report, const std::string& reproDir, std::string& error) {
    std::vector<Diagnostic> diags;
    if (!LoadScriptModel(GameFolder(opt_.gameDir).Resolve("KMWIN.dat"), model_, diags) || !model_.compiled) {
      error = "no readable script file KMWIN.dat in the game folder";
      return false;
    }
    coverage_.Reset(model_.lines.size());
    if (!opt_.coverageFile.empty() && !CoverageTarget(error)) return false;
    if (opt_.savePoints && !saves_.Create()) {
      error = "cannot create a folder for the saved games";
      return false;
    }
    backend_.media = &media_;
    backend_.GetRandom().Pin(opt_.seed);
    game_ = std::make_unique<Game>(backend_, opt_.gameDir);
    Game& g = *game_;
    g.channel.onRead = [this] { OnRead(); };
    BeginAction();
    g.Start();
    Settle();
    DropPixels(g);
    root_ = TakeSnapshot(g, backend_);
    if (opt_.reduceDeadStory) {
      liveness_ = std::make_unique<StoryLiveness>(model_, g);
      RestoreSnapshot(g, backend_, root_);
    }
    const auto started = std::chrono::steady_clock::now();
    AddState(kNone, ExploreAction{});
    Search();
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Analyse(report);
    if (!reproDir.empty()) WriteRepros(report, reproDir);
    return opt_.coverageFile.empty() || WriteCoverage(report, error);
  }

  // Where the tracefile's lines are: the story source, when it builds to exactly this script
  // (kelc build turns each source line into one body line), else the script file itself.
  bool CoverageTarget(std::string& error) {
    const std::string script = GameFolder(opt_.gameDir).Resolve("KMWIN.dat");
    if (opt_.sourceFile.empty()) {
      coverageSource_ = Absolute(script);
      coverageOffset_ = model_.lineNo.empty() ? 0 : model_.lineNo.front() - 1;
    } else {
      std::string source, built, bytes;
      std::vector<Diagnostic> diags;
      if (!ReadWholeFile(opt_.sourceFile, source) || !BuildScript(source, built, diags) ||
          !ReadWholeFile(script, bytes) || built != bytes) {
        error = "the story source '" + opt_.sourceFile + "' does not build to the game's KMWIN.dat";
        return false;
      }
      coverageSource_ = Absolute(opt_.sourceFile);
      coverageOffset_ = 0;
    }
    std::ofstream probe(opt_.coverageFile, std::ios::trunc);
    if (!probe) {
      error = "cannot write the coverage file '" + opt_.coverageFile + "'";
      return false;
    }
    return true;
  }

  bool WriteCoverage(ExploreReport& report, std::string& error) {
    report.coverage = SummariseCoverage(model_, coverage_);
    report.coverage->tracefile = opt_.coverageFile;
    std::ofstream out(opt_.coverageFile, std::ios::trunc);
    out << LcovTracefile(model_, coverage_, coverageSource_, coverageOffset_);
    out.close();
    if (out) return true;
    error = "cannot write the coverage file '" + opt_.coverageFile + "'";
    return false;
  }

  // No story decision reads a pixel: with every surface emptied, each copy clips to nothing and
  // the search spends its time on the story alone.
  struct Drop {
    void operator()(const char*, Surface& s, Field) { s.Resize(0, 0); }
    template <class T>
    void operator()(const char*, T&, Field) {}
  };
  static void DropPixels(Game& g) {
    Drop drop;
    VisitLeaves(g, drop);
  }

  // Called before every line the script channel reads.
  void OnRead() {
    Game& g = *game_;
    if (++reads_ > opt_.maxLinesPerAction) {
      hung_ = true;
      g.ws.EndProgram();
    }
    if (g.ResumeLabel != lastLabel_) {
      lastLabel_ = g.ResumeLabel;
      reached_.insert(lastLabel_);
    }
    const auto& starts = model_.byteStart;
    if (starts.empty()) return;
    const int64_t p = g.channel.Tell();
    if (p < starts.front()) {
      seeking_ = true;  // a label lookup reads the index
      nextPos_ = starts.front();
      return;
    }
    // A lookup whose index is short reads on into the body; it ends where the reads jump.
    if (seeking_ && p != nextPos_) seeking_ = false;
    if (!seeking_) lastPos_ = p;
    auto next = std::upper_bound(starts.begin(), starts.end(), p);
    if (!seeking_) coverage_.Mark(static_cast<size_t>(next - starts.begin()));
    nextPos_ = next == starts.end() ? model_.fileSize + 1 : *next;
  }

  void BeginAction() {
    reads_ = 0;
    hung_ = false;
    saveFault_.clear();
    lastPos_ = 0;
    seeking_ = false;
  }

  void Settle() {
    Game& g = *game_;
    Timer* sound = &g.readin.Timer1;
    backend_.AdvanceUntil(
        [&] {
          for (Timer* t : g.readin.PauseOrder())
            if (t != sound && t->Enabled()) return false;
          return true;
        },
        opt_.settleMs);
  }

  // The body line at 1-based byte `p`; -1 past the end of the file.
  int LineAt(int64_t p) const {
    const auto& s = model_.byteStart;
    if (s.empty() || p < s.front()) return 0;
    if (p > model_.fileSize) return -1;
    return static_cast<int>(std::upper_bound(s.begin(), s.end(), p) - s.begin());
  }

  // Where the story stands: the line read last in this action, else the line before the
  // channel's position.
  int CurrentLine() {
    if (lastPos_ > 0) return LineAt(lastPos_);
    Game& g = *game_;
    if (!g.channel.IsOpen()) return 0;
    const int next = LineAt(g.channel.Tell());
    return next < 0 ? static_cast<int>(model_.lines.size()) : std::max(0, next - 1);
  }

  std::string LineText(int line) const {
    if (line < 1 || static_cast<size_t>(line) > model_.lines.size()) return "";
    return model_.lines[static_cast<size_t>(line) - 1];
  }

  uint16_t LabelId(const std::string& label) {
    auto it = labelIds_.find(label);
    if (it != labelIds_.end()) return it->second;
    const auto id = static_cast<uint16_t>(std::min<size_t>(labels_.size(), UINT16_MAX));
    labels_.push_back(label);
    labelIds_[label] = id;
    return id;
  }

  // Classifies the state the game is in after an action and finds or adds it. Returns its id,
  // or kNone when it is new and no more states may be kept.
  uint32_t AddState(uint32_t parent, const ExploreAction& action) {
    Game& g = *game_;
    State s;
    s.parent = parent;
    s.depth = parent == kNone ? 0 : states_[parent].depth + 1;
    s.action = action;
    s.line = CurrentLine();
    s.label = LabelId(g.ResumeLabel);
    if (g.ws.Ended() || !saveFault_.empty()) {
      if (hung_) {
        s.kind = Kind::Hang;
        s.message = "the interpreter never hands control back";
      } else if (!saveFault_.empty()) {
        s.kind = Kind::Fatal;  // the save point does not resume
        s.message = saveFault_;
      } else if (!backend_.boxes.empty()) {
        s.kind = Kind::Fatal;
        s.message = backend_.boxes.back().text;
        for (const RecordedBox& box : backend_.boxes)
          if (box.title == kErrorTitle) s.message = box.text;
      } else {
        s.kind = Kind::Done;
      }
      key_ = std::string(1, static_cast<char>(s.kind)) + s.message + '\n' + std::to_string(s.line);
    } else if (g.CodeFailed == 1) {
      s.kind = Kind::WrongCode;
      key_ = std::string(1, static_cast<char>(s.kind)) + g.ResumeLabel + '\n' + std::to_string(s.line);
    } else {
      CanonicalKey();
      key_.push_back('\0');
    }
    const Hash128 h = HashBytes(key_);
    auto it = index_.find(h);
    if (it != index_.end()) return it->second;
    if (states_.size() >= opt_.maxStates) return kNone;
    const auto id = static_cast<uint32_t>(states_.size());
    index_.emplace(h, id);
    const bool play = s.kind == Kind::Play;
    states_.push_back(std::move(s));
    if (play) queue_.emplace_back(id, Pack(TakeSnapshot(g, backend_)));
    else states_.back().expanded = true;
    return id;
  }

  // What can still decide something from here: what the choice effects of a click read, what
  // the script can read after the channel's position once the action has run (an answer's click
  // sets the caption, a reply's the answer index), and what it can read after a restart of the
  // section or at the label a game saved here resumes at (k1b resumes at k1). The code window's checks read the digits.
  LiveMask Live() {
    Game& g = *game_;
    if (!liveness_ || !g.channel.IsOpen()) return kLiveAll;
    const LiveMask after = liveness_->AtByte(g.channel.Tell());
    LiveMask live = liveness_->AtLabel(g.ResumeLabel) | ChoiceEffectReads();
    if (opt_.savePoints) live |= liveness_->AtLabel(SavedLabel(g) + ":");
    if (g.form5Created && g.Form5.Visible()) live |= Bits({S::CodeDigit1, S::CodeDigit2, S::CodeDigit3});
    bool any = false;
    auto clickable = [](Button* b) { return b->Visible() && b->Enabled(); };
    if (g.readin.Visible() && g.readin.Enabled()) {
      const bool twice = g.readin.Command1.Caption() == "Go on";
      for (int i = 1; i <= 4; ++i)
        if (clickable(g.readin.Answer(i))) {
          live |= twice ? after | kLiveCaption : after & ~kLiveCaption;
          any = true;
          break;
        }
      for (Button* b : {&g.readin.Command6, &g.readin.Command7, &g.readin.Command8})
        if (clickable(b)) {
          live |= (after & ~kLiveAnswerIndex) | kLiveCaption;
          any = true;
          break;
        }
    }
    return any ? live : live | after | kLiveCaption | kLiveAnswerIndex;
  }

  // The state key with the reductions applied to a copy of what they change.
  void CanonicalKey() {
    Game& g = *game_;
    const StoryState story = g.story;
    const std::string digit = g.DigitText, caption = g.ChoiceCaption;
    const int answer = g.AnswerIndex;
    const LiveMask live = Live();
    for (int f = 0; f < kStoryCount; ++f)
      if (!(live >> f & 1)) g.story.v[static_cast<size_t>(f)] = 0;
    if (!(live & kLiveCaption)) g.ChoiceCaption.clear();
    if (!(live & kLiveAnswerIndex)) g.AnswerIndex = 0;
    if (opt_.reduceCode) {
      // The explorer types the right digit or a wrong one, whatever the digit is.
      for (S d : {S::CodeDigit1, S::CodeDigit2, S::CodeDigit3})
        if (g.story[d] >= 0 && g.story[d] <= 9) g.story[d] = 0;
      const int shown = WholeNumber(g.DigitText);
      if (!g.DigitText.empty() && shown >= 0 && shown <= 9 && LeadingNumber(g.DigitText) == shown) g.DigitText = "#";
    }
    // The menu's list holds ModeWord in entry 0 and, only for a load, the path in entry 1; the
    // pocket rows after them are read by nothing but the player.
    ListBox& list = g.Form2.List1;
    const std::vector<std::string> rows = list.Items();
    if (opt_.reducePocket && (rows.size() > 2 || (rows.size() == 2 && rows[0] != "load"))) {
      const int selected = list.selected;
      list.Clear();
      list.SetEntry(0, rows[0]);
      list.SetEntry(1, rows[0] == "load" ? rows[1] : "");
      list.selected = selected;
    }
    StateKey(g, backend_, key_);
    if (list.Items() != rows) {
      const int selected = list.selected;
      list.Clear();
      for (size_t i = 0; i < rows.size(); ++i) list.SetEntry(static_cast<int>(i), rows[i]);
      list.selected = selected;
    }
    g.story = story;
    g.DigitText = digit;
    g.ChoiceCaption = caption;
    g.AnswerIndex = answer;
  }

  std::vector<ExploreAction> Actions() {
    Game& g = *game_;
    std::vector<ExploreAction> acts;
    if (g.form5Created && g.Form5.Visible()) {
      if (g.Form5.Text1.Visible() && g.Form5.Enabled()) {
        const int d = WholeNumber(g.DigitText);
        const int right = d >= 0 && d <= 9 ? d : 0;
        const std::string r = std::to_string(right), w = std::to_string((right + 1) % 10);
        acts.push_back({"Form5", "Command1", r, "the right digit " + r});
        acts.push_back({"Form5", "Command1", w, "a wrong digit " + w});
        return acts;
      }
      if (g.Form5.Enabled() && g.Form5.Command1.Visible() && g.Form5.Command1.Enabled())
        acts.push_back({"Form5", "Command1", "", g.Form5.Command1.Caption()});
    }
    if (g.readin.Visible() && g.readin.Enabled()) {
      Button* buttons[] = {&g.readin.Command1, &g.readin.Command2, &g.readin.Command3, &g.readin.Command4,
                           &g.readin.Command6, &g.readin.Command7, &g.readin.Command8};
      for (Button* b : buttons)
        if (b->Visible() && b->Enabled()) acts.push_back({"readin", b->Name(), "", b->Caption()});
    }
    // An effect that outlasts one settle: the player can only wait for it.
    if (acts.empty())
      for (Timer* t : g.readin.PauseOrder())
        if (t != &g.readin.Timer1 && t->Enabled()) {
          acts.push_back({"", "", "", "wait for " + t->Name()});
          break;
        }
    if (opt_.savePoints && ClickRefusalText(g, "readin", "Command5").empty())
      acts.push_back({"", "", "", "save and load", true});
    return acts;
  }

  void Perform(const ExploreAction& a) {
    Game& g = *game_;
    BeginAction();
    if (a.saveAndLoad) {
      SaveAndLoad();
      Settle();
      return;
    }
    Window* w = a.window.empty() ? nullptr : g.FindWindow(a.window);
    if (!w) {
      Settle();
      return;
    }
    if (!a.typed.empty()) g.Form5.Text1.SetText(a.typed);
    g.Click(*w, a.control);
    Settle();
  }

  // Performs an action and finds or adds the state it leads to. A save and load resumes a game
  // decided by the saved file (its label and story) and by what the load leaves as it was: the
  // walk through the menu and the dialogs runs once for each such pair, and later save points
  // with the same pair lead to the state it gave.
  uint32_t Step(uint32_t from, const ExploreAction& a) {
    if (!a.saveAndLoad || !opt_.reduceSavePoints) {
      Perform(a);
      return AddState(from, a);
    }
    Game& g = *game_;
    LoadKeptKey(g, backend_, key_);
    key_ += SavedLabel(g);
    key_.push_back('\0');
    key_.append(reinterpret_cast<const char*>(g.story.v.data()), sizeof g.story.v);
    const Hash128 saved = HashBytes(key_);
    if (auto it = resumed_.find(saved); it != resumed_.end()) return it->second;
    Perform(a);
    const uint32_t to = AddState(from, a);
    if (to != kNone) resumed_.emplace(saved, to);
    return to;
  }

  // Saves from the menu and loads the game at once, through the dialogs as a player would. A
  // refused step or a message box that leaves the game running means the save point does not
  // resume; a load that ends the program is a fatal error like any other.
  void SaveAndLoad() {
    Game& g = *game_;
    const size_t boxes = backend_.boxes.size();
    std::string refused;
    for (const std::string& line : SaveAndLoadLines(saves_.path)) {
      PerformAction(g, backend_, line, refused);
      if (g.ws.Ended()) return;
      if (!refused.empty()) {
        saveFault_ = "the save and load was refused: " + refused;
        return;
      }
    }
    if (backend_.boxes.size() > boxes) saveFault_ = backend_.boxes.back().text;
  }

  void Search() {
    Game& g = *game_;
    const auto started = std::chrono::steady_clock::now();
    auto lastProgress = started;
    std::string snap;
    while (!queue_.empty()) {
      const uint32_t id = queue_.front().first;
      Unpack(queue_.front().second, snap);
      queue_.pop_front();
      RestoreSnapshot(g, backend_, snap);
      const std::vector<ExploreAction> acts = Actions();
      states_[id].expanded = true;
      ++expanded_;
      if (acts.empty()) states_[id].noActions = true;
      for (size_t k = 0; k < acts.size(); ++k) {
        if (k > 0) RestoreSnapshot(g, backend_, snap);
        ++actionsTried_;
        const uint32_t to = Step(id, acts[k]);
        if (to == kNone) {
          states_[id].unknownNext = true;
          complete_ = false;
          continue;
        }
        edges_.emplace_back(id, to);
      }
      if (!opt_.progress) continue;
      const auto now = std::chrono::steady_clock::now();
      if (now - lastProgress < std::chrono::seconds(1)) continue;
      lastProgress = now;
      const double s = std::chrono::duration<double>(now - started).count();
      char line[160];
      std::snprintf(line, sizeof line, "explore: %zu states, %.0f states/s, frontier %zu, %.0f s elapsed\n",
                    states_.size(), static_cast<double>(states_.size()) / std::max(s, 1e-9), queue_.size(), s);
      *opt_.progress << line << std::flush;
    }
  }

  std::vector<ExploreAction> PathTo(uint32_t id) const {
    std::vector<ExploreAction> path;
    for (uint32_t s = id; s != kNone && states_[s].parent != kNone; s = states_[s].parent) path.push_back(states_[s].action);
    std::reverse(path.begin(), path.end());
    return path;
  }

  void Analyse(ExploreReport& r) {
    const size_t n = states_.size();
    r.states = n;
    r.expanded = expanded_;
    r.actionsTried = actionsTried_;
    r.complete = complete_;
    // Adjacency in compressed rows.
    std::vector<uint32_t> first(n + 1, 0), to(edges_.size());
    for (const auto& e : edges_) ++first[e.first + 1];
    for (size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    {
      std::vector<uint32_t> at(first.begin(), first.end() - 1);
      for (const auto& e : edges_) to[at[e.first]++] = e.second;
    }
    // Strongly connected components (iterative Tarjan); they complete sinks first.
    std::vector<uint32_t> comp(n, kNone), low(n), num(n, kNone), stack;
    std::vector<std::vector<uint32_t>> comps;
    uint32_t counter = 0;
    std::vector<std::pair<uint32_t, uint32_t>> call;  // state, next edge
    std::vector<bool> onStack(n, false);
    for (uint32_t root = 0; root < n; ++root) {
      if (num[root] != kNone) continue;
      call.emplace_back(root, first[root]);
      num[root] = low[root] = counter++;
      stack.push_back(root);
      onStack[root] = true;
      while (!call.empty()) {
        auto& [v, e] = call.back();
        if (e < first[v + 1]) {
          const uint32_t w = to[e++];
          if (num[w] == kNone) {
            num[w] = low[w] = counter++;
            stack.push_back(w);
            onStack[w] = true;
            call.emplace_back(w, first[w]);
          } else if (onStack[w]) {
            low[v] = std::min(low[v], num[w]);
          }
          continue;
        }
        const uint32_t done = v;
        call.pop_back();
        if (!call.empty()) low[call.back().first] = std::min(low[call.back().first], low[done]);
        if (low[done] == num[done]) {
          comps.emplace_back();
          uint32_t w;
          do {
            w = stack.back();
            stack.pop_back();
            onStack[w] = false;
            comp[w] = static_cast<uint32_t>(comps.size() - 1);
            comps.back().push_back(w);
          } while (w != done);
        }
      }
    }
    // Which components can still reach an end of some kind (or a part not explored).
    std::vector<bool> canEnd(comps.size(), false);
    for (size_t c = 0; c < comps.size(); ++c) {
      bool ok = false;
      for (uint32_t s : comps[c]) {
        const State& st = states_[s];
        if (st.kind != Kind::Play || !st.expanded || st.unknownNext) ok = true;
        for (uint32_t e = first[s]; e < first[s + 1] && !ok; ++e)
          if (comp[to[e]] != c && canEnd[comp[to[e]]]) ok = true;
        if (ok) break;
      }
      canEnd[c] = ok;
    }
    // Endings, one per kind and line, with the states from which each can be reached.
    std::vector<uint32_t> rfirst(n + 1, 0), rto(edges_.size());
    for (const auto& e : edges_) ++rfirst[e.second + 1];
    for (size_t i = 0; i < n; ++i) rfirst[i + 1] += rfirst[i];
    {
      std::vector<uint32_t> at(rfirst.begin(), rfirst.end() - 1);
      for (const auto& e : edges_) rto[at[e.second]++] = e.first;
    }
    std::map<std::pair<Kind, int>, std::vector<uint32_t>> ends;  // the states of each ending, in id order
    for (uint32_t s = 0; s < n; ++s)
      if (states_[s].kind == Kind::Done || states_[s].kind == Kind::WrongCode) ends[{states_[s].kind, states_[s].line}].push_back(s);
    std::vector<uint32_t> mark(n, kNone), work;
    for (const auto& [what, group] : ends) {
      const uint32_t tag = static_cast<uint32_t>(r.endings.size());
      work.assign(group.begin(), group.end());
      for (uint32_t s : group) mark[s] = tag;
      uint64_t count = group.size();
      while (!work.empty()) {
        const uint32_t v = work.back();
        work.pop_back();
        for (uint32_t e = rfirst[v]; e < rfirst[v + 1]; ++e)
          if (mark[rto[e]] != tag) {
            mark[rto[e]] = tag;
            ++count;
            work.push_back(rto[e]);
          }
      }
      ExploreReport::Ending e;
      e.kind = what.first == Kind::Done ? "*DONE" : "wrong code";
      e.line = what.second;
      e.text = LineText(what.second);
      e.states = count;
      e.path = PathTo(*std::min_element(group.begin(), group.end(), [&](uint32_t a, uint32_t b) {
        return states_[a].depth < states_[b].depth;
      }));
      r.endings.push_back(std::move(e));
    }
    for (uint32_t s = 0; s < n; ++s) {
      const State& st = states_[s];
      if (st.kind != Kind::Fatal && st.kind != Kind::Hang) continue;
      ExploreReport::Fatal f;
      f.message = st.message;
      f.line = st.line;
      f.text = LineText(st.line);
      f.path = PathTo(s);
      f.hang = st.kind == Kind::Hang;
      r.fatals.push_back(std::move(f));
    }
    auto byLine = [](const auto& a, const auto& b) {
      const int la = a.line < 0 ? INT_MAX : a.line, lb = b.line < 0 ? INT_MAX : b.line;
      return la != lb ? la < lb : a.path.size() < b.path.size();
    };
    std::stable_sort(r.endings.begin(), r.endings.end(), byLine);
    std::stable_sort(r.fatals.begin(), r.fatals.end(), byLine);
    // Soft-locks: states from which nothing ends the story, grouped by where the story stands
    // when it first gets there.
    std::map<std::pair<uint16_t, int>, size_t> at;
    for (uint32_t s = 0; s < n; ++s) {
      const State& st = states_[s];
      if (st.kind != Kind::Play || canEnd[comp[s]]) continue;
      if (st.parent != kNone && !canEnd[comp[st.parent]] && states_[st.parent].kind == Kind::Play) continue;
      auto key = std::make_pair(st.label, st.line);
      auto it = at.find(key);
      if (it == at.end()) {
        ExploreReport::SoftLock l;
        l.label = labels_[st.label];
        l.line = st.line;
        l.text = LineText(st.line);
        l.path = PathTo(s);
        l.captions = Describe(s);
        at[key] = r.softLocks.size();
        r.softLocks.push_back(std::move(l));
        it = at.find(key);
      }
      ++r.softLocks[it->second].states;
    }
    std::stable_sort(r.softLocks.begin(), r.softLocks.end(), byLine);
    // Labels in the index that no jump reached.
    for (const ScriptModel::Label& l : model_.labels)
      if (l.indexLine <= 200 && !reached_.count(l.name + ":") &&
          std::find(r.unreached.begin(), r.unreached.end(), l.name) == r.unreached.end())
        r.unreached.push_back(l.name);
  }

  // The enabled controls of a state, replayed from the start along its path.
  std::string Describe(uint32_t id) {
    Game& g = *game_;
    if (!root_.empty()) RestoreSnapshot(g, backend_, root_);
    else return "";
    for (const ExploreAction& a : PathTo(id)) Perform(a);
    std::string s;
    for (const ExploreAction& a : Actions()) s += (s.empty() ? "" : ", ") + Cp1252ToUtf8(a.caption);
    return s.empty() ? "no enabled control" : "only " + s;
  }

  void WriteRepros(ExploreReport& r, const std::string& dir) {
    auto write = [&](const std::string& file, const std::string& what, int line, const std::string& text,
                     const std::vector<ExploreAction>& path) {
      const std::string name = (std::filesystem::path(dir) / file).string();
      std::ofstream out(name, std::ios::trunc);
      out << "# kelc explore: a shortest way " << what;
      if (line > 0) out << " after line " << line << " (" << Cp1252ToUtf8(text) << ")";
      out << "\n# replay: kelc run --game " << (opt_.gameDir.empty() ? "." : opt_.gameDir) << " --seed " << opt_.seed
          << " --actions " << name << "\n";
      if (std::any_of(path.begin(), path.end(), [](const ExploreAction& a) { return a.saveAndLoad; }))
        out << "# (its saves write " << kSaveName << " into the game folder)\n";
      out << ActionLines(path);
      return out ? name : std::string();
    };
    int k = 0;
    for (ExploreReport::Fatal& f : r.fatals) {
      ++k;
      if (f.hang) continue;
      f.repro = write("fatal-" + std::to_string(k) + ".actions", "to \"" + Cp1252ToUtf8(f.message) + "\"", f.line,
                      f.text, f.path);
    }
    k = 0;
    for (ExploreReport::SoftLock& l : r.softLocks) {
      ++k;
      l.repro = write("softlock-" + std::to_string(k) + ".actions",
                      "into section " + Cp1252ToUtf8(l.label) + ", where no ending can be reached,", l.line, l.text,
                      l.path);
    }
  }

 public:
  static std::string ActionLines(const std::vector<ExploreAction>& path) {
    std::string s = "settle\n";
    for (const ExploreAction& a : path) {
      s += "# " + Cp1252ToUtf8(a.caption) + "\n";
      if (a.saveAndLoad) {
        for (const std::string& line : SaveAndLoadLines(".")) s += line + "\n";
        s += "settle\n";
        continue;
      }
      if (a.window.empty()) {
        s += "settle\n";
        continue;
      }
      if (!a.typed.empty()) s += "type " + a.window + ".Text1 " + a.typed + "\n";
      s += "click " + a.window + "." + a.control + "\nsettle\n";
    }
    return s;
  }

  static std::string Absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
  }

 private:
  ExploreOptions opt_;
  ScriptModel model_;
  HeadlessBackend backend_;
  QuietMedia media_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<StoryLiveness> liveness_;
  SaveFolder saves_;
  std::string saveFault_;  // why the save and load of this action did not resume
  std::vector<State> states_;
  std::unordered_map<Hash128, uint32_t, HashOf> index_;
  std::unordered_map<Hash128, uint32_t, HashOf> resumed_;  // save point -> the state its load resumes
  std::deque<std::pair<uint32_t, std::string>> queue_;
  std::vector<std::pair<uint32_t, uint32_t>> edges_;
  std::string key_;
  std::string root_;  // the state right after start-up
  std::vector<std::string> labels_;
  std::unordered_map<std::string, uint16_t> labelIds_;
  std::unordered_set<std::string> reached_;
  LineCoverage coverage_;       // the body lines read
  std::string coverageSource_;  // the file the tracefile names
  int coverageOffset_ = 0;      // its line of body line n is n + this
  std::string lastLabel_;
  uint64_t reads_ = 0;
  bool hung_ = false;
  int64_t lastPos_ = 0;
  bool seeking_ = false;
  int64_t nextPos_ = 0;
  uint64_t expanded_ = 0;
  uint64_t actionsTried_ = 0;
  bool complete_ = true;
};

std::string Where(int line, const std::string& text) {
  if (line < 0) return "at the end of the file";
  if (line == 0) return "at start-up";
  return "at line " + std::to_string(line) + " (" + Cp1252ToUtf8(text) + ")";
}

std::string PathText(const std::vector<ExploreAction>& path) {
  if (path.empty()) return "with no action";
  std::string s = "after " + std::to_string(path.size()) + (path.size() == 1 ? " action: " : " actions: ");
  for (size_t i = 0; i < path.size(); ++i) s += (i ? ", " : "") + Cp1252ToUtf8(path[i].caption);
  return s;
}

// The reductions in use, by name.
std::string Reductions(const ExploreOptions& o) {
  std::string s;
  if (o.reduceDeadStory) s += "dead story integers";
  if (o.reduceCode) s += std::string(s.empty() ? "" : ", ") + "code digits right or wrong";
  if (o.reducePocket) s += std::string(s.empty() ? "" : ", ") + "pocket rows";
  if (o.reduceSavePoints && o.savePoints) s += std::string(s.empty() ? "" : ", ") + "save points once per saved game";
  return s.empty() ? "none" : s;
}

std::string Rate(const ExploreReport& r) {
  return std::to_string(static_cast<uint64_t>(static_cast<double>(r.states) / std::max(r.seconds, 1e-6)));
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

std::string ActionsJson(const std::vector<ExploreAction>& path) {
  std::vector<std::string> items;
  for (const ExploreAction& a : path) items.push_back(JsonQuote(Cp1252ToUtf8(a.caption)));
  return JsonArray(items);
}

std::string PlaceJson(int line, const std::string& text) {
  return JsonObject({{"line", std::to_string(line)}, {"text", JsonQuote(Cp1252ToUtf8(text))}});
}

}  // namespace

std::vector<std::string> SaveAndLoadLines(const std::string& folder) {
  const std::string file = folder == "." ? kSaveName : (std::filesystem::path(folder) / kSaveName).string();
  return {"click readin.Command5",   "click Form2.Command1", "type SaveForm.FilenameBox " + file,
          "click SaveForm.OKButton", "click readin.Command5", "click Form2.Command2",
          "cd LoadForm.Dir1 " + folder, std::string("select LoadForm.File1 ") + kSaveName, "click LoadForm.OKButton"};
}

bool Explore(const ExploreOptions& options, ExploreReport& report, std::string& error) {
  report = ExploreReport{};
  return Explorer(options).Run(report, error);
}

std::string FormatReportJson(const ExploreReport& r, const ExploreOptions& o) {
  std::vector<std::string> endings, fatals, locks, unreached;
  for (const auto& e : r.endings)
    endings.push_back(JsonObject({{"kind", JsonQuote(e.kind)}, {"at", PlaceJson(e.line, e.text)},
                                  {"states", std::to_string(e.states)}, {"shortest", ActionsJson(e.path)}}));
  for (const auto& f : r.fatals)
    fatals.push_back(JsonObject({{"message", JsonQuote(Cp1252ToUtf8(f.message))}, {"at", PlaceJson(f.line, f.text)},
                                 {"hang", JsonBool(f.hang)}, {"shortest", ActionsJson(f.path)},
                                 {"repro", JsonQuote(f.repro)}}));
  for (const auto& l : r.softLocks)
    locks.push_back(JsonObject({{"section", JsonQuote(Cp1252ToUtf8(l.label))}, {"at", PlaceJson(l.line, l.text)},
                                {"states", std::to_string(l.states)}, {"controls", JsonQuote(l.captions)},
                                {"shortest", ActionsJson(l.path)}, {"repro", JsonQuote(l.repro)}}));
  for (const auto& u : r.unreached) unreached.push_back(JsonQuote(Cp1252ToUtf8(u)));
  std::vector<std::pair<std::string, std::string>> fields = {{"states", std::to_string(r.states)},
                     {"states_per_second", Rate(r)},
                     {"seconds", Seconds(r.seconds)},
                     {"threads", std::to_string(r.threads)},
                     {"exhaustive", JsonBool(r.complete)},
                     {"reductions", JsonQuote(Reductions(o))},
                     {"seed", std::to_string(o.seed)},
                     {"endings", JsonArray(endings)},
                     {"fatal_errors", JsonArray(fatals)},
                     {"soft_locks", JsonArray(locks)},
                     {"unreached_labels", JsonArray(unreached)}};
  if (r.coverage) fields.emplace_back("coverage", CoverageJson(*r.coverage));
  return JsonObject(fields) + "\n";
}

std::string FormatReport(const ExploreReport& r, const ExploreOptions& o) {
  std::string s = "explored " + std::to_string(r.states) + " states" +
                  (r.complete ? "" : " (stopped at --max-states " + std::to_string(o.maxStates) + ")") + ", seed " +
                  std::to_string(o.seed) + "\n";
  s += "endings: " + std::to_string(r.endings.size()) + "\n";
  for (const auto& e : r.endings)
    s += "  " + e.kind + " " + Where(e.line, e.text) + ": reached from " + std::to_string(e.states) +
         (e.states == 1 ? " state" : " states") + "; shortest " + PathText(e.path) + "\n";
  s += "fatal errors: " + std::to_string(r.fatals.size()) + "\n";
  for (const auto& f : r.fatals) {
    s += "  \"" + Cp1252ToUtf8(f.message) + "\" " + Where(f.line, f.text) + ", " + PathText(f.path) + "\n";
    if (!f.repro.empty()) s += "    repro: " + f.repro + "\n";
  }
  if (!r.fatals.empty() && o.reproDir.empty()) s += "  (kelc explore --repro DIR writes an action file for each)\n";
  s += "soft-locks: " + std::to_string(r.softLocks.size()) + "\n";
  for (const auto& l : r.softLocks) {
    s += "  section " + Cp1252ToUtf8(l.label) + " " + Where(l.line, l.text) + ": " + l.captions +
         ", and no ending can be reached; " + PathText(l.path) + "\n";
    if (!l.repro.empty()) s += "    repro: " + l.repro + "\n";
  }
  s += std::string("labels never reached") + (r.complete ? "" : " in the states explored") + ": " +
       std::to_string(r.unreached.size()) + "\n";
  for (const auto& name : r.unreached) s += "  " + Cp1252ToUtf8(name) + "\n";
  if (r.coverage) s += FormatCoverage(*r.coverage);
  s += "summary: " + std::to_string(r.states) + " states, " + Rate(r) + " states/s, " + Seconds(r.seconds) + " s, " +
       std::to_string(r.threads) + (r.threads == 1 ? " thread" : " threads") + ", exhaustive " +
       (r.complete ? "yes" : "no") + ", reductions: " + Reductions(o) + "\n";
  return s;
}

const cli::Command& ExploreCommand() {
  static const cli::Command c{
      "kelc explore",
      "Plays every choice headless; reports endings, errors and soft-locks.",
      {{"--game", cli::Kind::Text, "DIR", "the game folder with KMWIN.dat (default: the current folder)"},
       {"--max-states", cli::Kind::Count, "N", "stop after N distinct states (default 200000)", false, 1},
       {"--seed", cli::Kind::Count, "N", "seed of the random draws (default 1)"},
       {"--repro", cli::Kind::Text, "DIR", "write an action file for each fatal error and soft-lock into DIR"},
       {"--no-reduce", cli::Kind::Switch, "", "merge only states that are equal in everything the story keeps"},
       {"--coverage", cli::Kind::Text, "FILE", "write an lcov tracefile of the lines read to FILE and list those never read"},
       {"--source", cli::Kind::Text, "SRC", "the story source KMWIN.dat was built from: the tracefile names its lines"},
       {"--json", cli::Kind::Switch, "", "print the report as one JSON object"}},
      {},
      0,
      "It plays the game through every choice a player can make, merging states that behave the same, and\n"
      "reports the endings, fatal errors, hangs, soft-locks and the labels never reached.\n"
      "States are told apart by a 128-bit hash of what decides the rest of the game: two different states\n"
      "share a hash with a probability of about n*n/2^129 for n states (below 1e-25 for ten million).\n"
      "Reductions (all on unless --no-reduce): story integers that nothing later can read for a decision\n"
      "(a jump, an *IF, a *KEY offer, a choice effect, the code entry) are left out, and the guard code's\n"
      "digits count only as revealed or not, since the explorer types the right digit or a wrong one, and the\n"
      "pocket rows the menu lists are left out.\n"
      "With --coverage, a line counts as reached when the interpreter reads it in any state explored; blank\n"
      "lines and a label's own line (a jump passes over it) do not count. The tracefile names the story source given with\n"
      "--source (it must build to exactly this KMWIN.dat), else KMWIN.dat itself; genhtml FILE renders it,\n"
      "with each section as a function.\n"
      "Exit status: 0 when nothing fatal was found, 1 on a fatal error, hang or soft-lock, 2 for a bad command "
      "line."};
  return c;
}

int RunExplore(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  cli::Args args;
  if (auto status = cli::Parse(ExploreCommand(), words, args, out, err)) return *status;
  ExploreOptions opt;
  if (&err == &std::cerr && ::isatty(STDERR_FILENO)) opt.progress = &err;  // a progress line a second
  opt.gameDir = args.Text("--game");
  opt.reproDir = args.Text("--repro");
  opt.maxStates = args.Count("--max-states", opt.maxStates);
  opt.seed = args.Count("--seed", opt.seed);
  opt.coverageFile = args.Text("--coverage");
  opt.sourceFile = args.Text("--source");
  if (args.Has("--no-reduce"))
    opt.reduceDeadStory = opt.reduceCode = opt.reducePocket = opt.reduceSavePoints = false;
  ExploreReport report;
  std::string error;
  if (!Explore(opt, report, error)) {
    err << "kelc explore: " << error << '\n';
    return 2;
  }
  out << (args.Has("--json") ? FormatReportJson(report, opt) : FormatReport(report, opt));
  return report.fatals.empty() && report.softLocks.empty() ? 0 : 1;
}

}  // namespace km
