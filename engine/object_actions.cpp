// The object action executor: the conditions of a run, everything a run
// applies (variables, the player and the view, render settings, the time
// speed, lights, teleports, animations, bezier movers, scripts, pushes,
// effects, sounds, the world change, the greenhouse, hand-overs and the
// camera), the motion that plays out over the following frames, the
// action zoom and sectors.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sound_mgr.h"
#include "engine/action_params.h"
#include "engine/bezier_movers.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "engine/mouse.h"
#include "people/game_ai.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/fx.h"
#include "ui/panel.h"
#include "world/greenhouse.h"

namespace {

// Floor for an action's far distance: 40 becomes 90, while 500 stays 500.
constexpr float kMinFarDistance = 90.0f;
// An action's time speed at or below this is ignored, so a parameter left at 0 leaves the game
// speed alone.
constexpr float kMinTimeSpeed = 0.01f;
// A direction shorter than this counts as no movement, which also keeps a zero length out of the
// division that normalises it.
constexpr float kMinMoveDirection = 0.001f;
// How near the player a moving object must be for UpdateActionMotion to set the player's warp
// flag.
constexpr float kGroundRefreshDistance = 512.0f;
// Added to the unit forward's height before the push force scales it, so it grows with the force.
constexpr float kPushLift = 0.1f;

// The default applies only when the variable can't be read; a variable that holds 0 comes back as
// 0.
float ConsoleValue(const char* name, float byDefault) {
  float value = 0.0f;
  return Console.GetVariable(name, value) ? value : byDefault;
}

// The axis as a unit vector; a zero vector counts as length 1.
math::Float3 Unit(const math::Float3& v) {
  const float length = math::Length(v);
  return v * (1.0f / (length == 0.0f ? 1.0f : length));
}

// An empty name means no condition, so this and the next test refuse a run only when the action
// names a variable.
bool IfSetMissing(const StrActionParams& a) { return a.szIfSet[0] && !IsAIVariableSet(a.szIfSet); }
bool IfNotSetPresent(const StrActionParams& a) { return a.szIfNotSet[0] && IsAIVariableSet(a.szIfNotSet); }
// A wait of zero or less is no wait. With 5 seconds, a run at 4.9 is refused and one at exactly 5
// is let through.
bool WaitsForNextRun(const StrObject& o, const StrActionParams& a) {
  return a.fNextRunAfter > 0.0f && a.fNextRunAfter > o.fSinceLastAction;
}

void SetVariables(HOBJECT o, const StrActionParams& a, bool fromDefault) {
  // A run leaving the default position uses the Default names, a run back uses the Dest names.
  // Unsetting comes second, so a variable named in both ends up unset.
  const char* set = fromDefault ? a.szDefaultSet : a.szDestSet;
  const char* unset = fromDefault ? a.szDefaultUnset : a.szDestUnset;
  if (set[0]) SetAIVariable(set, o);
  if (unset[0]) UnsetAIVariable(unset, o);
}

void ApplyFadesAndLook(const StrActionParams& a) {
  if (a.bEndGame) Trace("End game");
  if (a.bFadeFromBlack) PanelFadeFromBlack(a.fFadeFromBlackRate);
  if (a.bFadeToBlack) PanelFadeToBlack(a.fFadeToBlackRate);
  // The reset follows the set, so an action with both flags ends with a smoothing of 0.
  if (a.bMouseInertiaSet) Player.SetCameraSmoothing(a.fMouseInertia);
  if (a.bMouseInertiaReset) Player.SetCameraSmoothing(0.0f);
}

void ApplyPlayerMovement(const StrActionParams& a) {
  if (a.bMovementRadiusOn) Player.SetMovementRadius(a.fMovementRadius);
  if (a.bMovementRadiusOff) Player.ClearMovementRadius();
  if (a.bBezierWalkOn) Player.StartBezierWalk(a.szBezierToWalkOn, a.bBezierWalkRunning != 0);
  if (a.bBezierWalkOff) Player.StopBezierWalk();
}

// One drawing switch of the render states: off before on.
void SwitchDrawing(const char* variable, uint8_t off, uint8_t on, const char* name, const char* offLine,
                   const char* onLine) {
  if (off) {
    Console.SetVariable(variable, 0.0f);
    Trace("%s%s", name, offLine);
  }
  if (on) {
    Console.SetVariable(variable, 1.0f);
    Trace("%s%s", name, onLine);
  }
}

void ApplyRenderParams(const StrObject& o, const StrActionParams& a) {
  if (a.fRenderFarZ != 0.0f) {
    // Zero keeps the current far distance. The projection is built again because the new distance
    // has no part in it until then.
    Camera.m_fFar = std::max(a.fRenderFarZ, kMinFarDistance);
    Camera.BuildProjection();
  }
  // The flags lie in pairs, on before off: 0 and 1 for skylight objects, 2 and 3 for ambient ones.
  const uint8_t* s = a.bRenderStates;
  SwitchDrawing("DrawAmbientLitObjects", s[3], s[2], o.szName, " wylacza render obiektow Shadowcasted",
                " wlacza render obiektow Shadowcasted");
  SwitchDrawing("DrawSkylightLitObjects", s[1], s[0], o.szName, " wylacza render obiektow SkyLight",
                " wlacza render obiektow Skylight");
  // Only the first slot is looked at, so a list must start with a sector to be used. Hiding comes
  // last, so a sector in both lists ends up hidden.
  if (a.nShowSectors[0]) EngineObject.ShowSectors(a.nShowSectors);
  if (a.nHideSectors[0]) EngineObject.HideSectors(a.nHideSectors);
}

void ApplyTimeSpeed(const StrActionParams& a) {
  if (a.fGlobalTimeSpeed <= kMinTimeSpeed) return;
  if (g_Settings.Debug) Console.PrintStrFloat("Setting GlobalTimeSpeed to ", a.fGlobalTimeSpeed);
  // The setting and the console variable are written together so that both hold the same speed.
  g_Settings.GlobalTimeSpeed = a.fGlobalTimeSpeed;
  Console.SetVariable("GlobalTimeSpeed", a.fGlobalTimeSpeed);
}

void SwitchLights(HOBJECT o, const StrActionParams& a) {
  // Runs toggle the light instead of setting it, so two runs give back the first state; objects
  // that are not light-like keep theirs.
  if (a.nSwitchLight && o->bLightLike) o->bLightOn = !o->bLightOn;
  if (!a.nSwitchBlinking || !o->pBlink) return;
  o->pBlink->bOn = !o->pBlink->bOn;
  // Only switching the blinking off goes on from here: the saved power and the effect's colour are
  // put back, so neither keeps a value from the middle of a blink.
  if (o->pBlink->bOn) return;
  o->fPower = o->fSavedPower;
  if (o->pFXInstance) o->pFXInstance->m_dwColor = 0xFFFFFFFF;
}

void TeleportObjectHere(HOBJECT o, const StrActionParams& a) {
  if (!a.szTeleportObjectHere[0]) return;
  Trace("Chce teleportowac tu obiekt %s", a.szTeleportObjectHere);
  HOBJECT found = Engine.FindObject(a.szTeleportObjectHere);
  if (!found) {
    Trace("Nie ma obiektu do teleportacji!");
    return;
  }
  Trace("Obiekt znaleziony");
  Engine.StopBezierMoving(found);  // a mover stays where it is put
  Engine.SetObjectPosition(found, o->position, false);
  // Without the flag the object takes over only the position and keeps its own orientation.
  if (a.nTeleportWithMyRotation) Engine.SetObjectOrientation(found, o->orientation);
}

// Lines of keys that only name what they would do.
void TraceNamedOnly(const StrObject& o, const StrActionParams& a) {
  if (a.szMoveCameraToObject[0]) Trace("Camera.MoveToObject %s", a.szMoveCameraToObject);
  if (a.szCameraLookFromObject[0] && a.szCameraLookFromSocket[0] && g_Settings.Debug)
    Console.PrintStr4("Camera.LookFromObject ", a.szCameraLookFromObject, ", socket ", a.szCameraLookFromSocket);
  if (a.bShakeScreen) Trace("%s ustawia shake screen.", o.szName);
  if (a.szTeleportCharacterHere[0]) Trace("TeleportCharacterHere %s", a.szTeleportCharacterHere);
}

// The object's own animation depends on the direction of the run. The one for another named object
// does not, and it is set even when this object is not skinned.
void SetAnimations(HOBJECT o, const StrActionParams& a, bool fromDefault) {
  if (o->type == OBJ_SKINNED) {
    const char* name = fromDefault ? a.szDefaultSetAnimation : a.szDestinationSetAnimation;
    const bool loop = (fromDefault ? a.nDefaultAnimationLoop : a.nDestinationAnimationLoop) != 0;
    if (name[0]) Engine.SetAnimation(o, name, loop, 0.0f, 1.0f);
  }
  if (!a.szSetAnimForObject[0]) return;
  HOBJECT other = Engine.FindObject(a.szSetAnimForObject);
  if (!other)
    Console.PrintStr3("SetAnimFor ", a.szSetAnimForObject, " nie ma obiektu!");
  else if (other->type != OBJ_SKINNED)
    Console.PrintStr3("SetAnimFor ", a.szSetAnimForObject, " - obiekt nie jest skinmeshem!");
  else
    Engine.SetAnimation(other, a.szSetAnimForAnimation, a.bLoopAnimFor != 0, 0.0f, 1.0f);
}

// Sends the named object along the named path: once round it, or without
// end with the loop flag.
void SendAlongBezier(const StrActionParams& a) {
  if (!a.szMoveOnBezierObject[0] || !a.szMoveOnBezierNode[0]) return;
  HOBJECT found = Engine.FindObject(a.szMoveOnBezierObject);
  if (!found) {
    Console.Print("Zmuszenie obiektu do ruchu na bezierze failed - nie ma obiektu!");
    Console.Print(a.szMoveOnBezierObject);
    return;
  }
  // The object's present parameters are read first, so the fields not changed below go back as
  // they were.
  StrBezierMovingParameter params;
  Engine.GetBezierMoving(found, &params);
  CopyLeft(params.szStartNode, a.szMoveOnBezierNode, sizeof params.szStartNode - 1);
  params.bMove = params.bStartAtWorldStart = params.bPlaceOnPath = 1;
  // Zero laps stands for moving without end, one lap for a single round.
  params.nLaps = a.nMoveOnBezierLoop ? 0 : 1;
  Engine.SetBezierMoving(found, &params);
  Engine.StartBezierMoving(found);
}

void RunScripts(const StrActionParams& a) {
  if (a.szConsolePrint[0]) Console.Print(a.szConsolePrint);
  if (!a.szRunScript[0]) return;
  Trace("RunScript %s", a.szRunScript);
  // The script runs at once, in the middle of the run, and can delete the object that started it;
  // RunAction tests for that right after.
  Console.Exec(a.szRunScript);
}

void PushObject(const StrObject& o, const StrActionParams& a) {
  if (!a.szPushObject[0]) return;
  HOBJECT found = Engine.FindObject(a.szPushObject);
  if (!found) {
    Console.PrintStr3(o.szName, " nie znalazl obiektu do kopniecia ", a.szPushObject);
    return;
  }
  Trace("Kopie obiekt %s", a.szPushObject);
  // Other types are found and traced but get no force.
  if (found->type != OBJ_MESH) return;
  // The push follows this object's forward axis, not the line between the two objects. Forward (0,
  // 0, 2) becomes (0, 0, 1), then (0, 0.1, 1) with the lift, and a force of 50 gives (0, 5, 50).
  const math::Float3 f = Unit(o.orientation.forward);
  PutForceToObject(found, math::Float3{f.x, f.y + kPushLift, f.z} * a.fPushForce);
}

void ApplyEffectsAndSounds(HOBJECT o, const StrActionParams& a, bool fromDefault) {
  // An outward run starts from zero travel. A run back keeps the values, because
  // UpdateActionMotion counts them down from where the outward run ended.
  if (fromDefault) {
    o->vActionOffset = {};
    o->fActionDistance = 0.0f;
    o->fActionAngles = {};
  }
  const char* fx = fromDefault ? a.szDefaultSetFX : a.szDefaultUnsetFX;
  if (fx[0]) Engine.SetObjectFX(o, fx);
  const char* sound = fromDefault ? a.szSoundActivate : a.szSoundDeactivate;
  if (sound[0]) PlaySound3DOnce(sound, &o->position, a.fSoundRange);
}

// The object's own travel slows to a stop when it is going, else speeds up
// again. One that is already slowing counts as stopped, so that every
// further switch turns it round.
void SwitchMoving(HOBJECT o) {
  // The state is read only after IsBezierMoving says yes, so an object that isn't moving goes
  // straight to the start branch.
  const bool going = Engine.IsBezierMoving(o) && o->pBezierState->nRampMode != StrBezierMovingState::kRampStopping;
  if (going)
    Engine.BeginBezierStop(o);
  else
    Engine.BeginBezierStart(o);
}

void SetPassingBlockers(const char* name, bool allow) {
  if (!name[0]) return;
  HOBJECT found = Engine.FindObject(name);
  if (!found) {
    Trace("Chce %s PassingThroughBlockers dla %s ale nie ma obiektu!", allow ? "wlaczyc" : "wylaczyc", name);
    return;
  }
  Trace("%s PassingThroughBlockers dla %s", allow ? "Wlaczam" : "Wylaczam", name);
  Engine.SetPassingThroughBlockers(found, allow);
}

void StartWorld(const StrActionParams& a) {
  if (a.szStartWorld[0]) {
    Trace("Dodaje Engine.m_WorldToStart %s", a.szStartWorld);
    // The change is only queued, so the rest of this run still works on the present world.
    MainGame.QueueWorldChange(a.szStartWorld);
  }
  if (a.szActivateAIAction[0]) Trace("ActivateAIAction %s", a.szActivateAIAction);
}

// The heading of a forward axis about the up axis: 0 along +z, positive
// toward +x.
float Heading(const math::Float3& f) {
  // Height is left out, so only the direction over the ground counts. Forward (-1, 0, 0) gives
  // acos(0), a quarter turn, made negative because x is below zero. The clamp keeps a rounding
  // error from pushing the ratio past 1, where acos has no result.
  const float flat = std::sqrt(f.x * f.x + f.z * f.z);
  const float heading = std::acos(std::clamp(f.z / (flat == 0.0f ? 1.0f : flat), -1.0f, 1.0f));
  return f.x < 0.0f ? -heading : heading;
}

void TeleportPlayerHere(const StrObject& o, const StrActionParams& a) {
  if (!a.nTeleportPlayerHere) return;
  Trace("TeleportPlayerHere %s", o.szName);
  Player.TeleportTo(o.position);
  // The mouse yaw is set along with the camera, so the look direction held by the mouse agrees
  // with the new view.
  Mouse.m_State.yaw = Heading(o.orientation.forward);
  Camera.SetTransform(o.orientation);
}

void HandOver(HOBJECT o, const StrActionParams& a) {
  if (!a.szGiveActionTo[0]) return;
  // No delay runs the other object's whole action inside this call. With a delay only the timer is
  // armed, and UpdateActionMotion fires the action later.
  if (a.fGiveActionDelay == 0.0f) {
    Trace("Mesh wola przekazanie akcji na %s", a.szGiveActionTo);
    Engine.FireObjectAction(a.szGiveActionTo);
    return;
  }
  Trace("Mesh wola spauzowane przekazanie akcji na %s", a.szGiveActionTo);
  if (g_Settings.Debug) Console.PrintStrFloat("Pauza: ", a.fGiveActionDelay);
  // A new run during a wait starts the wait again from zero instead of adding a second hand-over.
  o->fGiveTimer = 0.0f;
  o->bGivePending = true;
}

void PositionCamera(HOBJECT o, const StrActionParams& a) {
  // Cleared first, so a run that places no camera doesn't leave the flag of an earlier one, which
  // would let the end of the motion release the camera.
  o->bCameraPositioned = false;
  if (!a.bUseCameraPositioning) return;
  if (g_Settings.Debug > 2) Console.PrintStr2("bUseCameraPositioning ", o->szName);
  HOBJECT at = Engine.FindObject(a.szCameraPositionObject);
  if (!at) {
    Console.PrintStr2("No object for camera positioning: ", a.szCameraPositionObject);
    return;
  }
  Engine.SetCameraObject(at, o);
  o->bCameraPositioned = true;
}

// Moves the value toward the goal by the step; true once it is there.
bool StepToward(float& value, float goal, float step) {
  // A step past the goal lands on it: 8 toward 10 by 3 reaches 11, is set to 10 and returns true.
  // A value already at the goal returns true without a step.
  if (value < goal) {
    value += step;
    if (value < goal) return false;
  } else if (value > goal) {
    value -= step;
    if (value > goal) return false;
  }
  value = goal;
  return true;
}

}  // namespace

