/*
 * Does the per-frame work on the object table: it measures distances, starts effects, sounds and
 * actions, and decides what is drawn. Update walks the objects before the visibility pass, which
 * uses the distances and the dynamic and too-far marks left by that walk. bDrawn is a decision
 * kept between refreshes, while bDrawnInPass is rebuilt on each visibility pass and selects the
 * objects that get view matrices. Skin animation, tied objects and view matrices are separate
 * steps that Update does not call.
 */
#include "engine/engine_object.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_mgr.h"
#include "engine/action_params.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "people/bezier_nodes.h"
#include "people/game_ai.h"
#include "physics/physics.h"
#include "player/player.h"
#include "player/scaffold.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "render/object_mgr.h"
#include "render/renderer.h"
#include "render/skin_mesh.h"

EEngineObject EngineObject;

namespace {

constexpr uint32_t FLAG_EXCLUDED = 1u << 10;
constexpr uint32_t FLAG_DYNAMIC = 1u << 24;
constexpr uint32_t FLAG2_ALWAYS_DRAWN = 0x20;
constexpr uint32_t FLAG2_NO_DETAILED_SHADOW = 1u << 28;
constexpr uint32_t FLAG2_FACE_CAMERA = 1u << 31;
constexpr uint32_t FLAGS3_DYNAMIC_KIND = 8;

// Tested with >, so frame 23 is the first on which actions may run.
constexpr uint32_t kActionsAfterFrame = 22;
// Frames of a restored save during which no action runs, and no proximity
// trigger fires.
constexpr int32_t kRestoreSettleFrames = 4;
// One frame longer than the settling of actions: triggers need a count of at least 6, other
// actions 5.
constexpr int32_t kRestoreTriggerFrames = 5;
constexpr uint32_t kSoundsFromFrame = 20;
constexpr float kProximityDistance = 5.0f;
constexpr float kBushPlayerDistance = 20.0f;
// Compared with a squared length, which spares the square root: 120 units from home is 14400 here.
constexpr float kOwnedNearHomeSquared = 120.0f * 120.0f;
constexpr float kAlwaysDrawnFar = 20000.0f;
constexpr float kDetailedShadowNever = 100.0f;
constexpr float kDetailedSkinDistance = 30.0f;
constexpr float kTiedAlwaysFollowDistance = 180.0f;
constexpr float kAmbientRange = 480.0f;

float Distance(const math::Float3& a, const math::Float3& b) { return math::Length(a - b); }

// The unit vector from a point to the camera; a zero distance counts as 1.
math::Float3 TowardCamera(const math::Float3& point, float distance) {
  return (Camera.m_vPosition - point) * (1.0f / (distance == 0.0f ? 1.0f : distance));
}

bool AnyDisabled(const StrObject& o) { return o.bSectorDisabled || o.bQSDisabled || o.bDisabled; }
bool IsVisible(const StrObject& o) { return (o.flags & FLAG_VISIBLE) != 0; }

// A mesh's camera distance below which it gets detailed sky shadows; a
// limit of 100 or more means never.
float DetailedShadowLimit(float radius) {
  if (radius < 4.0f) return 35.0f;
  if (radius < 10.0f) return 50.0f;
  // Continues the step above without a jump, since radius 10 gives 50. From radius 60 the limit
  // reaches 100, so such meshes get no detailed shadow.
  return radius + 40.0f;
}

// Counts down by the frame time; true (and restarted) once it runs out.
bool Countdown(float& timer, float frameTime, float restart) {
  // The overshoot is dropped when the timer restarts, so a long frame fires once and not several
  // times. A timer at exactly zero has not yet run out.
  timer -= frameTime;
  if (timer >= 0.0f) return false;
  timer = restart;
  return true;
}

// A vehicle standing near the player's home is his to use, whoever placed it.
void MarkOwnedNearHome(StrObject& o) {
  const HOBJECT home = Player.m_hHome;
  if (o.hTruck && home && math::LengthSquared(o.position - home->position) < kOwnedNearHomeSquared)
    o.hTruck->bUsable = 1;
}

// Takes the pointer by reference so that the caller's handle becomes null and cannot be used after
// the release.
void StopAndRelease(SoundRecord*& sound) {
  if (!sound) return;
  SoundMgr.StopSound(sound);
  SoundMgr.ReleaseSound(sound);
  sound = nullptr;
}

}  // namespace

