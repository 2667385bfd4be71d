#include "explore.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <ostream>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <zstd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "actions.h"
#include "check.h"
#include "commands/choices.h"
#include "commands/interpreter.h"
#include "game/game.h"
#include "json.h"
#include "liveness.h"
#include "memory_files.h"
#include "persistence/dialogs.h"
#include "platform/headless/headless.h"
#include "random_play.h"
#include "reach.h"
#include "runner.h"
#include "snapshot.h"
#include "transition_cache.h"
#include "visited.h"

namespace km {

namespace {

constexpr uint32_t kNone = Visited::kNone;  // no state, for the ids kept as for the fingerprint set
constexpr const char* kSaveName = "explore.kel";
// A random playthrough that stops searches on from where it stands through this many states at
// most, to tell a soft-lock from a walk that was merely long.
constexpr size_t kProbeStates = 256;
// The picture variables in the order of their live bits.
constexpr int GraphicsState::* kPictureFields[kPictureVars] = {
    &GraphicsState::SlotNumber, &GraphicsState::FrameCount, &GraphicsState::FrameNumber,
    &GraphicsState::RepeatCount, &GraphicsState::RepeatNumber, &GraphicsState::FrameDelay};

// Answers media command strings as kelc run's component does, without keeping a log: an open
// succeeds when the file exists. The engine looks only at the reply to an open.
class QuietMedia : public Media {
 public:
  int SendString(const std::string& command) override {
    if (command.rfind("Open ", 0) != 0) return 0;
    std::string name = command.substr(5);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    return !name.empty() && Exists(name) ? 0 : 275;
  }
  std::string ErrorText(int) override { return "Cannot find the specified file."; }
};

// Queued snapshots share most of their bytes with other states of the same story: each is
// compressed against a dictionary of snapshots (at first the state after start-up alone), so that
// what they share costs a few bytes. One codec per thread.
class Codec {
 public:
  explicit Codec(const std::string& dictionary)
      : out_(ZSTD_createCCtx()),
        in_(ZSTD_createDCtx()),
        packDictionary_(ZSTD_createCDict(dictionary.data(), dictionary.size(), kLevel)),
        unpackDictionary_(ZSTD_createDDict(dictionary.data(), dictionary.size())) {}
  ~Codec() {
    ZSTD_freeCDict(packDictionary_);
    ZSTD_freeDDict(unpackDictionary_);
    ZSTD_freeCCtx(out_);
    ZSTD_freeDCtx(in_);
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  // The frame holds the raw size, so that unpacking needs one pass.
  std::string Pack(const std::string& raw) {
    buffer_.resize(ZSTD_compressBound(raw.size()));
    const size_t n =
        ZSTD_compress_usingCDict(out_, buffer_.data(), buffer_.size(), raw.data(), raw.size(), packDictionary_);
    return std::string(buffer_.data(), ZSTD_isError(n) ? 0 : n);
  }

  void Unpack(std::string_view packed, std::string& raw) {
    raw.resize(static_cast<size_t>(ZSTD_getFrameContentSize(packed.data(), packed.size())));
    ZSTD_decompress_usingDDict(in_, raw.data(), raw.size(), packed.data(), packed.size(), unpackDictionary_);
  }

  // A dictionary of snapshots laid end to end, taken as plain content: bytes that began as a
  // trained dictionary's would be read as one.
  static std::string Dictionary(const std::string& raw) {
    return raw.compare(0, 4, "\x37\xA4\x30\xEC") == 0 ? '\0' + raw : raw;
  }

 private:
  static constexpr int kLevel = 3;
  ZSTD_CCtx* out_;
  ZSTD_DCtx* in_;
  ZSTD_CDict* packDictionary_;
  ZSTD_DDict* unpackDictionary_;
  std::string buffer_;
};

enum class Kind : uint8_t { Play, Done, Fatal, WrongCode, Hang };

// An action as bytes: equal for equal actions.
std::string ActionKey(const ExploreAction& a) {
  return a.window + '\n' + a.control + '\n' + a.typed + '\n' + a.caption + '\n' + (a.saveAndLoad ? '1' : '0');
}

const char* EndingName(Kind k) { return k == Kind::Done ? "*DONE" : "wrong code"; }

// Findings in the order of their lines (the end of the file last), the shorter way first.
void SortByPlace(ExploreReport& r) {
  auto byLine = [](const auto& a, const auto& b) {
    const int la = a.line < 0 ? INT_MAX : a.line, lb = b.line < 0 ? INT_MAX : b.line;
    return la != lb ? la < lb : a.path.size() < b.path.size();
  };
  std::stable_sort(r.endings.begin(), r.endings.end(), byLine);
  std::stable_sort(r.fatals.begin(), r.fatals.end(), byLine);
  std::stable_sort(r.softLocks.begin(), r.softLocks.end(), byLine);
}

// What one action led to: the kind of state, where the story stands, and the fingerprint of
// its canonical key.
struct Outcome {
  Kind kind = Kind::Play;
  int line = 0;  // body line read last; -1 = the end of the file
  std::string label;    // ResumeLabel
  std::string message;  // fatal message box text
  Hash128 key;
  bool operator==(const Outcome&) const = default;
};
struct OutcomeHash {
  size_t operator()(const Outcome& o) const {
    const std::hash<std::string> text;
    return text(o.label) ^ text(o.message) * 31 ^ HashOf()(o.key) * 7 ^
           static_cast<size_t>(o.line) * 0x9E3779B97F4A7C15ull ^ static_cast<size_t>(o.kind);
  }
};

// Where a state stands: its kind, the line and the label of the story, and the action from the
// state it was found from (an index into the table of the actions seen, the label one into that of
// the labels). Millions of states share a few hundred of these.
struct Standing {
  int32_t line = 0;
  uint32_t action = 0;
  uint16_t label = 0;
  Kind kind = Kind::Play;
  bool operator==(const Standing&) const = default;
};
struct StandingHash {
  size_t operator()(const Standing& s) const {
    const uint64_t a = uint64_t{static_cast<uint32_t>(s.line)} << 32 | s.action;
    const uint64_t b = uint64_t{s.label} << 8 | static_cast<uint8_t>(s.kind);
    return static_cast<size_t>((a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull >> 16);
  }
};

// One distinct state in 4 bytes: where it stands is an index into the table of the standings
// seen. Its depth follows from its id (the states are numbered level by level), the state it was
// found from from the edges (see FindParents) and the message of a fatal one is kept aside.
struct State {
  static constexpr unsigned kStandingBits = 26;
  static constexpr uint32_t kMostEdges = 15;  // more than a state's actions: its buttons and a save
  uint32_t standing : kStandingBits = 0;
  uint32_t edges : 4 = 0;  // successors stored, in order, in Explorer::edges_
  uint32_t expanded : 1 = 0;
  uint32_t unknownNext : 1 = 0;  // an action led to a state that was not kept
};
static_assert(sizeof(State) == 4);

// One game played headless on one thread: restores a state, lists what the player can do there,
// carries out one action and tells what it led to. Each search thread has its own.
class Player {
 public:
  // `saves`: the folder for this player's saved games ("" without save points); `saveRoot`:
  // the folder above the saves of every player. Both are kept in memory, never on the disk.
  Player(const ExploreOptions& o, const ScriptModel& model, std::string saves, std::string saveRoot)
      : opt_(o), model_(model), saves_(std::move(saves)), saveRoot_(std::move(saveRoot)), files_(saveRoot_) {
    if (!saves_.empty()) {
      files_.AddFolder(saves_);
      walk_ = SaveAndLoadLines(saves_);
    }
  }

  // Starts the game and settles it; returns the state after start-up. The first player builds
  // the liveness analysis the others share.
  std::string Start(const StoryLiveness* shared, std::unique_ptr<StoryLiveness>* build) {
    coverage_.Reset(model_.lines.size());
    backend_.media = &media_;
    backend_.files = &files_;
    backend_.GetRandom().Pin(opt_.seed);
    game_ = std::make_unique<Game>(backend_, opt_.gameDir);
    Game& g = *game_;
    // The game's files stay as they are while it is explored: each picture, sound and the
    // script is checked once, not at every one of the millions of actions.
    g.ws.onPlayerAction = nullptr;
    g.channel.onRead = [this](ScriptChannel::ReadKind kind) { OnRead(kind); };
    BeginAction();
    g.Start();
    Settle();
    DropPixels(g);
    std::string root = TakeSnapshot(g, backend_);
    // A game that ended at start-up is not explored, and a restore would set it running again.
    if (build && !g.ws.Ended()) {
      *build = std::make_unique<StoryLiveness>(
          model_, g, LivenessRefinements{opt_.reduceIfChains, opt_.reduceOffers, opt_.settleMs, opt_.savePoints});
      shared = build->get();
      RestoreSnapshot(g, backend_, root);
    }
    liveness_ = shared;
    return root;
  }

  // The pictures decoded by either player serve both.
  void SharePictures(const Player& with) { backend_.pictures.Share(with.backend_.pictures); }

  void Load(const std::string& snapshot) { RestoreSnapshot(*game_, backend_, snapshot); }
  // The state of the snapshot's place with this story.
  void Load(const std::string& snapshot, const StoryValues& story) {
    RestoreSnapshot(*game_, backend_, snapshot);
    game_->story.v = story;
  }
  std::string Snapshot() { return TakeSnapshot(*game_, backend_); }
  // The state as its place keeps it: the story is replaced at every load, so it is left as 0,
  // alike at every place.
  std::string PlaceSnapshot() {
    const StoryValues story = game_->story.v;
    game_->story.v.fill(0);
    std::string s = Snapshot();
    game_->story.v = story;
    return s;
  }

