#include "liveness.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string_view>

#include "check.h"
#include "commands/choices.h"
#include "commands/interpreter.h"
#include "commands/vocabulary.h"
#include "commands/key.h"
#include "game/game.h"

namespace km {

// What an entry of the check table does, learnt by running it.
struct KeyEntryRun {
  KeyEnds ends = KeyEnds::Continue;
  std::vector<std::string> firstLines;  // a generator: every first line it can leave in slot 0
  std::vector<int> fields;  // what it reads
  // A generator, once for each combination of the values of `fields` (the first field varying
  // fastest): the story it was run on and left, and the four slots it left.
  struct Combo {
    StoryState before, after;
    std::array<std::string, 4> slots;
  };
  std::vector<Combo> combos;
};

namespace {

bool Begins(std::string_view s, const char* prefix) { return s.starts_with(prefix); }


// Runs each entry of the check table, a generator over the values of what it reads (flags are
// tested against 0, 1 and 2), to learn how it ends and what it can offer.
std::vector<KeyEntryRun> RunEntries(Game& g) {
  const auto table = KeyTable();
  std::vector<KeyEntryRun> out(table.size());
  const StoryState story = g.story;
  const auto slots = g.KeyLines;
  const std::string caption = g.ChoiceCaption;
  for (size_t i = 0; i < table.size(); ++i) {
    const KeyEntry& e = table[i];
    KeyEntryRun& run = out[i];
    for (int f = 0; f < kStoryCount; ++f)
      if (e.reads >> f & 1) run.fields.push_back(f);
    size_t combos = 1;
    for (size_t k = 0; k < run.fields.size(); ++k) combos *= 3;
    std::set<std::string> seen;
    for (size_t c = 0; c < combos; ++c) {
      g.story.Reset();
      size_t rest = c;
      for (int f : run.fields) {
        g.story.v[static_cast<size_t>(f)] = static_cast<int16_t>(rest % 3);
        rest /= 3;
      }
      KeyEntryRun::Combo combo{g.story, {}, {}};
      g.KeyLines = {e.name, "", "", "", ""};
      run.ends = e.action(g);
      if (run.ends != KeyEnds::Generator) break;
      seen.insert(g.KeyLines[0]);
      combo.after = g.story;
      std::copy_n(g.KeyLines.begin(), 4, combo.slots.begin());
      run.combos.push_back(std::move(combo));
    }
    run.firstLines.assign(seen.begin(), seen.end());
  }
  g.story = story;
  g.KeyLines = slots;
  g.ChoiceCaption = caption;
  return out;
}

// The row a line starts, if any.
const CommandRow* RowOf(std::string_view line) {
  if (line.size() < 2 || line[0] != '*') return nullptr;
  for (const CommandRow& r : kCommands)
    if (line.compare(0, r.n, r.keyword) == 0) return &r;
  return nullptr;
}

// A timed effect hands control back, and its end clicks the first answer; one that does not wait
// for its end unlocks the answers when it ends.
bool Timed(std::string_view keyword) {
  static constexpr std::string_view kTimed[] = {"*FLOAT", "*FLY", "*PFADE", "*RFADE", "*FLICKER", "*FLASH"};
  return std::find(std::begin(kTimed), std::end(kTimed), keyword) != std::end(kTimed);
}

// The timed effects but the fly effect end the interpreter run: the next starts at their end.
bool HandsBack(std::string_view keyword) { return Timed(keyword) && keyword != "*FLY"; }

// The commands an answer's way may pass on the way to the next menu: they read neither the
// caption nor the answers' captions, and hand control back to the player neither (only blocks,
// *IF, jumps, *DONE and the timed effects do one or the other).
bool PassesOn(const CommandRow& row) {
  return row.block == Block::None && row.inl != Inline::Label && row.inl != Inline::IfText &&
         std::string_view(row.keyword) != "*DONE" && !Timed(row.keyword);
}

constexpr LiveMask P(std::initializer_list<PictureVar> vars) {
  LiveMask m = 0;
  for (PictureVar v : vars) m |= LivePicture(v);
  return m;
}

// What a command reads of the picture variables before it writes them and what it always writes.
// The ticks of an effect read the counters only to choose the frames they draw and when the
// effect ends, which decides nothing while no other effect runs: the player waits for its end
// in any case. Only a fly effect runs on beside the script and unlocks the buttons when it ends,
// so where one may still run, what the ticks of an effect started then read counts too
// (`timing`). The commands with a slot digit all write SlotNumber.
struct PictureUse {
  std::string_view keyword;
  LiveMask reads, timing, writes;
};
using PV = PictureVar;
constexpr LiveMask kEffectWrites = P({PV::RepeatNumber, PV::RepeatCount, PV::FrameDelay});
constexpr LiveMask kWalkReads = P({PV::FrameCount});  // a guest walk's frames; the player's own ignore it
constexpr PictureUse kPictureUses[] = {
    {"*XLOADGUEST", P({PV::SlotNumber}), 0, P({PV::FrameCount})},
    {"*LOADGUEST", 0, 0, P({PV::SlotNumber, PV::FrameCount})},
    {"*PLOAD", 0, 0, P({PV::SlotNumber, PV::FrameCount})},
    {"*LOADBMP", 0, 0, P({PV::SlotNumber, PV::FrameCount})},
    {"*FLOAT", 0, P({PV::FrameCount}), kEffectWrites | P({PV::FrameNumber})},
    {"*PFADE", 0, P({PV::FrameCount}), kEffectWrites | P({PV::FrameNumber})},
    {"*RFADE", 0, P({PV::FrameCount}), kEffectWrites | P({PV::FrameNumber})},
    {"*FLASH", 0, P({PV::FrameCount, PV::FrameNumber}), kEffectWrites},
    {"*FLICKER", 0, P({PV::FrameNumber}), kEffectWrites | P({PV::FrameCount})},
    // Its ticks draw frame 1 if FrameNumber was 0, else frame 0, and leave it so: what it reads
    // chooses a frame, and how long it runs is its own.
    {"*FLY", 0, 0, kEffectWrites},
    {"*GRIGHT", kWalkReads, 0, 0},
    {"*GLEFT", kWalkReads, 0, 0},
    {"*XGLEFT", kWalkReads, 0, 0},
    {"*GUP", kWalkReads, 0, 0},
    {"*GDOWN", kWalkReads, 0, 0},
};

// How many ticks an effect's timer runs and which of its first two lines holds the delay: a pass
// over the frames takes `perFrame` ticks per frame of FrameCount plus `extra`, less the
// FrameNumber it starts from where it counts on from it (`fromNumber`), 1 at least; the repeats
// line gives the passes (1 at least). A fly effect runs `extra` ticks more than its repeats.
struct EffectLength {
  std::string_view keyword;
  bool delayFirst;
  int perFrame, extra;
  bool fromNumber, onePass;
};
constexpr EffectLength kEffectLengths[] = {
    {"*FLOAT", false, 1, 1, false, false}, {"*PFADE", false, 1, 1, false, false},
    {"*RFADE", false, 1, 0, false, false}, {"*FLASH", false, 1, 1, true, false},
    {"*FLICKER", true, 0, 2, true, false}, {"*FLY", true, 0, 2, false, true},
};
// The commands that set FrameCount: from their first argument line, or to `fixed`.
struct FrameCountSetter {
  std::string_view keyword;
  bool fromLine;
  int fixed;
};
constexpr FrameCountSetter kFrameCountSetters[] = {
    {"*LOADGUEST", true, 0}, {"*PLOAD", true, 0}, {"*LOADBMP", true, 0}, {"*XLOADGUEST", false, 1}, {"*FLICKER", false, 1},
};

}  // namespace

// Whether every run of the effects between two menus ends within the settle, whatever the frame
// counters the script can leave: then the player acts only once every effect has ended, and an
// effect's frame and repeat counters choose only the frames it draws. Otherwise how long one runs
// decides whether the player has to wait for it, so it counts for control. The runs are summed as
// if each effect, a fly effect too, started when the one before ended.
bool StoryLiveness::EffectsEndInSettle() const {
  const size_t n = m_.lines.size();
  auto number = [&](size_t k) { return k < n ? static_cast<double>(WholeNumber(std::string(m_.lines[k]))) : 0.0; };
  double countMax = 0, countMin = 0;  // FrameCount starts at 0
  for (size_t at = 0; at < n; ++at)
    if (const CommandRow* row = RowOf(m_.lines[at]))
      for (const FrameCountSetter& s : kFrameCountSetters)
        if (s.keyword == row->keyword) {
          const double c = s.fromLine ? number(at + 1) : s.fixed;
          countMax = std::max(countMax, c);
          countMin = std::min(countMin, c);
        }
  // FrameNumber is left 0 or 1, at FrameCount or one past it, or one below it by a backward pass.
  const double numberMin = std::min(0.0, countMin - 1);
  const double limit = static_cast<double>(refine_.settleMs);
  std::vector<double> lasts(nodes_.size(), 0);
  for (size_t at = 0; at < n; ++at) {
    const CommandRow* row = RowOf(m_.lines[at]);
    for (const EffectLength& e : kEffectLengths) {
      if (m_.lines[at].find(e.keyword) == std::string_view::npos) continue;
      if (!row || row->keyword != e.keyword) return false;  // one started from a handler's leftovers
      const double delay = number(at + (e.delayFirst ? 1 : 2)), repeats = number(at + (e.delayFirst ? 2 : 1));
      const double pass = std::max(1.0, e.perFrame * countMax + e.extra - (e.fromNumber ? numberMin : 0));
      const double ticks = e.onePass ? std::max(1.0, repeats + e.extra) : pass * std::max(1.0, repeats);
      lasts[at] = ticks * std::max(1.0, delay);
      if (!(lasts[at] <= limit)) return false;
    }
  }
  // The longest time reading can come to at each line since the last menu; a loop through an
  // effect without a menu grows it past the settle.
  std::vector<double> since(nodes_.size(), 0);
  std::vector<size_t> work;
  for (size_t k = 0; k < nodes_.size(); ++k)
    if (lasts[k] > 0) work.push_back(k);
  while (!work.empty()) {
    const size_t k = work.back();
    work.pop_back();
    if (nodes_[k].menu) continue;
    const double out = since[k] + lasts[k];
    if (!(out <= limit)) return false;
    for (const Edge& e : nodes_[k].edges)
      if (e.to < since.size() && since[e.to] < out) {
        since[e.to] = out;
        work.push_back(e.to);
      }
  }
  return true;
}

// The lines read while a fly effect may still run: from each *FLY on, up to the menus, where the
// player acts only once every effect has ended. Where an effect may outlast the settle, everywhere.
std::vector<bool> StoryLiveness::FlyMayRun() const {
  const size_t n = m_.lines.size();
  if (!EffectsEndInSettle()) return std::vector<bool>(nodes_.size(), true);
  std::vector<bool> flying(nodes_.size(), false);
  std::vector<size_t> work;
  for (size_t at = 0; at < n; ++at) {
    const CommandRow* row = RowOf(m_.lines[at]);
    if (row && std::string_view(row->keyword) == "*FLY") work.push_back(at);
  }
  while (!work.empty()) {
    const size_t k = work.back();
    work.pop_back();
    if (flying[k]) continue;
    flying[k] = true;
    if (nodes_[k].menu) continue;
    for (const Edge& e : nodes_[k].edges) work.push_back(e.to);
  }
  return flying;
}

// The picture variables read at line `at` (`flying`: a fly effect may run then) and those the
// first row there always writes. After a handler the rows below it are tried against what it
// left of its line or its last argument line, and those may read on: a reader's keyword anywhere
// in the line or in the argument lines of the rows that may run counts as read there.
void StoryLiveness::PictureReads(size_t at, bool flying, LiveMask& gen, LiveMask& kill) const {
  gen = kill = 0;
  const size_t n = m_.lines.size();
  for (size_t j = at, last = at; j < n && j <= last; ++j) {
    if (const CommandRow* r = RowOf(m_.lines[j])) last = std::max(last, j + std::strlen(r->lines));
    for (const PictureUse& u : kPictureUses) {
      const LiveMask reads = u.reads | (flying ? u.timing : 0);
      if (reads && m_.lines[j].find(u.keyword) != std::string_view::npos) gen |= reads;
    }
  }
  const CommandRow* row = at < n ? RowOf(m_.lines[at]) : nullptr;
  if (!row) return;
  if (row->inl == Inline::SlotDigit) kill |= LivePicture(PictureVar::SlotNumber);
  for (const PictureUse& u : kPictureUses)
    if (u.keyword == row->keyword) kill |= u.writes;
}

StoryLiveness::StoryLiveness(const ScriptModel& model, Game& scratch, LivenessRefinements refine)
    : m_(model), refine_(refine), runs_(RunEntries(scratch)) {
  for (std::string_view line : m_.lines)
    if (line.find("Go on") != std::string_view::npos) goOn_ = true;
  Build(false);
  RepliesShown();
  runaway_ = RunawayLines();
  // The wordings count only at menus where no reply can be showing: the graph is the same, only
  // what its edges read changes.
  if (refine_.offerWords && !goOn_) {
    Build(true);
    RepliesShown();
  }
  ReadAllOnRunaways();
  if (refine_.savePoints) AddLoads();
  Solve();
}

StoryLiveness::~StoryLiveness() = default;

namespace {
// A line that does nothing the state key sees: text, a label line, an *ENDIF line.
bool Inert(const std::string& line) { return RowOf(line) == nullptr; }
}  // namespace

// Where reading from line `j` comes to through text and *TEXT blocks and, with a `caption`, through
// the *IF blocks it decides: the first other line, or the start of the label a jump goes to. The
// words of the *IF lines passed go into `words`.
bool StoryLiveness::Walk(size_t j, const std::string* caption, Meet& out, std::vector<std::string>& words) const {
  const size_t n = m_.lines.size();
  out = {j, "", false};
  for (int steps = 0; steps < 200 && j < n; ++steps) {
    const std::string line(m_.lines[j]);
    if (caption && Begins(line, "*IF")) {
      if (line.size() < 4) return false;  // the game ends with an error
      words.push_back(line.substr(4));
      if (words.back() == *caption) {
        ++j;
        continue;
      }
      const std::string close = "*ENDIF " + words.back();
      size_t k = j + 1;
      while (k < n && m_.lines[k] != close) ++k;
      if (k >= n) return false;
      j = k + 1;
      continue;
    }
    if (Inert(line)) {
      ++j;
      continue;
    }
    if (Begins(line, "*TEXT")) {
      size_t k = j + 1;
      while (k < n && (m_.lines[k].empty() || !Begins(m_.lines[k], "*TEXT"))) ++k;
      if (k >= n) return false;
      out.text = true;
      j = k + 1;
      continue;
    }
    if (Begins(line, "*GOTO ") || Begins(line, "*JUMP ")) {
      const ScriptModel::Label* l = m_.Find(line.substr(6));
      if (!l || l->indexLine > 200) return false;
      out.line = l->start;
      out.jumped = l->name;
      return true;
    }
    break;
  }
  out.line = j;
  return j < n;
}

// Whether the *IF at line `at` can decide more than the narration: whether its two ways come to
// different places. With the *IF chains refinement the ways go on through the *IF blocks after
// it, for every caption that matters to them: each word the *IF lines passed compare with, and one
// that none of them names.
bool StoryLiveness::CaptionDecides(size_t at) const {
  const std::string line(m_.lines[at]);
  std::vector<std::string> words;
  if (!refine_.ifChains) {
    const size_t n = m_.lines.size();
    const std::string close = "*ENDIF " + line.substr(4);
    size_t j = at + 1;
    while (j < n && m_.lines[j] != close) ++j;
    Meet a, b;
    return !(Walk(at + 1, nullptr, a, words) && Walk(std::min(j + 1, n), nullptr, b, words) && a == b);
  }
  std::vector<std::string> captions{line.substr(4), "\n"};  // no line holds a line break
  std::set<std::string> named(captions.begin(), captions.end());
  Meet first;
  for (size_t k = 0; k < captions.size(); ++k) {
    Meet m;
    words.clear();
    if (!Walk(at, &captions[k], m, words)) return true;
    // A *TEXT block hides the speech bubbles, whose showing only the menu reads, to restore it.
    m.text = false;
    if (k > 0 && !(m == first)) return true;
    first = m;
    for (const std::string& w : words)
      if (named.insert(w).second) captions.push_back(w);
  }
  return false;
}

// Where reading the *KEY block at line `at` can go, through the check table as the game tests it.
StoryLiveness::BlockWays StoryLiveness::KeyBlockWays(size_t at) const {
  BlockWays ways;
  const std::vector<std::string> slots = KeySlots(at);
  if (slots.empty()) {
    ways.stops = true;  // the game ends with an error
    return ways;
  }
  const auto table = KeyTable();
  bool same = true;  // every way that reads on leaves one word
  auto follow = [&](auto& self, const std::string& first, size_t from) -> void {
    for (size_t i = from; i < table.size(); ++i) {
      const KeyEntry& e = table[i];
      if (!e.Matches(first)) continue;
      switch (runs_[i].ends) {
        case KeyEnds::Generator:
          for (const std::string& o : runs_[i].firstLines) self(self, o, i + 1);
          return;
        case KeyEnds::Continue:
          if (!e.always || (ways.caption && std::strcmp(ways.caption, e.always) != 0)) same = false;
          if (same) ways.caption = e.always;
          ways.goesOn = true;
          return;
        case KeyEnds::Stop: ways.stops = true; return;
      }
    }
  };
  follow(follow, slots[0], 0);
  if (!same) ways.caption = nullptr;
  return ways;
}

// Where the click of an answer worded `caption` comes to, reading on from line `j`: through text,
// *TEXT blocks, the *IF blocks the caption decides, jumps and the commands that pass on, to the
// next *KEY block or *DONE. `out` gets that line and, in order, the labels read or jumped to and
// the commands passed.
bool StoryLiveness::WalkToMeet(size_t j, const std::string& caption, Way& out) const {
  const size_t n = m_.lines.size();
  out = {};
  for (int steps = 0; steps < 2000 && j < n; ++steps) {
    const std::string line(m_.lines[j]);
    const CommandRow* row = RowOf(line);
    if (Begins(line, "*IF")) {
      if (line.size() < 4) return false;
      const std::string word = line.substr(4);
      if (word == caption) {
        ++j;
        continue;
      }
      const std::string close = "*ENDIF " + word;
      while (j < n && m_.lines[j] != close) ++j;
      if (j++ >= n) return false;
      continue;
    }
    if (!row) {
      if (!line.empty() && line.back() == ':' && m_.Find(std::string_view(line).substr(0, line.size() - 1)))
        out.passed += line + "\n";
      ++j;
      continue;
    }
    if (Begins(line, "*TEXT")) {
      do ++j;
      while (j < n && (m_.lines[j].empty() || !Begins(m_.lines[j], "*TEXT")));
      if (j++ >= n) return false;
      continue;
    }
    if (row->inl == Inline::Label) {
      const ScriptModel::Label* l = line.size() < 6 ? nullptr : m_.Find(line.substr(6));
      if (!l || l->indexLine > 200) return false;
      out.passed += "> " + l->name + "\n";
      j = l->start;
      continue;
    }
    if (std::string_view(row->keyword) == "*DONE" || row->block == Block::Key) {
      out.line = j;
      return true;
    }
    // After a handler the rows below it are tried too: every row the line starts must pass on.
    for (const CommandRow& r : kCommands)
      if (m_.lines[j].compare(0, r.n, r.keyword) == 0 && !PassesOn(r)) return false;
    out.passed += "@" + std::to_string(j) + "\n";
    j += 1 + std::strlen(row->lines);
  }
  return false;
}

// Whether every way of reading on from line `j` with `caption` (every caption when null) gives
// each answer button a new caption before the player can click one again, or ends the game:
// text, *TEXT blocks, *IF blocks, jumps, the commands that pass on and *KEY blocks that read on
// may come before the menu.
bool StoryLiveness::Rewords(size_t j, const std::string* caption) const {
  const size_t n = m_.lines.size();
  std::vector<std::pair<size_t, const std::string*>> work{{j, caption}};
  std::set<std::pair<size_t, std::string>> seen;
  std::set<std::string> words;  // the captions the block ways leave, kept for the pointers
  while (!work.empty()) {
    auto [k, said] = work.back();
    work.pop_back();
    if (k >= n) return false;
    if (!seen.insert({k, said ? *said : std::string("\n")}).second) continue;  // no line holds a line break
    if (seen.size() > 20000) return false;
    const std::string line(m_.lines[k]);
    const CommandRow* row = RowOf(line);
    if (Begins(line, "*IF")) {
      if (line.size() < 4) return false;
      const std::string word = line.substr(4);
      const std::string close = "*ENDIF " + word;
      size_t e = k + 1;
      while (e < n && m_.lines[e] != close) ++e;
      if (e >= n) return false;
      if (!said || *said == word) work.push_back({k + 1, said});
      if (!said || *said != word) work.push_back({e + 1, said});
      continue;
    }
    if (!row) {
      work.push_back({k + 1, said});
      continue;
    }
    if (Begins(line, "*TEXT")) {
      do ++k;
      while (k < n && (m_.lines[k].empty() || !Begins(m_.lines[k], "*TEXT")));
      work.push_back({k + 1, said});
      continue;
    }
    if (row->inl == Inline::Label) {
      const ScriptModel::Label* l = line.size() < 6 ? nullptr : m_.Find(line.substr(6));
      if (!l || l->indexLine > 200) return false;
      work.push_back({l->start, said});
      continue;
    }
    if (std::string_view(row->keyword) == "*DONE") continue;
    if (row->block == Block::Key) {
      const BlockWays ways = KeyBlockWays(k);
      if (ways.stops) return false;
      if (ways.goesOn) {
        size_t e = k + 1;
        while (e < n && !Begins(m_.lines[e], "*KEY")) ++e;
        work.push_back({e + 1, ways.caption ? &*words.insert(ways.caption).first : nullptr});
      }
      continue;
    }
    for (const CommandRow& r : kCommands)
      if (line.compare(0, r.n, r.keyword) == 0 && !PassesOn(r)) return false;
    work.push_back({k + 1 + std::strlen(row->lines), said});
  }
  return true;
}

// The content lines of the *KEY block at line `at`, then its closing line; none when the block
// does not close in time (the game ends with an error there).
std::vector<std::string> StoryLiveness::KeySlots(size_t at) const {
  const size_t n = m_.lines.size();
  std::vector<std::string> slots;
  for (size_t j = at, k = 0; k < 5; ++k) {
    do ++j;
    while (j < n && m_.lines[j].empty());
    if (j >= n) break;
    slots.emplace_back(m_.lines[j]);
    if (Begins(m_.lines[j], "*KEY")) return slots;
  }
  return {};
}

// The integers generator `run` reads only to word an answer of the menu whose block ends before
// line `next` (none of the first lines it leaves is tested further: the menu is shown); each is read for control only when the caption is live where
// the two wordings' ways meet: `at` gets those lines.
//
// Why nothing the search reports can tell two such states apart (they differ in the integer f
// alone, f is read nowhere else before it is written, and they come to the generator together):
// the generator leaves the same story and the same slots but slot s, whose two wordings a and b
// are no choice text. Until the player clicks, both wait at menus that differ in one button's
// caption. A click on another answer, or a reply, does the same to both, and every way on from
// the menu (every caption at each *IF) gives each button a new caption, or ends the game, before
// the player can click again: the wordings are gone before anything could click them, and the
// two states are one but for f. A click on the button itself sets the caption to a or b; reading
// on, each passes text, *TEXT blocks and the *IF blocks its caption decides, which show only
// narration, and the same labels and other commands in the same order, to the same *KEY block
// or the same *DONE. There the two differ in the caption and f alone (the button is reworded
// before it can be clicked again, as above); when the caption is dead there too (a menu's click
// sets it, a check such as "Nothing special" always leaves one word, or nothing reads it before
// either), nothing that follows can tell them apart, so f decides nothing.
// A click that stops without a menu (a code digit shown) breaks the second step: the worded
// button stays clickable, and its click reads the wording after all.
LiveMask StoryLiveness::WordingOnly(const KeyEntryRun& run, size_t next, std::vector<Conditional>& at) const {
  static const std::set<std::string> effects = [] {
    std::set<std::string> s;
    for (const WordRow& r : ChoiceCaptions()) s.insert(r.word);
    return s;
  }();
  // Every click's way must reword the buttons: a choice text's effect may change its caption.
  std::set<std::string> checked;
  for (const auto& combo : run.combos)
    for (const std::string& caption : combo.slots)
      if (!caption.empty() && checked.insert(caption).second &&
          !Rewords(next, effects.count(caption) ? nullptr : &caption))
        return 0;
  LiveMask only = 0;
  size_t stride = 1;
  for (size_t k = 0; k < run.fields.size(); stride *= 3, ++k) {
    const auto f = static_cast<size_t>(run.fields[k]);
    bool ok = !run.combos.empty();
    std::set<size_t> meets;
    for (size_t c = 0; ok && c < run.combos.size(); ++c) {
      const auto& a = run.combos[c];
      if (a.before.v[f] != 0) continue;
      for (int16_t v = 1; ok && v < 3; ++v) {
        const auto& b = run.combos[c + stride * static_cast<size_t>(v)];
        StoryState left = b.after;
        left.v[f] = a.after.v[f];
        ok = left.v == a.after.v;
        for (size_t s = 0; ok && s < 4; ++s) {
          if (a.slots[s] == b.slots[s]) continue;
          Way wa, wb;
          ok = !a.slots[s].empty() && !b.slots[s].empty() && !effects.count(a.slots[s]) &&
               !effects.count(b.slots[s]) && WalkToMeet(next, a.slots[s], wa) &&
               WalkToMeet(next, b.slots[s], wb) && wa == wb;
          meets.insert(wa.line);
        }
      }
    }
    if (!ok) continue;
    only |= LiveMask{1} << f;
    for (size_t m : meets) at.push_back({m, LiveMask{1} << f});
  }
  return only;
}

void StoryLiveness::Build(bool wording) {
  const size_t n = m_.lines.size();
  nodes_.assign(n + 1, Node{});
  const auto table = KeyTable();
  const std::vector<KeyEntryRun>& runs = runs_;
  auto nextNonEmpty = [&](size_t j) {
    while (j < n && m_.lines[j].empty()) ++j;
    return j;
  };
  for (size_t at = 0; at < n; ++at) {
    Node& node = nodes_[at];
    auto edge = [&](size_t to, LiveMask gen = 0, LiveMask kill = 0, Edge::Replies r = Edge::Keep, int answer = 0) {
      node.edges.push_back({std::min(to, n), gen, kill, 0, 0, 0, r, answer});
    };
    auto keyEdge = [&](size_t to, LiveMask gen, LiveMask kill, LiveMask ifCaption, LiveMask pgen, LiveMask pkill,
                       bool waits) {
      node.edges.push_back({std::min(to, n), gen, kill, ifCaption, pgen, pkill, Edge::Keep, 0, waits});
    };
    const std::string line(m_.lines[at]);
    const CommandRow* row = nullptr;
    if (line.size() >= 2 && line[0] == '*')
      for (const CommandRow& r : kCommands)
        if (line.compare(0, r.n, r.keyword) == 0) {
          row = &r;
          break;
        }
    if (!row) {
      edge(at + 1);
      continue;
    }
    const std::string_view kw = row->keyword;
    if (kw == "*DONE") continue;
    if (row->inl == Inline::Label) {
      if (line.size() < 6) continue;
      const ScriptModel::Label* l = m_.Find(line.substr(6));
      if (l && l->indexLine <= 200) edge(l->start);
      continue;
    }
    if (row->inl == Inline::IfText) {
      if (line.size() < 4) continue;
      const std::string close = "*ENDIF " + line.substr(4);
      size_t j = at + 1;
      while (j < n && m_.lines[j] != close) ++j;
      const LiveMask reads = CaptionDecides(at) ? kLiveCaption : 0;
      edge(at + 1, reads);
      edge(j + 1, reads);
      continue;
    }
    switch (row->block) {
      case Block::Text: {
        size_t j = nextNonEmpty(at + 1);
        while (j < n && !Begins(m_.lines[j], "*TEXT")) j = nextNonEmpty(j + 1);
        edge(j + 1);
        continue;
      }
      case Block::Talk: {
        size_t j = at;
        for (int k = 0; k < 4 && j < n; ++k) j = nextNonEmpty(j + 1);
        // Only the replies can be clicked: each runs the choice effects of the old caption.
        edge(j + 1, kLiveCaption, kLiveAnswerIndex, Edge::Shown);
        node.edges.back().waits = true;
        continue;
      }
      case Block::Answer: {
        size_t j = at + 1;
        while (j < n && !Begins(m_.lines[j], "*ANSWER")) ++j;
        int index = -1;  // the answer index this block is shown for, if a reply can set it
        for (int k = 0; k < 3; ++k)
          if (line == "*ANSWER" + std::to_string(k)) index = k;
        edge(at + 1, kLiveAnswerIndex, 0, index < 0 ? Edge::Keep : Edge::NotAnswered, index);  // another's
        // This one shown: the buttons are locked but for "Continue", whose click sets the caption.
        edge(j + 1, kLiveAnswerIndex, goOn_ ? 0 : kLiveCaption, Edge::Hidden);
        node.edges.back().waits = true;
        continue;
      }
      case Block::Bubble: {
        // A random draw can stop after any line of the bubble; reading goes on from there.
        for (size_t j = nextNonEmpty(at + 3);; j = nextNonEmpty(j + 1)) {
          edge(j + 1);
          if (j >= n || Begins(m_.lines[j], "*END BUB")) break;
        }
        continue;
      }
      case Block::Key: {
        std::vector<std::string> slots;
        size_t j = at;
        bool closed = false;
        for (int k = 0; k < 5; ++k) {
          j = nextNonEmpty(j + 1);
          if (j >= n) break;
          slots.emplace_back(m_.lines[j]);
          if (Begins(m_.lines[j], "*KEY")) {
            closed = true;
            break;
          }
        }
        if (!closed) continue;  // the block ends the game with an error
        // Each way through the check table reads some integers and writes others, then goes
        // on after the block: at once, after the code window, or after a click on the menu.
        auto walk = [&](auto& self, const std::string& first, size_t from, LiveMask r, LiveMask c,
                        LiveMask w) -> void {
          for (size_t i = from; i < table.size(); ++i) {
            const KeyEntry& e = table[i];
            if (!e.Matches(first)) continue;
            LiveMask reads = e.reads;
            // Offers that go straight to the menu may be worded by what decides nothing else.
            // Not where the click's run may go round a loop that never hands back: there the
            // narration each wording's way reads moves the line the work budget stops it at.
            if (wording && !replies_[at] && !(j + 1 < runaway_.size() && runaway_[j + 1]) &&
                runs[i].ends == KeyEnds::Generator &&
                std::none_of(runs[i].firstLines.begin(), runs[i].firstLines.end(), [&](const std::string& o) {
                  return std::any_of(table.begin() + static_cast<std::ptrdiff_t>(i) + 1, table.end(),
                                     [&](const KeyEntry& later) { return later.Matches(o); });
                })) {
              std::vector<Conditional> at;
              const LiveMask only = WordingOnly(runs[i], j + 1, at) & ~w;
              reads &= ~only;
              for (Conditional& c : at) node.ifCaptionAt.push_back({c.menu, c.reads & ~w});
            }
            r |= reads & ~w;
            c |= e.outcomeReads & ~w;
            w |= e.writes;
            if (runs[i].ends == KeyEnds::Generator) {
              for (const std::string& o : runs[i].firstLines) self(self, o, i + 1, r, c, w);
              return;
            }
            // An entry that always leaves one word writes the caption.
            keyEdge(j + 1, r, e.always ? w | kLiveCaption : w, c, 0, 0, runs[i].ends == KeyEnds::Stop);
            return;
          }
          node.menu = true;
          keyEdge(j + 1, r, w, c, 0, goOn_ ? 0 : kLiveCaption, true);  // an answer's click sets the caption
          keyEdge(j + 1, r, w, c, kLiveCaption, kLiveAnswerIndex, true);  // a reply's, if one is showing
        };
        walk(walk, slots[0], 0, 0, 0, 0);
        continue;
      }
      default: break;
    }
    edge(at + 1 + std::strlen(row->lines));
    node.edges.back().waits = HandsBack(kw);
  }
  const std::vector<bool> flying = FlyMayRun();
  for (size_t at = 0; at < n; ++at) {
    LiveMask kill = 0;
    PictureReads(at, flying[at], nodes_[at].gen, kill);
    for (Edge& e : nodes_[at].edges) e.kill |= kill;
  }
}

// Forward: where the reply buttons may still be showing. Only *TALK shows them, and a reply's
// click sets the answer index to 0, 1 or 2; the *ANSWER block shown for it hides them. A loaded
// game starts its section again with the buttons of the menu it was saved at.
void StoryLiveness::RepliesShown() {
  replies_.assign(nodes_.size(), 0);
  // Only lines the game can read count: a block's closing line looks like a command too.
  std::vector<bool> reach(nodes_.size(), false);
  std::vector<size_t> work;
  if (const ScriptModel::Label* start = m_.Find("j1")) work.push_back(start->start);
  while (!work.empty()) {
    const size_t k = work.back();
    work.pop_back();
    if (k >= reach.size() || reach[k]) continue;
    reach[k] = true;
    for (const Edge& e : nodes_[k].edges) work.push_back(e.to);
  }
  for (bool changed = true; changed;) {
    changed = false;
    uint8_t atMenu = 0;
    for (size_t k = 0; k < nodes_.size(); ++k)
      if (nodes_[k].menu) atMenu |= replies_[k];
    for (const ScriptModel::Label& l : m_.labels)
      if (l.start < replies_.size() && reach[l.start] && (replies_[l.start] | atMenu) != replies_[l.start]) {
        replies_[l.start] |= atMenu;
        changed = true;
      }
    for (size_t k = 0; k < nodes_.size(); ++k)
      for (const Edge& e : nodes_[k].edges) {
        if (!reach[k]) break;
        uint8_t out = replies_[k];
        switch (e.replies) {
          case Edge::Keep: break;
          case Edge::Shown: out = 7; break;
          case Edge::Hidden: out = 0; break;
          case Edge::NotAnswered: out &= static_cast<uint8_t>(~(1u << e.answer)); break;
        }
        if ((replies_[e.to] | out) != replies_[e.to]) {
          replies_[e.to] |= out;
          changed = true;
        }
      }
  }
  // A menu where no reply can be showing is left by an answer's click only.
  for (size_t k = 0; k < nodes_.size(); ++k)
    if (nodes_[k].menu && !replies_[k]) {
      auto& edges = nodes_[k].edges;
      for (size_t i = 0; i < edges.size(); ++i)
        if (edges[i].pkill & kLiveAnswerIndex) edges.erase(edges.begin() + i--);
    }
}

// A save at a wait resumes, once loaded, at the label of the section it names (k1b and k1a
// name k1), with everything the game held: what that label reads is read at the wait. The label
// is the one jumped to last (j1 at the start), so a forward pass finds the labels each line can
// be read under, and each wait gets a way to the start of every section those name.
void StoryLiveness::AddLoads() {
  const size_t n = m_.lines.size();
  auto found = [&](std::string_view name) -> const ScriptModel::Label* {
    const ScriptModel::Label* l = m_.Find(name);
    return l && l->indexLine <= 200 ? l : nullptr;
  };
  auto id = [&](const ScriptModel::Label* l) { return static_cast<size_t>(l - m_.labels.data()); };
  // The section a game saved under label l resumes at, as the saved-game writer names it.
  auto saved = [&](const ScriptModel::Label& l) -> const ScriptModel::Label* {
    const char c = l.name.empty() ? '0' : l.name.back();
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return &l;
    const ScriptModel::Label* parent = found(std::string_view(l.name).substr(0, l.name.size() - 1));
    return parent ? parent : &l;
  };
  std::vector<std::set<size_t>> under(nodes_.size());
  std::vector<std::pair<size_t, size_t>> work;  // line, label id
  if (const ScriptModel::Label* start = found("j1")) work.push_back({start->start, id(start)});
  std::set<std::pair<size_t, size_t>> loads;  // wait line, label id resumed at
  while (!work.empty()) {
    const auto [k, label] = work.back();
    work.pop_back();
    if (k >= under.size() || !under[k].insert(label).second) continue;
    const std::string_view line = k < n ? m_.lines[k] : std::string_view();
    const CommandRow* row = RowOf(line);
    const ScriptModel::Label* jump =
        row && row->inl == Inline::Label && line.size() >= 6 ? found(line.substr(6)) : nullptr;
    for (const Edge& e : nodes_[k].edges) work.push_back({e.to, jump ? id(jump) : label});
    if (row && (row->block == Block::Key || row->block == Block::Talk || row->block == Block::Answer)) {
      const ScriptModel::Label* resumed = saved(m_.labels[label]);
      loads.insert({k, id(resumed)});
      work.push_back({resumed->start, id(resumed)});
    }
  }
  for (const auto& [k, label] : loads) nodes_[k].edges.push_back({m_.labels[label].start});
}

// A run of the interpreter that goes round a loop of lines without handing control back is ended
// by the work budget of the call, at the line where the count of lines read passes it; that
// count depends on every line read in the run, the narration included, so there a way that
// reads only narration before it meets the other still decides the line of the fatal error.
// Those are the lines on a way without a wait that passes a loop without one: before it (what
// leads into the loop, and what the loop reads to choose its ways) or after it (once the loop
// has spun a while, a few lines more or less move where the budget ends the run). Found on the
// graph of the edges that do not wait: what remains after peeling off, again and again, the
// lines with no way on reaches a loop; what remains after peeling off those with no way in is
// reached from one.
// Without such a loop a run reads each line at most once, a jump charged as 200 lines for the
// index it may examine and a walk one line a step, so the budget of 100,000 lines is met only
// where the lines, jumps and walk steps of one way without a wait add up to that: a story of
// the size of a game has far fewer in all (the demo's 4,274 lines and 334 jumps come to about
// 71,000), which is why such ways are left merged. The budgets on pictures loaded and pixels
// drawn cannot tell them apart at all: narration, the pocket rows and the other displayed reads
// only set texts, and the ways meet before any command that draws.
std::vector<bool> StoryLiveness::RunawayLines() const {
  const size_t count = nodes_.size();
  // Only what the game can read: the lines from the start and from every label a jump or a
  // load can go to (a block's closing line looks like a command too).
  std::vector<bool> reach(count, false);
  std::vector<size_t> work;
  for (const ScriptModel::Label& l : m_.labels) work.push_back(l.start);
  while (!work.empty()) {
    const size_t k = work.back();
    work.pop_back();
    if (k >= count || reach[k]) continue;
    reach[k] = true;
    for (const Edge& e : nodes_[k].edges) work.push_back(e.to);
  }
  std::vector<std::vector<size_t>> from(count);  // the lines with a way without a wait to each line
  std::vector<size_t> out(count, 0), in(count, 0);
  for (size_t k = 0; k < count; ++k) {
    if (!reach[k]) continue;
    for (const Edge& e : nodes_[k].edges)
      if (!e.waits) {
        from[e.to].push_back(k);
        ++out[k];
        ++in[e.to];
      }
  }
  auto peel = [&](std::vector<size_t>& degree, auto&& neighbours) {
    std::vector<bool> kept(count, true);
    std::vector<size_t> free;
    for (size_t k = 0; k < count; ++k)
      if (degree[k] == 0) free.push_back(k);
    while (!free.empty()) {
      const size_t k = free.back();
      free.pop_back();
      kept[k] = false;
      neighbours(k, [&](size_t other) {
        if (--degree[other] == 0) free.push_back(other);
      });
    }
    return kept;
  };
  const std::vector<bool> intoLoop = peel(out, [&](size_t k, auto&& visit) {
    for (size_t p : from[k]) visit(p);
  });
  const std::vector<bool> fromLoop = peel(in, [&](size_t k, auto&& visit) {
    if (!reach[k]) return;
    for (const Edge& e : nodes_[k].edges)
      if (!e.waits) visit(e.to);
  });
  std::vector<bool> runaway(count);
  for (size_t k = 0; k < count; ++k) runaway[k] = reach[k] && (intoLoop[k] || fromLoop[k]);
  return runaway;
}

// On the lines of such a run every read counts: the caption at each *IF, and the outcome words
// and wordings of the checks whatever reads the caption later.
void StoryLiveness::ReadAllOnRunaways() {
  for (size_t k = 0; k < m_.lines.size(); ++k) {
    if (!runaway_[k]) continue;
    Node& node = nodes_[k];
    const CommandRow* row = RowOf(m_.lines[k]);
    const LiveMask caption = row && row->inl == Inline::IfText ? kLiveCaption : 0;
    for (Edge& e : node.edges) e.gen |= caption | e.ifCaption;
    for (const Conditional& c : node.ifCaptionAt) node.gen |= c.reads;
  }
}

void StoryLiveness::Solve() {
  live_.assign(nodes_.size(), 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = nodes_.size(); k-- > 0;) {
      LiveMask in = nodes_[k].gen;
      for (const Conditional& c : nodes_[k].ifCaptionAt)
        if (live_[c.menu] & kLiveCaption) in |= c.reads;
      for (const Edge& e : nodes_[k].edges) {
        const LiveMask mid = e.pgen | (live_[e.to] & ~e.pkill);
        in |= e.gen | (mid & ~e.kill) | (mid & kLiveCaption ? e.ifCaption : 0);
      }
      if (in != live_[k]) {
        live_[k] = in;
        changed = true;
      }
    }
  }
}