void EEngineObject::Update() {
  ++m_nUpdates;
  // A tied camera makes the visibility pass decide afresh every frame instead of waiting for the
  // interval.
  if (Engine.m_bCameraTiedToObject) m_bRefreshVisibility = true;
  std::fill(std::begin(m_Counters), std::end(m_Counters), 0);
  m_fFrameTime = Engine.m_fFrameTime;
  UpdateAmbientSound();
  UpdateObjects();
  UpdateCameraZoom();
  UpdateVisibility();
  FaceCamera();
}

void EEngineObject::UpdateObjects() {
  if (!g_Settings.UpdateObjects) return;
  Debug.StartTimeMeasure();
  if (g_Settings.UpdateBezier) UpdateBezierMovers();
  // A restored save settles for a few frames before its actions run.
  m_bActionsAllowed = g_bWorldEntered && MainGame.m_nFrame > kActionsAfterFrame &&
                      (!SaveMgr.m_bFromSave || SaveMgr.m_nFramesSinceLoad > kRestoreSettleFrames);
  m_vPlayerPosition = Player.m_vPosition;
  // While actions are held back the previous position follows the current one, so no distance
  // builds up between the two before actions start.
  if (!m_bActionsAllowed) m_vPrevPlayerPosition = m_vPlayerPosition;

  int32_t active = 0, updated = 0, tooFar = 0;
  if (g_Settings.UpdateObjectsLoop) {
    for (StrObject& o : Engine.UsedObjects()) {
      if (!o.bUsed) continue;
      // A disabled object is taken out of drawing and skips all the rest, including the count of
      // active objects and its distances.
      if (AnyDisabled(o)) {
        o.bDrawn = false;
        continue;
      }
      if (o.flags & FLAG_EXCLUDED) continue;
      ++active;
      ++o.nUpdates;
      o.bTooFar = false;
      MeasureDistances(&o);
      o.fSinceLastAction += m_fFrameTime;
      if (o.bSinkRequest) UpdateSinking(&o);
      // A range of 1 or less means no limit. Being too far only stops the drawing: the object
      // still goes through the updates below.
      if (o.nRange > 1 && o.fCameraDistance > static_cast<float>(o.nRange)) {
        o.bTooFar = true;
        o.bDrawn = false;
        ++tooFar;
      }
      if (o.bBush && o.fPlayerDistance < kBushPlayerDistance) UpdateBushEffect(&o);
      o.bIgnore = false;
      if (!o.bNeedsUpdateDecided) MarkUpdateNeeds(&o);
      if (o.type == OBJ_MESH || o.type == OBJ_SKINNED)
        o.bDynamic = o.type == OBJ_SKINNED || Physics.IsBodyDynamic(&o) || o.flags3 == FLAGS3_DYNAMIC_KIND ||
                     (o.flags & FLAG_DYNAMIC);
      o.bVisibleCopy = IsVisible(o);
      o.lastPosition = o.position;
      MarkOwnedNearHome(o);
      // Everything above is needed for each active object, because the visibility pass reads it.
      // What follows is only for objects with something to run.
      if (!o.bNeedsUpdate) continue;
      ++updated;

      // The effect waits until the world is drawn. A failed attempt is logged except while a save
      // is written or loaded.
      if (o.szEffectName && o.szEffectName[0] && !o.pFXInstance && Engine.m_bRenderWorld) {
        Engine.SetObjectFX(&o, o.szEffectName.get());
        if (!o.pFXInstance && !SaveMgr.m_bWriting && !SaveMgr.m_bLoading)
          Console.PrintStr3(o.szName, " - proba stworzenia FX nie powiodla sie: ", o.szEffectName.get());
      }
      if (o.pSound) UpdateObjectSound(&o);
      StrActionParams* action = o.pActionParams.get();
      if (!action || !m_bActionsAllowed) continue;
      if (o.bActionRunning || o.bGivePending) UpdateActionMotion(&o);
      // A run-once action that is done no longer reacts to the player.
      if (action->nRadiusTrigger && (!action->nRunOnce || !o.bActionDone)) {
        const float d = Distance(m_vPlayerPosition, o.position);
        // A cheap test from the object's position, with a floor of 5 units: an object of radius 1
        // passes with the player 4.9 away. For a mesh IsPointInRadius then measures strictly from
        // its centre; for other types it accepts at once, so this test alone decides.
        if (d <= o.fRadius || d < kProximityDistance) {
          ++m_Counters[0];
          if (IsPointInRadius(&o, m_vPlayerPosition)) {
            m_hLastTriggered = &o;
            if (!SaveMgr.m_bFromSave || SaveMgr.m_nFramesSinceLoad > kRestoreTriggerFrames) TriggerAction(&o);
          }
        }
      }
      if (action->bDoorDetector) UpdateDoorDetection(&o);
    }
  }
  m_vPrevPlayerPosition = m_vPlayerPosition;
  static KeptConsoleVar kNumTotalActiveObjects{"NumTotalActiveObjects"};
  Console.SetVariable(kNumTotalActiveObjects, static_cast<float>(active));
  static KeptConsoleVar kNumTotalUpdatedObjects{"NumTotalUpdatedObjects"};
  Console.SetVariable(kNumTotalUpdatedObjects, static_cast<float>(updated));
  static KeptConsoleVar kNumTotalTooFarObjects{"NumTotalTooFarObjects"};
  Console.SetVariable(kNumTotalTooFarObjects, static_cast<float>(tooFar));
  ResetRotatingNearScaffolds();
  Debug.LogTimeMeasure("EEngineObject::UpdateObjects time ");
}

