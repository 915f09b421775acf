// The wedding cutscene: its script, the shots with their camera, actors,
// music, hour and fades, the step of each frame and its end.
#include <algorithm>
#include <cmath>
#include <string>

#include "audio/music.h"
#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "player/action.h"
#include "render/camera.h"
#include "render/env_probe.h"
#include "render/skin_mesh.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/grass.h"
#include "world/terrain.h"

namespace {

constexpr const char* kCutsceneScript = "scripts\\cutscenes\\wedding.txt";
constexpr size_t kLineLength = 512;
constexpr float kFineWeather = 0.2f;
constexpr float kEndFadeRate = 1.6f;
constexpr float kBlackShotFadeRate = 1.0f;
constexpr float kLeastFadeIn = 0.01f;
constexpr float kAnimationBlend = 0.2f;
constexpr float kAnimationSpeed = 0.8f, kAnimationSpeedSpread = 0.4f;
const math::Float3 kOutOfSight{0.0f, -199.0f, 0.0f};

// The actor index of word 1, clamped to the table.
int ActorIndex(const char* line) {
  // Clamped as a float before the cast, so a number too large for an int is never converted: 40
  // gives 31, -2 gives 0 and 3.7 gives 3. The result can index the shot's arrays directly.
  return static_cast<int>(std::clamp(GetWordFloat(line, 1), 0.0f, static_cast<float>(kCutsceneActors - 1)));
}

// The engine object named by the word; null (logged "Cut <shot><what><word>")
// when there is none.
HOBJECT NamedObject(const CutsceneShot& shot, const char* line, int index, const char* what) {
  // The lookup happens while the script is read, so the object must exist by then. A missing one
  // is not fatal: the shot just goes without it.
  const std::string name = GetWord(line, index);
  HOBJECT o = Engine.FindObject(name.c_str());
  if (!o) Console.PrintStr4("Cut ", shot.szName, what, name.c_str());
  return o;
}

// Facing away from the horizontal direction (the models look along their
// negative axis); the orientation as it was for a vertical or zero one.
Orientation FacingAway(const math::Float3& direction, const Orientation& current) {
  // Height is dropped so that actors stay upright: a direction of (3, 5, 4) gives (-3, 0, -4).
  const math::Float3 flat{-direction.x, 0.0f, -direction.z};
  return math::Length(flat) > 0.0f ? Orientation::LookAlong(flat) : current;
}

// Shots keep handles found when the script was read, so the object is checked again before each
// move that relies on it.
bool InUse(HOBJECT o) { return o && o->bUsed; }

// A mesh object of the file for the current actor, named, out of sight; the
// one it replaces goes.
void AddActorPart(const char* line, HOBJECT* part, char (&socket)[kCutsceneWord]) {
  // Words of the line: 1 is the model file, 2 the socket, 3 the object's name. The socket is
  // stored even when the model fails; PlaceAtSocket then skips the null part.
  Engine.DeleteObject(*part);
  const math::Float3 one{1.0f, 1.0f, 1.0f};
  *part = Engine.CreateObject(OBJ_MESH, GetWord(line, 1).c_str(), FLAG_VISIBLE, 0, &kOutOfSight, &one, nullptr);
  if (*part) Engine.SetObjectName(*part, GetWord(line, 3).c_str());
  GetWordInto(socket, line, 2);
}

// Every object of the cutscene deleted, the shots freed.
void FreeCutscene(WeddingCutscene& w) {
  // All 32 slots are walked, not just the first nActors. Afterwards Current() gives null, so no
  // shot can be stepped with deleted actors.
  for (int i = 0; i < kCutsceneActors; ++i)
    for (HOBJECT* o : {&w.hActors[i], &w.hHair[i], &w.hAttachments[i]}) {
      Engine.DeleteObject(*o);
      *o = nullptr;
    }
  w.nActors = 0;
  w.shots.clear();
  w.nCurrent = -1;
  w.bInitialised = true;
}

// The part of an actor at its socket, or the socket's failure logged.
void PlaceAtSocket(HOBJECT actor, HOBJECT part, const char* socket, const char* what, int index) {
  // Having no hair or attachment is normal and not logged. When the socket fails, the part stays
  // where it was.
  if (!part) return;
  math::Float3 at;
  Orientation orientation;
  if (Engine.GetObjectSocket(actor, socket, &at, &orientation))
    Engine.SetObjectTransform(part, at, orientation, false);
  else
    Console.Printf("FAILED to get %s socket %s from actor #%i", what, socket, index);
}

}  // namespace

