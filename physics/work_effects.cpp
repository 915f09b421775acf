// Work effects: the animated effects behind working implements.
#include "physics/work_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kEffectFlags = 0x80 | FLAG_VISIBLE | FLAG_MATRICES | 0x8;
constexpr uint32_t kEffectFlags2 = (1u << 27) | (1u << 28);
// Effects are created with the visible flag set, so they wait far below the world until their
// first update places or hides them.
constexpr math::Float3 kHiddenAt{0.0f, -9999.0f, 0.0f};
// The effect's scroll runs from half its rate at standstill to ten times it at 100 km/h.
constexpr float kSlowestKmh = 5.0f, kFastestKmh = 100.0f, kSpeedFactorPerKmh = 0.1f;

HTRUCK* TruckOf(HOBJECT o) { return o && o->bUsed ? o->hTruck : nullptr; }

}  // namespace

void CreateTruckWorkEffects(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  const VehicleDsc& d = *t->pDsc;
  const math::Float3 scale{1.0f, 1.0f, 1.0f};
  for (uint32_t i = 0; i < std::min(d.dwWorkingFx, kMaxVehicleSlots); ++i) {
    // A slot without a name is skipped, not closed up, so an effect keeps the index of its
    // definition line, which UpdateTruckWorkEffect is called with.
    if (!d.szWorkingFxText[i][0]) continue;
    HOBJECT effect =
        Engine.CreateObject(OBJ_MESH, d.szWorkingFxText[i], kEffectFlags, kEffectFlags2, &kHiddenAt, &scale, nullptr);
    t->hWorkEffects[i] = effect;
    if (!effect) continue;
    effect->fRashIntensity = 0.0f;
    effect->bRash = true;
    effect->fRashRate = d.fWorkingFxValue[i];
    effect->fRashSpeed = 1.0f;
    t->bWorkEffects = 1;
  }
}

void DeleteTruckWorkEffects(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  for (HOBJECT& effect : t->hWorkEffects) {
    if (effect) Engine.DeleteObject(effect);
    // Cleared so that a repeated call deletes nothing twice and a later update of this index
    // returns early.
    effect = nullptr;
  }
  t->bWorkEffects = 0;
}

void UpdateTruckWorkEffect(HOBJECT vehicle, uint32_t index, const math::Float3& point, bool working) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || index >= kMaxVehicleSlots) return;
  HOBJECT effect = t->hWorkEffects[index];
  if (!effect) return;
  const float ft = Engine.m_fFrameTime;
  if (working) {
    effect->fRashIntensity = std::min(effect->fRashIntensity + ft, 1.0f);
  } else {
    effect->fRashIntensity -= ft;
    if (effect->fRashIntensity <= 0.0f) {
      effect->fRashIntensity = 0.0f;
      // Fully faded, the effect is hidden and the return skips placing and marking it.
      Engine.SetObjectFlags(effect, 0, FLAG_VISIBLE);
      return;
    }
  }
  // Reversing or standing still clamps to 5 km/h and gives 0.5; 30 km/h gives 3.
  effect->fRashSpeed =
      t->pVehicle ? std::clamp(t->pVehicle->GetSpeedKmh(), kSlowestKmh, kFastestKmh) * kSpeedFactorPerKmh : 1.0f;
  // The square root makes the rise quick at first: intensity 0 lies 0.75 below the point, 0.25
  // lies 0.25 below, and 1 stands 0.25 above.
  const math::Float3 at{point.x, point.y - 1.0f + std::sqrt(effect->fRashIntensity) + 0.25f, point.z};
  const math::Float3 ahead =
      math::Normalize(math::Float3{vehicle->orientation.forward.x, 0.0f, vehicle->orientation.forward.z});
  math::Quaternion target;
  Orientation::LookAlong(ahead).GetQuaternion(&target);
  Orientation o = effect->orientation;
  // Turns only part of the way each frame, about 0.05 at 60 frames a second, so the effect swings
  // after the vehicle instead of snapping to its heading.
  o.Slerp(kPi * Physics.m_fPhysicsFrameTime, &target);
  Engine.SetObjectFlags(effect, FLAG_VISIBLE, FLAG_VISIBLE);
  Engine.SetObjectTransform(effect, at, o, true);
  effect->bRashPlaced = true;
}