void EEngineObject::ResetRotatingNearScaffolds() {
  // The restart value is drawn on every call but used only when the timer runs out, so the wait is
  // 0.3 seconds plus a random part.
  if (!Countdown(m_fScaffoldTimer, m_fFrameTime, 0.3f + RandomFloat(0.4f))) return;
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed || !o.pActionParams) continue;
    // Without scaffold points every block is lifted. With points, only objects whose action turns
    // them about the forward axis are tested.
    if (Scaffold.m_nPoints == 0) {
      o.bScaffoldBlocked = false;
      continue;
    }
    if (o.pActionParams->fRotationForward == 0.0f) continue;
    o.bScaffoldBlocked = false;
    for (int i = 0; i < Scaffold.m_nPoints; ++i) {
      const math::Float3 d = Scaffold.m_Points[i] - o.position;
      // The blocked zone is an upright cylinder, 4 across the ground and 1.5 up or down. A point
      // offset by (3, 1, 2) is 3.6 away on the ground and blocks; (3, 1, 3) is 4.24 away and does
      // not.
      if (std::sqrt(d.x * d.x + d.z * d.z) > 4.0f || std::fabs(d.y) > 1.5f) continue;
      o.bScaffoldBlocked = true;
      // The whole action state is cleared along with the turn. If only the orientation went back,
      // a running action would carry on from its old angle and time.
      o.fActionAngles.z = 0.0f;
      o.bActionRunning = false;
      o.bActionAtDestination = 0;
      o.fActionTime = 0.0f;
      o.fActionDistance = 0.0f;
      Engine.SetObjectTransform(&o, o.position, o.startOrientation, true);
      break;
    }
  }
}