  // The step of a search: the action carried out from the state loaded, and what it led to.
  Outcome Step(const ExploreAction& a) {
    Perform(a);
    return Classify();
  }

  // What a save and load from here resumes: the saved game (its label and story) and what the load
  // leaves as it was. Equal for two states, their save points lead to the same state.
  Hash128 SaveKey() {
    Game& g = *game_;
    LoadKeptKey(g, backend_, key_);
    key_ += SavedLabel(g);
    key_.push_back('\0');
    key_.append(reinterpret_cast<const char*>(g.story.v.data()), sizeof g.story.v);
    return HashBytes(key_);
  }

  // What the state the game is in after an action is, and its fingerprint.
  Outcome Classify() {
    Outcome s = Judge();
    if (s.kind == Kind::Play) {
      CanonicalKey();
      key_.push_back('\0');
      s.key = HashBytes(key_);
    }
    return s;
  }

  // What the state the game is in after an action is; the fingerprint only of a state that is
  // not played on.
  Outcome Judge() {
    Game& g = *game_;
    Outcome s;
    s.line = CurrentLine();
    s.label = g.ResumeLabel;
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
      return s;
    }
    s.key = HashBytes(key_);
    return s;
  }

  // Where the game stands but for its story: the fingerprint of the state key with the story left
  // out, what of the story is live, the actions, and an identity that also holds what the report or
  // a later action shows of the state beyond its key (the actions and their captions, ResumeLabel,
  // the random generator that draws the code digits).
  struct PlaceKey {
    Hash128 identity, key;
    LiveMask live = 0;
    std::vector<ExploreAction> actions;
    std::string actionKeys;  // the actions as bytes: equal for equal lists
  };
  // A path in the folders where the players save: the state key names it alike for every thread.
  bool SavedByAPlayer(const std::string& path) const {
    return !saveRoot_.empty() && path.rfind(saveRoot_ + "/", 0) == 0;
  }

  PlaceKey Place() {
    Game& g = *game_;
    PlaceKey p;
    p.actions = Actions();
    const StoryValues story = g.story.v;
    g.story.v.fill(0);
    p.live = CanonicalKey();
    p.key = HashBytes(key_);
    // The place's state is the one every later visitor's actions are carried out from, whichever
    // thread came first: what the key leaves out and nothing acts on is set as the key has it, so
    // that the visitors share the place. What else the key leaves out stays in the place.
    SetDeadFields(p.live, &p.actions);
    const Hash128 whole = [&] {
      // Named alike whichever thread saved, as in the state key.
      ListBox& list = g.Form2.List1;
      const bool path = list.Count() >= 2 && SavedByAPlayer(list.Entry(1));
      const std::string saved = path ? list.Entry(1) : std::string();
      if (path) list.SetEntry(1, kSaveName);
      StateKey(g, backend_, scratch_);
      if (path) list.SetEntry(1, saved);
      return HashBytes(scratch_);
    }();
    g.story.v = story;
    key_.append(reinterpret_cast<const char*>(&whole), sizeof whole);
    key_.append(reinterpret_cast<const char*>(&backend_.GetRandom()), sizeof(uint64_t));  // its state word
    key_ += g.ResumeLabel;
    for (const ExploreAction& a : p.actions) p.actionKeys += '\0' + ActionKey(a);
    key_ += p.actionKeys;
    p.identity = HashBytes(key_);
    return p;
  }

  // The fingerprint of the state at a place with this story, as Classify gives it for the state
  // itself.
  Hash128 Fingerprint(const Hash128& placeKey, LiveMask live, StoryValues story) const {
    MaskStory(story, live);
    char bytes[sizeof placeKey + sizeof story];
    std::memcpy(bytes, &placeKey, sizeof placeKey);
    std::memcpy(bytes + sizeof placeKey, story.data(), sizeof story);
    return HashBytes(std::string(bytes, sizeof bytes));
  }

  // The story as the state key holds it: dead integers as 0, each group of flags read only
  // together as its first member holding their OR while all are 0 or 1, and, with the code
  // reduction, each digit revealed as 0 (the explorer types the right digit or a wrong one,
  // whatever it is).
  void MaskStory(StoryValues& story, LiveMask live) const {
    if (opt_.reduceDeadStory)
      for (size_t f = 0; f < story.size(); ++f)
        if (!(live >> f & 1)) story[f] = 0;
    if (opt_.reduceAnyOf)
      for (StoryMask group : anyOf_) {
        int16_t any = 0, *first = nullptr;
        bool flags = true;
        for (size_t f = 0; f < story.size(); ++f)
          if (group >> f & 1) {
            flags = flags && (story[f] == 0 || story[f] == 1);
            any = static_cast<int16_t>(any | story[f]);
            if (!first) first = &story[f];
          }
        if (!flags) continue;
        for (size_t f = 0; f < story.size(); ++f)
          if (group >> f & 1) story[f] = 0;
        *first = any;
      }
    if (opt_.reduceCode)
      for (S d : {S::CodeDigit1, S::CodeDigit2, S::CodeDigit3}) {
        int16_t& v = story[static_cast<size_t>(d)];
        if (v >= 0 && v <= 9) v = 0;
      }
  }

  // What the last action read of the story before writing it, what it wrote, and the story now.
  const StoryState& Story() const { return game_->story; }
  // The story integers what the last action did depends on: those it read, and those it only showed
  // in the pocket rows unless the state key leaves the menu's rows out (closed, keyword reduced).
  StoryMask Read() const {
    const StoryState& s = game_->story;
    const bool rowsLeftOut = opt_.reduceModeWord && !game_->Form2.Visible();
    return s.read | (rowsLeftOut ? 0 : s.shown);
  }
  // Whether what the last action did holds for every story with the same values on what it read:
  // a save copies the story out and its load puts the same values back, so that together they
  // pass it through; a copy or a load alone would depend on more.
  bool Reusable(const ExploreAction& a) const {
    const StoryState& s = game_->story;
    if (!s.copied && !s.loaded) return true;
    return a.saveAndLoad && s.copied && s.loaded && saveFault_.empty() && !game_->ws.Ended();
  }

  // With the transition cache: the actions this player carried out and those it took as done.
  struct {
    uint64_t enginesRun = 0, reused = 0;
  } counts;

  // The labels whose sections this player has read.
  const std::unordered_set<std::string>& Reached() const { return reached_; }
  // The body lines this player has read.
  const LineCoverage& Coverage() const { return coverage_; }

