// Where the demo's figures meet its scenes: the first row of walkable ground in each scene and the
// tops of the counters that people stand behind. The art generator draws the scenes with these
// rows and the artwork tests hold the script's figure placements to them.
#pragma once

#include <string_view>

namespace art::stage {

struct Ground {
  std::string_view scene;
  int top;  // first row of floor or ground; feet anywhere from here down stand on it
};

inline constexpr Ground kGrounds[] = {
    {"AIRPORT.dat", 250}, {"ROAD.dat", 210},   {"GATE.dat", 260},   {"STALL.dat", 240},
    {"DESERT.dat", 240},  {"STREET.dat", 250}, {"KEYS.dat", 282},   {"ALLEY.dat", 280},
    {"BANK.dat", 250},    {"PGATE.dat", 300},  {"PARK.dat", 190},   {"SAMS.dat", 230},
    {"SHOP.dat", 250},    {"TEMPLE.dat", 234}, {"CINEMA.dat", 280}, {"TOWER.dat", 250},
};

struct Counter {
  std::string_view scene;
  int left, right;  // columns the counter spans
  int top;          // its top row: a person behind it shows down to the row above
};

inline constexpr Counter kCounters[] = {
    {"AIRPORT.dat", 400, 630, 170}, {"STALL.dat", 160, 490, 210}, {"BANK.dat", 140, 500, 170},
    {"SHOP.dat", 380, 620, 180},    {"KEYS.dat", 440, 560, 140},  // the keysmith's window sill
};

// Rows of a standing person (from the top of the hat) that show above a counter.
inline constexpr int kAboveCounter = 58;

constexpr int GroundTop(std::string_view scene) {
  for (const Ground& g : kGrounds)
    if (g.scene == scene) return g.top;
  return -1;
}

constexpr const Counter* CounterIn(std::string_view scene) {
  for (const Counter& c : kCounters)
    if (c.scene == scene) return &c;
  return nullptr;
}

}  // namespace art::stage
