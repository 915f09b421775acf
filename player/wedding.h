#pragma once
// The wedding's cutscene: the shots of "scripts\cutscenes\wedding.txt" and
// the actors, hair and attachments they move. Read when the wedding starts,
// freed when it ends; main thread only. The player is `Action`'s
// (player/wedding.cpp); the records are here so that the HUD and the tests
// read them.
#include <cstddef>
#include <vector>

#include "engine/object.h"
#include "platform/math/vector.h"

constexpr int kCutsceneActors = 32;
constexpr size_t kCutsceneWord = 32;    // names, text keys, sockets, animations
constexpr size_t kCutsceneMusic = 259;  // a music file's path

// One "cut" of the script, filled by the lines after it. Words longer than
// their fields are cut to them.
struct CutsceneShot {
  char szName[kCutsceneWord] = {};
  HOBJECT hCamera = nullptr;  // the starting camera transform; null keeps the camera
  char szText[kCutsceneWord] = {};  // a text key without its ">"
  bool bMoveCamera = false;   // both objects below were found
  HOBJECT hCameraTarget = nullptr;
  HOBJECT hCameraLookAt = nullptr;
  float fCameraSpeed = 0.0f;  // units per second
  float fFov = 0.0f;          // the camera's field-of-view factor
  float fDuration = 0.0f;     // seconds
  bool bHour = false;
  float fHour = 0.0f;
  float fFadeIn = 0.0f;  // a rate from 0.01 up fades in from black as the shot starts
  bool bBlack = false;   // the screen is held black for the shot
  char szMusic[kCutsceneMusic] = {};
  HOBJECT hPut[kCutsceneActors] = {};     // where each actor stands as the shot starts
  HOBJECT hLookAt[kCutsceneActors] = {};  // what it turns to
  char szAnimation[kCutsceneActors][kCutsceneWord] = {};
  bool bMoveActor[kCutsceneActors] = {};
  HOBJECT hMoveTarget[kCutsceneActors] = {};
  float fMoveSpeed[kCutsceneActors] = {};
};

// What the cutscene holds while it plays.
struct WeddingCutscene {
  bool bInitialised = false;  // read or freed once
  int nActors = 0;            // made by "actor" lines, at most 32
  HOBJECT hActors[kCutsceneActors] = {};  // skinned objects; null where the model failed
  HOBJECT hHair[kCutsceneActors] = {};
  char szHairSocket[kCutsceneActors][kCutsceneWord] = {};
  HOBJECT hAttachments[kCutsceneActors] = {};
  char szAttachmentSocket[kCutsceneActors][kCutsceneWord] = {};
  std::vector<CutsceneShot> shots;  // in file order
  int nCurrent = -1;                // the shot playing; -1 before the first and after the last
  math::Float3 vCameraMove;         // unit length, towards the shot's camera target
  float fShotTime = 0.0f;           // seconds in the current shot
  float fSavedFov = 1.0f;           // restored when the last shot ends

  CutsceneShot* Current() {
    return nCurrent >= 0 && nCurrent < static_cast<int>(shots.size()) ? &shots[nCurrent] : nullptr;
  }
  const CutsceneShot* Current() const { return const_cast<WeddingCutscene*>(this)->Current(); }
};