// --- the engine's entry points ---

void EEngine::TriggerObjectAction(HOBJECT object, HOBJECT) { EngineObject.RunAction(object, 1); }

// Fires in mode 0, which runs actions the player can't use directly and is the only mode that
// switches the object's own travel.
void EEngine::FireObjectAction(const char* name) {
  if (!name || !name[0]) return;
  HOBJECT object = FindObject(name, true);
  if (!object) {
    Trace("EEngine chce akcje, ale nie znaleziono obiektu %s", name);
    return;
  }
  Trace("EEngine: Odpalam akcje na %s", name);
  EngineObject.RunAction(object, 0);
}

void PutForceToObject(HOBJECT object, const math::Float3& force) {
  if (!object || !object->bUsed || object->type != OBJ_MESH) return;
  // The body is made at the first push if there is none yet. The second test is needed because
  // making it can leave the object without one.
  if (!object->pbtRigidBody) Physics.CreateObjectBody(object, nullptr);
  if (!object->pbtRigidBody) {
    Trace("PutForceToObject: %s nie ma fizyki!", object->szName);
    return;
  }
  Trace("PutForceToObject %s", object->szName);
  Physics.PushObjectBody(object, &force);
}

// --- runs ---

void EEngineObject::TriggerAction(HOBJECT object) {
  if (object) RunAction(object, 1);
}

