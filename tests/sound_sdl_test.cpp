// The SDL2_mixer media component: real playback through SDL's disk audio driver, MIDI through
// Timidity, and quiet failures with or without an audio device.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "audio_support.h"
#include "platform/sdl/sdl_media.h"

namespace km::test {

namespace {

// Sets an environment variable for the lifetime of the object (nullptr unsets it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
      had_ = true;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// A standard MIDI file (format 0) at 192 ticks a half second: piano notes of `ticks` each,
// then `restTicks` of silence.
std::string Midi(std::initializer_list<char> notes, int ticks, int restTicks) {
  auto vlq = [](int v) {
    std::string out(1, static_cast<char>(v & 0x7f));
    for (v >>= 7; v; v >>= 7) out.insert(out.begin(), static_cast<char>((v & 0x7f) | 0x80));
    return out;
  };
  std::string track = {0, '\xc0', 0};
  for (char note : notes) track += std::string{0, '\x90', note, 100} + vlq(ticks) + std::string{'\x80', note, 0};
  // The rest ends on a volume change: a song lasts until its last event.
  track += vlq(restTicks) + std::string{'\xb0', 7, 100, 0, '\xff', 0x2f, 0};
  std::string s = "MThd";
  s += {0, 0, 0, 6, 0, 0, 0, 1, 0, static_cast<char>(192)};
  s += "MTrk";
  s += {0, 0, static_cast<char>(track.size() >> 8), static_cast<char>(track.size() & 0xff)};
  return s + track;
}

// A headless game whose media is the SDL component.
struct SdlGame {
  explicit SdlGame(const fs::path& dir) : cd(dir) {
    backend.owned = CreateSdlMedia();
    backend.media = backend.owned.get();
    backend.GetRandom().Pin(1);
    game = std::make_unique<Game>(backend);
    game->keepMciLog = true;
    game->Start();
  }
  ScopedChdir cd;
  HeadlessBackend backend;
  std::unique_ptr<Game> game;
};

}  // namespace

TEST(SoundSdl, OpenPlayWritesSamplesAndStopEndsThem) {
  TempGame dir("j1:\n*OPEN\ntone.wav\n*PLAY\n*KEY\nStop\n*KEY\n*STOP\ntone.wav\n*KEY\nEnd\n*KEY\n*DONE\n",
               {{"tone.wav", Wav(3000, 0)}});
  const fs::path raw = dir.Path("out.raw");
  ScopedEnv driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", raw.c_str());
  SdlGame s(dir.Dir());
  Game& g = *s.game;
  EXPECT_EQ(g.SoundOpen, 1);
  EXPECT_TRUE(g.readin.Timer1.Enabled());
  ASSERT_TRUE(WaitUntil([&] { return !Bursts(Samples(raw)).empty(); })) << "no sound reached the device";

  ASSERT_TRUE(g.Click(g.readin, "Command1"));
  EXPECT_EQ(g.SoundOpen, 0);
  EXPECT_FALSE(g.readin.Timer1.Enabled());
  // A buffer mixed before the close may still be on its way; after that the device keeps
  // running and writes only silence.
  const size_t closedAt = fs::file_size(raw);
  ASSERT_TRUE(WaitUntil([&] { return fs::file_size(raw) >= closedAt + 3 * kBufferBytes; }));
  const size_t quietFrom = fs::file_size(raw) / 2;
  ASSERT_TRUE(WaitUntil([&] { return fs::file_size(raw) / 2 >= quietFrom + kSamplesPerSecond / 5; }));
  EXPECT_TRUE(Silent(Samples(raw), quietFrom));
  EXPECT_TRUE(s.backend.boxes.empty());
}

// The menu's sound switch: off halts the sound that plays and the repeat timer's ticks send
// nothing; on again, the next tick starts the sound anew.
TEST(SoundSdl, SwitchOffSilencesThePlayingSoundAndOnPlaysAgain) {
  TempGame dir("j1:\n*OPEN\ntone.wav\n*PLAY\n*KEY\nEnd\n*KEY\n*DONE\n", {{"tone.wav", Wav(3000, 0)}});
  const fs::path raw = dir.Path("out.raw");
  ScopedEnv driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", raw.c_str());
  SdlGame s(dir.Dir());
  Game& g = *s.game;
  ASSERT_TRUE(WaitUntil([&] { return !Bursts(Samples(raw)).empty(); })) << "no sound reached the device";

  auto toggle = [&] {
    ASSERT_TRUE(g.Click(g.readin, "Command5"));
    ASSERT_TRUE(g.Click(g.Form2, "Command3"));
    ASSERT_TRUE(g.Click(g.Form2, "Command5"));
  };
  toggle();
  ASSERT_EQ(g.Form2.Command3.Caption(), "S&OUND OFF");
  EXPECT_TRUE(g.readin.Timer1.Enabled());
  // One buffer mixed before the switch may still be on its way; after that, only silence.
  const size_t offAt = fs::file_size(raw);
  ASSERT_TRUE(WaitUntil([&] { return fs::file_size(raw) >= offAt + 3 * kBufferBytes; }));
  const size_t quietFrom = fs::file_size(raw) / 2;
  g.mciLog.clear();
  s.backend.Advance(220);
  EXPECT_TRUE(g.mciLog.empty()) << "the repeat timer sent " << g.mciLog.front();
  ASSERT_TRUE(WaitUntil([&] { return fs::file_size(raw) / 2 >= quietFrom + kSamplesPerSecond / 5; }));
  EXPECT_TRUE(Silent(Samples(raw), quietFrom)) << "the sound played on after the switch";

  toggle();
  ASSERT_EQ(g.Form2.Command3.Caption(), "S&OUND ON");
  const size_t onFrom = Samples(raw).size();
  s.backend.Advance(60);
  EXPECT_EQ(g.mciLog, std::vector<std::string>{"Play tone.wav"});
  EXPECT_TRUE(WaitUntil([&] {
    const auto b = Bursts(Samples(raw));
    return !b.empty() && b.back().begin >= onFrom;
  })) << "the sound did not play again";
}

// A play request while the sound plays changes nothing; once it has ended, it starts over. The
// WAV file is mixed whole, the MIDI file streamed.
TEST(SoundSdl, PlayWhilePlayingIsNothingAndAfterTheEndRestarts) {
  const struct {
    const char* name;
    std::string bytes;
    size_t length;  // in samples
  } sounds[] = {
      {"blip.wav", Wav(100, 900), kSamplesPerSecond},
      {"blip.mid", Midi({72}, 38, 384), kSamplesPerSecond * 11 / 10},
  };
  for (const auto& sound : sounds) {
    SCOPED_TRACE(sound.name);
    TempGame dir("", {{sound.name, sound.bytes}});
    const fs::path raw = dir.Path("out.raw");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", raw.c_str());
    ScopedChdir cd(dir.Dir());
    auto media = CreateSdlMedia();
    const std::string play = std::string("Play ") + sound.name;
    ASSERT_EQ(media->SendString(std::string("Open ") + sound.name + "\r"), 0);
    ASSERT_EQ(media->SendString(play), 0);
    // Quiet for a fifth of a second after the first sound: the sound's silent part is playing.
    auto quietAfter = [&raw](size_t count) {
      return [&raw, count] {
        const auto s = Samples(raw);
        const auto b = Bursts(s);
        return b.size() == count && s.size() >= b.back().end + kSamplesPerSecond / 5;
      };
    };
    ASSERT_TRUE(WaitUntil(quietAfter(1)));
    EXPECT_EQ(media->SendString(play), 0);
    // Past the end of the sound, and the request above started nothing.
    ASSERT_TRUE(WaitUntil([&] {
      const auto s = Samples(raw);
      return s.size() >= Bursts(s).front().begin + sound.length + kSamplesPerSecond / 5;
    }));
    ASSERT_EQ(Bursts(Samples(raw)).size(), 1u);
    EXPECT_EQ(media->SendString(play), 0);
    EXPECT_TRUE(WaitUntil(quietAfter(2))) << "the ended sound did not start again";
    EXPECT_EQ(media->SendString(std::string("Close ") + sound.name + "\r"), 0);
  }
}

TEST(SoundSdl, MidiFilePlays) {
  TempGame dir("", {{"tune.mid", Midi({60, 64, 67}, 192, 0)}});
  const fs::path raw = dir.Path("out.raw");
  ScopedEnv driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", raw.c_str());
  ScopedEnv cfg("TIMIDITY_CFG", nullptr);
  ScopedChdir cd(dir.Dir());
  auto media = CreateSdlMedia();
  const int code = media->SendString("Open tune.mid\r");
  ASSERT_EQ(code, 0) << media->ErrorText(code);
  ASSERT_EQ(media->SendString("Play tune.mid"), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Bursts(Samples(raw)).empty(); })) << "the MIDI file made no sound";
  EXPECT_EQ(media->SendString("Close tune.mid\r"), 0);
}