  // What can still decide something from here: what the choice effects of a click read, what
  // the script can read after the channel's position once the action has run (an answer's click
  // sets the caption, a reply's the answer index), and what it can read after a restart of the
  // section or at the label a game saved here resumes at (k1b resumes at k1). The code window's
  // checks read the digits (`codeWindow`: it counts as shown), and an effect still running reads
  // the picture variables.
  LiveMask Live(bool codeWindow) {
    Game& g = *game_;
    if (!liveness_ || !g.channel.IsOpen()) return kLiveAll;
    const LiveMask after = liveness_->AtByte(g.channel.Tell());
    // A section starts again at ResumeLabel only when a load has just set it; at rest, with the
    // sub-section reduction, the key keeps the label a save would resume at instead.
    LiveMask live = ChoiceEffectReads();
    if (!opt_.reduceSubSections || g.ResumePending != 0) live |= liveness_->AtLabel(g.ResumeLabel);
    if (opt_.savePoints) live |= liveness_->AtLabel(SavedLabel(g) + ":");
    if (codeWindow) live |= Bits({S::CodeDigit1, S::CodeDigit2, S::CodeDigit3});
    for (Timer* t : g.readin.PauseOrder())
      if (t != &g.readin.Timer1 && t->Enabled()) live |= kLivePictures;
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

  // A revealed digit's window left open stands for the closed one its OK leaves: the OK only
  // closes it and turns "give" into "gavedigit", and nothing tells the two apart later. A code
  // entry takes the window over and turns "give" into "gavedigit" itself, a revelation writes
  // both again, the menu writes its own keyword, and no other reader of the keyword acts on
  // either word. Only the window's digit and code checks stop that: the text box is hidden and
  // no code failed.
  bool RevealedDigitCloses() {
    Game& g = *game_;
    return opt_.reduceCodeWindow && g.form5Created && g.Form5.Visible() && g.Form5.Enabled() &&
           !g.Form5.Text1.Visible() && g.CodeFailed == 0 && g.readin.Enabled() && g.Form5.Command1.Visible() &&
           g.Form5.Command1.Enabled();
  }

  // Sets what the state key leaves out to the value the key gives it: the dead caption and answer
  // index, the picture variables no later command or running effect reads, and the menu's rows
  // after its keyword (and, with the menu closed, the keyword but for "digit" and "give"). With
  // the place's `actions`, in the game itself, it sets only what no later state can hold, so that
  // the states whose keys agree lead to the same states from there: the rows, which no key holds;
  // the caption only where every action is an answer's click, which writes it first; the answer
  // index only where every one is a reply's. A dead caption lives on through a save point's load,
  // and the key of the code window keeps it; every picture variable is in the key of a state where
  // an effect runs on.
  void SetDeadFields(LiveMask live, const std::vector<ExploreAction>* actions = nullptr) {
    Game& g = *game_;
    auto allClicks = [&](std::initializer_list<const Button*> buttons) {
      return !actions || (!actions->empty() && std::all_of(actions->begin(), actions->end(), [&](const ExploreAction& a) {
                            return a.window == "readin" &&
                                   std::any_of(buttons.begin(), buttons.end(),
                                               [&](const Button* b) { return b->Name() == a.control; });
                          }));
    };
    GameWindow& w = g.readin;
    if (opt_.reduceDeadStory) {
      if (!(live & kLiveCaption) && allClicks({w.Answer(1), w.Answer(2), w.Answer(3), w.Answer(4)}))
        g.ChoiceCaption.clear();
      if (!(live & kLiveAnswerIndex) && allClicks({&w.Command6, &w.Command7, &w.Command8})) g.AnswerIndex = 0;
    }
    if (opt_.reducePictures && !actions)
      for (size_t i = 0; i < std::size(kPictureFields); ++i)
        if (!(live & LivePicture(static_cast<PictureVar>(i)))) g.*kPictureFields[i] = 0;
    ListBox& list = g.Form2.List1;
    std::vector<std::string> rows = list.Items();
    // The menu's list holds ModeWord in entry 0 and, only for a load, the path in entry 1; the
    // pocket rows after them are read by nothing but the player.
    if (opt_.reducePocket && (rows.size() > 2 || (rows.size() == 2 && rows[0] != "load")))
      rows = {rows[0], rows[0] == "load" ? rows[1] : ""};
    if (opt_.reduceModeWord && !g.Form2.Visible()) {
      // With the menu closed, whatever reads the keyword next only asks whether it is "digit"
      // (the interpreter, the activation) or "give" (the code window): the menu clears the list
      // when it opens, and every other window writes the keyword, and a load its path, before
      // handing back.
      const std::string word = rows.empty() ? "" : rows[0];
      rows = {word == "digit" || word == "give" ? word : "", ""};
    }
    if (rows != list.Items()) SetRows(list, rows);
  }

  // The menu's list with these rows and the same selection.
  static void SetRows(ListBox& list, const std::vector<std::string>& to) {
    const int selected = list.selected;
    list.Clear();
    for (size_t i = 0; i < to.size(); ++i) list.SetEntry(static_cast<int>(i), to[i]);
    list.selected = selected;
  }

  // The state key with the reductions applied to a copy of what they change; returns what it
  // took as live.
  LiveMask CanonicalKey() {
    Game& g = *game_;
    const StoryState story = g.story;
    const std::string digit = g.DigitText, caption = g.ChoiceCaption, label = g.ResumeLabel;
    const int answer = g.AnswerIndex;
    std::array<int, std::size(kPictureFields)> pictures{};
    for (size_t i = 0; i < pictures.size(); ++i) pictures[i] = g.*kPictureFields[i];
    ListBox& list = g.Form2.List1;
    const std::vector<std::string> rows = list.Items();
    const bool revealCloses = RevealedDigitCloses();
    const LiveMask live = Live(g.form5Created && g.Form5.Visible() && !revealCloses);
    MaskStory(g.story.v, live);
    // Each thread saves into a folder of its own: the game loaded is the same. The path stays in
    // entry 1 after a later keyword has replaced "load", so it is named alike whatever entry 0 says.
    std::vector<std::string> keyRows = rows;
    if (keyRows.size() >= 2 && SavedByAPlayer(keyRows[1])) keyRows[1] = kSaveName;
    if (revealCloses) {
      if (keyRows.empty()) keyRows.emplace_back();
      keyRows[0] = "gavedigit";
    }
    if (keyRows != rows) SetRows(list, keyRows);
    SetDeadFields(live);
    // At rest nothing reads ResumeLabel but a save, which writes the label it resumes at (k1b
    // and a section k1a that the script runs on from into k1 both save k1).
    if (opt_.reduceSubSections && g.ResumePending == 0) g.ResumeLabel = SavedLabel(g) + ":";
    if (opt_.reduceCode) {
      const int shown = WholeNumber(g.DigitText);
      if (!g.DigitText.empty() && shown >= 0 && shown <= 9 && LeadingNumber(g.DigitText) == shown) g.DigitText = "#";
    }
    StateKey(g, backend_, key_, revealCloses ? &g.Form5 : nullptr);
    if (list.Items() != rows) SetRows(list, rows);
    for (size_t i = 0; i < pictures.size(); ++i) g.*kPictureFields[i] = pictures[i];
    g.story = story;
    g.DigitText = digit;
    g.ChoiceCaption = caption;
    g.AnswerIndex = answer;
    g.ResumeLabel = label;
    return live;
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

  // Saves from the menu and loads the game at once, through the dialogs as a player would. A
  // refused step or a message box that leaves the game running means the save point does not
  // resume; a load that ends the program is a fatal error like any other.
  void SaveAndLoad() {
    Game& g = *game_;
    const size_t boxes = backend_.boxes.size();
    std::string refused;
    for (const std::string& line : walk_) {
      PerformAction(g, backend_, line, refused);
      if (g.ws.Ended()) return;
      if (!refused.empty()) {
        saveFault_ = "the save and load was refused: " + refused;
        return;
      }
    }
    if (backend_.boxes.size() > boxes) saveFault_ = backend_.boxes.back().text;
  }

 private:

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

  // Called before every line the script channel reads. A line counts as reached when a command
  // consumes it or the interpreter stops at it to act on it, not when it is passed over: by the
  // search for the next command (a reply's text that is not the one given, bubble lines left
  // unsaid) or by an *IF skipping to its *ENDIF.
  void OnRead(ScriptChannel::ReadKind kind) {
    Game& g = *game_;
    if (++reads_ > opt_.maxLinesPerAction) {
      hung_ = true;
      g.ws.EndProgram();
    }
    if (g.ResumeLabel != lastLabel_) {
      lastLabel_ = g.ResumeLabel;
      reached_.insert(lastLabel_);
    }
    if (model_.lines.empty()) return;
    const int64_t p = g.channel.Tell();
    if (p < model_.ByteStart(0)) {
      seeking_ = true;  // a label lookup reads the index
      nextPos_ = model_.ByteStart(0);
      return;
    }
    // A lookup whose index is short reads on into the body; it ends where the reads jump.
    if (seeking_ && p != nextPos_) seeking_ = false;
    if (!seeking_) lastPos_ = p;
    const size_t next = LinesUpTo(p);
    if (!seeking_ && p <= model_.fileSize) {  // a read past the end of the file reads no line
      const bool actedOn = kind == ScriptChannel::ReadKind::Consumed ||
                           (!g.channel.skipping && MayStartCommand(model_.lines[next - 1]));
      if (actedOn) coverage_.Mark(next);
    }
    nextPos_ = model_.ByteStart(next);  // one past the end of the file after the last line
  }

  void BeginAction() {
    game_->story.Track();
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
  int LineAt(int64_t p) {
    if (model_.lines.empty() || p < model_.ByteStart(0)) return 0;
    if (p > model_.fileSize) return -1;
    return static_cast<int>(LinesUpTo(p));
  }

  // The model's count of body lines that start at or before byte `p`. The script reads line
  // after line, so it is most often the count found last or the next one.
  size_t LinesUpTo(int64_t p) {
    const size_t n = model_.lines.size();
    for (const size_t k : {upTo_ + 1, upTo_})
      if (k <= n && (k == 0 || model_.ByteStart(k - 1) <= p) && (k == n || model_.ByteStart(k) > p)) return upTo_ = k;
    return upTo_ = model_.LinesUpTo(p);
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

 private:
  const ExploreOptions& opt_;
  const ScriptModel& model_;
  HeadlessBackend backend_;
  QuietMedia media_;
  std::unique_ptr<Game> game_;
  const StoryLiveness* liveness_ = nullptr;
  const std::vector<StoryMask> anyOf_ = AnyOfGroups();  // the flags read only together
  std::string saves_;
  std::string saveRoot_;
  MemoryFiles files_;  // the saved games and what the dialogs list
  std::vector<std::string> walk_;  // the actions of a save and load into saves_
  std::string saveFault_;  // why the save and load of this action did not resume
  std::string key_;
  std::string scratch_;  // the state key without the reductions, for Place
  std::unordered_set<std::string> reached_;
  LineCoverage coverage_;  // the body lines read
  std::string lastLabel_;
  uint64_t reads_ = 0;
  bool hung_ = false;
  int64_t lastPos_ = 0;
  bool seeking_ = false;
  int64_t nextPos_ = 0;
  size_t upTo_ = 0;  // what LinesUpTo found last
};

// Worker threads that run the tasks 0..n-1 of a batch, each task on one of them, while the
// calling thread goes on; with one thread, the caller runs them itself.
class Pool {
 public:
  explicit Pool(int threads) {
    for (int w = 0; threads > 1 && w < threads; ++w) threads_.emplace_back([this, w] { Work(w); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Starts task(worker, i) for every i below n; `task` must live until Wait returns.
  void Start(size_t n, const std::function<void(int, size_t)>& task) {
    if (threads_.empty()) {
      for (size_t i = 0; i < n; ++i) task(0, i);
      return;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      task_ = &task;
      size_ = n;
      next_ = 0;
      busy_ = static_cast<int>(threads_.size());
      ++generation_;
    }
    wake_.notify_all();
  }
  // Returns when every task started is done.
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return busy_ == 0; });
    task_ = nullptr;
  }
  void Run(size_t n, const std::function<void(int, size_t)>& task) {
    Start(n, task);
    Wait();
  }

 private:
  void Work(int worker) {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return generation_ != seen; });
        seen = generation_;
        if (quit_) return;
      }
      for (size_t i; (i = next_.fetch_add(1)) < size_;) (*task_)(worker, i);
      std::lock_guard<std::mutex> hold(lock_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  const std::function<void(int, size_t)>* task_ = nullptr;
  size_t size_ = 0;
  std::atomic<size_t> next_{0};
  int busy_ = 0;
  uint64_t generation_ = 0;
  bool quit_ = false;
};

// The search: level by level from the state after start-up. Each level's frontier is expanded
// in batches on every thread; a batch's successors are then merged in the order of their
// parents and of the actions, so the first finder of a state, its id, its shortest path and the
// whole report are the same whatever the number of threads.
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
    if (!opt_.coverageFile.empty() && !CoverageTarget(error)) return false;
    const int threads = std::max(1, opt_.jobs);
    std::error_code ec;
    const std::string saveRoot = (std::filesystem::temp_directory_path(ec) / "kelc-explore").string();
    for (int w = 0; w < threads; ++w)
      players_.push_back(std::make_unique<Player>(
          opt_, model_, opt_.savePoints ? saveRoot + "/" + std::to_string(w) : "", saveRoot));
    root_ = players_[0]->Start(nullptr, opt_.UsesLiveness() ? &liveness_ : nullptr);
    Outcome start = players_[0]->Classify();
    Pool pool(threads);
    pool.Run(players_.size() - 1, [&](int, size_t i) {
      players_[i + 1]->SharePictures(*players_[0]);
      players_[i + 1]->Start(liveness_.get(), nullptr);
    });
    const auto started = std::chrono::steady_clock::now();
    report.threads = threads;
    if (opt_.playthroughs > 0) {
      PlayRandomly(pool, start, started, report);
      report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (!reproDir.empty()) WriteRepros(report, reproDir);
      return opt_.coverageFile.empty() || WriteCoverage(report, error);
    }
    actions_.emplace_back();
    actionIds_[ActionKey(actions_[0])] = 0;
    messages_.emplace_back();
    messageIds_[""] = 0;
    Level frontier;
    for (int w = 0; w < threads; ++w) codecs_.push_back(std::make_unique<Codec>(Codec::Dictionary(root_)));
    if (start.kind == Kind::Play && opt_.cacheTransitions) {
      Player& first = *players_[0];  // still at the state after start-up
      const uint32_t place = PlaceOf(first, *codecs_[0]);
      start.key = FingerprintAt(first, place, first.Story().v);
      frontier.push_back({.id = 0, .place = place}, first.Story().v);
    } else if (start.kind == Kind::Play) {
      frontier.push_back({.id = 0, .packed = codecs_[0]->Pack(root_)});
    }
    visited_.Add(start.key);  // numbered as the states
    AddState(kNone, 0, start);
    Search(pool, frontier, started);
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.places = cache_.Places();
    for (const auto& p : players_) {
      report.enginesRun += p->counts.enginesRun;
      report.reused += p->counts.reused;
    }
    // The graph of the states is all the analysis needs: the fingerprints and the places make
    // room for it.
    cache_.Clear();
    std::vector<std::vector<uint32_t>>().swap(actionsAt_);
    visited_ = Visited();
    resumed_ = Visited();
    std::deque<uint32_t>().swap(resumedTo_);
#ifdef __GLIBC__
    // The memory the search freed goes back now: left with the allocator, it would stay in use
    // while the analysis' arrays came on top of it.
    ::malloc_trim(0);
#endif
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
      coverageOffset_ = model_.lines.empty() ? 0 : model_.LineNo(0) - 1;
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
    LineCoverage coverage;
    coverage.Reset(model_.lines.size());
    for (const auto& p : players_) coverage.Merge(p->Coverage());
    report.coverage = SummariseCoverage(model_, coverage);
    report.coverage->tracefile = opt_.coverageFile;
    std::ofstream out(opt_.coverageFile, std::ios::trunc);
    out << LcovTracefile(model_, coverage, coverageSource_, coverageOffset_);
    out.close();
    if (out) return true;
    error = "cannot write the coverage file '" + opt_.coverageFile + "'";
    return false;
  }

  struct Entry {
    uint32_t id;
    uint32_t place = kNone;  // with the transition cache: the state's place; the level keeps its story
    uint64_t story = 0;      // where in the level's story bytes
    std::string packed = {};  // without it: its snapshot
  };
  // A level of the search, in blocks of 4096 states: it grows without moving what it holds, and
  // takes little more room than that. With the transition cache, each state's story integers are
  // kept packed: which are not 0, then those, zigzag coded 7 bits a byte (most are 0 or small).
  class Level {
   public:
    Entry& operator[](size_t i) { return entries_[i]; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.size() == 0; }
    void push_back(Entry e) { entries_.push_back(std::move(e)); }
    void push_back(Entry e, const StoryValues& story) {
      e.story = stories_.size();
      uint64_t set = 0;
      for (size_t f = 0; f < story.size(); ++f)
        if (story[f] != 0) set |= uint64_t{1} << f;
      stories_.Put(set);
      for (uint64_t m = set; m; m &= m - 1)
        stories_.Put(PackedNumbers::Zigzag(story[static_cast<size_t>(__builtin_ctzll(m))]));
      push_back(std::move(e));
    }
    StoryValues Story(size_t i) {
      StoryValues story{};
      uint64_t at = (*this)[i].story;
      for (uint64_t m = stories_.Get(at); m; m &= m - 1)
        story[static_cast<size_t>(__builtin_ctzll(m))] =
            static_cast<int16_t>(PackedNumbers::Unzigzag(stories_.Get(at)));
      return story;
    }
    void clear() { *this = Level(); }
    void swap(Level& other) { std::swap(*this, other); }

   private:
    static_assert(kStoryCount <= 64);
    Blocks<Entry, 12> entries_;
    PackedNumbers stories_;  // in blocks of 64 KiB
  };
  // The successors of one state, in the order of its actions.
  struct Expansion {
    std::vector<ExploreAction> actions;  // without the transition cache
    uint32_t from = kNone;               // with it: the place whose actions they are
    std::vector<Outcome> next;
    std::vector<uint32_t> known;      // the id of each successor known before the batch, else kNone
    std::vector<std::string> packed;  // the snapshot of each successor not known before the batch
    std::vector<uint32_t> places;     // with the transition cache: each successor's place and story
    std::vector<StoryValues> stories;
    // A save and load walks the menu and the dialogs once for each save key (see SaveKey); the
    // state the first walk led to stands for the later ones.
    std::vector<uint8_t> saves;  // the action is a save and load with a key
    std::vector<Hash128> saveKeys;
  };

  static constexpr size_t kMergeAhead = 4;  // states
  void Search(Pool& pool, Level& frontier, std::chrono::steady_clock::time_point started) {
    // A batch gives every thread some states to expand and takes about a quarter of a second,
    // so that the progress line comes on time. While the threads expand one batch, this thread
    // merges the one before. Its size changes no result.
    const size_t threads = players_.size(), fewest = 4 * threads, most = 512 * threads;
    size_t batch = fewest;
    std::vector<std::string> scratch(threads);
    std::vector<Expansion> expansions[2];
    Level next;
    // The batch the threads expand: frontier[begin, begin + count) into expansions[side].
    size_t begin = 0, count = 0;
    int side = 0;
    bool full = false;
    auto begun = started;
    const std::function<void(int, size_t)> expand = [&](int w, size_t i) {
      const auto k = static_cast<size_t>(w);
      if (opt_.cacheTransitions)
        ExpandAt(*players_[k], *codecs_[k], frontier[begin + i].place, frontier.Story(begin + i), scratch[k], expansions[side][i]);
      else Expand(*players_[k], *codecs_[k], frontier[begin + i].packed, scratch[k], full, expansions[side][i]);
    };
    auto start = [&](size_t from) {
      begin = from;
      count = std::min(batch, frontier.size() - from);
      side ^= 1;
      // Kept from batch to batch, so that their tables are reused rather than made again.
      if (expansions[side].size() < count) expansions[side].resize(count);
      // Decided before the batch before it is merged: it only ever asks for more snapshots.
      full = !Room();
      begun = std::chrono::steady_clock::now();
      pool.Start(count, expand);
    };
    auto lastProgress = started;
    while (!frontier.empty()) {
      if (!opt_.cacheTransitions && tuned_ < std::size(kTuneAt) && frontier.size() >= kTuneAt[tuned_]) Tune(frontier);
      if (opt_.cacheTransitions && tuned_ < std::size(kTunePlacesAt) && cache_.Places() >= kTunePlacesAt[tuned_])
        TunePlaces();
      start(0);
      for (;;) {
        pool.Wait();
        const auto now = std::chrono::steady_clock::now();
        const double took = std::chrono::duration<double>(now - begun).count();
        const size_t from = begin, n = count;
        const std::span<Expansion> done(expansions[side].data(), n);
        // What the merge may add, room made before the threads read the tables again.
        visited_.Reserve([&](auto&& may) {
          for (const Expansion& e : done)
            for (size_t k = 0; k < e.next.size(); ++k)
              if (e.known[k] == kNone) may(e.next[k].key);
        });
        resumed_.Reserve([&](auto&& may) {
          for (const Expansion& e : done)
            for (size_t k = 0; k < e.saves.size(); ++k)
              if (e.saves[k]) may(e.saveKeys[k]);
        });
        batch = std::clamp(static_cast<size_t>(static_cast<double>(n) * 0.25 / std::max(took, 1e-6)), fewest, most);
        const bool more = from + n < frontier.size();
        if (more) start(from + n);
        for (size_t i = 0; i < n; ++i) {
          // The slots the merge of a few states on will search, on their way meanwhile.
          if (i + kMergeAhead < n) {
            const Expansion& ahead = done[i + kMergeAhead];
            for (size_t k = 0; k < ahead.next.size(); ++k)
              if (ahead.known[k] == kNone) visited_.Prefetch(ahead.next[k].key);
          }
          Merge(frontier[from + i].id, done[i], next);
          std::string().swap(frontier[from + i].packed);
        }
        // The next line would be late if it waited for the batch after this one.
        if (opt_.progress && std::chrono::duration<double>(now - lastProgress).count() + took >= 1.0) {
          lastProgress = now;
          const double s = std::chrono::duration<double>(now - started).count();
          char line[160];
          std::snprintf(line, sizeof line, "explore: %zu states, %.0f states/s, frontier %zu, %.0f s elapsed\n",
                        states_.size(), static_cast<double>(states_.size()) / std::max(s, 1e-9),
                        frontier.size() - from - n + next.size(), s);
          *opt_.progress << line << std::flush;
        }
        if (!more) break;
      }
      frontier.swap(next);
      next.clear();
    }
  }

  // Packs the frontier again against a dictionary of its own snapshots, taken evenly across it:
  // deeper states share far more with those than with the state after start-up.
  void Tune(Level& frontier) {
    Retune(frontier.size(), kTuneSamples, [&](size_t i) -> std::string_view { return frontier[i].packed; },
           [&](auto&& repack) {
             for (size_t i = 0; i < frontier.size(); ++i) frontier[i].packed = repack(frontier[i].packed);
           });
  }
  // The same for the places of the transition cache, while no thread reads them.
  void TunePlaces() {
    Retune(cache_.Places(), kTunePlaceSamples,
           [&](size_t i) { return cache_.Snapshot(cache_.At(static_cast<uint32_t>(i))); },
           [&](auto&& repack) { cache_.Repack(repack); });
  }
  // Makes a dictionary of the contents of `samples` of `count` packed snapshots (`packedAt`),
  // taken evenly across them, packs every kept one again against it (`each` hands a function
  // from the old bytes to the new to what keeps them), and has every codec pack against it from
  // now on.
  template <class PackedAt, class Each>
  void Retune(size_t count, size_t samples, PackedAt packedAt, Each each) {
    ++tuned_;
    std::string dictionary, raw;
    samples = std::min(samples, count);
    for (size_t i = 0; i < samples; ++i) {
      codecs_[0]->Unpack(packedAt(i * count / samples), raw);
      dictionary += raw;
    }
    dictionary = Codec::Dictionary(dictionary);
    Codec tuned(dictionary);
    each([&](std::string_view packed) {
      codecs_[0]->Unpack(packed, raw);
      return tuned.Pack(raw);
    });
    for (auto& codec : codecs_) codec = std::make_unique<Codec>(dictionary);
  }

  // Runs on a search thread: every action from one state. The set of states known is only read
  // here, while the merge adds to it: a successor already in it needs no snapshot, nor does any
  // once no more may be kept, and one that is missed is merely packed for nothing.
  void Expand(Player& p, Codec& codec, const std::string& packed, std::string& snap, bool full, Expansion& e) const {
    codec.Unpack(packed, snap);
    p.Load(snap);
    e.actions = p.Actions();
    e.next.assign(e.actions.size(), Outcome{});
    e.known.assign(e.actions.size(), kNone);
    e.packed.assign(e.actions.size(), std::string());
    e.saves.assign(e.actions.size(), 0);
    e.saveKeys.resize(e.actions.size());
    for (size_t k = 0; k < e.actions.size(); ++k) {
      if (k > 0) p.Load(snap);
      if (e.actions[k].saveAndLoad && opt_.reduceSavePoints) {
        e.saves[k] = 1;
        e.saveKeys[k] = p.SaveKey();
        if (resumed_.Known(e.saveKeys[k])) continue;  // the merge takes the state of the first walk
      }
      e.next[k] = p.Step(e.actions[k]);
      e.known[k] = visited_.Find(e.next[k].key);
      if (e.next[k].kind == Kind::Play && !full && e.known[k] == kNone)
        e.packed[k] = codec.Pack(p.Snapshot());
    }
  }

  // Expand with the transition cache: an action the engine already carried out at this place,
  // for the values of what it read, is not carried out again.
  void ExpandAt(Player& p, Codec& codec, uint32_t place, const StoryValues& before, std::string& snap,
                Expansion& e) const {
    const Cache::Place& here = cache_.At(place);
    const std::vector<ExploreAction>& actions = cache_.Actions(here);
    snap.clear();
    auto load = [&] {
      if (snap.empty()) codec.Unpack(cache_.Snapshot(here), snap);
      p.Load(snap, before);
    };
    const size_t n = actions.size();
    e.from = place;
    e.next.assign(n, Outcome{});
    e.known.assign(n, kNone);
    e.places.assign(n, kNone);
    e.stories.resize(n);
    e.saves.assign(n, 0);
    e.saveKeys.resize(n);
    for (size_t k = 0; k < n; ++k) {
      const ExploreAction& a = actions[k];
      Cache::Made made;
      const Cache::Way* t = cache_.Find(here, k, before);
      if (t) {
        ++p.counts.reused;
      } else {
        load();
        if (a.saveAndLoad && opt_.reduceSavePoints) {
          e.saves[k] = 1;
          e.saveKeys[k] = p.SaveKey();
          if (resumed_.Known(e.saveKeys[k])) continue;  // the merge takes the state of the first walk
        }
        p.Perform(a);
        ++p.counts.enginesRun;
        const Outcome o = p.Judge();
        const uint32_t to = o.kind == Kind::Play ? PlaceOf(p, codec) : kNone;
        const StoryState& story = p.Story();
        const Cache::Way& way = cache_.Make(made, p.Read(), story.written, before, story.v, to, o);
        t = p.Reusable(a) ? &cache_.Keep(here, k, way) : &way;
      }
      e.next[k] = cache_.ResultOf(*t);
      e.stories[k] = cache_.After(*t, before);
      if (t->to != kNone) {
        e.places[k] = t->to;
        e.next[k].key = FingerprintAt(p, t->to, e.stories[k]);
      }
      e.known[k] = visited_.Find(e.next[k].key);
    }
  }

  // The place the player's game stands at, added when new.
  uint32_t PlaceOf(Player& p, Codec& codec) const {
    const Player::PlaceKey key = p.Place();
    const uint32_t id = cache_.Find(key.identity);
    return id != kNone ? id : cache_.Add(key.identity, codec.Pack(p.PlaceSnapshot()), key.key, key.live, std::move(key.actions),
                                          std::move(key.actionKeys));
  }
  Hash128 FingerprintAt(const Player& p, uint32_t place, const StoryValues& story) const {
    const Cache::Place& at = cache_.At(place);
    return p.Fingerprint(at.key, at.live, story);
  }

  // Runs on the calling thread, batch by batch in the frontier's order. The graph keeps no edge
  // from a state to itself nor a second one to the same state: neither changes what a state
  // reaches nor which states an action enters (and a third of the demo's edges are such).
  void Merge(uint32_t parent, Expansion& e, Level& next) {
    while (levelRows_.size() < levels_.size() && levels_[levelRows_.size()] <= parent) levelRows_.push_back(edges_.Bytes());
    states_[parent].expanded = true;
    ++expanded_;
    uint32_t row[State::kMostEdges];
    uint32_t edges = 0;
    for (size_t k = 0; k < e.next.size(); ++k) {
      ++actionsTried_;
      const uint32_t save = e.saves[k] ? resumed_.Find(e.saveKeys[k]) : kNone;
      const uint32_t resumed = save != kNone ? resumedTo_[save] : kNone;
      uint32_t to = resumed != kNone ? resumed : e.known[k];
      bool added = false;
      if (to == kNone && Room()) to = visited_.FindOrAdd(e.next[k].key, added);
      else if (to == kNone) to = visited_.Find(e.next[k].key);
      if (to == kNone) {
        states_[parent].unknownNext = true;
        complete_ = false;
        continue;
      }
      if (added) {
        AddState(parent, ActionOf(e, k), e.next[k]);
        if (e.next[k].kind == Kind::Play && Depth(to) >= opt_.maxActions) complete_ = false;
        else if (e.next[k].kind == Kind::Play && opt_.cacheTransitions) next.push_back({.id = to, .place = e.places[k]}, e.stories[k]);
        else if (e.next[k].kind == Kind::Play) next.push_back({.id = to, .packed = std::move(e.packed[k])});
      }
      if (e.saves[k] && resumed == kNone) {
        resumed_.Add(e.saveKeys[k]);
        resumedTo_.push_back(to);
      }
      if (to == parent || std::find(row, row + edges, to) != row + edges) continue;
      row[edges++] = to;
      edges_.Add(parent, to);
    }
    states_[parent].edges = edges;
  }

  // Whether one more state may be kept: below the bound, and its standing has an index.
  bool Room() const { return states_.size() < opt_.maxStates && standings_.size() < (size_t{1} << State::kStandingBits); }

  uint32_t AddState(uint32_t parent, uint32_t action, const Outcome& o) {
    const Standing standing{.line = o.line, .action = action, .label = LabelId(o.label), .kind = o.kind};
    auto [it, added] = standingIds_.try_emplace(standing, static_cast<uint32_t>(standings_.size()));
    if (added) standings_.push_back(standing);
    State s;
    s.standing = it->second;
    s.expanded = o.kind != Kind::Play;
    const auto id = static_cast<uint32_t>(states_.size());
    const size_t depth = parent == kNone ? 0 : Depth(parent) + 1;
    if (depth == levels_.size()) levels_.push_back(id);
    if (o.kind == Kind::Fatal || o.kind == Kind::Hang) messageOf_.emplace_back(id, MessageId(o.message));
    states_.push_back(s);
    return id;
  }
  const Standing& StandingOf(uint32_t s) const { return standings_[states_[s].standing]; }

  // The states are added level by level: those of depth d from levels_[d] on.
  size_t Depth(uint32_t id) const {
    return static_cast<size_t>(std::upper_bound(levels_.begin(), levels_.end(), id) - levels_.begin()) - 1;
  }

  // The id of an expansion's action k; those of a list of the places' actions are looked up once.
  uint32_t ActionOf(const Expansion& e, size_t k) {
    if (e.from == kNone) return ActionId(e.actions[k]);
    const Cache::Place& at = cache_.At(e.from);
    if (actionsAt_.size() <= at.list) actionsAt_.resize(at.list + 1);
    std::vector<uint32_t>& ids = actionsAt_[at.list];
    if (ids.empty())
      for (const ExploreAction& a : cache_.Actions(at)) ids.push_back(ActionId(a));
    return ids[k];
  }
  uint32_t ActionId(const ExploreAction& a) {
    auto [it, added] = actionIds_.emplace(ActionKey(a), static_cast<uint32_t>(actions_.size()));
    if (added) actions_.push_back(a);
    return it->second;
  }
  uint32_t MessageId(const std::string& m) {
    auto [it, added] = messageIds_.emplace(m, static_cast<uint32_t>(messages_.size()));
    if (added) messages_.push_back(m);
    return it->second;
  }
  uint16_t LabelId(const std::string& label) {
    auto it = labelIds_.find(label);
    if (it != labelIds_.end()) return it->second;
    const auto id = static_cast<uint16_t>(std::min<size_t>(labels_.size(), UINT16_MAX));
    labels_.push_back(label);
    labelIds_[label] = id;
    return id;
  }

  std::string LineText(int line) const {
    if (line < 1 || static_cast<size_t>(line) > model_.lines.size()) return "";
    return std::string(model_.lines[static_cast<size_t>(line) - 1]);
  }

  // --random: the playthroughs in batches on every thread, each on the thread's own game; their
  // findings are gathered in the playthroughs' order.
  void PlayRandomly(Pool& pool, const Outcome& start, std::chrono::steady_clock::time_point started,
                    ExploreReport& report) {
    PlayFindings findings;
    std::vector<Playthrough> batch;
    const uint64_t size = 4 * players_.size();
    auto lastProgress = started;
    for (uint64_t base = 0; base < opt_.playthroughs; base += size) {
      batch.assign(std::min(size, opt_.playthroughs - base), Playthrough{});
      pool.Run(batch.size(), [&](int w, size_t i) { batch[i] = Walk(*players_[static_cast<size_t>(w)], start, base + i); });
      for (const Playthrough& p : batch) findings.Add(p);
      const auto now = std::chrono::steady_clock::now();
      if (!opt_.progress || now - lastProgress < std::chrono::seconds(1)) continue;
      lastProgress = now;
      char line[160];
      std::snprintf(line, sizeof line, "explore: %llu of %llu playthroughs, %.0f s elapsed\n",
                    static_cast<unsigned long long>(base + batch.size()),
                    static_cast<unsigned long long>(opt_.playthroughs),
                    std::chrono::duration<double>(now - started).count());
      *opt_.progress << line << std::flush;
    }
    findings.Fill(report);
    for (auto& e : report.endings) e.text = LineText(e.line);
    for (auto& f : report.fatals) f.text = LineText(f.line);
    for (auto& l : report.softLocks) {
      l.text = LineText(l.line);
      l.captions = Describe(l.path);
    }
    SortByPlace(report);
    Unreached(report);
  }

  // Playthrough `index`: from the start, an action drawn at random among those the search would
  // try, until an ending, a fatal error, no action left or the step limit.
  Playthrough Walk(Player& player, const Outcome& start, uint64_t index) const {
    player.Load(root_);
    PlayRandom random(opt_.seed, index);
    Playthrough p;
    p.steps.push_back({ExploreAction{}, start.key, start.line, start.label});
    for (;;) {
      const std::vector<ExploreAction> acts = player.Actions();
      if (acts.empty() || p.steps.size() > opt_.maxSteps) {
        Probe(player, p);
        return p;
      }
      const ExploreAction& a = acts[random.Below(acts.size())];
      const Outcome o = player.Step(a);
      p.steps.push_back({a, o.key, o.line, o.label});
      if (o.kind == Kind::Play) continue;
      if (o.kind == Kind::Done || o.kind == Kind::WrongCode) {
        p.end = Playthrough::End::Ending;
        p.kind = EndingName(o.kind);
      } else {
        p.end = Playthrough::End::Fatal;
        p.message = o.message;
        p.hang = o.kind == Kind::Hang;
      }
      return p;
    }
  }

  // Searches on from the state a playthrough stopped in, up to kProbeStates states. When that
  // search finishes and nothing in it ends the story, the playthrough is soft-locked; it was from
  // the first of its steps from which the same holds (once locked, every later step is too).
  void Probe(Player& player, Playthrough& p) const {
    std::unordered_set<Hash128, HashOf> seen;
    p.end = Playthrough::End::Limit;
    if (!Closed(player, p.steps.back().key, seen)) return;
    p.end = Playthrough::End::SoftLock;
    while (!seen.count(p.steps[p.lockedFrom].key)) ++p.lockedFrom;
    size_t lo = 0, hi = p.lockedFrom;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      player.Load(root_);
      for (size_t i = 1; i <= mid; ++i) player.Perform(p.steps[i].action);
      seen.clear();
      if (Closed(player, p.steps[mid].key, seen)) hi = mid;
      else lo = mid + 1;
    }
    p.lockedFrom = lo;
  }