// Returns 0 for no action to offer, 1 for one that can run and 2 for one that is blocked for now.
// It only asks and changes nothing, unlike RunAction, which repeats the conditions.
int EEngineObject::CanRunAction(HOBJECT o) const {
  const StrActionParams* a = o ? o->pActionParams.get() : nullptr;
  if (!a || !a->nEnabled || !a->nUsable || (a->nRunOnce && o->bActionDone)) return 0;
  // Tested before the hide flag, so an action that is only waiting for its next run returns 2 even
  // when invalid ones are hidden.
  if (WaitsForNextRun(*o, *a)) return 2;
  if (o->bActionRunning || IfSetMissing(*a) || IfNotSetPresent(*a)) return a->bHideIconIfActionInvalid ? 0 : 2;
  return 1;
}

void EEngineObject::RunAction(HOBJECT o, int mode) {
  if (!o || o->bActionRunning) return;
  StrActionParams* a = o->pActionParams.get();
  // Mode 1 needs the usable flag, mode 0 does not. The enabled and run-once rules hold for both.
  if (!a || !a->nEnabled || (mode == 1 && !a->nUsable) || (a->nRunOnce && o->bActionDone)) return;
  if (IfSetMissing(*a)) {
    Trace("Jest ActionIf %s a zmienna nie ustawiona, wychodze!", a->szIfSet);
    return;
  }
  if (IfNotSetPresent(*a)) {
    Trace("Jest ActionIfNot %s a zmienna ustawiona, wychodze!", a->szIfNotSet);
    return;
  }
  if (WaitsForNextRun(*o, *a)) {
    Trace("Timeof od ost. uruchomienia: %f; wymagany: %f", static_cast<double>(o->fSinceLastAction),
          static_cast<double>(a->fNextRunAfter));
    return;
  }
  // Placed after all the refusals, so a use that starts no run doesn't reach the quests.
  QuestSystem.HandleUse(o);
  Trace("%s w srodku, uruchamiam akcje", o->szName);
  o->bActionDone = true;
  // UpdateActionRotation multiplies this time by the acceleration, so each run must start from
  // zero to turn at its first speed.
  o->fActionTime = 0.0f;
  o->fSinceLastAction = 0.0f;
  // Running from here on, so a hand-over that comes back to this object at
  // once (two doors that open each other) is refused instead of recursing.
  o->bActionRunning = true;
  // Read once at the start, so every step of the run agrees on the direction. The side itself
  // changes only when the motion ends.
  const bool fromDefault = !o->bActionAtDestination;

  // Deleting a sector, a script and a hand-over may delete this object (and
  // its record); the run ends there.
  SetVariables(o, *a, fromDefault);
  ApplyFadesAndLook(*a);
  DeleteSector(a->nDeleteSector);
  // The record may be gone along with the object, so nothing may be read through it before this
  // test.
  if (!o->bUsed) return;
  ApplyPlayerMovement(*a);
  if (a->szAmbientSound[0]) {
    Trace("Ambient Sound %s", a->szAmbientSound);
    PlayAmbientSound(a->szAmbientSound, a->szAmbientSound);
  }
  if (a->bUseRenderParams) ApplyRenderParams(*o, *a);
  ApplyTimeSpeed(*a);
  SwitchLights(o, *a);
  TeleportObjectHere(o, *a);
  TraceNamedOnly(*o, *a);
  SetAnimations(o, *a, fromDefault);
  SendAlongBezier(*a);
  RunScripts(*a);
  if (!o->bUsed) return;
  PushObject(*o, *a);
  ApplyEffectsAndSounds(o, *a, fromDefault);
  StartWorld(*a);
  if (mode == 0 && a->nSwitchMovingOnAction) SwitchMoving(o);
  // Forbidding follows allowing, so an object named in both ends up forbidden.
  SetPassingBlockers(a->szAllowPassingBlockers, true);
  SetPassingBlockers(a->szForbidPassingBlockers, false);
  if (a->bGreenhouseWatering) CGreenhouse::Watering(fromDefault);
  TeleportPlayerHere(*o, *a);
  // An immediate hand-over finishes the other object's run first, so when both place the camera,
  // this object's placement comes last and stays.
  HandOver(o, *a);
  if (!o->bUsed) return;
  PositionCamera(o, *a);
  if (a->cameraPositioning.bUse) ApplyActionCamera(o);
  Trace("%s - wychodze z uruchomienia akcji OK.", o->szName);
}

