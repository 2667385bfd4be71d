// The 55 story integers, in their saved order.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace km {

// Each field: its name, its start value and what it means to a story.
#define KM_STORY_FIELDS(X)                                                                                    \
  X(HasBall, 0, "1 = ball carried (pocket)")                                                                  \
  X(HasCash, 0, "1 = the teller has paid out")                                                                \
  X(BankCardState, 0, "0 no card, 1 bank card carried, 2 card used")                                          \
  X(BarrelSeen, 0, "marker of \"checkbarrel\"")                                                               \
  X(CansSeen, 0, "marker of \"checkcans\"")                                                                   \
  X(HasPassCard, 0, "1 = pass card carried")                                                                  \
  X(PowerCellState, 0, "0 none, 1 cell carried, 2 cell fitted")                                               \
  X(CodeDigit1, 99, "first guard-code digit 0-9; 99 = not yet revealed")                                      \
  X(CodeDigit2, 99, "second digit, as CodeDigit1")                                                            \
  X(CodeDigit3, 99, "third digit, as CodeDigit1")                                                             \
  X(HasCrowbar, 0, "1 = crowbar carried")                                                                     \
  X(HasDesertMap, 0, "1 = desert map carried")                                                                \
  X(HasDisk, 0, "1 = disk carried")                                                                           \
  X(Draks, 20, "money, in draks")                                                                             \
  X(HasEnvelope, 0, "1 = envelope carried")                                                                   \
  X(TalkedToGuard, 0, "1 = the player has talked to the guard")                                               \
  X(BoughtFluffy, 0, "1 = bought")                                                                            \
  X(FoundSam, 0, "1 = Sam has been found; set by the reply \"Hello. Gassa deru.\" on the third reply button") \
  X(GarsSeen, 0, "marker of \"checkgars\"")                                                                   \
  X(GassaDeruHeard, 0, "1 = the player chose the reply \"Hello. Gassa deru.\"; set with FoundSam")            \
  X(HasGlasses, 0, "1 = glasses carried")                                                                     \
  X(GuardSeen, 0, "marker of \"checkguard\"")                                                                 \
  X(HouseMailSeen, 0, "marker of \"checkhousemail\"")                                                         \
  X(KettleSeen, 0, "marker of \"checkkettle\"")                                                               \
  X(KeyStoreSeen, 0, "marker of \"checkkeystore\"")                                                           \
  X(CityEntryTries, 0, "number of refused attempts to enter the city")                                        \
  X(LadySeen, 0, "marker of \"checklady\"")                                                                   \
  X(HasLazor, 0, "1 = lazor carried")                                                                         \
  X(HasLeaves, 0, "1 = leaves carried")                                                                       \
  X(HasBagOfDraks, 0, "1 = bag of draks carried")                                                             \
  X(HasMap, 0, "1 = map carried")                                                                             \
  X(MapSeen, 0, "marker of \"checkmap\"")                                                                     \
  X(BoughtTobbin, 0, "1 = bought")                                                                            \
  X(HasKey, 0, "1 = key carried")                                                                             \
  X(AirTaxPaid, 0, "1 = air tax paid")                                                                        \
  X(HasPencils, 0, "1 = pencils carried")                                                                     \
  X(HasPezToy, 0, "1 = pez toy carried")                                                                      \
  X(HasPipe, 0, "1 = pipe carried")                                                                           \
  X(HasPlayingCard, 0, "1 = playing card carried")                                                            \
  X(PondSeen, 0, "marker of \"checkpond\"")                                                                   \
  X(HasDogPooh, 0, "1 = dog pooh carried")                                                                    \
  X(HasPopeye, 0, "1 = popeye carried")                                                                       \
  X(HasRadio, 0, "1 = radio carried")                                                                         \
  X(HasRuler, 0, "1 = ruler carried")                                                                         \
  X(SamsSeen, 0, "marker of \"checksams\"")                                                                   \
  X(HasScrewdriver, 0, "1 = screwdriver carried")                                                             \
  X(BoughtPellow, 0, "1 = bought")                                                                            \
  X(HasSnips, 0, "1 = snips carried")                                                                         \
  X(HasSword, 0, "1 = sword carried")                                                                         \
  X(HasThingy, 0, "1 = thingy carried")                                                                       \
  X(WaitedAround, 0, "1 = the player has waited around")                                                      \
  X(WaitSeen, 0, "marker of \"checkwait\"")                                                                   \
  X(WellSeen, 0, "marker of \"checkwell\"")                                                                   \
  X(BoughtZen, 0, "1 = Zen bought")                                                                           \
  X(ZenDraksSeen, 0, "marker of \"checkzendraks\"")

