// The 55 story integers, in their saved order.
#pragma once

#include <array>
#include <cstdint>

namespace km {

#define KM_STORY_FIELDS(X)                                                                   \
  X(HasBall, 0) X(HasCash, 0) X(BankCardState, 0) X(BarrelSeen, 0) X(CansSeen, 0)            \
  X(HasPassCard, 0) X(PowerCellState, 0) X(CodeDigit1, 99) X(CodeDigit2, 99)                 \
  X(CodeDigit3, 99) X(HasCrowbar, 0) X(HasDesertMap, 0) X(HasDisk, 0) X(Draks, 20)           \
  X(HasEnvelope, 0) X(TalkedToGuard, 0) X(BoughtFluffy, 0) X(FoundSam, 0) X(GarsSeen, 0)     \
  X(GassaDeruHeard, 0) X(HasGlasses, 0) X(GuardSeen, 0) X(HouseMailSeen, 0)                  \
  X(KettleSeen, 0) X(KeyStoreSeen, 0) X(CityEntryTries, 0) X(LadySeen, 0) X(HasLazor, 0)     \
  X(HasLeaves, 0) X(HasBagOfDraks, 0) X(HasMap, 0) X(MapSeen, 0) X(BoughtTobbin, 0)          \
  X(HasKey, 0) X(AirTaxPaid, 0) X(HasPencils, 0) X(HasPezToy, 0) X(HasPipe, 0)               \
  X(HasPlayingCard, 0) X(PondSeen, 0) X(HasDogPooh, 0) X(HasPopeye, 0) X(HasRadio, 0)        \
  X(HasRuler, 0) X(SamsSeen, 0) X(HasScrewdriver, 0) X(BoughtPellow, 0) X(HasSnips, 0)       \
  X(HasSword, 0) X(HasThingy, 0) X(WaitedAround, 0) X(WaitSeen, 0) X(WellSeen, 0)            \
  X(BoughtZen, 0) X(ZenDraksSeen, 0)

enum class S : int {
#define KM_ENUM(name, start) name,
  KM_STORY_FIELDS(KM_ENUM)
#undef KM_ENUM
};

constexpr int kStoryCount = 55;

constexpr const char* kStoryNames[kStoryCount] = {
#define KM_NAME(name, start) #name,
    KM_STORY_FIELDS(KM_NAME)
#undef KM_NAME
};

constexpr int16_t kStoryStart[kStoryCount] = {
#define KM_START(name, start) start,
    KM_STORY_FIELDS(KM_START)
#undef KM_START
};

struct StoryState {
  std::array<int16_t, kStoryCount> v{};
  int16_t& operator[](S s) { return v[static_cast<size_t>(s)]; }
  int16_t operator[](S s) const { return v[static_cast<size_t>(s)]; }
  void Reset() {
    for (int i = 0; i < kStoryCount; ++i) v[static_cast<size_t>(i)] = kStoryStart[i];
  }
};

static_assert(static_cast<int>(S::ZenDraksSeen) == kStoryCount - 1);

}  // namespace km