// --- motion ---

void EEngineObject::UpdateActionMotion(HOBJECT o) {
  const StrActionParams* a = o ? o->pActionParams.get() : nullptr;
  if (!a) return;
  const float dt = m_fFrameTime;
  // Counted before the running test, because a delay may last longer than the motion and must
  // still end.
  if (o->bGivePending) {
    o->fGiveTimer += dt;
    if (o->fGiveTimer >= a->fGiveActionDelay) {
      // Cleared before the fire: if the other action hands back to this object and arms a new
      // wait, clearing afterwards would lose it.
      o->bGivePending = false;
      Engine.FireObjectAction(a->szGiveActionTo);
    }
  }
  if (!o->bActionRunning) return;
  o->fActionTime += dt;
  const bool outward = !o->bActionAtDestination;

  bool moving = false;
  // The direction gives only the axis, its length doesn't matter: (0, 3, 0) moves along (0, 1, 0),
  // as far as fMoveDistance says.
  const float length = math::Length(a->moveDirection);
  if (length > kMinMoveDirection) {
    const math::Float3 unit = a->moveDirection * (1.0f / length);
    float& d = o->fActionDistance;
    // With distance 2, speed 1 and frames of 0.5 seconds, d goes 0.5, 1, 1.5, 2. The fourth frame
    // lands on the end and leaves moving false, so the run can finish in that same frame.
    if (outward ? a->fMoveDistance > d : d != 0.0f) {
      d += a->fMoveSpeed * dt * (outward ? 1.0f : -1.0f);
      if (outward && d >= a->fMoveDistance)
        d = a->fMoveDistance;
      else if (!outward && d <= 0.0f)
        d = 0.0f;
      else
        moving = true;
      o->vActionOffset = unit * d;
    }
  }

  bool turning = false;
  // The three axes share one flag, which any unfinished axis raises, so the run lasts until the
  // slowest is done.
  UpdateActionRotation(o, o->fActionAngles.x, turning, a->fRotationForward);
  UpdateActionRotation(o, o->fActionAngles.y, turning, a->fRotationRight);
  UpdateActionRotation(o, o->fActionAngles.z, turning, a->fRotationUp);

  // An action without motion also comes through here, at its first update, so its next run takes
  // the other direction.
  if (!moving && !turning) {
    o->bActionRunning = false;
    o->bActionAtDestination = outward ? 1 : 0;
    // Released only while the camera still looks at this object, so a camera taken over by another
    // one in the meantime is left alone.
    if (o->bCameraPositioned && Engine.m_hCameraLookAt == o) Engine.SetCameraObject(nullptr, nullptr);
  } else if (math::Length(o->position - Player.m_vPosition) < kGroundRefreshDistance) {
    Player.m_bWarpPending = true;
  }
  // Worked out from the start position each frame instead of added to the last one, so rounding
  // errors don't pile up over many runs.
  Engine.SetObjectPosition(o, o->startPosition + o->vActionOffset, true);
}

