// The media-command component of the real program, on SDL2_mixer.
//
// It carries out "Open NAME\r", "Play NAME", "Stop NAME" and "Close NAME\r" for sound files named as in the
// script (resolved in the game folder). WAV, AIFF and VOC files are loaded whole and mixed on their
// own channel; everything else (OGG, MP3, FLAC, MOD, standard MIDI files through Timidity) is
// streamed as the one music track, so starting one such sound stops another.
//
// A play request for a sound that is still playing does nothing; for one that has ended it
// starts it again from the beginning. A name that was never opened is opened on the way by its
// play request and stays open until closed. "Stop NAME" halts that sound and keeps it open;
// "Stop all" halts every sound and the music. The audio device opens with the first sound that
// needs it; when it cannot, every command fails and the game plays on silently. Failures return
// a non-zero code and never print, wait or throw.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace km {

enum SdlMediaError {
  kMediaUnknownCommand = 261,
  kMediaNotOpen = 263,
  kMediaNoDevice = 264,
  kMediaNoChannel = 265,
  kMediaUnreadable = 266,
  kMediaFileNotFound = 275,
};

std::unique_ptr<Media> CreateSdlMedia();

}  // namespace km