  // Whether every state reachable from the game's state (whose key is `key`; all kept in `seen`)
  // is one of at most kProbeStates states, none of which ends the story.
  bool Closed(Player& player, const Hash128& key, std::unordered_set<Hash128, HashOf>& seen) const {
    seen.insert(key);
    std::vector<std::string> queue{player.Snapshot()};
    for (size_t at = 0; at < queue.size(); ++at) {
      const std::string snap = std::move(queue[at]);
      player.Load(snap);
      const std::vector<ExploreAction> acts = player.Actions();
      for (size_t k = 0; k < acts.size(); ++k) {
        if (k > 0) player.Load(snap);
        const Outcome o = player.Step(acts[k]);
        if (o.kind != Kind::Play) return false;  // a way to an end
        if (!seen.insert(o.key).second) continue;
        if (seen.size() > kProbeStates) return false;
        queue.push_back(player.Snapshot());
      }
    }
    return true;
  }

  // The way the search found a state by, once FindParents has been asked for it.
  std::vector<ExploreAction> PathTo(uint32_t id) const {
    std::vector<ExploreAction> path;
    for (uint32_t s = id; s != 0; s = parentOf_.at(s)) path.push_back(actions_[StandingOf(s).action]);
    std::reverse(path.begin(), path.end());
    return path;
  }