bool CAction::ReadCutscene() {
  WeddingCutscene& w = m_Wedding;
  // The old cutscene goes before the file is opened, so a failed read leaves an empty one rather
  // than the previous one.
  FreeCutscene(w);
  if (!FileMgr.OpenTextFile("GameData", kCutsceneScript)) {
    Console.PrintStr2("FAILED to load cutscene ", kCutsceneScript);
    return false;
  }
  // Lines depend on those before them: hair and attachments go to the latest actor, and shot
  // settings to the latest "cut". In the order actor, hair, cut, "time 5", the hair joins actor 0
  // and shot 0 lasts five seconds.
  int actor = -1;  // the current actor
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    // Emptied first so that a read that delivers nothing is not taken for the previous line again.
    line[0] = 0;
    FileMgr.ReadTextLine(line, kLineLength);
    if (IsKeyword(line, "actor")) {
      if (w.nActors >= kCutsceneActors) continue;
      const math::Float3 one{1.0f, 1.0f, 1.0f};
      // The object is made without its own animation because StepCutsceneActors calls Animate for
      // it.
      HOBJECT o = Engine.CreateObject(OBJ_SKINNED, GetWord(line, 1).c_str(), FLAG_VISIBLE | FLAG_NO_ANIMATION, 0,
                                      &kOutOfSight, &one, nullptr);
      if (o)
        Engine.SetObjectName(o, GetWord(line, 2).c_str());
      else
        Console.PrintStr2("FAILED to create cutscene actor ", GetWord(line, 1).c_str());
      // A model that failed still takes its number, so the actor numbers in the later lines of the
      // script keep their meaning.
      actor = w.nActors++;
      w.hActors[actor] = o;
      continue;
    }
    // Hair and attachments belong to an actor made before them.
    const bool hasActor = actor >= 0 && w.hActors[actor];
    if (IsKeyword(line, "hair")) {
      if (hasActor) AddActorPart(line, &w.hHair[actor], w.szHairSocket[actor]);
      continue;
    }
    if (IsKeyword(line, "attachment")) {
      if (hasActor) AddActorPart(line, &w.hAttachments[actor], w.szAttachmentSocket[actor]);
      continue;
    }
    // Every word lands cut to its field: the script is outside input.
    if (IsKeyword(line, "cut")) {
      CutsceneShot& added = w.shots.emplace_back();
      // One byte is left for the terminating zero. The name is the rest of the line, not a single
      // word.
      CopyLeft(added.szName, std::string(LineValue(line)).c_str(), sizeof added.szName - 1);
      continue;
    }
    // Settings before the first "cut" have no shot to go to and are passed over.
    if (w.shots.empty()) continue;
    CutsceneShot& shot = w.shots.back();
    if (IsKeyword(line, "time")) {
      shot.fDuration = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "hour")) {
      // A separate flag is needed because 0 is a valid hour.
      shot.bHour = true;
      shot.fHour = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "music")) {
      GetWordInto(shot.szMusic, line, 1);
    } else if (IsKeyword(line, "fade_in")) {
      shot.fFadeIn = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "fov")) {
      shot.fFov = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "black")) {
      shot.bBlack = true;
    } else if (IsKeyword(line, "text")) {
      GetWordInto(shot.szText, line, 1);
    } else if (IsKeyword(line, "camera")) {
      shot.hCamera = NamedObject(shot, line, 1, " - camera starting pos not found: ");
    } else if (IsKeyword(line, "move_camera")) {
      shot.hCameraTarget = NamedObject(shot, line, 1, " - move_camera target not found: ");
      shot.hCameraLookAt = NamedObject(shot, line, 2, " - move_camera look at not found: ");
      shot.fCameraSpeed = GetWordFloat(line, 3);
      // The movement needs both objects; with one missing, the camera stays as the shot placed it.
      shot.bMoveCamera = shot.hCameraTarget && shot.hCameraLookAt;
    } else if (IsKeyword(line, "put_actor")) {
      const int i = ActorIndex(line);
      shot.hPut[i] = NamedObject(shot, line, 2, " - no put_actor object: ");
      shot.hLookAt[i] = NamedObject(shot, line, 3, " - no put_actor look at object: ");
    } else if (IsKeyword(line, "move_actor")) {
      const int i = ActorIndex(line);
      shot.hMoveTarget[i] = NamedObject(shot, line, 2, " - no move_actor target object: ");
      shot.fMoveSpeed[i] = GetWordFloat(line, 3);
      shot.bMoveActor[i] = shot.hMoveTarget[i] != nullptr;
    } else if (IsKeyword(line, "animation")) {
      GetWordInto(shot.szAnimation[ActorIndex(line)], line, 2);
    }
  }
  FileMgr.CloseTextFile();
  w.bInitialised = true;
  // A script without any "cut" also succeeds; StartNextShot then goes straight to the ending.
  return true;
}

