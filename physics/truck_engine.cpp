// Engine start and stop along a hitched chain, the engine sounds with their
// load cross-fade, and the point lights a running vehicle carries.
#include <algorithm>
#include <cmath>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "engine/core/math_helpers.h"
#include "player/player.h"

namespace {

constexpr float kEngineSoundDistance = 180.0f;  // start and stop sounds
// The start and stop sounds need at least this much fuel, and UpdateTruckEngineSound stops the
// engine at or below it.
constexpr float kLowFuel = 0.01f;
constexpr float kLoopsAfter = 1.8f;             // seconds of running before the loops start
constexpr float kSoundUpdateEvery = 0.05f;      // and up to as much again at random
constexpr float kCabMuffle = 20.0f;             // metres below the vehicle in the cab views
constexpr float kOutOfHearing = 200.0f;         // metres below the sound position
constexpr uint32_t kLightFlags = 1;

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

// Gates the one-shot sounds only. StartTruckEngine switches the engine on regardless, and the next
// sound update in UpdateTruckEngineSound stops it if the fuel or start state does not allow it to
// run.
bool CanMakeEngineSound(const HTRUCK& t) { return t.fFuel >= kLowFuel && t.fStartState < 1.0f; }

// Nulling both pointers lets UpdateTruckEngineSound create the loops again after the next start,
// and makes a second call do nothing.
void ReleaseEngineSounds(HTRUCK& t) {
  for (SoundRecord** sound : {&t.hEngineSound, &t.hEngineSound2}) {
    if (!*sound) continue;
    SoundMgr.StopSound(*sound);
    SoundMgr.ReleaseSound(*sound);
    *sound = nullptr;
  }
}

void LockWheels(HTRUCK& t, bool lock) {
  if (!t.pVehicle) return;
  if (lock)
    t.pVehicle->LockWheels();
  else
    t.pVehicle->UnlockWheels();
}

// The sound `below` metres under the point.
void PlaceBelow(SoundRecord* sound, const math::Float3& at, float below) {
  if (!sound) return;
  // Distance serves as the volume control here: the further below the point, the quieter the loop,
  // and no volume is set.
  const math::Float3 p{at.x, at.y - below, at.z};
  SoundMgr.SetSoundPosition(sound, &p);
}

}  // namespace

// Walks back from the given vehicle through the rear partners and ends at the first one that has
// no truck data or already runs. Whatever is hitched behind a running vehicle is therefore left as
// it is.
void StartTruckEngine(HOBJECT vehicle) {
  for (HOBJECT v = vehicle; v;) {
    HTRUCK* truck = TruckOf(v);
    if (!truck || truck->bEngineOn) return;
    HTRUCK& t = *truck;
    Physics.SetTruckParked(v, true, true);
    Physics.SetTruckParked(v, false, true);
    TakeTruckControl(v);
    ActivateTruckBodies(v, false);
    if (CanMakeEngineSound(t) && t.pDsc) PlaySound3DOnce(t.pDsc->engine_start_sound, &v->position, kEngineSoundDistance);
    // The command call is a toggle, so it is made only while the command is off; otherwise
    // starting the engine would switch it off.
    if (t.bPotatoesHarvester && !t.bCmd0) ToggleTruckCmd0(v);
    AddVehicleLightObjects(v);
    t.bEngineOn = 1;
    LockWheels(t, false);
    v = t.hRearPartner;
  }
}

// The counterpart of StartTruckEngine along the same rear chain, ending at the first vehicle whose
// engine is already off.
void StopTruckEngine(HOBJECT vehicle) {
  for (HOBJECT v = vehicle; v;) {
    HTRUCK* truck = TruckOf(v);
    if (!truck || !truck->bEngineOn) return;
    HTRUCK& t = *truck;
    RemoveVehicleLightObjects(v);
    ReleaseEngineSounds(t);
    LockWheels(t, true);
    if (t.pDsc && t.pDsc->engine_stop_sound[0] && CanMakeEngineSound(t))
      PlaySound3DOnce(t.pDsc->engine_stop_sound, &v->position, kEngineSoundDistance);
    t.bEngineOn = 0;
    // What still works is raised or switched off with the engine.
    HTRUCK* rear = TruckOf(t.hRearPartner);
    HTRUCK* front = TruckOf(t.hFrontPartner);
    // These are toggles too, so each one is guarded by the flag it should clear. The partners'
    // commands are switched through this vehicle, not through the partner itself.
    if (t.bCmd3) ToggleTruckCmd3(v);
    if (t.bCmd2) ToggleTruckCmd2(v);
    if (rear && rear->bCmd3) ToggleTruckCmd3(v);
    if (front && front->bCmd3) ToggleFrontCmd3(v);
    if (rear && rear->bCmd0) ToggleTruckCmd0(v);
    SwitchOffTruckLights(v);
    v = t.hRearPartner;
  }
}

// The quiet form used by RemoveTruck: this vehicle only, with no stop sound, wheel lock or command
// toggles, and without asking whether the engine runs.
void ReleaseTruckEngine(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  RemoveVehicleLightObjects(vehicle);
  ReleaseEngineSounds(*t);
  t->bEngineOn = 0;
}