void EEngineObject::UpdateDoorDetection(HOBJECT o) {
  if (!o || o->type != OBJ_MESH || !o->pActionParams || !o->pActionParams->bDoorDetector) return;
  if (!Countdown(o->fDoorCountdown, m_fFrameTime, 0.2f + RandomFloat(0.1f))) return;
  const char* doorName = o->pActionParams->szGiveActionTo;
  // The door is looked up by name once and then kept. A failed lookup is tried again each time the
  // countdown runs out.
  if (!o->hDoorDetectionTarget) o->hDoorDetectionTarget = Engine.FindObject(doorName);
  HOBJECT door = o->hDoorDetectionTarget;
  if (!door) {
    Console.PrintStr3(o->szName, " cannot find door detection target ", doorName);
    return;
  }
  bool inside = ObjectBoxContainsPoint(Player.m_vPosition, o, false);
  // The walk is skipped when the player is already inside and ends at the first vehicle found. A
  // vehicle counts by its position alone, so one that merely reaches into the box is not detected.
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes && !inside; ++slot) {
    const StrObject& v = Engine.m_Objects[slot];
    inside = v.bUsed && v.hTruck && ObjectBoxContainsPoint(v.position, o, false);
  }
  o->bDoorDetected = inside;
  if (!door->pActionParams) {
    Console.PrintStr3("hDoorDetectionTarget ", door->szName, " - no pActionParams!");
    return;
  }
  // The door runs only when it is at rest and its end state disagrees with the detection: someone
  // inside and not at the destination, or nobody inside and at the destination. A moving door is
  // left alone and checked again at a later countdown.
  if (!door->bActionRunning && door->bActionAtDestination != (inside ? 1 : 0)) RunAction(door, 0);
}

// The renderer's flags are only raised here, so one object is enough to set them for the pass. The
// detailed shadow is decided anew on each call, and only for dynamic objects, from the distance
// measured earlier in the frame.
void EEngineObject::MarkDrawn(HOBJECT o, bool skinned) {
  (skinned ? Renderer.m_bSkinDrawn : Renderer.m_bMeshDrawn) = true;
  o->bDrawnInPass = true;
  o->bDetailedShadow = false;
  if (!Renderer.m_bDetailedSkyShadows || (o->flags2 & FLAG2_NO_DETAILED_SHADOW) || !o->bDynamic) return;
  const float limit = skinned ? kDetailedSkinDistance : DetailedShadowLimit(o->fRadius);
  if (limit >= kDetailedShadowNever || o->fCameraDistance >= limit) return;
  o->bDetailedShadow = true;
  (skinned ? Renderer.m_bDetailedSkin : Renderer.m_bDetailedMesh) = true;
}

void EEngineObject::UpdateVisibility() {
  if (!g_Settings.RecalculateCamera) return;
  if (Countdown(m_fVisibilityTimer, m_fFrameTime, kVisibilityInterval)) m_bRefreshVisibility = true;
  // The member is cleared only after both walks, because UpdateObjectDistances reads it too.
  const bool refresh = m_bRefreshVisibility;

  int32_t detailedMeshes = 0;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (!o.bUsed) continue;
    // The old decision is dropped first, so that an object skipped by the checks below stays
    // undrawn. UpdateObjectDistances has to set it again.
    if (refresh) o.bDrawn = false;
    o.bDrawnInPass = false;
    // Setup comes before the disabled test. Marks left from before the first visit are logged and
    // cleared so that they cannot hide the new object; bDisabled is kept and still does.
    if (!o.bSetupDone) {
      if (o.bInstance) Engine.SetObjectFlags(&o, FLAG_VISIBLE, FLAG_VISIBLE);
      if (o.bSectorDisabled) Console.PrintStr2(o.szName, " bSectorDisabled!");
      if (o.bIgnore) Console.PrintStr2(o.szName, " bIgnore!");
      if (o.bQSDisabled) Console.PrintStr2(o.szName, " bQSDisabled!");
      o.bSectorDisabled = o.bIgnore = o.bQSDisabled = false;
      SetupObject(&o);
    }
    if (AnyDisabled(o)) {
      o.bDrawn = false;
      continue;
    }
    if (!IsVisible(o) || (o.flags & FLAG_EXCLUDED) || o.bTooFar) continue;
    // Between refreshes a mesh keeps its last decision and only needs to be marked for the pass
    // again.
    if (refresh) UpdateObjectDistances(&o);
    if (!o.bDrawn) continue;
    MarkDrawn(&o, false);
    detailedMeshes += o.bDetailedShadow;
  }
  static KeptConsoleVar kNumDetailedSkyShadowMeshes{"NumDetailedSkyShadowMeshes"};
  Console.SetVariable(kNumDetailedSkyShadowMeshes, static_cast<float>(detailedMeshes));

  int32_t detailedSkins = 0;
  for (StrObject& o : Engine.UsedObjects(FIRST_SKINNED_SLOT, MAX_OBJECTS)) {
    if (!o.bUsed) continue;
    o.bDrawnInPass = false;
    if (AnyDisabled(o) || !IsVisible(o)) {
      o.bDrawn = false;
    } else if (!(o.flags & FLAG_EXCLUDED)) {
      if (o.type == OBJ_SKINNED) {
        // Skinned objects get new distances even without a refresh, as MarkDrawn compares them
        // with the shadow limit.
        if (refresh)
          UpdateObjectDistances(&o);
        else
          MeasureDistances(&o);
        if (o.bDrawn) {
          MarkDrawn(&o, true);
          detailedSkins += o.bDetailedShadow;
        }
      } else if (refresh) {
        // Types other than skinned use the simpler test and are not marked for the pass.
        ComputeObjectVisibility(&o);
      }
    }
    // Here setup follows the visibility test, so the first decision is made before the object is
    // set up.
    if (!o.bSetupDone) SetupObject(&o);
  }
  static KeptConsoleVar kNumDetailedSkyShadowSkinmeshes{"NumDetailedSkyShadowSkinmeshes"};
  Console.SetVariable(kNumDetailedSkyShadowSkinmeshes, static_cast<float>(detailedSkins));
  m_bRefreshVisibility = false;
}