bool CAction::StartWeddingCutscene() {
  if (!ReadCutscene()) {
    Console.Print("FAILED to init wedding cutscene");
    return false;
  }
  Env.SetWeather(kFineWeather);
  EnvProbe.m_nTimeStep = EEnvProbe::kForceStep;
  // Taken before the first step, since StepWeddingCutscene overwrites the camera's field of view
  // on each frame.
  m_Wedding.fSavedFov = Camera.m_fFieldOfView;
  Console.Print("Cutscene start");
  m_Wedding.nCurrent = -1;
  StartNextShot();
  return true;
}

void CAction::StartNextShot() {
  WeddingCutscene& w = m_Wedding;
  // The index stops at the number of shots, where Current() gives null: with three shots it runs
  // 0, 1, 2, 3 and then stays at 3.
  w.nCurrent = std::min(w.nCurrent + 1, static_cast<int>(w.shots.size()));
  const CutsceneShot* shot = w.Current();
  if (!shot) {
    Console.Print("End cutscene");
    // The saved view must be back before the projection is built. The actors are not deleted here;
    // DeinitWedding does that.
    Camera.m_fFieldOfView = w.fSavedFov;
    Camera.BuildProjection();
    StopMusic();
    PanelFadeFromBlack(kEndFadeRate);
    return;
  }
  for (int i = 0; i < w.nActors; ++i) {
    HOBJECT actor = w.hActors[i];
    if (!actor) continue;
    // The position comes first, because the direction to the other object is taken from where the
    // actor now stands.
    if (HOBJECT at = shot->hPut[i]) Engine.SetObjectPosition(actor, at->position, false);
    if (HOBJECT other = shot->hLookAt[i])
      Engine.SetObjectOrientation(actor, FacingAway(other->position - actor->position, actor->orientation));
    // Without a name the actor goes on with its present animation. The random share of the speed
    // keeps actors with the same animation from moving in step.
    if (shot->szAnimation[i][0])
      Engine.SetAnimation(actor, shot->szAnimation[i], true, kAnimationBlend,
                          kAnimationSpeed + RandomFloat(kAnimationSpeedSpread));
  }
  if (HOBJECT camera = shot->hCamera) {
    Camera.SetPosition(camera->position);
    Camera.SetTransform(camera->orientation);
    Camera.BuildProjection();
  }
  if (shot->bMoveCamera) {
    // Measured after the camera has been put at its starting place. The direction is then fixed
    // for the shot: from (0, 0, 0) to (0, 0, 10) it is (0, 0, 1), and a target at the camera's own
    // position gives no movement.
    const math::Float3 way = shot->hCameraTarget->position - Camera.m_vPosition;
    const float length = math::Length(way);
    w.vCameraMove = length > 0.0f ? way * (1.0f / length) : math::Float3{};
  }
  // A shot without music leaves the current track playing.
  if (shot->szMusic[0]) PlayMusicTrack(shot->szMusic);
  w.fShotTime = 0.0f;
  // An hour outside the day is passed as 24, which the clock refuses.
  if (shot->bHour) Env.SetHour(shot->fHour >= 0.0f && shot->fHour < 24.0f ? static_cast<uint32_t>(shot->fHour) : 24);
  if (shot->fFadeIn >= kLeastFadeIn) PanelFadeFromBlack(shot->fFadeIn);
  // The workers rebuild around the new camera through their own requests;
  // their cameras are theirs to write.
  Terrain.ForgetCameraPosition();
  PGrsMgr.InvalidateRebuildPosition();
}