// Meant to run once per frame, since its timers add up the frame time.
void UpdateTruckEngineSound(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck) return;
  HTRUCK& t = *truck;
  const float dt = Engine.m_fFrameTime;
  t.fEngineSoundTimer -= dt;
  if (!t.bEngineOn) {
    t.fEngineRunTime = 0.0f;
    t.fEngineOffTime += dt;
    ReleaseEngineSounds(t);
    return;
  }
  // The loops below start only while both are missing, so they begin together once 1.8 seconds
  // have passed.
  t.fEngineRunTime += dt;
  t.fEngineOffTime = 0.0f;
  // Only the sounds the definition names: an empty name would be looked
  // for on disk every frame.
  if (t.fEngineRunTime > kLoopsAfter && !t.hEngineSound && !t.hEngineSound2) {
    if (t.szEngineSound[0]) Player.PlayVehicleSound(t.szEngineSound, &t.hEngineSound, true, true);
    if (t.pDsc && t.pDsc->engine_sound2[0]) Player.PlayVehicleSound(t.pDsc->engine_sound2, &t.hEngineSound2, true, false);
  }
  // Pitch, position and the fuel check below run only every 0.05 to 0.1 seconds; the random part
  // keeps vehicles from all updating in the same frame.
  if (t.fEngineSoundTimer > 0.0f) return;
  t.fEngineSoundTimer = kSoundUpdateEvery + RandomFloat(kSoundUpdateEvery);

  const VehicleDsc* d = t.pDsc;
  math::Float3 at = vehicle->position;
  if (Player.m_iCameraMode < 2 && !(d && d->no_door_sound)) at.y -= kCabMuffle;
  const bool players = vehicle == Player.m_hObject;
  // Other vehicles count as lightly loaded: at 0.1 the load sound sits the full 200 metres down
  // and the idle sound stays at the vehicle.
  const float load = players ? Player.m_fEngineLoad : 0.1f;
  const float base = players ? 50.0f * load : 100.0f;
  if (t.hEngineSound && d) {
    // The cast drops the fraction before the multiplication, so the pitch moves in whole steps: a
    // load of 0.33 gives 16.5, which counts as 16 times the change.
    int frequency = static_cast<int>(base) * d->engine_frequency_change + d->engine_frequency_base;
    if (players) frequency += static_cast<int>(Player.m_fExtraFrequency);
    SoundMgr.SetSoundFrequency(t.hEngineSound, frequency);
  }
  // The sound under load fades in from a load of 0.2 to 0.4; the idle
  // sound fades out from 0.3 to 0.7.
  PlaceBelow(t.hEngineSound, at, std::clamp(1.0f - (load - 0.2f) * 5.0f, 0.0f, 1.0f) * kOutOfHearing);
  // At a load of 0.5 this gives 1 - 0.2 * 2.5 = 0.5, so the idle sound lies 100 metres down while
  // the load sound is already at full strength.
  PlaceBelow(t.hEngineSound2, at, std::clamp(1.0f - (0.7f - load) * 2.5f, 0.0f, 1.0f) * kOutOfHearing);
  if (t.fFuel <= kLowFuel || t.fStartState >= 1.0f) StopTruckEngine(vehicle);
}

void AddVehicleLightObjects(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  // Clears the old lights first, so a repeated call leaves none behind and the count starts from
  // zero.
  RemoveVehicleLightObjects(vehicle);
  const VehicleDsc& d = *t->pDsc;
  for (uint32_t i = 0; i < std::min(d.dwLights, kMaxVehicleLights); ++i) {
    HOBJECT light = Engine.CreateObject(OBJ_LIGHT, "", kLightFlags, 0, &vehicle->position, nullptr, nullptr);
    // A failed light still takes its slot as null, so that slot i keeps matching socket i in
    // UpdateVehicleLightObjects.
    t->hVehicleLights[t->dwVehicleLights++] = light;
    if (!light) continue;
    light->fPower = light->fSavedPower = d.fLightValueB[i];
    Engine.SetLightRadius(light, d.fLightValueA[i]);
    light->colour = {d.fLightColor[i][0], d.fLightColor[i][1], d.fLightColor[i][2]};
    Engine.UpdateObjectMatrices(light, true);
  }
}

void RemoveVehicleLightObjects(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  for (HOBJECT& light : t->hVehicleLights) {
    if (light) Engine.DeleteObject(light);
    light = nullptr;
  }
  t->dwVehicleLights = 0;
}

void UpdateVehicleLightObjects(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  for (uint32_t i = 0; i < std::min(t->dwVehicleLights, kMaxVehicleLights); ++i) {
    HOBJECT light = t->hVehicleLights[i];
    if (!light) continue;
    math::Float3 at;
    if (!Engine.GetObjectSocket(vehicle, t->pDsc->szLightSocket[i], &at, nullptr)) {
      Console.Printf("Vehicle light fails to read socket %s from %s", t->pDsc->szLightSocket[i], vehicle->szFileName);
      // The light stays where it last was, at first the vehicle's position at creation.
      continue;
    }
    Engine.SetObjectPosition(light, at, false);
  }
}
