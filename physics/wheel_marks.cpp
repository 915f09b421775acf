// What wheels leave behind: splash effects and water ripples, the marks of
// their tyres on roads and other ground objects, and trampled crops.
#include <algorithm>
#include <cmath>

#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/truck_features.h"
#include "render/fx.h"
#include "world/field_mgr.h"
#include "world/tires.h"

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr float kEffectsWithin = 60.0f;  // camera distance
constexpr float kTurnAboveKmh = 0.5f;
constexpr float kSplashFromKmh = 2.0f;
constexpr float kSplashFromSpin = 4.0f;
constexpr float kSplashReach = 0.98f;  // of the radius
constexpr float kRippleAheadPerKmh = 0.05f, kRippleAheadMost = 0.56f;
constexpr const char* kRippleFx = "afx_water_ripple";
constexpr float kProbeAhead = 0.1f, kProbeAbove = 1.0f, kProbeLength = 4.0f;
constexpr float kFrontPointStep = 0.4f, kTrampleStep = 0.3f;
constexpr float kTrampleWidth = 0.8f;  // of the wheel's width
constexpr float kMarkStopAbove = 0.4f;
constexpr float kMarkProbeStep = 0.6f, kMarkQuadStep = 0.8f;
constexpr float kFrontMarkLift = 0.06f, kMarkLift = 0.02f;
constexpr float kMarkHalfWidth = 0.45f, kMarkNarrowest = 0.1f;
constexpr float kMarkTexturePerMetre = 0.16f;
constexpr float kMarkTimerBase = 0.1f, kMarkTimerRandom = 0.1f;

