// The interpreter's state and its failures, and the state of the sound commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fields.h"
#include "platform/surface.h"
#include "script/reader.h"

namespace km {

// Failures inside one interpreter call, caught by its single handler.
struct ScriptError {
  enum Kind { OutOfMemory, FileNotFound, LabelNotFound, Unknown } kind;
};
[[noreturn]] inline void Fail(ScriptError::Kind k) { throw ScriptError{k}; }

// The work one interpreter call may do before it hands control back to the player. A call that
// reads more script lines (a label jump counts as the 200 index lines it may examine, a walk
// step drawn on the scene as one), loads more pictures or draws more pixels than this is stuck
// in a loop and ends as a script error ("Unknown Error!"). The demo's largest calls read 621
// lines (steps included), load 18 pictures and draw 4.0
// million pixels (decoded pictures included), at least 20 times below each limit; a runaway call
// of any kind reaches one within about a tenth of a second (bench/runaway_bench.cpp).
struct CallBudget {
  static constexpr int kMaxLines = 100'000;
  static constexpr int kMaxPictures = 400;
  static constexpr uint64_t kMaxPixels = 100'000'000;
  // The limits in force: tools that play many short games (the fuzzers) may lower them.
  int maxLines = kMaxLines;
  int maxPictures = kMaxPictures;
  uint64_t maxPixels = kMaxPixels;
  // The work of the current call.
  int lines = 0;
  int pictures = 0;
  uint64_t pixelsAtStart = PixelsDrawn();  // a game made now is charged nothing drawn before

  void Start() {
    lines = pictures = 0;
    pixelsAtStart = PixelsDrawn();
  }
  template <class V>
  void Visit(V& v) {
    v("maxLinesPerCall", maxLines);
    v("maxPicturesPerCall", maxPictures);
    v("maxPixelsPerCall", maxPixels);
    v("linesThisCall", lines);
    v("picturesThisCall", pictures);
    v("pixelsAtCallStart", pixelsAtStart);
  }
};

struct ScriptState {
  std::string ScriptFileName = "KMWIN.dat";
  ScriptChannel channel;
  std::string ResumeLabel = "j1:";
  std::string ScriptLine;  // the plain text of the current line
  std::string rawLine;     // read buffer of the script channel
  CallBudget budget;       // work done since the interpreter was entered
  int ResumePending = 0;
  int RestartPending = 0;
  int AnswerIndex = 99;
  int EffectRunning = 0;
  int EffectFinished = 0;
  std::string ChoiceCaption;
  std::string Arg1, Arg2, Arg3, Arg4;
  int DrapesFlag = 0;  // keeps the buttons locked while a reply or effect holds them

  template <class V>
  void Visit(V& v) {
    v("ChoiceCaption", ChoiceCaption, {.shown = "choice"});
    v("AnswerIndex", AnswerIndex, {.shown = "answer"});
    v("ResumeLabel", ResumeLabel, {.shown = "resume"});
    v("ScriptFileName", ScriptFileName, {.decides = false});
    v("channel", channel);
    v("ScriptLine", ScriptLine, {.decides = false});
    v("rawLine", rawLine, {.saved = false, .decides = false});
    v("budget", budget, {.saved = false, .decides = false});
    v("ResumePending", ResumePending);
    v("RestartPending", RestartPending);
    v("EffectRunning", EffectRunning);
    v("EffectFinished", EffectFinished);
    v("Arg1", Arg1, {.decides = false});
    v("Arg2", Arg2, {.decides = false});
    v("Arg3", Arg3, {.decides = false});
    v("Arg4", Arg4, {.decides = false});
    v("DrapesFlag", DrapesFlag);
  }
};

struct SoundState {
  int SoundOpen = 0;
  std::string SoundName;
  // The command strings sent since the last transcript line. Only a run that writes a transcript
  // keeps them (the game itself keeps none), and then at most kMciLogLimit between two lines; the
  // rest are counted in mciDropped.
  static constexpr size_t kMciLogLimit = 10'000;
  bool keepMciLog = false;
  std::vector<std::string> mciLog;
  int64_t mciDropped = 0;

  template <class V>
  void Visit(V& v) {
    v("SoundOpen", SoundOpen, {.decides = false});
    v("SoundName", SoundName, {.decides = false});
    v("keepMciLog", keepMciLog, {.saved = false, .decides = false});
    v("mciLog", mciLog, {.saved = false, .decides = false});
    v("mciDropped", mciDropped, {.saved = false, .decides = false});
  }
};

}  // namespace km