void EEngineObject::UpdateActionRotation(HOBJECT o, float& angle, bool& turning, float limit) {
  // A zero limit means the action doesn't turn about this axis.
  if (limit == 0.0f) return;
  const StrActionParams& a = *o->pActionParams;
  // The turn gets faster as the run goes on: acceleration 10 after 2 seconds plus speed 5 is 25 a
  // second, or 2.5 in a frame of 0.1.
  const float step = m_fFrameTime * (a.fRotationAcceleration * o->fActionTime + a.fRotationSpeed);
  if (!o->bActionAtDestination) {
    // Sizes are compared so that negative limits work: from 0 toward -90 the angle steps down. On
    // the way back the goal is 0 for either sign.
    if (std::fabs(limit) > std::fabs(angle) && !StepToward(angle, limit, step)) turning = true;
  } else if (angle != 0.0f && !StepToward(angle, 0.0f, step)) {
    turning = true;
  }
}

// --- the action camera ---

void EEngineObject::ResetFieldOfView() {
  Camera.m_fFieldOfView = ConsoleValue("FOV", 1.0f);
  Camera.BuildProjection();
}

void EEngineObject::ApplyActionCamera(HOBJECT o) {
  if (!o || !o->pActionParams || !o->pActionParams->cameraPositioning.bUse) return;
  // The values are copied, so the zoom goes on without reading the object again. The field of view
  // is reset next, so the zoom starts from the normal view and not from where an earlier one
  // stopped.
  m_CameraPositioning = o->pActionParams->cameraPositioning;
  ResetFieldOfView();
  m_bZoomActive = true;
}