void EEngineObject::ForceUpdateVisibility() {
  m_fVisibilityTimer = 0.0f;
  m_bRefreshVisibility = true;
  ObjectMgr.m_vLastUpdate.x = -10000.0f;
  UpdateVisibility();
}

void EEngineObject::FaceCamera() {
  for (StrObject& o : Engine.UsedObjects()) {
    // Objects at or beyond the far plane keep their last turn.
    if (!o.bUsed || !(o.flags2 & FLAG2_FACE_CAMERA) || o.fCameraDistance >= Camera.m_fFar) continue;
    Engine.SetObjectOrientation(&o, Orientation::LookAlong(Camera.m_vPosition - o.position));
  }
}

void EEngineObject::AnimateSkinMeshes() {
  // Reads the kept decision, so a skin goes on animating between visibility refreshes.
  for (StrObject& o : Engine.UsedObjects(FIRST_SKINNED_SLOT, FIRST_LIGHT_SLOT))
    if (o.bUsed && o.bDrawn && !(o.flags & FLAG_NO_ANIMATION) && o.pSkinMesh) o.pSkinMesh->Animate();
}

void EEngineObject::UpdateTiedObjects() {
  if (!g_Settings.UpdateObjectsLinked) return;
  for (StrObject& o : Engine.UsedObjects()) {
    if (!o.bUsed || !o.bTied) continue;
    // The target may not exist yet, so the lookup is repeated on each call until it succeeds.
    if (!o.hTieTarget) o.hTieTarget = Engine.FindObject(o.szTieTarget);
    HOBJECT target = o.hTieTarget;
    if (!target) {
      Console.PrintStr2(o.szName, " - niby przywiazany, ale nie ma obiektu do przywiazania!");
      continue;
    }
    // It is enough that one of the two is drawn and one is visible, not necessarily the same one.
    // The tied object can thus follow a drawn target while undrawn itself.
    if (!(target->bDrawn || o.bDrawn) || !(IsVisible(*target) || IsVisible(o))) continue;
    math::Float3 socket;
    Orientation socketOrientation;
    if (!Engine.GetObjectSocket(target, o.szTieSocket, &socket, &socketOrientation)) {
      Console.PrintStr2("No socket to tie object: ", o.szTieSocket);
      continue;
    }
    const math::Float3 goal = socket + o.vActionOffset;
    // An offset above 0.1 is always corrected. Smaller ones matter only for an object that is
    // drawn or within 180 units, which spares distant ones needless moves.
    if (Distance(goal, o.position) > 0.1f || o.bDrawn || o.fCameraDistance < kTiedAlwaysFollowDistance)
      Engine.SetObjectPosition(&o, goal, false);
    if (!o.bStartOrientationSet) continue;
    // The object's own turn first, then the socket's.
    Orientation turned = o.startOrientation;
    math::Quaternion q;
    socketOrientation.GetQuaternion(&q);
    turned.Multiply(&q);
    if (o.pActionParams && o.bActionDone) {
      // The axes are copied before the loop, so all three turns go about the axes as they were
      // before the first. Angles are in degrees: 90 becomes about 1.571 radians.
      const math::Float3 axes[] = {turned.forward, turned.right, turned.up};
      const float angles[] = {o.fActionAngles.x, o.fActionAngles.y, o.fActionAngles.z};
      for (int i = 0; i < 3; ++i)
        if (angles[i] != 0.0f) turned.RotateAboutAxis(angles[i] * (3.14159265f / 180.0f), &axes[i]);
    }
    Engine.SetObjectOrientation(&o, turned);
  }
}

