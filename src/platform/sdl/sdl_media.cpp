#include "platform/sdl/sdl_media.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace km {

namespace {

// ALSA writes its complaints to stderr when there is no sound card; the component stays quiet.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaSilencer {
 public:
  AlsaSilencer() {
    lib_ = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!lib_) return;
    void* sym = ::dlsym(lib_, "snd_lib_error_set_handler");
    if (!sym) return;
    std::memcpy(&set_, &sym, sizeof set_);
    set_(&IgnoreAlsaError);
  }
  ~AlsaSilencer() {
    if (set_) set_(nullptr);
    if (lib_) ::dlclose(lib_);
  }
  AlsaSilencer(const AlsaSilencer&) = delete;
  AlsaSilencer& operator=(const AlsaSilencer&) = delete;

 private:
  void* lib_ = nullptr;
  AlsaSetHandler set_ = nullptr;
};


// SDL and SDL_mixer are opened when the first sound needs the audio device: with their decoders
// and sound-server clients they are some forty libraries, whose loading would otherwise be most of
// the program's start-up. Every call into them below goes through these pointers, and happens only
// once the device is open.
#define KM_SDL_CALLS(X)                                                                                     \
  X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_RWFromFP) X(Mix_LoadWAV_RW) X(Mix_SetTimidityCfg) \
  X(Mix_Init) X(Mix_Quit) X(Mix_OpenAudioDevice) X(Mix_CloseAudio) X(Mix_AllocateChannels) X(Mix_PlayChannel)   \
  X(Mix_HaltChannel) X(Mix_HaltMusic) X(Mix_GetChunk) X(Mix_Playing) X(Mix_PlayingMusic) X(Mix_PlayMusic)       \
  X(Mix_LoadMUS_RW) X(Mix_FreeMusic) X(Mix_FreeChunk)

namespace sdl {
#define KM_SDL_POINTER(f) decltype(&::f) f = nullptr;
KM_SDL_CALLS(KM_SDL_POINTER)
#undef KM_SDL_POINTER

// Loads the libraries once; false (with the reason in `why`) when they or a function are missing.
bool Load(std::string& why) {
  static std::string failure = [] {
    void* lib = ::dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return std::string(::dlerror());
    std::string missing;
#define KM_SDL_RESOLVE(f)                                 \
  if (void* sym = ::dlsym(RTLD_DEFAULT, #f); sym)        \
    std::memcpy(&f, &sym, sizeof f);                      \
  else                                                    \
    missing += std::string(missing.empty() ? "" : ", ") + #f;
    KM_SDL_CALLS(KM_SDL_RESOLVE)
#undef KM_SDL_RESOLVE
    return missing.empty() ? missing : "missing " + missing;
  }();
  why = failure;
  return failure.empty();
}
}  // namespace sdl

// Splits "VERB NAME"; the verb is matched without regard to case.
bool TakeVerb(const std::string& command, const char* verb, std::string& name) {
  const size_t n = std::strlen(verb);
  if (command.size() < n + 1 || command[n] != ' ' || !EqualNoCase(command.substr(0, n), verb)) return false;
  name = command.substr(n + 1);
  return true;
}

void DropCarriageReturn(std::string& s) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
}

// WAV, AIFF and VOC files are mixed whole; the rest is streamed.
bool LoadsWhole(std::FILE* f) {
  char head[20] = {};
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::rewind(f);
  if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) return true;
  if (got >= 12 && std::memcmp(head, "FORM", 4) == 0 &&
      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
    return true;
  return got >= 19 && std::memcmp(head, "Creative Voice File", 19) == 0;
}

const char* const kTimidityConfigs[] = {"/etc/timidity/freepats.cfg", "/etc/timidity/timidity.cfg",
                                        "/etc/timidity.cfg", "/usr/share/timidity/timidity.cfg"};

struct Sound {
  std::string name;  // as opened; matched without regard to case
  Mix_Chunk* chunk = nullptr;
  Mix_Music* music = nullptr;
  int channel = -1;  // the channel the chunk last started on
};

class SdlMedia : public Media {
 public:
  SdlMedia() = default;
  SdlMedia(const SdlMedia&) = delete;
  SdlMedia& operator=(const SdlMedia&) = delete;
  ~SdlMedia() override;