  // The state each of `wanted` was found from, and so on up to the start, into parentOf_. That
  // is the first state in id order with an edge to it: the search numbers a state as the first
  // edge to it is merged, level by level in id order, and keeps that edge. It lies in the level
  // before; one sweep up the levels reads the rows of each once at most.
  void FindParents(const std::vector<uint32_t>& wanted) {
    std::vector<std::vector<uint32_t>> look(levels_.size());  // per level, the states asked for
    for (const uint32_t s : wanted)
      if (s != 0) look[Depth(s)].push_back(s);
    for (size_t d = look.size(); d-- > 1;) {
      std::vector<uint32_t>& here = look[d];
      std::erase_if(here, [&](uint32_t s) { return parentOf_.count(s) > 0; });
      std::sort(here.begin(), here.end());
      here.erase(std::unique(here.begin(), here.end()), here.end());
      size_t left = here.size();
      EdgeRows::Cursor c{levelRows_[d - 1], 0};
      for (uint32_t from = levels_[d - 1]; left > 0 && from < levels_[d]; ++from) {
        c = edges_.Row(c.at, from);
        for (uint32_t k = 0; k < states_[from].edges; ++k)
          if (const uint32_t to = edges_.Next(c); std::binary_search(here.begin(), here.end(), to) &&
                                                 parentOf_.emplace(to, from).second) {
            --left;
            if (d > 1) look[d - 1].push_back(from);
          }
      }
    }
  }