void EEngineObject::UpdateCameraZoom() {
  // Once nothing ties the camera, the normal field of view is put back. The flag makes this happen
  // once, so later changes to the field of view are not overwritten each frame.
  if (m_bZoomActive && !Engine.m_bCameraTiedToObject) {
    Camera.m_fFieldOfView = ConsoleValue("FOV", 1.0f);
    m_bZoomActive = false;
    m_CameraPositioning.bMotionBlur = 0;
  }
  if (!Engine.m_bCameraTiedToObject) return;
  const float target = m_CameraPositioning.fZoomTarget;
  if (Camera.m_fFieldOfView == target) return;
  const float rate = m_CameraPositioning.fZoomRate;
  // A zero rate jumps to the target at once. Otherwise a zoom from 1 to 0.5 at a rate of 0.25
  // takes about 2 seconds, whatever the frame rate.
  if (rate == 0.0f)
    Camera.m_fFieldOfView = target;
  else
    StepToward(Camera.m_fFieldOfView, target, rate * m_fFrameTime);
  Camera.BuildProjection();
}

// --- sectors ---

void EEngineObject::SetSectorDisabled(int32_t sector, bool disabled) {
  // Sector 0 stands for no sector, so objects that belong to none can't be switched here.
  if (sector == 0) return;
  for (StrObject& o : Engine.m_Objects)
    if (o.bUsed && o.nSector == sector) o.bSectorDisabled = disabled;
  if (!disabled) m_bRefreshVisibility = true;
}

void EEngineObject::ShowSectors(const int32_t (&sectors)[StrActionParams::kSectorSlots]) {
  // Empty slots are skipped one by one, so gaps after the first slot do no harm.
  for (int32_t sector : sectors)
    if (sector) SetSectorDisabled(sector, false);
  m_bRefreshVisibility = true;
}

void EEngineObject::HideSectors(const int32_t (&sectors)[StrActionParams::kSectorSlots]) {
  for (int32_t sector : sectors)
    if (sector) SetSectorDisabled(sector, true);
}

void EEngineObject::DeleteSector(int32_t sector) {
  if (sector == 0) return;
  // The loop walks the object table while deleting from it, so DeleteObject must leave the table
  // itself in place. Freed slots are told apart by bUsed.
  for (StrObject& o : Engine.m_Objects)
    if (o.bUsed && o.nSector == sector) Engine.DeleteObject(&o);
}
