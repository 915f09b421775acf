// Parts that follow a vehicle's state: the drawbar and thill of a trailer,
// spanning to the towing vehicle, and the roller meshes of an implement.
#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "physics/truck_features.h"

namespace {

constexpr float kRollerSteering = 0.2f;  // of the last steering, radians

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

// The thill from its socket on the drawbar to the towing vehicle's socket:
// it looks along that span and stretches to it, its own length being the
// distance from its socket to the drawbar tip.
void PlaceThillMesh(HTRUCK& t, const VehicleDsc& d, HOBJECT trailer) {
  HOBJECT thill = t.hThillMesh;
  CopyObjectAppearance(thill, trailer);
  math::Float3 p;
  if (!Engine.GetObjectSocket(t.hDrawbar, d.szThillSocketA, &p, nullptr)) {
    Console.Printf("Failed reading socket %s for thill in %s", d.szThillSocketA, d.szName);
    return;
  }
  float own = math::Length(t.vDrawbarTip - p);
  if (own < 0.01f) own = 1.0f;
  math::Float3 towing;
  if (!t.hRearPartner || !Engine.GetObjectSocket(t.hRearPartner, d.szThillSocketB, &towing, nullptr)) return;
  const math::Float3 span = towing - p;
  Orientation o;
  o.SetForward(&span);
  Engine.SetObjectTransform(thill, p, o, false);
  Engine.SetObjectScale(thill, {1.0f, 1.0f, math::Length(span) / own});
}

}  // namespace

void UpdateThill(HOBJECT trailer) {
  HTRUCK* truck = TruckOf(trailer);
  if (!truck || !truck->pDsc || !truck->bPrzyczepa) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  if (!t.btDrawbar || !t.hDrawbar) {
    math::Float3 hook;
    if (t.bHook && Engine.GetObjectSocket(trailer, t.szHookSocket, &hook, nullptr)) t.vDrawbarTip = hook;
    return;
  }
  math::Float3 at;
  Orientation o;
  GetBodyTransform(t.btDrawbar, &at, &o);
  Engine.SetObjectTransform(t.hDrawbar, at, o, false);
  Engine.GetObjectSocket(t.hDrawbar, d.szZaczepTractorSocket, &t.vDrawbarTip, nullptr);
  CopyObjectAppearance(t.hDrawbar, trailer);
  if (t.hThillMesh) PlaceThillMesh(t, d, trailer);
}

void UpdateRollers(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  for (uint32_t i = 0; i < d.dwRollers && i < kMaxVehicleSlots; ++i) {
    HOBJECT roller = t.hRollers[i];
    if (!roller) continue;
    const int32_t slot = d.iRollerValue[i];
    HOBJECT on = slot >= 0 && static_cast<uint32_t>(slot) < t.dwAttachments && t.hAttachments[slot]
                     ? t.hAttachments[slot]
                     : vehicle;
    math::Float3 at;
    if (!Engine.GetObjectSocket(on, d.szRollerSocket[i], &at, nullptr)) {
      Console.Printf("%s FAILED reading roller socket %s dla %s", t.szDscName, d.szRollerSocket[i], on->szFileName);
      continue;
    }
    CopyObjectAppearance(roller, vehicle);
    Orientation o = vehicle->orientation;
    const math::Float3 up = vehicle->orientation.up;
    o.RotateAboutAxis(t.fLastSteering * kRollerSteering, &up);
    Engine.SetObjectTransform(roller, at, o, false);
  }
}