  void Analyse(ExploreReport& r) {
    const size_t n = states_.size();
    r.states = n;
    r.expanded = expanded_;
    r.actionsTried = actionsTried_;
    r.complete = complete_;
    // The endings, one per kind and line, each with its first state (one of the shallowest: the
    // ids go level by level) and its number among the targets the states may reach, after 0:
    // an end of some kind or a part not explored.
    std::map<std::pair<Kind, int>, std::pair<uint32_t, size_t>> ends;
    for (uint32_t s = 0; s < n; ++s)
      if (const Standing& st = StandingOf(s); st.kind == Kind::Done || st.kind == Kind::WrongCode)
        ends.try_emplace({st.kind, st.line}, s, 0);
    size_t targets = 1;
    for (auto& [what, end] : ends) end.second = targets++;
    const Reach reach(static_cast<uint32_t>(n), [&](uint32_t s) { return uint32_t{states_[s].edges}; }, edges_, targets,
                      [&](uint32_t s, auto&& mark) {
      const Standing& st = StandingOf(s);
      if (st.kind != Kind::Play || !states_[s].expanded || states_[s].unknownNext) mark(0);
      if (const Kind k = st.kind; k == Kind::Done || k == Kind::WrongCode) mark(ends.at({k, st.line}).second);
    });
    std::vector<uint32_t> found;  // the state of each finding, in the order of the findings
    for (const auto& [what, end] : ends) {
      ExploreReport::Ending e;
      e.kind = EndingName(what.first);
      e.line = what.second;
      e.text = LineText(what.second);
      e.states = reach.Count(end.second);
      found.push_back(end.first);
      r.endings.push_back(std::move(e));
    }
    for (uint32_t s = 0; s < n; ++s) {
      const Standing& st = StandingOf(s);
      if (st.kind != Kind::Fatal && st.kind != Kind::Hang) continue;
      ExploreReport::Fatal f;
      f.message = messages_[std::lower_bound(messageOf_.begin(), messageOf_.end(), std::pair{s, 0u})->second];
      f.line = st.line;
      f.text = LineText(st.line);
      found.push_back(s);
      f.hang = st.kind == Kind::Hang;
      r.fatals.push_back(std::move(f));
    }
    // Soft-locks: states from which nothing ends the story, entered by an action from one from
    // which something can (or the start), grouped by the line where the story stands when it
    // first gets there (entered through k2a or k2, it is one place), named by the section of the
    // state the shortest way in enters. Every edge in counts, not only the one a state was found
    // by: merged states are entered along the ways of all they stand for.
    struct Way {
      uint32_t depth, from, state;  // from = kNone: the start
    };
    std::map<int, std::pair<Way, uint64_t>> at;  // per line: the shortest way in, the states entered
    std::vector<bool> entered(n, false);
    // The bits first: far fewer bytes than the states, and they settle it for nearly every state.
    auto locked = [&](uint32_t s) { return !reach.Has(s, 0) && StandingOf(s).kind == Kind::Play; };
    auto enter = [&](const Way& w) {
      auto [it, added] = at.try_emplace(StandingOf(w.state).line, w, 0);
      if (!added && w.depth < it->second.first.depth) it->second.first = w;
      if (!entered[w.state]) ++it->second.second;
      entered[w.state] = true;
    };
    EdgeRows::Cursor row{0, 0};
    for (uint32_t s = 0; s < n; ++s) {
      if (s == 0 && locked(s)) enter({0, kNone, s});
      const bool mayEnd = StandingOf(s).kind == Kind::Play && reach.Has(s, 0);
      row = edges_.Row(row.at, s);
      for (uint32_t k = 0; k < states_[s].edges; ++k)
        if (const uint32_t w = edges_.Next(row); mayEnd && locked(w)) enter({static_cast<uint32_t>(Depth(s) + 1), s, w});
    }
    std::vector<uint32_t> ways = found;
    for (const auto& [line, way] : at) {
      ways.push_back(way.first.state);
      if (way.first.from != kNone) ways.push_back(way.first.from);
    }
    FindParents(ways);
    size_t k = 0;
    for (auto& e : r.endings) e.path = PathTo(found[k++]);
    for (auto& f : r.fatals) f.path = PathTo(found[k++]);
    for (const auto& [line, way] : at) {
      const Way& w = way.first;
      ExploreReport::SoftLock l;
      l.label = labels_[StandingOf(w.state).label];
      l.line = line;
      l.text = LineText(line);
      l.path = w.from == kNone ? PathTo(w.state) : PathInto(w.from, w.state);
      l.captions = Describe(l.path);
      l.states = way.second;
      r.softLocks.push_back(std::move(l));
    }
    SortByPlace(r);
    Unreached(r);
  }