// Every failure answers with a code and a text; names resolve without regard to case, keep
// their blanks, and lose the carriage return of the open and close strings.
TEST(SoundSdl, RequestsAndFailures) {
  TempGame dir("", {{"tone.wav", Wav(50, 0)}, {"my tone.wav", Wav(50, 0)}, {"garbage.wav", "not a sound"}});
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  ScopedChdir cd(dir.Dir());
  ASSERT_EQ(::mkfifo(dir.Path("pipe.wav").c_str(), 0600), 0);  // refused, without waiting for a writer
  auto media = CreateSdlMedia();
  const struct {
    const char* command;
    bool ok;
  } cases[] = {
      {"Open missing.wav\r", false},  {"Open \r", false},           {"Open garbage.wav\r", false},
      {"Open pipe.wav\r", false},
      {"Play ", false},               {"Play missing.wav", false},  {"Close tone.wav\r", false},
      {"Stop tone.wav", false},       {"Open TONE.WAV\r", true},    {"Open tone.wav\r", true},
      {"Play tone.wav", true},        {"Play tone.wav", true},      {"Close Tone.wav\r", true},
      {"Close tone.wav\r", false},    {"Open my tone.wav\r", true}, {"Close my tone.wav\r", true},
      {"Play my tone.wav", true},     {"Close my tone.wav\r", true},
  };
  for (const auto& c : cases) {
    const int code = media->SendString(c.command);
    EXPECT_EQ(code == 0, c.ok) << c.command;
    if (code != 0) {
      EXPECT_FALSE(media->ErrorText(code).empty()) << c.command;
    }
  }
}

