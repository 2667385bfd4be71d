// kelc explore: plays a game headless through every choice a player can make, merging states
// that behave the same, and reports endings, fatal errors, soft-locks and labels never reached.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "coverage.h"

namespace km {

struct ExploreOptions {
  std::string gameDir;            // "" = the current directory
  std::string reproDir;           // where the action files of findings are written; "" = none
  uint64_t maxStates = 100000000;  // distinct states kept; exploration stops there
  uint64_t maxActions = UINT64_MAX;  // states this many actions from the start are not expanded
  uint64_t seed = 1;
  int jobs = 1;                   // search threads (kelc explore: every core unless --jobs)
  bool savePoints = true;         // also save and load wherever the menu can be opened
  int64_t settleMs = 60000;       // as `kelc run`'s settle
  uint64_t maxLinesPerAction = 5000000;  // a script that reads more without handing back hangs
  std::ostream* progress = nullptr;      // a progress line at least once a second
  std::string coverageFile;  // "" = no lcov tracefile of the lines read
  std::string sourceFile;    // the story source KMWIN.dat was built from: the tracefile names its lines
  // The sound reductions in use: two states that differ only where they leave out are merged.
  bool reduceDeadStory = true;  // story integers nothing can read for control any more
  bool reduceIfChains = true;   // with it: *IF chains on the caption whose ways all meet read nothing
  bool reduceOffers = true;     // with it: what only words an answer leading where the other would
  bool reduceCode = true;       // the guard code's digits: revealed or not, not which
  bool reducePocket = true;     // the pocket rows the menu's list shows after its keyword
  bool reduceModeWord = true;   // with the menu closed: only whether its keyword is "digit", "give" or other
  bool reduceSubSections = true;  // ResumeLabel as the label a save resumes at
  bool reduceSavePoints = true; // a save and load walks the dialogs once per saved game and kept state
  bool reduceCodeWindow = true; // a revealed digit's window left open as the closed one its OK leaves
  bool reducePictures = true;   // the picture variables no later command or running effect reads
  bool reduceAnyOf = true;      // flags read only together, as whether any of them is 1, as their OR
  // --no-reduce: merge only states equal in everything the story keeps.
  void ReduceNothing() {
    reduceDeadStory = reduceIfChains = reduceOffers = reduceCode = reducePocket = reduceModeWord = reduceSubSections =
        reduceSavePoints = reduceCodeWindow = reducePictures = reduceAnyOf = false;
  }
  // Whether the liveness analysis is needed.
  bool UsesLiveness() const { return reduceDeadStory || reducePictures; }
  // Runs the engine once per place (the state but its story integers), action and values of the
  // integers the action read, and takes what it did for every other state at that place; the
  // report is the same without.
  bool cacheTransitions = true;
  // --random: this many seeded random playthroughs instead of the whole search.
  uint64_t playthroughs = 0;
  uint64_t maxSteps = 1000;  // actions a playthrough plays at most
};

// One player action: a click, a digit typed into the code window and confirmed, a save from the
// menu followed at once by a load of that game, or (with no window) waiting for an effect that
// outlasts one settle.
struct ExploreAction {
  std::string window, control;  // "readin", "Command2"
  std::string typed;            // for the code window: the digit typed before OK
  std::string caption;          // what the player read on the button
  bool saveAndLoad = false;
};

// The action lines of a save from the menu to FOLDER/explore.kel and its load through the open
// dialog, as `kelc run` reads them.
std::vector<std::string> SaveAndLoadLines(const std::string& folder);

struct ExploreReport {
  uint64_t states = 0;   // distinct states
  uint64_t expanded = 0; // states whose actions were all tried
  uint64_t actionsTried = 0;
  bool complete = true;  // false when maxStates or maxActions stopped the run
  double seconds = 0;    // wall time of the search
  int threads = 1;
  struct Ending {
    std::string kind;  // "*DONE" or "wrong code"
    int line = 0;      // body line (the source line of kelc build), 0 = unknown
    std::string text;  // that line's text
    uint64_t states = 0;              // distinct states from which it can be reached
    std::vector<ExploreAction> path;  // a shortest one
  };
  struct Fatal {
    std::string message;  // the message box text
    int line = 0;         // the body line read last; -1 = the end of the file
    std::string text;
    std::vector<ExploreAction> path;
    std::string repro;    // the action file written
    bool hang = false;    // the interpreter never handed control back
  };
  struct SoftLock {
    std::string label;  // ResumeLabel
    int line = 0;
    std::string text;
    uint64_t states = 0;  // entry states at this place
    std::vector<ExploreAction> path;
    std::string captions;  // the enabled controls there
    std::string repro;     // the action file written
  };
  std::vector<Ending> endings;
  std::vector<Fatal> fatals;
  std::vector<SoftLock> softLocks;
  std::vector<std::string> unreached;  // label names
  std::optional<CoverageSummary> coverage;  // with a coverage file
  // --random: the playthroughs played and how many of them stopped at the step limit. An
  // ending's and a soft-lock's `states` count the playthroughs that got there.
  uint64_t playthroughs = 0;
  uint64_t atStepLimit = 0;
  // With cacheTransitions: the places met, the actions the engine carried out and those taken
  // from what it did before.
  uint64_t places = 0, enginesRun = 0, reused = 0;
};

// Explores the game in options.gameDir. Returns false (with `error`) when it cannot start.
bool Explore(const ExploreOptions& options, ExploreReport& report, std::string& error);

// The report as text, as `kelc explore` prints it, and as one JSON object (--json).
std::string FormatReport(const ExploreReport& report, const ExploreOptions& options);
std::string FormatReportJson(const ExploreReport& report, const ExploreOptions& options);

// `kelc explore [--game DIR] [--max-states N] [--seed N] [--repro DIR]`; exit status 1 when a
// fatal error, hang or soft-lock was found, 2 for bad arguments.
const cli::Command& ExploreCommand();
int RunExplore(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace km
