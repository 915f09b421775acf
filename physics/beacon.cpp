// The flashing beacon of a full combine, potato harvester or tractor: the
// alarm lamp turns, with a red sprite and a red light projector while on.
#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/truck_features.h"
#include "physics/vehicle_lamps.h"
#include "player/player.h"
#include "render/fx.h"
#include "ui/panel.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kSeenWithin = 180.0f, kTowedSeenWithin = 120.0f;
constexpr const char* kLampSocket = "alarm";
constexpr const char* kProjectorTexture = "proj_red.tga";
constexpr float kProjectorCone = 2.5132742f;
constexpr float kProjectorRadius = 8.0f;
constexpr float kProjectorLight = 1.8f;
constexpr int32_t kCombineWarning = 12, kOtherWarning = 13;

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

// The vehicle's own fill counts from 0.95, or from just above 0.9 for a potato harvester; failing
// that, the object at its rear partner decides. Both distances are those of the pulling vehicle: a
// towed grain load of 0.93 lights the lamp at 100 m but not at 150 m. The baler test has no
// distance limit.
bool IsFull(HOBJECT vehicle, const HTRUCK& t) {
  const float seen = vehicle->fCameraDistance;
  if (t.dFill >= 0.95 && seen < kSeenWithin) return true;
  if (t.bPotatoesHarvester && t.dFill > 0.9 && seen < kSeenWithin) return true;
  const HTRUCK* towed = TruckOf(t.hRearPartner);
  if (!towed || !towed->pDsc) return false;
  if ((towed->bGrain || towed->pDsc->samozbierajaca) && towed->dFill > 0.9 && seen < kTowedSeenWithin) return true;
  return towed->bPrasa && !towed->bKostkujaca && towed->dBalerFill > 0.9;
}

// Clearing the handles lets UpdateBeacon create the pair anew when the lamp next comes on, and a
// second call finds nothing to delete.
void SwitchOff(HTRUCK& t, uint32_t g) {
  if (t.hBeaconProjectors[g]) Engine.DeleteObject(t.hBeaconProjectors[g]);
  if (t.hBeaconFx[g]) FX.DeleteInstance(t.hBeaconFx[g]);
  t.hBeaconProjectors[g] = nullptr;
  t.hBeaconFx[g] = nullptr;
}

}  // namespace

void UpdateBeacon(HOBJECT vehicle, int32_t slot) {
  HTRUCK* truck = TruckOf(vehicle);
  // The slot is tested while still signed; cast first, -1 would become a huge index.
  if (!truck || !truck->pDsc || slot < 0 || slot >= static_cast<int32_t>(kMaxVehicleSlots)) return;
  HTRUCK& t = *truck;
  if (!t.bKombajn && !t.bPotatoesHarvester && !t.bTraktor) return;
  const uint32_t g = static_cast<uint32_t>(slot);
  HOBJECT lamp = t.hAttachments[g];
  if (!lamp) return;
  const bool on = IsFull(vehicle, t);
  if (on) {
    if (vehicle == Player.m_hObject || (t.hRearPartner && t.hRearPartner == Player.m_hObject))
      ShowPanelWarning(t.bKombajn ? kCombineWarning : kOtherWarning);
    WakeTruck(vehicle);
    float& angle = t.fBeaconAngle[g];
    // Half a turn per unit of frame time, so a step of 0.02 adds about 0.063 radians.
    angle += kPi * Physics.m_fPhysicsFrameTime;
    if (angle > kTwoPi) angle -= kTwoPi;
  }
  math::Float3 at;
  Orientation o;
  // The lamp is placed even while off, so it stays on the vehicle at the angle where it stopped.
  if (Engine.GetObjectSocket(vehicle, t.szAttachmentSockets[g], &at, &o)) {
    // The axis is copied because the turn changes the orientation it comes from.
    const math::Float3 up = o.up;
    o.RotateAboutAxis(t.fBeaconAngle[g], &up);
    Engine.SetObjectTransform(lamp, at, o, false);
  } else {
    Console.Printf("%s FAILED to read attachment socket %s", t.szDscName, t.szAttachmentSockets[g]);
  }
  if (!on) {
    SwitchOff(t, g);
    return;
  }
  if (!t.hBeaconFx[g]) t.hBeaconFx[g] = FX.CreateInstance(LampSprite("spr_lamp_rear.tga", 255.0f, 1.0f), lamp, kLampSocket, true);
  if (!t.hBeaconProjectors[g])
    t.hBeaconProjectors[g] =
        CreateLampProjector(lamp->position, kProjectorTexture, kProjectorCone, kProjectorRadius, kProjectorLight);
  Orientation lampAt;
  // Done after the lamp has been turned above, so the projector follows the socket's new direction
  // in the same call.
  if (t.hBeaconProjectors[g] && Engine.GetObjectSocket(lamp, kLampSocket, &at, &lampAt))
    Engine.SetObjectTransform(t.hBeaconProjectors[g], at, lampAt, true);
}

void DeleteBeacons(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  for (uint32_t g = 0; g < kMaxVehicleSlots; ++g) SwitchOff(*t, g);
}
