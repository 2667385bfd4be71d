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

void PlayFindings::Add(const Playthrough& p) {
  ++played_;
  actions_ += p.steps.size() - 1;
  for (const Playthrough::Step& s : p.steps) seen_.insert(s.key);
  // The finding at `place` (one per ending kind and line, fatal message and line, or soft-lock
  // section and line), kept with the shortest way there.
  auto keep = [&](auto& list, auto same, auto make, size_t last) {
    std::vector<ExploreAction> path = Shortcut(p, last);
    auto it = std::find_if(list.begin(), list.end(), same);
    if (it == list.end()) {
      list.push_back(make());
      it = list.end() - 1;
      it->path = std::move(path);
    } else if (path.size() < it->path.size()) {
      it->path = std::move(path);
    }
    return it;
  };
  const Playthrough::Step& last = p.steps.back();
  switch (p.end) {
    case Playthrough::End::Ending: {
      auto it = keep(
          endings_, [&](const ExploreReport::Ending& e) { return e.kind == p.kind && e.line == last.line; },
          [&] {
            ExploreReport::Ending e;
            e.kind = p.kind;
            e.line = last.line;
            return e;
          },
          p.steps.size() - 1);
      ++it->states;
      break;
    }
    case Playthrough::End::Fatal:
      keep(
          fatals_,
          [&](const ExploreReport::Fatal& f) { return f.message == p.message && f.line == last.line && f.hang == p.hang; },
          [&] {
            ExploreReport::Fatal f;
            f.message = p.message;
            f.line = last.line;
            f.hang = p.hang;
            return f;
          },
          p.steps.size() - 1);
      break;
    case Playthrough::End::SoftLock: {
      const Playthrough::Step& entry = p.steps[p.lockedFrom];
      auto it = keep(
          locks_, [&](const ExploreReport::SoftLock& l) { return l.label == entry.label && l.line == entry.line; },
          [&] {
            ExploreReport::SoftLock l;
            l.label = entry.label;
            l.line = entry.line;
            return l;
          },
          p.lockedFrom);
      ++it->states;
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
