// The graphics state: the two scene buffers, the picture slots of the never-shown windows and
// the coordinates and counters the picture commands share.
#pragma once

#include <array>

#include "platform/fields.h"
#include "platform/surface.h"

namespace km {

constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 370;
// The game window's picture before the first scene is taller than the scene.
constexpr int kStartPictureHeight = 378;

// The never-shown holder of the player frames and patch stores.
struct SpriteHolder {
  SpriteHolder();
  struct Blank {};
  explicit SpriteHolder(Blank) {}
  Surface BIGCLIP[2], BCLIP[2], rbclip[2], TMAT, tclip, CLIP[2];
  Surface MATD[3], PIRD[3], MATL[3], PIRL[3], MATU[3], PIRU[3], MATR[3], PIRR[3];

  template <class V>
  void Visit(V& v) {
    for (int i = 0; i < 2; ++i) {
      v("BIGCLIP", BIGCLIP[i]);
      v("BCLIP", BCLIP[i]);
      v("rbclip", rbclip[i]);
      v("CLIP", CLIP[i]);
    }
    v("TMAT", TMAT);
    v("tclip", tclip);
    for (int i = 0; i < 3; ++i) {
      v("MATD", MATD[i]);
      v("PIRD", PIRD[i]);
      v("MATL", MATL[i]);
      v("PIRL", PIRL[i]);
      v("MATU", MATU[i]);
      v("PIRU", PIRU[i]);
      v("MATR", MATR[i]);
      v("PIRR", PIRR[i]);
    }
  }
};

// The never-shown guest window: the guest picture bank.
struct GuestHolder {
  GuestHolder();
  static constexpr int kSlots = 11;
  Surface guest[kSlots], guestmat[kSlots];

  template <class V>
  void Visit(V& v) {
    for (int i = 0; i < kSlots; ++i) {
      v("guest", guest[i]);
      v("guestmat", guestmat[i]);
    }
  }
};

struct GraphicsState {
  Surface BackBuffer, WorkBuffer;
  bool BuffersReady = false;
  int ViewMode = 0;
  int ViewArg1 = 0, ViewArg2 = 0, ViewArg3 = 0, ViewArg4 = 0;
  int WalkX1 = 0, WalkY1 = 0, WalkX2 = 0, WalkY2 = 0;
  int PicX = 0, PicY = 0, PicWidth = 0, PicHeight = 0;
  int FrameCount = 0, FrameDelay = 0, RepeatCount = 0, FrameNumber = 0, RepeatNumber = 0;
  int SlotNumber = 0;
  std::array<int, 9> walkFrame{};  // one frame counter per walk routine
  std::array<int, 11> SaveX{}, SaveY{}, ClipX{}, ClipY{};
  int ObjX = 0, ObjY = 0, ObjWidth = 0, ObjHeight = 0;
  SpriteHolder screen2;
  GuestHolder guest;

  template <class V>
  void Visit(V& v) {
    constexpr Field kPlace{.decides = false};  // coordinates and views: left out of the state key
    v("BackBuffer", BackBuffer);
    v("WorkBuffer", WorkBuffer);
    v("BuffersReady", BuffersReady, kPlace);
    v("ViewMode", ViewMode, kPlace);
    v("ViewArg1", ViewArg1, kPlace);
    v("ViewArg2", ViewArg2, kPlace);
    v("ViewArg3", ViewArg3, kPlace);
    v("ViewArg4", ViewArg4, kPlace);
    v("WalkX1", WalkX1, kPlace);
    v("WalkY1", WalkY1, kPlace);
    v("WalkX2", WalkX2, kPlace);
    v("WalkY2", WalkY2, kPlace);
    v("PicX", PicX, kPlace);
    v("PicY", PicY, kPlace);
    v("PicWidth", PicWidth, kPlace);
    v("PicHeight", PicHeight, kPlace);
    v("FrameCount", FrameCount);
    v("FrameDelay", FrameDelay);
    v("RepeatCount", RepeatCount);
    v("FrameNumber", FrameNumber);
    v("RepeatNumber", RepeatNumber);
    v("SlotNumber", SlotNumber);
    v("walkFrame", walkFrame, kPlace);
    v("SaveX", SaveX, kPlace);
    v("SaveY", SaveY, kPlace);
    v("ClipX", ClipX, kPlace);
    v("ClipY", ClipY, kPlace);
    v("ObjX", ObjX, kPlace);
    v("ObjY", ObjY, kPlace);
    v("ObjWidth", ObjWidth, kPlace);
    v("ObjHeight", ObjHeight, kPlace);
    v("screen2", screen2);
    v("guest", guest);
  }
};

}  // namespace km