float FlatDistance(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Looking along the wheel's axle, turned a quarter to face the way the
// vehicle moves.
void TurnWithTravel(Orientation* o, float kmh, math::Float3 up) {
  // Forward travel turns by minus a quarter and reversing by plus a quarter, so the result leads
  // the vehicle either way. At 0.5 km/h or less the orientation stays along the axle.
  if (std::fabs(kmh) > kTurnAboveKmh) o->RotateAboutAxis(kmh > 0.0f ? -kHalfPi : kHalfPi, &up);
}

bool OutOfSight(HOBJECT vehicle) { return vehicle->fCameraDistance > kEffectsWithin; }

void Splash(HOBJECT vehicle, HTRUCK& t, int i, float kmh) {
  EPhysicsVehicle& v = *t.pVehicle;
  const WheelState& w = v.m_wheels[i];
  math::Float3 at = w.vContact;
  if (w.bOverWater) {
    // Over water the effect moves from the contact point up to the surface, then out by 0.98 of
    // the radius toward the leading edge of the wheel.
    at.y = w.fWaterTop;
    Orientation o = Orientation::LookAlong(w.hWheelObject->orientation.right);
    TurnWithTravel(&o, kmh, vehicle->orientation.up);
    at = at + o.forward * (w.fRadius * kSplashReach);
  }
  // Either enough speed or enough spin lets a splash through, so a wheel spinning on the spot
  // still throws one. Returning here leaves the timer where it stood.
  if (std::fabs(kmh) < kSplashFromKmh && w.fSpin > -kSplashFromSpin && w.fSpin < kSplashFromSpin) return;
  char name[64] = {};
  float interval = 0.0f;
  v.PickWheelEffect(i, name, &interval);
  t.fSplashTimers[i] += Physics.m_fPhysicsFrameTime;
  if (t.fSplashTimers[i] < interval) return;
  // Restarts from zero without carrying the excess over, so a long frame yields one splash, not
  // several.
  t.fSplashTimers[i] = 0.0f;
  // An empty name, or one starting with '*', makes no splash effect, but over water the ripple
  // below still follows at the same interval.
  if (name[0] && name[0] != '*') FX.CreateEffect(name, at);
  if (!w.bOverWater) return;
  const math::Float3 axle = w.hWheelObject->orientation.right;
  // The axle is flattened and the turn made about the world's up, so the ripple lies level even
  // when the vehicle leans.
  Orientation o = Orientation::LookAlong(math::Normalize(math::Float3{axle.x, 0.0f, axle.z}));
  TurnWithTravel(&o, kmh, {0.0f, 1.0f, 0.0f});
  // The lead grows with speed up to a limit: 8 km/h gives 0.4, and from 11.2 km/h on it stays at
  // 0.56.
  const math::Float3 ripple = at + o.forward * std::clamp(std::fabs(kmh) * kRippleAheadPerKmh, 0.0f, kRippleAheadMost);
  FX.CreateEffect(kRippleFx, &ripple, &o);
}

void TrampleUnderWheel(HOBJECT vehicle, HTRUCK& t, int i, const math::Float3& at, const WheelState& w) {
  if (!w.bInField || FlatDistance(at, t.vTrampleLast[i]) <= kTrampleStep) return;
  const float width = w.fWidth * kTrampleWidth;
  // Five overlapping spots across the axle cover the tyre's track: a wheel 0.5 wide gives a width
  // of 0.4 and spots at 0, 0.1 and 0.2 to either side.
  const math::Float3 r = vehicle->orientation.right * (width * 0.5f);
  if (!t.pDsc->dont_destroy_crops) {
    for (const math::Float3& p : {at, at + r, at - r, at + r * 0.5f, at - r * 0.5f})
      FieldMgr.TramplePlants(static_cast<uint32_t>(w.dwFieldIndex), width, p);
  }
  // Moves on even when the vehicle spares crops, so the distance test above keeps working from the
  // latest point.
  t.vTrampleLast[i] = at;
}

// Builds a strip of quads, one per call at most. bMarkOn says whether vMarkLast and vMarkLastRight
// hold an edge to continue from; each case that clears it makes the next mark start a new strip.
void MarkUnderWheel(HTRUCK& t, int i, const math::Float3& at, const WheelState& w, HOBJECT wheel) {
  if (t.fWheelMarkStop[i] > kMarkStopAbove) {
    t.bMarkOn[i] = 0;
    return;
  }
  if (FlatDistance(at, t.vMarkLast[i]) <= kMarkProbeStep) return;
  // The terrain takes ruts of its own.
  if (w.bOnTerrain || w.bOverWater || w.bInField) {
    t.bMarkOn[i] = 0;
    return;
  }
  // Tested after the ground checks, so a strip breaks as soon as the wheel is seen on terrain,
  // water or field, while the ray probe waits for the shared timer.
  if (t.fMarkTimer > 0.0f) return;
  // The probe starts above the wheel point and ends below it: for a height of 5 it runs from 6
  // down to 2.
  const math::Float3 from = at + math::Float3{0.0f, kProbeAbove, 0.0f};
  const math::Float3 to = from - math::Float3{0.0f, kProbeLength, 0.0f};
  SegmentQuery q;
  q.from = &from;
  q.to = &to;
  q.filter = FilterGroundSurface;
  SegmentHit hit;
  if (!IntersectSegment(&q, &hit) || (hit.object && hit.object->bNoWheelMarks)) {
    t.bMarkOn[i] = 0;
    return;
  }
  // Lifted along the surface normal to stay clear of the ground; front and rear wheels get
  // different lifts, so their marks do not coincide where the tracks overlap.
  const math::Float3 mark = hit.point + hit.normal * (t.bWheelFront[i] ? kFrontMarkLift : kMarkLift);
  const math::Float3 right = wheel->orientation.right;
  // The first hit only records the starting edge; a quad needs two edges, so nothing is drawn yet.
  if (!t.bMarkOn[i]) {
    t.bMarkOn[i] = 1;
    t.vMarkLast[i] = mark;
    t.vMarkLastRight[i] = right;
    t.fMarkV[i] = 0.0f;
    return;
  }
  const float step = math::Length(mark - t.vMarkLast[i]);
  if (step <= kMarkQuadStep) return;
  // The lower limit also keeps the division below from reaching zero for a wheel without width.
  const float y = std::max(std::fabs(w.fWidth) * kMarkHalfWidth, kMarkNarrowest);
  // Dividing by the half width keeps the pattern's proportions on wide and narrow tyres: width 0.5
  // gives y = 0.225, and a step of 0.9 advances the texture by 0.144 / 0.225 = 0.64.
  const float v1 = t.fMarkV[i] + step * kMarkTexturePerMetre / y;
  const math::Float3& last = t.vMarkLast[i];
  const math::Float3& lastRight = t.vMarkLastRight[i];
  // The corners go round the quad, from the new edge back to the last one; reusing the stored edge
  // and its texture coordinate joins the quads without a gap.
  Tires.AddTrack(!(t.bTraktor || t.bKombajn), mark - right * y, mark + right * y, last + lastRight * y,
                 last - lastRight * y, v1, t.fMarkV[i]);
  t.vMarkLast[i] = mark;
  t.vMarkLastRight[i] = right;
  t.fMarkV[i] = v1;
}

}  // namespace