  // Labels in the index that no jump reached.
  void Unreached(ExploreReport& r) const {
    std::unordered_set<std::string> reached;
    for (const auto& p : players_) reached.insert(p->Reached().begin(), p->Reached().end());
    for (const ScriptModel::Label& l : model_.labels)
      if (l.indexLine <= 200 && !reached.count(l.name + ":") &&
          std::find(r.unreached.begin(), r.unreached.end(), l.name) == r.unreached.end())
        r.unreached.push_back(l.name);
  }

  // The way to `from` and on by its first action that leads to `to`, replayed from the start to
  // tell which; the way `to` was found by when no action there leads to it again. The
  // fingerprints of the search are gone by now: that of `to` is taken again by replaying the way
  // it was found by, and compared with each outcome.
  std::vector<ExploreAction> PathInto(uint32_t from, uint32_t to) {
    std::vector<ExploreAction> found = PathTo(to);
    Player* p = Replay(found);
    if (!p) return found;
    const Hash128 target = p->Classify().key;
    std::vector<ExploreAction> path = PathTo(from);
    Replay(path);
    const std::string there = p->Snapshot();
    const std::vector<ExploreAction> acts = p->Actions();
    for (size_t k = 0; k < acts.size(); ++k) {
      if (k > 0) p->Load(there);
      if (p->Step(acts[k]).key != target) continue;
      path.push_back(acts[k]);
      return path;
    }
    return found;
  }

  // The first player at the end of a path played from the start; none without a start to play from.
  Player* Replay(const std::vector<ExploreAction>& path) {
    if (root_.empty()) return nullptr;
    Player& p = *players_[0];
    p.Load(root_);
    for (const ExploreAction& a : path) p.Perform(a);
    return &p;
  }