  int SendString(const std::string& command) override;
  std::string ErrorText(int code) override;

 private:
  enum class Device { Closed, Ready, Failed };

  int Open(const std::string& name, bool retryDevice);
  int Play(const std::string& name);
  int Stop(const std::string& name);
  int Close(const std::string& name);
  bool EnsureDevice(bool retry);
  void Halt(Sound& s);
  void Free(Sound& s);
  Sound* Find(const std::string& name);
  int Failure(int code, const std::string& detail) {
    lastCode_ = code;
    lastDetail_ = detail;
    return code;
  }

  Device device_ = Device::Closed;
  std::unique_ptr<AlsaSilencer> alsa_;
  std::vector<Sound> sounds_;
  Mix_Music* current_ = nullptr;  // the music track last started
  int lastCode_ = 0;
  std::string lastDetail_;
};

SdlMedia::~SdlMedia() {
  if (device_ != Device::Ready) return;
  for (Sound& s : sounds_) Free(s);
  sounds_.clear();
  sdl::Mix_CloseAudio();
  sdl::Mix_Quit();
  sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlMedia::SendString(const std::string& command) {
  std::string name;
  if (TakeVerb(command, "Open", name)) {
    DropCarriageReturn(name);
    return Open(name, true);
  }
  if (TakeVerb(command, "Play", name)) return Play(name);
  if (TakeVerb(command, "Stop", name)) return Stop(name);
  if (TakeVerb(command, "Close", name)) {
    DropCarriageReturn(name);
    return Close(name);
  }
  return Failure(kMediaUnknownCommand, "");
}

std::string SdlMedia::ErrorText(int code) {
  std::string text;
  switch (code) {
    case kMediaUnknownCommand: text = "The command is not recognized."; break;
    case kMediaNotOpen: text = "The sound is not open."; break;
    case kMediaNoDevice: text = "No audio device is available."; break;
    case kMediaNoChannel: text = "No mixing channel is free."; break;
    case kMediaUnreadable: text = "The sound file cannot be read."; break;
    case kMediaFileNotFound: text = "The sound file cannot be found."; break;
    default: return "";
  }
  if (code == lastCode_ && !lastDetail_.empty()) text += " (" + lastDetail_ + ")";
  return text;
}

bool SdlMedia::EnsureDevice(bool retry) {
  if (device_ == Device::Ready) return true;
  if (device_ == Device::Failed && !retry) {
    Failure(kMediaNoDevice, "");
    return false;
  }
  device_ = Device::Failed;
  if (std::string why; !sdl::Load(why)) {
    Failure(kMediaNoDevice, why);
    return false;
  }
  if (!alsa_) alsa_ = std::make_unique<AlsaSilencer>();
  // MIDI goes through Timidity and the installed patch set.
  sdl::SDL_SetHint("SDL_MIXER_DISABLE_FLUIDSYNTH", "1");
  if (!std::getenv("TIMIDITY_CFG")) {
    for (const char* cfg : kTimidityConfigs) {
      if (FileExists(cfg)) {
        sdl::Mix_SetTimidityCfg(cfg);
        break;
      }
    }
  }
  // SDL would otherwise take SIGINT and SIGTERM for an event queue nobody reads.
  sdl::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Failure(kMediaNoDevice, sdl::SDL_GetError());
    return false;
  }
  sdl::Mix_Init(MIX_INIT_OGG | MIX_INIT_MID | MIX_INIT_MP3 | MIX_INIT_FLAC | MIX_INIT_MOD | MIX_INIT_OPUS);
  if (sdl::Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    Failure(kMediaNoDevice, sdl::SDL_GetError());
    sdl::Mix_Quit();
    sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sdl::Mix_AllocateChannels(16);
  device_ = Device::Ready;
  return true;
}

Sound* SdlMedia::Find(const std::string& name) {
  for (Sound& s : sounds_)
    if (EqualNoCase(s.name, name)) return &s;
  return nullptr;
}

void SdlMedia::Halt(Sound& s) {
  if (s.chunk && s.channel >= 0 && sdl::Mix_GetChunk(s.channel) == s.chunk) sdl::Mix_HaltChannel(s.channel);
  if (s.music && current_ == s.music) {
    sdl::Mix_HaltMusic();
    current_ = nullptr;
  }
}

void SdlMedia::Free(Sound& s) {
  Halt(s);
  if (s.chunk) sdl::Mix_FreeChunk(s.chunk);
  if (s.music) sdl::Mix_FreeMusic(s.music);
  s.chunk = nullptr;
  s.music = nullptr;
}

int SdlMedia::Open(const std::string& name, bool retryDevice) {
  if (name.empty()) return Failure(kMediaFileNotFound, "no file name");
  // Opening a name that is open already keeps the sound as it is.
  if (Find(name)) return 0;
  // The file is opened once, as a regular file, and the sound is read from that opening: a name
  // swapped for a FIFO after the check cannot block the load.
  std::FILE* f = nullptr;
  if (const int fd = OpenRegularFile(Resolve(name)); fd >= 0 && !(f = ::fdopen(fd, "rb"))) ::close(fd);
  if (!f) return Failure(kMediaFileNotFound, name);
  if (!EnsureDevice(retryDevice)) {
    std::fclose(f);
    return kMediaNoDevice;
  }
  Sound s;
  s.name = name;
  const bool whole = LoadsWhole(f);
  SDL_RWops* in = sdl::SDL_RWFromFP(f, SDL_TRUE);  // closes the file when SDL_mixer is done
  if (!in) {
    std::fclose(f);
    return Failure(kMediaUnreadable, sdl::SDL_GetError());
  }
  if (whole) {
    s.chunk = sdl::Mix_LoadWAV_RW(in, 1);
    if (!s.chunk) return Failure(kMediaUnreadable, sdl::SDL_GetError());
  } else {
    s.music = sdl::Mix_LoadMUS_RW(in, 1);
    if (!s.music) return Failure(kMediaUnreadable, sdl::SDL_GetError());
  }
  sounds_.push_back(s);
  return 0;
}

int SdlMedia::Play(const std::string& name) {
  if (name.empty()) return Failure(kMediaNotOpen, "no file name");
  Sound* s = Find(name);
  if (!s) {
    // The repeat timer sends this every 55 ms, so a failed device is not tried again here.
    if (const int rc = Open(name, false)) return rc;
    s = Find(name);
  }
  if (s->chunk) {
    if (s->channel >= 0 && sdl::Mix_Playing(s->channel) && sdl::Mix_GetChunk(s->channel) == s->chunk) return 0;
    int ch = sdl::Mix_PlayChannel(-1, s->chunk, 0);
    if (ch < 0) {
      sdl::Mix_AllocateChannels(sdl::Mix_AllocateChannels(-1) * 2);
      ch = sdl::Mix_PlayChannel(-1, s->chunk, 0);
    }
    if (ch < 0) return Failure(kMediaNoChannel, sdl::SDL_GetError());
    s->channel = ch;
    return 0;
  }
  if (current_ == s->music && sdl::Mix_PlayingMusic()) return 0;
  if (sdl::Mix_PlayMusic(s->music, 0) != 0) return Failure(kMediaUnreadable, sdl::SDL_GetError());
  current_ = s->music;
  return 0;
}

int SdlMedia::Stop(const std::string& name) {
  if (EqualNoCase(name, "all")) {
    // Nothing plays without a device, and stopping never opens one.
    if (device_ == Device::Ready) {
      sdl::Mix_HaltChannel(-1);
      sdl::Mix_HaltMusic();
      current_ = nullptr;
    }
    return 0;
  }
  Sound* s = Find(name);
  if (!s) return Failure(kMediaNotOpen, name);
  Halt(*s);
  return 0;
}

int SdlMedia::Close(const std::string& name) {
  for (auto it = sounds_.begin(); it != sounds_.end(); ++it) {
    if (!EqualNoCase(it->name, name)) continue;
    Free(*it);
    sounds_.erase(it);
    return 0;
  }
  return Failure(kMediaNotOpen, name);
}

}  // namespace

std::unique_ptr<Media> CreateSdlMedia() { return std::make_unique<SdlMedia>(); }

}  // namespace km