TEST(SoundSdl, NoAudioDeviceGamePlaysOnSilently) {
  TempGame dir("j1:\n*OPEN\ntone.wav\n*PLAY\n*TEXT\nStill here. \n*TEXT\n*KEY\nEnd\n*KEY\n*STOP\ntone.wav\n*DONE\n",
               {{"tone.wav", Wav(50, 0)}});
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  SdlGame s(dir.Dir());
  Game& g = *s.game;
  EXPECT_EQ(g.SoundOpen, 0);
  EXPECT_EQ(g.readin.Text2.Text(), "Still here. ");
  s.backend.Advance(1000);  // the repeat timer's requests fail as quietly
  ASSERT_TRUE(g.Click(g.readin, "Command1"));
  EXPECT_TRUE(g.ws.Ended());
  EXPECT_TRUE(s.backend.boxes.empty());

  for (const char* c : {"Open tone.wav\r", "Play tone.wav", "Close tone.wav\r"}) {
    const int code = g.media().SendString(c);
    EXPECT_NE(code, 0) << c;
    EXPECT_FALSE(g.media().ErrorText(code).empty()) << c;
  }
}

// Whatever the machine's default driver finds, the component prints nothing.
TEST(SoundSdl, DefaultDriverStaysQuiet) {
  TempGame dir("", {{"tone.wav", Wav(50, 0)}});
  ScopedEnv driver("SDL_AUDIODRIVER", nullptr);
  ScopedChdir cd(dir.Dir());
  testing::internal::CaptureStderr();
  {
    auto media = CreateSdlMedia();
    if (media->SendString("Open tone.wav\r") == 0) {
      EXPECT_EQ(media->SendString("Close tone.wav\r"), 0);
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The real program carries out the script's sound commands through the SDL component.
TEST(SoundSdl, RealProgramPlaysTheScriptsSound) {
  TempGame dir("j1:\n*OPEN\ntone.wav\n*PLAY\n*KEY\nEnd\n*KEY\n*DONE\n", {{"tone.wav", Wav(3000, 0)}});
  const fs::path raw = dir.Path("out.raw");
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string()};
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("QT_QPA_PLATFORM=", 0) != 0 && v.rfind("SDL_", 0) != 0) env.push_back(v);
  }
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = KM_KELMOOR;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.Dir().c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0);
  const bool heard = WaitUntil([&] { return fs::exists(raw) && !Bursts(Samples(raw)).empty(); });
  // The sound component must leave the program's termination signal alone.
  ::kill(pid, SIGTERM);
  int status = 0;
  const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(heard) << "kelmoor wrote no sound";
  EXPECT_TRUE(ended) << "kelmoor did not end on SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "kelmoor ended before it was stopped";
}

}  // namespace km::test