math::Float3 EEngineObject::MeasureDistances(HOBJECT o) {
  // Meshes keep a centre of their own, which can lie away from their position; other types are
  // measured from the position itself.
  if (o->type != OBJ_MESH) o->worldCentre = o->position;
  const math::Float3 point = o->worldCentre;
  o->fCameraDistance = Distance(Camera.m_vPosition, point);
  o->fPlayerDistance = Distance(m_vPlayerPosition, point);
  return point;
}

void EEngineObject::UpdateObjectDistances(HOBJECT o) {
  const math::Float3 point = MeasureDistances(o);
  const float d = o->fCameraDistance;
  // The vector points at the camera, so an object straight ahead gives -1 and one behind gives 1.
  // The limit of -0.2 accepts about 78 degrees to either side of the view direction.
  o->bInFront = math::Dot(TowardCamera(point, d), Camera.m_vForward) <= -0.2f;
  if (!g_Settings.RecalculateCamera) return;

  const bool mesh = o->type == OBJ_MESH;
  if (o->bPodmienionyNaDuzyBuildingMesh) {
    o->bDrawn = false;
    if (o->bDebugMark) Console.PrintStr3("Wylaczam z renderu ", o->szName, " bo bPodmienionyNaDuzyBuildingMesh");
    return;
  }
  // These cuts come before the always-drawn flag, so a mesh of radius below 0.8 disappears past
  // 120 units even with it.
  if ((mesh && o->fRadius < 0.8f && d > 120.0f) || (g_D3DMain.FastRender && d > 1200.0f)) {
    o->bDrawn = false;
    return;
  }
  const bool changed = IsVisible(*o) != o->bPrevVisible || Distance(o->position, o->lastTestPosition) > 0.02f;
  // Returns before the distance, range and direction tests, so a flagged object is drawn even
  // behind the camera.
  if (o->flags2 & FLAG2_ALWAYS_DRAWN) {
    o->bDrawn = true;
    return;
  }
  if (!m_bRefreshVisibility && !changed) return;

  o->bPrevVisible = IsVisible(*o);
  o->lastTestPosition = o->position;
  // Drawn is assumed from here on, and each test below can only take it away.
  o->bDrawn = IsVisible(*o);
  if (!o->bDrawn) return;
  const float r = o->fRadius;
  // Small meshes are dropped in steps: radius 1.5 is still considered at 250 units but hidden at
  // 350, and from radius 4 up none of these limits applies.
  if (mesh && ((d > 120.0f && r < 1.0f) || (d > 300.0f && r < 2.0f) || (d > 520.0f && r < 4.0f))) {
    o->bDrawn = false;
    return;
  }
  // Near objects skip the direction test, because part of them can be in view while the centre is
  // beside or behind the camera. With radius 50 this holds up to 60 units.
  if (d < 20.0f || d < 1.2f * r) return;
  // A draw distance of 1 or less means none is set. It is measured to the near edge: radius 10
  // with a draw distance of 100 hides the object past 110.
  if (o->fDrawDistance > 1.0f && d - r > o->fDrawDistance) {
    o->bDrawn = false;
    return;
  }
  if (mesh && d - r > Camera.m_fFar) {
    o->bDrawn = false;
    return;
  }
  o->bDrawn = o->bInFront;
}

