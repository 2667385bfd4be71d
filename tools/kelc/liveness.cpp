#include "liveness.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "check.h"
#include "logic/key.h"
#include "script/interpreter.h"
#include "shell/game.h"

namespace km {

namespace {

bool Begins(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

struct EntryRun {
  KeyEnds ends = KeyEnds::Continue;
  std::vector<std::string> firstLines;  // a generator: every first line it can leave in slot 0
};

// Runs each entry of the check table, a generator over the values of what it reads (flags are
// tested against 0, 1 and 2), to learn how it ends and what it can offer.
std::vector<EntryRun> RunEntries(Game& g) {
  const auto table = KeyTable();
  std::vector<EntryRun> out(table.size());
  const StoryState story = g.story;
  const auto slots = g.KeyLines;
  const std::string caption = g.ChoiceCaption;
  for (size_t i = 0; i < table.size(); ++i) {
    const KeyEntry& e = table[i];
    std::vector<int> fields;
    for (int f = 0; f < kStoryCount; ++f)
      if (e.reads >> f & 1) fields.push_back(f);
    size_t combos = 1;
    for (size_t k = 0; k < fields.size(); ++k) combos *= 3;
    std::set<std::string> seen;
    for (size_t c = 0; c < combos; ++c) {
      g.story.Reset();
      size_t rest = c;
      for (int f : fields) {
        g.story.v[static_cast<size_t>(f)] = static_cast<int16_t>(rest % 3);
        rest /= 3;
      }
      g.KeyLines[0] = e.name;
      out[i].ends = e.action(g);
      if (out[i].ends != KeyEnds::Generator) break;
      seen.insert(g.KeyLines[0]);
    }
    out[i].firstLines.assign(seen.begin(), seen.end());
  }
  g.story = story;
  g.KeyLines = slots;
  g.ChoiceCaption = caption;
  return out;
}

}  // namespace

StoryLiveness::StoryLiveness(const ScriptModel& model, Game& scratch) : m_(model) {
  Build(scratch);
  Solve();
}

void StoryLiveness::Build(Game& scratch) {
  const size_t n = m_.lines.size();
  nodes_.assign(n + 1, Node{});
  const auto table = KeyTable();
  const std::vector<EntryRun> runs = RunEntries(scratch);
  auto nextNonEmpty = [&](size_t j) {
    while (j < n && m_.lines[j].empty()) ++j;
    return j;
  };
  for (size_t at = 0; at < n; ++at) {
    Node& node = nodes_[at];
    const std::string& line = m_.lines[at];
    const CommandRow* row = nullptr;
    if (line.size() >= 2 && line[0] == '*')
      for (const CommandRow& r : kCommands)
        if (line.compare(0, r.n, r.keyword) == 0) {
          row = &r;
          break;
        }
    if (!row) {
      node.next = {at + 1};
      continue;
    }
    const std::string_view kw = row->keyword;
    if (kw == "*DONE") continue;
    if (row->inl == Inline::Label) {
      if (line.size() < 6) continue;
      const ScriptModel::Label* l = m_.Find(line.substr(6));
      if (l && l->indexLine <= 200) node.next = {l->start};
      continue;
    }
    if (row->inl == Inline::IfText) {
      if (line.size() < 4) continue;
      const std::string close = "*ENDIF " + line.substr(4);
      size_t j = at + 1;
      while (j < n && m_.lines[j] != close) ++j;
      node.next = {at + 1, std::min(j + 1, n)};
      continue;
    }
    switch (row->block) {
      case Block::Text: {
        size_t j = nextNonEmpty(at + 1);
        while (j < n && !Begins(m_.lines[j], "*TEXT")) j = nextNonEmpty(j + 1);
        node.next = {std::min(j + 1, n)};
        continue;
      }
      case Block::Talk: {
        size_t j = at;
        for (int k = 0; k < 4 && j < n; ++k) j = nextNonEmpty(j + 1);
        node.next = {std::min(j + 1, n)};
        continue;
      }
      case Block::Answer: {
        size_t j = at + 1;
        while (j < n && !Begins(m_.lines[j], "*ANSWER")) ++j;
        node.next = {at + 1, std::min(j + 1, n)};  // another answer's block, or this one shown
        continue;
      }
      case Block::Bubble: {
        // A random draw can stop after any line of the bubble; reading goes on from there.
        for (size_t j = nextNonEmpty(at + 3);; j = nextNonEmpty(j + 1)) {
          node.next.push_back(std::min(j + 1, n));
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
          slots.push_back(m_.lines[j]);
          if (Begins(m_.lines[j], "*KEY")) {
            closed = true;
            break;
          }
        }
        if (!closed) continue;  // the block ends the game with an error
        // Each way through the check table reads some integers and writes others; they all
        // go on after the block, at once or after the player's next action.
        StoryMask reads = 0, writesAll = kAllStory;
        auto walk = [&](auto& self, const std::string& first, size_t from, StoryMask r, StoryMask w) -> void {
          for (size_t i = from; i < table.size(); ++i) {
            const KeyEntry& e = table[i];
            if (!e.Matches(first)) continue;
            r |= e.reads & ~w;
            w |= e.writes;
            if (runs[i].ends == KeyEnds::Generator) {
              for (const std::string& o : runs[i].firstLines) self(self, o, i + 1, r, w);
              return;
            }
            break;
          }
          reads |= r;
          writesAll &= w;
        };
        walk(walk, slots[0], 0, 0, 0);
        node.gen = reads;
        node.kill = writesAll;
        node.next = {std::min(j + 1, n)};
        continue;
      }
      default: break;
    }
    node.next = {std::min(at + 1 + std::strlen(row->lines), n)};
  }
}

void StoryLiveness::Solve() {
  live_.assign(nodes_.size(), 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = nodes_.size(); k-- > 0;) {
      const Node& node = nodes_[k];
      StoryMask out = 0;
      for (size_t s : node.next) out |= live_[s];
      const StoryMask in = node.gen | (out & ~node.kill);
      if (in != live_[k]) {
        live_[k] = in;
        changed = true;
      }
    }
  }
}

StoryMask StoryLiveness::AtByte(int64_t pos) const {
  const auto& s = m_.byteStart;
  auto it = std::lower_bound(s.begin(), s.end(), pos);
  if (it != s.end() && *it == pos) return AtLine(static_cast<size_t>(it - s.begin()));
  if (pos == m_.fileSize + 1) return AtLine(m_.lines.size());
  return kAllStory;
}

StoryMask StoryLiveness::AtLabel(const std::string& key) const {
  if (key.empty() || key.back() != ':') return kAllStory;
  const ScriptModel::Label* l = m_.Find(key.substr(0, key.size() - 1));
  return l ? AtLine(l->start) : kAllStory;
}

}  // namespace km
