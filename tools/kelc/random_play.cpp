#include "random_play.h"

#include <algorithm>

namespace km {

PlayRandom::PlayRandom(uint64_t seed, uint64_t index) : state_(seed) {
  // Two rounds apart, so that neighbouring seeds and numbers start far apart.
  state_ = Next() ^ index;
  Next();
}

uint64_t PlayRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

size_t PlayRandom::Below(size_t n) {
  // Uniform to within n / 2^64.
  return static_cast<size_t>(Next() % n);
}

std::vector<ExploreAction> PlayFindings::Shortcut(const Playthrough& p, size_t last) {
  std::vector<size_t> kept;  // step numbers of the path so far
  std::unordered_map<Hash128, size_t, HashOf> at;  // state -> its place in `kept`
  for (size_t i = 0; i <= last; ++i) {
    auto [it, fresh] = at.emplace(p.steps[i].key, kept.size());
    if (!fresh) {
      // Back at a state the path already holds: what came in between is a loop.
      for (size_t j = it->second + 1; j < kept.size(); ++j) at.erase(p.steps[kept[j]].key);
      kept.resize(it->second + 1);  // the same state; the next step leads on from it
      continue;
    }
    kept.push_back(i);
  }
  std::vector<ExploreAction> path;
  for (size_t j = 1; j < kept.size(); ++j) path.push_back(p.steps[kept[j]].action);
  return path;
}

namespace {

// Keeps finding `f` in `list` unless one at the same place is there already; either way the one
// kept has the shortest of the ways found. Returns it.
template <class F, class Same>
F& Keep(std::vector<F>& list, F f, std::vector<ExploreAction> path, Same same) {
  auto it = std::find_if(list.begin(), list.end(), [&](const F& g) { return same(f, g); });
  if (it == list.end()) {
    f.path = std::move(path);
    list.push_back(std::move(f));
    return list.back();
  }
  if (path.size() < it->path.size()) it->path = std::move(path);
  return *it;
}

}  // namespace

void PlayFindings::Add(const Playthrough& p) {
  ++played_;
  actions_ += p.steps.size() - 1;
  for (const Playthrough::Step& s : p.steps) seen_.insert(s.key);
  // One finding per ending kind and line, fatal message and line, soft-lock section and line.
  const size_t end = p.steps.size() - 1;
  const int line = p.steps.back().line;
  switch (p.end) {
    case Playthrough::End::Ending: {
      ExploreReport::Ending e;
      e.kind = p.kind;
      e.line = line;
      ++Keep(endings_, std::move(e), Shortcut(p, end),
             [](const auto& a, const auto& b) { return a.kind == b.kind && a.line == b.line; })
            .states;
      break;
    }
    case Playthrough::End::Fatal: {
      ExploreReport::Fatal f;
      f.message = p.message;
      f.line = line;
      f.hang = p.hang;
      Keep(fatals_, std::move(f), Shortcut(p, end),
           [](const auto& a, const auto& b) { return a.message == b.message && a.line == b.line && a.hang == b.hang; });
      break;
    }
    case Playthrough::End::SoftLock: {
      ExploreReport::SoftLock l;
      l.label = p.steps[p.lockedFrom].label;
      l.line = p.steps[p.lockedFrom].line;
      ++Keep(locks_, std::move(l), Shortcut(p, p.lockedFrom),
             [](const auto& a, const auto& b) { return a.label == b.label && a.line == b.line; })
            .states;
      break;
    }
    case Playthrough::End::Limit:
      ++atLimit_;
      break;
  }
}

void PlayFindings::Fill(ExploreReport& r) const {
  r.endings = endings_;
  r.fatals = fatals_;
  r.softLocks = locks_;
  r.states = seen_.size();
  r.playthroughs = played_;
  r.actionsTried = actions_;
  r.atStepLimit = atLimit_;
  r.complete = false;
}

}  // namespace km