  // The enabled controls at the end of a path, replayed from the start.
  std::string Describe(const std::vector<ExploreAction>& path) {
    Player* replayed = Replay(path);
    if (!replayed) return "";
    Player& p = *replayed;
    std::string s;
    for (const ExploreAction& a : p.Actions()) s += (s.empty() ? "" : ", ") + Cp1252ToUtf8(a.caption);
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
  std::unique_ptr<StoryLiveness> liveness_;
  std::vector<std::unique_ptr<Player>> players_;
  std::vector<std::unique_ptr<Codec>> codecs_;  // one for each player
  Blocks<State, 16> states_;  // in id order; growing never copies them
  std::vector<Standing> standings_;  // each one seen once, by its index in a State
  std::unordered_map<Standing, uint32_t, StandingHash> standingIds_;
  std::vector<uint32_t> levels_;  // the first state of each depth
  std::vector<uint64_t> levelRows_;  // the byte of edges_ the rows of each depth begin at
  std::unordered_map<uint32_t, uint32_t> parentOf_;  // the state each was found from, for the report's ways
  std::vector<std::pair<uint32_t, uint32_t>> messageOf_;  // fatal state -> message, in id order
  Visited visited_{opt_.maxStates};
  Visited resumed_;  // the save keys walked
  std::deque<uint32_t> resumedTo_;  // for each, the state its load resumes
  EdgeRows edges_;  // the successors of each expanded state, in id order
  using Cache = TransitionCache<ExploreAction, Outcome, OutcomeHash>;
  mutable Cache cache_;  // shared by the search threads
  std::vector<std::vector<uint32_t>> actionsAt_;  // the ids of each list of the places' actions, once merged
  std::vector<ExploreAction> actions_;
  std::unordered_map<std::string, uint32_t> actionIds_;
  std::vector<std::string> messages_;
  std::unordered_map<std::string, uint32_t> messageIds_;
  std::string root_;  // the state right after start-up
  std::string coverageSource_;  // the file the tracefile names
  int coverageOffset_ = 0;      // its line of body line n is n + this
  std::vector<std::string> labels_;
  std::unordered_map<std::string, uint16_t> labelIds_;
  // The frontier sizes at which its snapshots are packed against a new dictionary of them, and
  // with the transition cache the numbers of places at which theirs are; how many snapshots make
  // the dictionary. The places span far more of the story than a level: more of them pay (the
  // demo to 70 actions, 84,256 places: 422 bytes a place packed against the state after start-up,
  // 140 against 64 of them, 110 against 256, 100 against 1,024, each dictionary kept by every
  // thread).
  static constexpr size_t kTuneAt[] = {64, 4096};
  static constexpr size_t kTunePlacesAt[] = {4096, 65536};
  static constexpr size_t kTuneSamples = 64, kTunePlaceSamples = 256;
  size_t tuned_ = 0;
  uint64_t expanded_ = 0;
  uint64_t actionsTried_ = 0;
  bool complete_ = true;
};


// The cores this process may run on.
int Cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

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
  const std::pair<bool, const char*> names[] = {
      {o.reduceDeadStory, "dead story integers"},
      {o.reduceDeadStory && o.reduceIfChains, "*IF chains that only choose narration"},
      {o.reduceDeadStory && o.reduceOffers, "offers worded alone"},
      {o.reduceCode, "code digits right or wrong"},
      {o.reducePocket, "pocket rows"},
      {o.reduceModeWord, "menu keyword digit, give or other"},
      {o.reduceCodeWindow, "a revealed digit's window as closed"},
      {o.reducePictures, "dead picture variables"},
      {o.reduceAnyOf, "flags read only together as their OR"},
      {o.reduceSubSections, "sub-sections as the label they save"},
      {o.reduceSavePoints && o.savePoints && o.playthroughs == 0, "save points once per saved game"}};
  std::string s;
  for (const auto& [on, name] : names)
    if (on) s += (s.empty() ? "" : ", ") + std::string(name);
  return s.empty() ? "none" : s;
}

// The bound an incomplete search stopped at.
std::string Bound(const ExploreOptions& o) {
  if (o.maxActions == UINT64_MAX) return "--max-states " + std::to_string(o.maxStates);
  return "--max-states " + std::to_string(o.maxStates) + " or --max-actions " + std::to_string(o.maxActions);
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
  // What an ending's and a soft-lock's count counts.
  const std::string counted = r.playthroughs > 0 ? "playthroughs" : "states";
  for (const auto& e : r.endings)
    endings.push_back(JsonObject({{"kind", JsonQuote(e.kind)}, {"at", PlaceJson(e.line, e.text)},
                                  {counted, std::to_string(e.states)}, {"shortest", ActionsJson(e.path)}}));
  for (const auto& f : r.fatals)
    fatals.push_back(JsonObject({{"message", JsonQuote(Cp1252ToUtf8(f.message))}, {"at", PlaceJson(f.line, f.text)},
                                 {"hang", JsonBool(f.hang)}, {"shortest", ActionsJson(f.path)},
                                 {"repro", JsonQuote(f.repro)}}));
  for (const auto& l : r.softLocks)
    locks.push_back(JsonObject({{"section", JsonQuote(Cp1252ToUtf8(l.label))}, {"at", PlaceJson(l.line, l.text)},
                                {counted, std::to_string(l.states)}, {"controls", JsonQuote(l.captions)},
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
  if (r.playthroughs > 0)
    fields.emplace_back("random", JsonObject({{"playthroughs", std::to_string(r.playthroughs)},
                                              {"max_steps", std::to_string(o.maxSteps)},
                                              {"actions", std::to_string(r.actionsTried)},
                                              {"at_step_limit", std::to_string(r.atStepLimit)}}));
  return JsonObject(fields) + "\n";
}

std::string FormatReport(const ExploreReport& r, const ExploreOptions& o) {
  const bool random = r.playthroughs > 0;
  std::string s = random ? "played " + std::to_string(r.playthroughs) + " random playthroughs of at most " +
                               std::to_string(o.maxSteps) + " actions, seed " + std::to_string(o.seed) + ": " +
                               std::to_string(r.actionsTried) + " actions, " + std::to_string(r.states) +
                               " distinct states, " + std::to_string(r.atStepLimit) + " stopped at the step limit\n"
                         : "explored " + std::to_string(r.states) + " states" +
                               (r.complete ? "" : " (stopped at " + Bound(o) + ")") +
                               ", seed " + std::to_string(o.seed) + "\n";
  const std::string counted = random ? " playthrough" : " state";
  s += "endings: " + std::to_string(r.endings.size()) + "\n";
  for (const auto& e : r.endings)
    s += "  " + e.kind + " " + Where(e.line, e.text) + (random ? ": reached by " : ": reached from ") +
         std::to_string(e.states) + counted + (e.states == 1 ? "" : "s") + "; shortest " + PathText(e.path) + "\n";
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
       {"--max-states", cli::Kind::Count, "N", "stop after N distinct states (default 100000000; at most 4294967294)", false, 1},
       {"--max-actions", cli::Kind::Count, "N", "expand no state N actions from the start (default: no bound)"},
       {"--seed", cli::Kind::Count, "N", "seed of the random draws (default 1)"},
       {"--jobs", cli::Kind::Count, "N", "search on N threads (default: every core); the report is the same", false, 1},
       {"--repro", cli::Kind::Text, "DIR", "write an action file for each fatal error and soft-lock into DIR"},
       {"--no-reduce", cli::Kind::Switch, "", "merge only states that are equal in everything the story keeps"},
       {"--no-cache", cli::Kind::Switch, "", "carry out every action of every state (slower; the report is the same)"},
       {"--random", cli::Kind::Count, "N", "play N seeded random playthroughs instead of every choice", false, 1},
       {"--max-steps", cli::Kind::Count, "N", "a random playthrough stops after N actions (default 1000)", false, 1},
       {"--coverage", cli::Kind::Text, "FILE", "write an lcov tracefile of the lines read to FILE and list those never read"},
       {"--source", cli::Kind::Text, "SRC", "the story source KMWIN.dat was built from: the tracefile names its lines"},
       {"--json", cli::Kind::Switch, "", "print the report as one JSON object"}},
      {},
      0,
      "It plays the game through every choice a player can make, merging states that behave the same, and\n"
      "reports the endings, fatal errors, hangs, soft-locks and the labels never reached.\n"
      "States are told apart by 70 bits of a hash of what decides the rest of the game: two different\n"
      "states share them with a probability of about n*n/2^71 for n states (about 3e-7 for 26.5 million,\n"
      "4e-6 for 100 million, the default bound); the threads share one set of these fingerprints, and\n"
      "the transition cache tells its places (the demo has about half a million) apart by the same 70 bits.\n"
      "Reductions (all on unless --no-reduce): story integers that nothing later can read for a decision\n"
      "(a jump, an *IF, a *KEY offer, a choice effect, the code entry) are left out, where an *IF whose\n"
      "ways, through the *IF blocks after it, come to the same line or label for every caption decides\n"
      "nothing (its ways differ in narration alone), and an integer a *KEY generator reads only to word\n"
      "an answer (\"Use ruler\" or \"Push door\") counts only where the caption is read at the *KEY block\n"
      "or *DONE that either answer's click comes to, neither being a choice with an effect, through the\n"
      "same labels and the same commands, passing only text, *IF blocks, jumps and commands that draw\n"
      "or play a sound (a check such as \"Nothing special\" always leaves the same word there); and\n"
      "only when no reply can be showing at the generator's menu and every way on from it gives each\n"
      "answer button a new caption (a menu) or ends the game before the player can click again; the guard\n"
      "code's digits count only as revealed or not, since the explorer types the right digit or\n"
      "a wrong one, the pocket rows the menu lists are left out, and with the menu closed its keyword\n"
      "counts only as \"digit\", \"give\" or other, and the section label counts as the label a game\n"
      "saved there resumes at (k1b saves k1). A revealed digit's window left open counts as closed, as its\n"
      "OK leaves it (a code entry takes such a window over), and the picture variables (the bank slot, the\n"
      "frame and repeat counters, the effect delay) count only where a later command or a running effect\n"
      "can read them before it writes them; what an effect's ticks read chooses only its frames and when\n"
      "it ends, and counts only where a fly effect, which runs on beside the script, may still run. Flags\n"
      "that every decision reads only together, as whether any of them is 1, and that nothing sets to\n"
      "anything but 1 (BoughtTobbin and BoughtPellow, read by \"checkbuddah\"), count only as their OR. A save\n"
      "point walks the menu and the dialogs once for each saved game and state the load leaves as it was;\n"
      "later ones with the same lead to the same resumed state.\n"
      "An action is carried out once for each place (the state but its story integers) and values of the\n"
      "story integers it read before writing them; every other state at that place with those values\n"
      "takes what it did (--no-cache carries out every one).\n"
      "With --random N, each playthrough plays from the start, drawing each action uniformly among those\n"
      "the search would try (the enabled buttons, the right or a wrong digit, a save and load), until an\n"
      "ending, a fatal error or the step limit; one that stops at the limit or with nothing to do searches on\n"
      "from there, through 256 states at most, and when nothing there can end the story it is a soft-lock.\n"
      "The actions depend only on --seed and the playthrough's number, so the report is the same for any\n"
      "--jobs; each finding shows the shortest way a playthrough took there, its loops cut out. Only the\n"
      "fingerprints of the states passed are kept, so --max-states does not apply.\n"
      "With --coverage, a line counts as reached when the interpreter reads it in any state explored (or\n"
      "any playthrough); blank lines and a label's own line (a jump passes over it) do not count; the *IF\n"
      "chains and offers worded alone are not merged then, since their ways read different narration. The\n"
      "tracefile names the story source given with --source (it must build to exactly this KMWIN.dat), else\n"
      "KMWIN.dat itself; genhtml FILE renders it, with each section as a function.\n"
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
  if (opt.maxStates >= kNone) {  // states are numbered in 32 bits, kNone is none
    err << "kelc explore: --max-states: at most " << kNone - 1 << '\n';
    return 2;
  }
  opt.maxActions = args.Count("--max-actions", opt.maxActions);
  opt.seed = args.Count("--seed", opt.seed);
  opt.playthroughs = args.Count("--random", 0);
  opt.maxSteps = args.Count("--max-steps", opt.maxSteps);
  opt.coverageFile = args.Text("--coverage");
  // These two merge states whose ways read different narration: with a tracefile, every line
  // that some state can read is read.
  if (!opt.coverageFile.empty()) opt.reduceIfChains = opt.reduceOffers = false;
  opt.sourceFile = args.Text("--source");
  opt.jobs = static_cast<int>(std::min<uint64_t>(args.Count("--jobs", Cores()), 1024));
  if (args.Has("--no-reduce")) opt.ReduceNothing();
  opt.cacheTransitions = !args.Has("--no-cache");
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