LiveMask StoryLiveness::AtByte(int64_t pos) const {
  const int64_t line = m_.LineAtByte(pos);
  return line < 0 ? kLiveAll : AtLine(static_cast<size_t>(line));
}

LiveMask StoryLiveness::AtLabel(const std::string& key) const {
  if (key.empty() || key.back() != ':') return kLiveAll;
  const ScriptModel::Label* l = m_.Find(key.substr(0, key.size() - 1));
  return l ? AtLine(l->start) : kLiveAll;
}

// Flags f and g go in one group when every control read of either is a check entry's `anyOf`
// read naming both (the same entries name f and g), and every write of either sets 1: no
// check-table entry writes them, no choice effect sets them to anything else, the code entry
// writes only the digits, and both start at 0 or 1. The story is otherwise read for control
// only by the choice effects' `reads`, the entries' `reads` and `outcomeReads` and the code
// checks, and a save copies it out whole for its load to put back.
//
// Why two states that differ only within a group's members, all 0 or 1 in both, with the same
// OR, behave alike: an `anyOf` read names the whole group and sees the same OR in both; no other
// read of a member exists; a write sets 1, which leaves the OR 1 in both and the members 0 or 1;
// a save and its load put back each state's own values, which still differ only so. So every
// action leads both to states that again differ only so, through the same reads, and they reach
// the same endings, errors, soft-locks and lines. With the dead integers left out first, a dead
// member is one the game writes (with 1) before any read, and the OR of the live members alone
// holds the same argument until then. The save points' shortcut keys a saved game on the whole
// story, so it merges nothing more.
std::vector<StoryMask> AnyOfGroups() {
  StoryMask plain = ChoiceEffectReads() | ChoiceEffectSetsOther() |
                    Bits({S::CodeDigit1, S::CodeDigit2, S::CodeDigit3});
  for (const KeyEntry& e : KeyTable()) plain |= ((e.reads | e.outcomeReads) & ~e.anyOf) | e.writes;
  std::vector<StoryMask> groups;
  std::vector<std::vector<size_t>> signature(kStoryCount);  // per flag: the entries whose anyOf names it
  const auto table = KeyTable();
  for (size_t i = 0; i < table.size(); ++i)
    for (int f = 0; f < kStoryCount; ++f)
      if (table[i].anyOf >> f & 1) signature[static_cast<size_t>(f)].push_back(i);
  StoryMask placed = 0;
  for (int f = 0; f < kStoryCount; ++f) {
    const StoryMask bit = StoryMask{1} << f;
    if ((plain | placed) & bit || signature[static_cast<size_t>(f)].empty() || (kStoryStart[f] != 0 && kStoryStart[f] != 1))
      continue;
    StoryMask group = 0;
    for (int g = f; g < kStoryCount; ++g) {
      const StoryMask b = StoryMask{1} << g;
      if (!(plain & b) && signature[static_cast<size_t>(g)] == signature[static_cast<size_t>(f)] &&
          (kStoryStart[g] == 0 || kStoryStart[g] == 1))
        group |= b;
    }
    placed |= group;
    if (group != bit) groups.push_back(group);
  }
  return groups;
}

}  // namespace km