void UpdateWheelSplashes(HOBJECT vehicle) {
  HTRUCK* truck = vehicle ? vehicle->hTruck : nullptr;
  if (!truck || truck->bFrozen || !truck->m_carChassis || !truck->pVehicle || OutOfSight(vehicle)) return;
  HTRUCK& t = *truck;
  EPhysicsVehicle& v = *t.pVehicle;
  const float kmh = v.GetSpeedKmh();
  for (int i = 0; i < std::min(v.GetNumWheels(), static_cast<int>(kMaxVehicleWheels)); ++i)
    if (!t.bWheelInvisible[i] && v.m_wheels[i].hWheelObject) Splash(vehicle, t, i, kmh);
}

void UpdateWheelMarks(HOBJECT vehicle) {
  HTRUCK* truck = vehicle ? vehicle->hTruck : nullptr;
  if (!truck || truck->bFrozen || !truck->m_carChassis || !truck->pVehicle || !truck->pDsc) return;
  HTRUCK& t = *truck;
  EPhysicsVehicle& v = *t.pVehicle;
  const int wheels = std::min(v.GetNumWheels(), static_cast<int>(kMaxVehicleWheels));
  if (wheels == 0) return;
  if (OutOfSight(vehicle)) {
    // Ends the strips, so that a vehicle coming back into sight does not get one long quad from
    // its old mark to its new place.
    for (uint8_t& on : t.bMarkOn) on = 0;
    return;
  }
  t.fMarkTimer -= Physics.m_fPhysicsFrameTime;
  for (int i = 0; i < wheels; ++i) {
    HOBJECT wheel = t.hWheels[i];
    const WheelState& w = v.m_wheels[i];
    if (t.bWheelInvisible[i] || t.iWheelGripOff[i] != 0 || !wheel || !w.hWheelObject) continue;
    // Within the per-truck update the wheel was just placed from the same
    // chassis, steering and rotation: a second transform would be the same.
    if (!t.bWheelsPlaced) v.UpdateWheelTransform(i);
    const math::Float3 at = w.hWheelObject->position + vehicle->orientation.forward * kProbeAhead;
    if (t.bWheelFront[i] && FlatDistance(at, t.vFrontWheelPoint[i]) > kFrontPointStep) t.vFrontWheelPoint[i] = at;
    TrampleUnderWheel(vehicle, t, i, at, w);
    MarkUnderWheel(t, i, at, w, wheel);
  }
  // Restarted only after the loop, so every wheel can probe in the frame the timer runs out. The
  // random part varies the interval between probes.
  if (t.fMarkTimer <= 0.0f) t.fMarkTimer = kMarkTimerBase + RandomFloat(kMarkTimerRandom);
}
