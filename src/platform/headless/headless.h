// The in-memory backend: a virtual clock that fires due timer ticks in order, recorded message
// boxes, and a media component that only checks that sound files exist.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace km {

struct RecordedBox {
  std::string title;
  std::string text;
};

// Answers media command strings without playing anything: "Open NAME\r" succeeds when the file
// exists, "Play NAME" when NAME was opened (or exists), "Close NAME\r" when it is open.
class RecordingMedia : public Media {
 public:
  int SendString(const std::string& command) override;
  std::string ErrorText(int code) override;
  std::vector<std::string> sent;  // every command string, in order

 private:
  std::vector<std::string> open_;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(uint64_t seed = 1) : random_(seed) {}

  void MessageBox(const std::string& title, const std::string& text) override {
    boxes.push_back({title, text});
  }
  void Attach(Timer& t) override;
  bool AllowBufferAllocation() override { return allowBuffers; }
  Media& GetMedia() override { return *media; }
  Random& GetRandom() override { return random_; }

  int64_t Now() const { return now_; }
  // Advances the clock by ms, running every tick that falls due, in time order.
  void Advance(int64_t ms);
  // Advances until `done` holds or `limit` ms have passed; returns the time advanced.
  int64_t AdvanceUntil(const std::function<bool()>& done, int64_t limit);

  std::vector<RecordedBox> boxes;
  bool allowBuffers = true;
  std::unique_ptr<Media> owned = std::make_unique<RecordingMedia>();
  Media* media = owned.get();

 private:
  void Schedule(Timer& t);
  Timer* NextDue(int64_t until);

  Random random_;
  int64_t now_ = 0;
  std::vector<Timer*> timers_;
};

}  // namespace km