void EEngineObject::ComputeObjectVisibility(HOBJECT o) {
  if (!g_Settings.RecalculateCamera) return;
  const float d = Distance(Camera.m_vPosition, o->position);
  o->fCameraDistance = d;
  if ((o->fDrawDistance > 1.0f && d > o->fDrawDistance) || !IsVisible(*o)) {
    o->bDrawn = false;
    return;
  }
  // With the camera closer than twice the radius, the object is drawn whatever the view direction.
  if (2.0f * o->fRadius > d) {
    o->bDrawn = true;
    return;
  }
  const math::Float3 u = TowardCamera(o->position, d);
  const math::Float3 edge = o->position + Camera.m_vRight * o->fRadius - Camera.m_vPosition;
  if (math::Dot(u, Camera.m_vForward) - std::fabs(math::Dot(edge, u)) > -0.5f) {
    o->bDrawn = false;
    return;
  }
  // The flag only moves the far limit out to 20000 here; the draw distance and the visible flag
  // tested above still apply.
  const float far = (o->flags2 & FLAG2_ALWAYS_DRAWN) ? kAlwaysDrawnFar : Camera.m_fFar;
  o->bDrawn = d - o->fRadius <= far;
}

void EEngineObject::ComputeViewMatrices() {
  m_mView = Camera.m_mView;
  m_mProjection = Camera.m_mProjection;
  // Products go from left to right: world, then view, then projection. The per-object matrices
  // below keep the same order.
  m_mViewProjection = math::MatrixMultiply(m_mView, m_mProjection);
  m_mViewInverse = math::MatrixInverse(m_mView);
  m_mViewProjectionInverse = math::MatrixInverse(m_mViewProjection);
  m_vCameraPosition = Camera.m_vPosition;
  for (StrObject& o : Engine.m_Objects) {
    // Objects outside the pass keep the matrices of an earlier frame, so this has to follow the
    // visibility pass.
    if (!o.bUsed || !o.bDrawnInPass || o.bIgnore) continue;
    o.worldView = math::MatrixMultiply(o.world, m_mView);
    o.worldViewProjection = math::MatrixMultiply(o.worldView, m_mProjection);
  }
}

void EEngineObject::MoveObjectSound(HOBJECT o) {
  if (!o || !o->bUsed || o->bLightLike) return;
  // When the object under a player on foot moves, the player is told through the pending warp.
  // This happens whether or not the object has a sound.
  if (o == Player.m_hGroundObject && !Player.m_bDrive) Player.m_bWarpPending = true;
  if (o->pSound && o->pSound->hSound) SoundMgr.SetSoundPosition(o->pSound->hSound, &o->position);
}

void EEngineObject::UpdateObjectSound(HOBJECT o) {
  if (MainGame.m_nFrame < kSoundsFromFrame || !o->pSound) return;
  StrObjectSound& s = *o->pSound;
  // An empty condition counts as met.
  const bool conditionMet = !s.szCondition[0] || IsAIVariableSet(s.szCondition);
  // Leaving the range frees the sound, so it starts anew when the camera returns, provided the
  // condition is met then.
  if (o->fCameraDistance > s.fRange) {
    StopAndRelease(s.hSound);
  } else if (!s.hSound) {
    if (conditionMet) s.hSound = PlaySound3DAt(s.szFile, &o->position, s.fRange, true, false, false);
  } else if (!conditionMet && SoundMgr.IsSoundPlaying(s.hSound)) {
    StopAndRelease(s.hSound);
  }
}

void EEngineObject::PlaceAmbientPair() {
  const math::Float3& c = Camera.m_vPosition;
  // The offsets lie along the world axes, so the pair follows the camera's place but does not turn
  // with its view.
  const math::Float3 left{c.x - 80.0f, c.y, c.z}, right{c.x + 60.0f, c.y, c.z + 24.0f};
  SoundMgr.SetSoundPosition(m_hAmbient[0], &left);
  SoundMgr.SetSoundPosition(m_hAmbient[1], &right);
}

void EEngineObject::PlayAmbientSound(const char* left, const char* right) {
  // Both names are needed. If either is missing, the pair already playing goes on untouched.
  if (!left || !left[0] || !right || !right[0]) return;
  StopAmbientSound();
  m_hAmbient[0] = PlaySound3DAt(left, &Camera.m_vPosition, kAmbientRange, true, false, false);
  m_hAmbient[1] = PlaySound3DAt(right, &Camera.m_vPosition, kAmbientRange, true, false, false);
  PlaceAmbientPair();
  // The pair has just been placed, so the next placing is due in a second.
  m_fAmbientTimer = 1.0f;
}