enum class S : int {
#define KM_ENUM(name, start, meaning) name,
  KM_STORY_FIELDS(KM_ENUM)
#undef KM_ENUM
};

constexpr int kStoryCount = 55;

constexpr const char* kStoryNames[kStoryCount] = {
#define KM_NAME(name, start, meaning) #name,
    KM_STORY_FIELDS(KM_NAME)
#undef KM_NAME
};

constexpr const char* kStoryMeanings[kStoryCount] = {
#define KM_MEANING(name, start, meaning) meaning,
    KM_STORY_FIELDS(KM_MEANING)
#undef KM_MEANING
};

constexpr int16_t kStoryStart[kStoryCount] = {
#define KM_START(name, start, meaning) start,
    KM_STORY_FIELDS(KM_START)
#undef KM_START
};

// A set of story integers, one bit each: what a rule reads or writes.
using StoryMask = uint64_t;
static_assert(kStoryCount <= 64);
constexpr StoryMask Bits(std::initializer_list<S> fields) {
  StoryMask m = 0;
  for (S s : fields) m |= StoryMask{1} << static_cast<int>(s);
  return m;
}
constexpr StoryMask kAllStory = (StoryMask{1} << kStoryCount) - 1;

// The story integers. Every read and write through operator[] is noted: `read` holds the integers
// read before this state wrote them since the last Track(), `shown` those read so only to be shown,
// `written` those written. What a run of the engine did from a state then depends on nothing of the
// story but the integers in `read` (and, for what it shows, in `shown`), unless the story was copied
// out whole (a game saved) or set whole (a game loaded): a load that puts back the values a save
// copied out in the same run leaves it so.
struct StoryState {
  using Values = std::array<int16_t, kStoryCount>;
  Values v{};
  mutable StoryMask read = 0;
  mutable StoryMask shown = 0;  // read before written only for what the player sees (Shown)
  StoryMask written = 0;
  mutable bool copied = false;  // All() was called
  bool loaded = false;          // SetAll() was called; `written` holds the integers it changed

  // One integer, as a value that notes its reads and writes.
  class Ref {
   public:
    Ref(StoryState& s, S f) : s_(s), f_(static_cast<size_t>(f)) {}
    operator int16_t() const { return s_.Read(f_); }
    Ref& operator=(int16_t x) {
      s_.Write(f_, x);
      return *this;
    }
    Ref& operator=(const Ref& o) { return *this = static_cast<int16_t>(o); }
    Ref& operator++() { return *this = static_cast<int16_t>(s_.Read(f_) + 1); }
    Ref& operator--() { return *this = static_cast<int16_t>(s_.Read(f_) - 1); }

   private:
    StoryState& s_;
    size_t f_;
  };
  Ref operator[](S s) { return Ref(*this, s); }
  int16_t operator[](S s) const { return Read(static_cast<size_t>(s)); }
  // A read that decides nothing but what is shown, such as the pocket rows.
  int16_t Shown(S s) const {
    const size_t f = static_cast<size_t>(s);
    shown |= (StoryMask{1} << f) & ~written;
    return v[f];
  }

  // Every integer at once, as the saved-game writer and reader take them.
  const Values& All() const {
    copied = true;
    return v;
  }
  void SetAll(const Values& to) {
    for (size_t f = 0; f < v.size(); ++f)
      if (to[f] != v[f]) Write(f, to[f]);
    loaded = true;
  }

  void Reset() {
    for (int i = 0; i < kStoryCount; ++i) v[static_cast<size_t>(i)] = kStoryStart[i];
  }
  // Starts noting afresh.
  void Track() {
    read = shown = written = 0;
    copied = loaded = false;
  }

 private:
  int16_t Read(size_t f) const {
    read |= (StoryMask{1} << f) & ~written;
    return v[f];
  }
  void Write(size_t f, int16_t x) {
    written |= StoryMask{1} << f;
    v[f] = x;
  }
};

static_assert(static_cast<int>(S::ZenDraksSeen) == kStoryCount - 1);

}  // namespace km
