// Drive control setters, object box tests and the console's fill commands:
// the small entry points through which drivers and other subsystems act on
// a vehicle.
#include <algorithm>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "player/player.h"

namespace {

// Lets other code drive a vehicle, ask for its speed, test points against an object's box and set
// the load, fuel or seed of the player's vehicle. Each entry point finds the record through the
// object and does nothing, or returns zero, when there is none. The fill commands try the player's
// own vehicle first and turn to the trailer behind it only if that vehicle takes no load itself.
HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

HTRUCK* PlayersTruck() { return TruckOf(Player.m_hObject); }

double Capacity(const HTRUCK& t) { return t.pDsc ? t.pDsc->grain_capacity : 0.0; }

// Keeps ratio and amount in step: half of a capacity of 5000 stores 0.5 and 2500. Without a
// definition the amount is 0.
void SetFill(HTRUCK& t, double ratio) {
  t.dFill = ratio;
  t.dCargo = Capacity(t) * ratio;
}

void SetSupply(HTRUCK& t, double ratio) {
  t.dSupplyRatio = ratio;
  t.dSupply = Capacity(t) * ratio;
}

// The trailer the player's vehicle tows, or null.
HTRUCK* TowedTrailer(const HTRUCK& t) {
  HTRUCK* towed = TruckOf(t.hRearPartner);
  return towed && towed->bPrzyczepa ? towed : nullptr;
}

}  // namespace

double GetTruckSpeed(HOBJECT vehicle) {
  const HTRUCK* t = TruckOf(vehicle);
  return t && t->pVehicle ? t->pVehicle->GetSpeed() : 0.0;
}

// The input is remembered even for a vehicle without a raycast part; otherwise the brake also acts
// at once.
void SetTruckBrake(float brake, HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  t->fBrakeInput = brake;
  if (t->pVehicle) t->pVehicle->SetBrakeAll(brake);
}

// Only stores the inputs; nothing is applied to the wheels here.
void SetTruckControls(float engineForce, float steering, HOBJECT vehicle, float steeringLimit) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  t->fEngineForceInput = engineForce;
  t->fSteeringInput = steering;
  t->fLastSteering = steering;
  t->fSteeringLimit = steeringLimit;
}

bool IsPointInObjectBox(HOBJECT object, const math::Float3* point, bool flat, bool full) {
  math::Float3 l;
  // Only mesh objects in use have a box in their own space to test against.
  if (!object || !point || !Engine.WorldToLocal(object, *point, &l)) return false;
  const math::Float3& hi = object->localMax;
  const math::Float3& lo = object->localMin;
  // The flat test ignores height and shrinks the box to 80% in x and 70% in z, so a side at 1.5
  // counts up to 1.2. `full` restores the whole outline and has no effect without `flat`.
  if (flat && !full)
    return l.x <= 0.8f * hi.x && l.z <= 0.7f * hi.z && l.x >= 0.8f * lo.x && l.z >= 0.7f * lo.z;
  const bool across = lo.x <= l.x && l.x <= hi.x && lo.z <= l.z && l.z <= hi.z;
  if (flat) return across;
  return across && lo.y <= l.y && l.y <= hi.y;
}

bool ObjectBoxContainsPoint(const math::Float3& point, HOBJECT object, bool flat) {
  return IsPointInObjectBox(object, &point, flat, false);
}

void SetCurrentVehicleFill(float value) {
  HTRUCK* p = PlayersTruck();
  if (!p) return;
  if (p->bKombajn) {
    // Only a combine may be filled beyond its capacity, up to 120%.
    SetFill(*p, std::clamp(value, 0.0f, 1.2f));
    return;
  }
  if (p->bPotatoesHarvester) {
    SetFill(*p, std::clamp(value, 0.0f, 1.0f));
    p->dwCargoKind = p->pDsc && p->pDsc->beets_only ? 9 : 8;
    return;
  }
  const double q = std::clamp(value, 0.0f, 1.0f);
  if (p->pDsc && p->pDsc->sprayer) {
    SetSupply(*p, q);
    return;
  }
  if (!p->hRearPartner) {
    Console.Printf("No trailer");
    return;
  }
  HTRUCK* t = TowedTrailer(*p);
  if (!t) return;
  const VehicleDsc* d = t->pDsc;
  // These tests are independent, so a trailer of several kinds has each matching store set.
  if (t->bGrain || t->bSiewnik) SetFill(*t, q);
  if (t->bNawoz) SetSupply(*t, q);
  if (d && d->sprayer) SetSupply(*t, q);
  if (d && d->potatoes_harvester) {
    SetFill(*t, q);
    t->dwCargoKind = d->potatoes_only ? 8 : 9;
  }
  if (d && d->prasa) t->dBalerFill = q;
  if (t->bSadzarka) t->dwCargoKind = 8;
}

void SetCurrentVehicleFuel(float value) {
  if (HTRUCK* p = PlayersTruck()) p->fFuel = value;
}

void SetCurrentVehicleSeed(float value) {
  HTRUCK* p = PlayersTruck();
  if (!p) return;
  if (p->bKombajn) {
    // The fraction is dropped after clamping, so 3.9 selects kind 3.
    p->dwCargoKind = static_cast<int32_t>(std::clamp(value, 0.0f, 6.0f));
    return;
  }
  HTRUCK* t = TowedTrailer(*p);
  if (t && (t->bGrain || t->bSiewnik)) t->dwCargoKind = static_cast<int32_t>(std::clamp(value, 0.0f, 7.0f));
}