void EEngineObject::UpdateAmbientSound() {
  if (Countdown(m_fAmbientTimer, Engine.m_fFrameTime, 1.0f)) PlaceAmbientPair();
}

void EEngineObject::StopAmbientSound() {
  for (SoundRecord*& sound : m_hAmbient) StopAndRelease(sound);
}

void EEngineObject::UpdateBushEffect(HOBJECT o) {
  // Both timers stand still unless the player drives faster than 0.25, forwards or in reverse.
  if (!Player.m_bDrive || std::fabs(Player.m_fSpeed) <= 0.25f) return;
  o->fBushEffectTimer -= m_fFrameTime;
  o->fBushSoundTimer -= m_fFrameTime;
  if (o->fBushEffectTimer > 0.0f) return;
  // Restarted before the tests below, so a bush that fails them also waits before it is tried
  // again.
  o->fBushEffectTimer = 0.3f + RandomFloat(0.4f);
  math::Float3 p = o->position + math::Float3{0.0f, 1.0f, 0.0f};
  if (Distance(p, Camera.m_vPosition) < 2.0f || !ObjectBoxContainsPoint(p, Player.m_hObject, false)) return;
  // Subtracting one random draw from another lets the effect land on either side of the bush along
  // its forward axis.
  p = p + o->orientation.forward * (RandomFloat(2.0f) - RandomFloat(2.0f));
  FX.CreateEffect("afx_hedge", p);
  // The sound has its own, longer wait, so several effects can appear for each sound.
  if (o->fBushSoundTimer > 0.0f) return;
  PlaySound3DOnce("sounds\\steps\\krzak.wav", &p, 40.0f);
  o->fBushSoundTimer = 2.0f + RandomFloat(1.0f);
}

void EEngineObject::UpdateSinking(HOBJECT o) {
  // Progress grows by 0.76 a second, so sinking takes about 1.3 seconds.
  o->fSinkProgress += m_fFrameTime * 0.76f;
  o->fFade = std::clamp(1.0f - o->fSinkProgress, 0.0f, 1.0f);
  o->bSinking = true;
  // The floor of 0.1 gives the first calls a visible drop of about 0.038; at full progress a call
  // lowers the object by 0.12.
  const float s = std::clamp(o->fSinkProgress, 0.1f, 1.0f);
  Engine.SetObjectPosition(o, o->position - math::Float3{0.0f, 0.12f * std::sqrt(s), 0.0f}, false);
  if (o->fSinkProgress <= 1.0f) return;
  // The object ends as cut, and clearing the request stops UpdateObjects from calling this again.
  o->bCut = true;
  o->bSinkRequest = false;
}

bool EEngineObject::IsPointInRadius(HOBJECT o, const math::Float3& point) const {
  if (!o) return false;
  return o->type != OBJ_MESH || Distance(point, o->worldCentre) < o->fRadius;
}

void EEngineObject::MarkUpdateNeeds(HOBJECT o) {
  // The answer is kept once decided. Code that later gives an object a sound, body, effect or
  // action has to clear bNeedsUpdateDecided or call this again, or UpdateObjects goes on skipping
  // the object.
  o->bNeedsUpdate = (o->szEffectName && o->szEffectName[0]) || (o->pSound && o->pSound->bActive) ||
                    o->type == OBJ_SKINNED || o->pbtRigidBody || o->flags3 == FLAGS3_DYNAMIC_KIND || o->pFXInstance ||
                    (o->pActionParams && o->pActionParams->nEnabled) || o->hTruck;
  o->bNeedsUpdateDecided = true;
}

// Writes exactly one string, and Load reads exactly one. The two must change together, or whatever
// is read next from the stream is out of step.
void EEngineObject::Save(SaveStream* stream) { WriteString(stream, m_szDirectionTarget); }

void EEngineObject::Load(SaveStream* stream) {
  char name[sizeof m_szDirectionTarget];
  ReadString(stream, name, sizeof name);
  // Goes through the setter instead of filling the member directly, so a loaded name is handled
  // like one set in play.
  SetDirectionTarget(name);
}