bool CAction::StepWeddingCutscene() {
  WeddingCutscene& w = m_Wedding;
  if (!w.Current()) return false;
  const float dt = Engine.m_fFrameTime;
  // At most one shot changes per call, and the new one is stepped at once with the full frame
  // time. Time beyond the old shot's duration is not carried over.
  w.fShotTime += dt;
  if (w.fShotTime >= w.Current()->fDuration) StartNextShot();
  // Fetched again because StartNextShot may have moved on, or past the last shot.
  const CutsceneShot* shot = w.Current();
  if (!shot) return false;
  StepCutsceneActors(*shot, dt);
  StepCutsceneCamera(*shot, dt);
  Camera.m_fFieldOfView = shot->fFov;
  Camera.BuildProjection();
  return true;
}

void CAction::StepCutsceneActors(const CutsceneShot& shot, float dt) {
  WeddingCutscene& w = m_Wedding;
  for (int i = 0; i < w.nActors; ++i) {
    HOBJECT actor = w.hActors[i];
    if (!actor || !actor->pSkinMesh) continue;
    if (shot.bMoveActor[i]) {
      HOBJECT target = shot.hMoveTarget[i];
      if (!InUse(target)) {
        Console.PrintStrInt("No actor move target for actor ", i);
      } else if (const math::Float3 way = target->position - actor->position; math::Length(way) > 0.0f) {
        // Nothing stops an actor at the target: it walks on until the shot ends.
        const math::Float3 step = way * (shot.fMoveSpeed[i] * dt / math::Length(way));
        // Turned and moved together. With speed 1.5, a frame of 0.1 seconds and a target 3 units
        // away, the step is 0.15 units.
        Engine.SetObjectTransform(actor, actor->position + step, FacingAway(way, actor->orientation), false);
      }
    }
    // Animated after the move and before the sockets are read, so that hair and attachments follow
    // this frame's pose.
    actor->pSkinMesh->Animate();
    PlaceAtSocket(actor, w.hHair[i], w.szHairSocket[i], "hair", i);
    PlaceAtSocket(actor, w.hAttachments[i], w.szAttachmentSocket[i], "attachment", i);
  }
}

void CAction::StepCutsceneCamera(const CutsceneShot& shot, float dt) {
  if (!shot.bMoveCamera) return;
  // The camera moves before it turns, so that it looks from its new place. Each half works without
  // the other: a lost target stops the travel but not the turning.
  if (InUse(shot.hCameraTarget))
    Camera.SetPosition(Camera.m_vPosition + m_Wedding.vCameraMove * (shot.fCameraSpeed * dt));
  else
    Console.PrintStr3("Cut ", shot.szName, " - NO camera movement target!");
  if (InUse(shot.hCameraLookAt))
    Camera.SetTransform(Orientation::LookAlong(shot.hCameraLookAt->position - Camera.m_vPosition));
  else
    Console.PrintStr3("Cut ", shot.szName, " - NO camera look at target!");
}

void CAction::DeinitWedding() {
  Console.Print("Mam CAction::DeinitWedding");
  FreeCutscene(m_Wedding);
}

void CAction::RenderCutsceneFade() {
  const CutsceneShot* shot = m_Wedding.Current();
  // Starting the fade afresh on each call keeps it at its black beginning. It ends with the shot
  // or with the wedding action.
  if (m_bActionRunning && m_nActionId == g_AWeddingCeremony && shot && shot->bBlack)
    PanelFadeFromBlack(kBlackShotFadeRate);
}
