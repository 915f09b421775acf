// Per-frame vehicle upkeep: engine temperature, dirt and wetness, engine
// hours and odometer, trailer axle steering, the out-of-world rescue and
// the work-effect objects' shader values.
#include "physics/vehicle_upkeep.h"

#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/traffic.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/renderer.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/terrain.h"

namespace {

constexpr float kCoolingTime = 120.0f;  // seconds from hot to cold
constexpr float kWetWeather = 0.7f;
constexpr float kCleaningTime = 30.0f;          // seconds from dirty to clean in rain
// Full dirt on a dry road takes 12 600 seconds of driving, or 3.5 hours.
constexpr float kDirtPerSecond = 7.9365076e-05f;  // one 12 600th
constexpr float kMaxWetness = 0.5f;
constexpr float kMovingFaster = 1.0f;  // m/s
constexpr double kKmhToMs = 0.2777778;
constexpr float kOdometerFrom = 0.6f;  // km/h
constexpr float kSteerCosLimit = 0.6f;
constexpr float kSteerTimerBase = 0.2f, kSteerTimerRandom = 0.25f;
constexpr float kOutOfWorldAfter = 2.0f;  // seconds
constexpr uint32_t kOutOfWorldFromFrame = 140;
constexpr float kOutOfWorldHeight = 50.0f;
constexpr float kFadeToBlackRate = 2.0f;
constexpr int kFreePointTries = 100;
constexpr float kOccupiedWithin = 10.0f;  // x/z, from another vehicle
constexpr double kPathStep = 4.0;
constexpr float kAboveGround = 0.5f;
constexpr uint32_t kRashBytes = 32;
constexpr float kScrollRandom = 10.0f;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }
bool IsPlayers(HOBJECT vehicle) { return vehicle && vehicle == Player.m_hObject; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
math::Float3 Flat(const math::Float3& v) { return math::Normalize(math::Float3{v.x, 0.0f, v.z}); }

// Null means there is no ground reading for this wheel: the truck has no physics vehicle, or lists
// more wheels than the physics vehicle simulates. Callers must handle it.
const WheelState* GroundSample(const HTRUCK& t, uint32_t wheel) {
  if (!t.pVehicle || wheel >= static_cast<uint32_t>(t.pVehicle->GetNumWheels())) return nullptr;
  return &t.pVehicle->m_wheels[wheel];
}

// How much dirtier a wheel gets this frame by its ground: water washes it.
float WheelDirtChange(const WheelState* ground, bool moving, bool wet, float a, float d) {
  // Without a ground reading the wheel is treated as if on a road. Here a is the frame's share of
  // a full wash and d its share of road dirt.
  if (!ground) return moving ? (wet ? 2.0f * d : d) : 0.0f;
  // Tested before movement, so water also washes a wheel that stands still.
  if (ground->bOverWater) return -a;
  if (!moving) return 0.0f;
  // Soft ground dirties much faster than road because these rates scale with a, not d. With a at
  // 1/30 per second, a dry field takes 600 seconds from clean to dirty and a wet one 300.
  if (ground->bInField) return wet ? 0.1f * a : 0.05f * a;
  if (ground->bOnTerrain) return wet ? 0.07f * a : 0.05f * a;
  return wet ? 2.0f * d : d;
}

// Both moving and wet are the towing vehicle's values. Unlike that vehicle's wheels, these are
// washed by rain as well as by water, and in dry weather they gain 0.02 of a whatever the ground,
// which is 1500 seconds from clean to dirty.
void UpdateRearPartnerDirt(HOBJECT partner, bool moving, bool wet, float a, float d) {
  HTRUCK* p = TruckOf(partner);
  if (!p) return;
  partner->fDirt = Clamp01(partner->fDirt + (wet ? -a : moving ? d : 0.0f));
  CopyTruckAppearanceToParts(partner, false);
  for (uint32_t i = 0; i < std::min(p->dwWheels, kMaxVehicleWheels); ++i) {
    HOBJECT wheel = p->hWheels[i];
    if (!wheel) continue;
    const WheelState* ground = GroundSample(*p, i);
    const bool washed = wet || (ground && ground->bOverWater);
    wheel->fDirt = Clamp01(wheel->fDirt + (washed ? -a : moving ? 0.02f * a : 0.0f));
  }
}

// The nearest free point of the nearest traffic path, on the ground and
// looking along the path; false without a path.
bool FreePathPoint(const math::Float3* near, math::Float3* at, Orientation* o) {
  char path[64] = {};
  double distance = 0.0;
  math::Float3 point, direction;
  if (!FindBezier(&point, &distance, path, near)) return false;
  if (!GetBezierPathPoint(path, distance, &point, &direction)) return false;
  const double length = GetBezierPathLength(path);
  // Walks along the path in steps of 4 until no vehicle is near. After 100 occupied points the
  // last one reached is used anyway, so a crowded path still gives a result.
  for (int tries = 0; tries < kFreePointTries; ++tries) {
    bool occupied = false;
    for (const StrObject& other : Engine.UsedObjects(0, g_nEndMeshes)) {
      if (other.type != OBJ_MESH || !other.hTruck) continue;
      const float dx = other.position.x - point.x, dz = other.position.z - point.z;
      // Squared distances avoid a root, and height is ignored, so a vehicle on a bridge above the
      // point also blocks it.
      if (dx * dx + dz * dz < kOccupiedWithin * kOccupiedWithin) {
        occupied = true;
        break;
      }
    }
    if (!occupied) break;
    distance += kPathStep;
    // The path is treated as a loop: with a length of 100, a step from 98 gives 102 and continues
    // at 2.
    if (distance > length) distance -= length;
    GetBezierPathPoint(path, distance, &point, &direction);
  }
  math::Float3 ground = point;
  GetGroundPoint(point, &ground, nullptr);
  *at = ground + math::Float3{0.0f, kAboveGround, 0.0f};
  *o = Orientation::LookAlong(Flat(direction));
  return true;
}

// How high above the ground the vehicle's origin stands on its wheels with
// the springs at rest: the lowest wheel bottom under it (without wheels, its
// box's bottom).
float HeightOnWheels(HOBJECT vehicle) {
  // Dereferences hTruck unchecked, so the caller must have made sure that the object is a truck.
  const EPhysicsVehicle* v = vehicle->hTruck->pVehicle;
  const btRaycastVehicle* library = v ? v->m_vehicle : nullptr;
  if (!library || library->getNumWheels() == 0) return std::max(-vehicle->localMin.y, 0.0f);
  float lowest = 0.0f;
  for (int i = 0; i < library->getNumWheels(); ++i) {
    const btWheelInfo& w = library->getWheelInfo(i);
    const float reach = w.getSuspensionRestLength() + w.m_wheelsRadius;
    // In chassis space, a mount at y 0.2 with direction y -1, rest length 0.3 and radius 0.5 has
    // its bottom at 0.2 - 0.8 = -0.6, so the origin stands 0.6 up. As lowest starts at 0, the
    // result can't be negative.
    lowest = std::min(lowest, w.m_chassisConnectionPointCS.y() + w.m_wheelDirectionCS.y() * reach);
  }
  return -lowest;
}

gpu::Buffer* CreateRashBuffer() {
  gpu::Buffer* buffer = nullptr;
  if (FAILED(g_D3DMain.CreateDynamicConstantBuffer(kRashBytes, &buffer))) return nullptr;
  return buffer;
}

}  // namespace

// The player's own vehicle is left out, so its temperature is not lowered here.
void DecayEngineTemp(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || IsPlayers(vehicle)) return;
  t->fEngineTemp = std::max(t->fEngineTemp - Physics.m_fPhysicsFrameTime / kCoolingTime, 0.0f);
}

// Runs only for the player's vehicle and traffic cars; coupled partners are updated through the
// vehicle that holds them. Rain cleans the body while it makes the vehicle's own wheels dirtier,
// which is why wheels carry separate dirt values.
void UpdateTruckDirt(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !(IsPlayers(vehicle) || Traffic.IsTrafficCar(vehicle))) return;
  HTRUCK& t = *truck;
  const float dt = Physics.m_fPhysicsFrameTime;
  const float a = dt / kCleaningTime, d = dt * kDirtPerSecond;
  const bool wet = Env.m_fWeather >= kWetWeather;
  const bool moving = t.pVehicle && std::fabs(t.pVehicle->GetSpeed()) > kMovingFaster;
  if (wet) {
    vehicle->fDirt -= a;
    // Wetting is four times as fast as drying: 0 to the 0.5 limit takes 3.75 seconds, and drying
    // from there takes 15.
    vehicle->fWetness += 4.0f * a;
  } else {
    if (moving) vehicle->fDirt += d;
    vehicle->fWetness -= a;
  }
  vehicle->fDirt = Clamp01(vehicle->fDirt);
  vehicle->fWetness = std::clamp(vehicle->fWetness, 0.0f, kMaxWetness);
  // Done after clamping so the parts receive values in range, and with false so that each wheel's
  // own dirt survives.
  CopyTruckAppearanceToParts(vehicle, false);
  for (uint32_t i = 0; i < std::min(t.dwWheels, kMaxVehicleWheels); ++i) {
    if (HOBJECT wheel = t.hWheels[i])
      wheel->fDirt = Clamp01(wheel->fDirt + WheelDirtChange(GroundSample(t, i), moving, wet, a, d));
  }
  UpdateRearPartnerDirt(t.hRearPartner, moving, wet, a, d);
  if (HOBJECT front = t.hFrontPartner; TruckOf(front)) {
    front->fDirt = Clamp01(front->fDirt + (wet ? -a : d));
    CopyTruckAppearanceToParts(front, false);
  }
}

// Spreads the vehicle's look to the objects it is built from. Wheels always take the paint colour,
// but take dirt and wetness only with withWheels; passing true overwrites what UpdateTruckDirt has
// built up per wheel.
void CopyTruckAppearanceToParts(HOBJECT vehicle, bool withWheels) {
  HTRUCK* truck = vehicle && vehicle->bUsed ? vehicle->hTruck : nullptr;
  if (!truck) return;
  HTRUCK& t = *truck;
  // Attachments marked bZboze keep their own appearance.
  for (uint32_t i = 0; i < std::min(t.dwAttachments, kMaxVehicleSlots); ++i)
    if (!t.bZboze[i]) CopyObjectAppearance(t.hAttachments[i], vehicle);
  for (HOBJECT part : {t.hTrolleyHook, t.hTrolleyGate, t.hTrolleyPistonHook, t.hTrolleyPistonGate, t.hTrolleyAtt})
    CopyObjectAppearance(part, vehicle);
  for (uint32_t i = 0; i < std::min(t.dwAttachmentWheels, kMaxVehicleSlots); ++i)
    CopyObjectAppearance(t.hAttachmentWheels[i], vehicle);
  if (t.bManureLoader) {
    CopyObjectAppearance(t.hLoaderArm, vehicle);
    CopyObjectAppearance(t.hLoaderTool, vehicle);
  }
  for (uint32_t i = 0; i < std::min(t.dwWheels, kMaxVehicleWheels); ++i) {
    HOBJECT wheel = t.hWheels[i];
    if (!wheel) continue;
    if (withWheels) {
      wheel->fDirt = vehicle->fDirt;
      wheel->fWetness = vehicle->fWetness;
    }
    wheel->paintColour = vehicle->paintColour;
  }
}

void UpdateTruckOdometer(HOBJECT vehicle) {
  HTRUCK* t = vehicle && vehicle->bUsed ? vehicle->hTruck : nullptr;
  // A frozen truck gains neither hours nor distance, and its stored speeds keep their last values.
  if (!t || t->bFrozen) return;
  const double ft = Engine.m_fFrameTime;
  t->dEngineHours += ft / 3600.0;
  if (!t->pVehicle) return;
  const float kmh = t->pVehicle->GetSpeedKmh();
  t->fSpeedKmh = kmh;
  t->fSpeedMs = static_cast<float>(kmh * kKmhToMs);
  // Seconds times km/h over 3600 gives kilometres: 0.02 s at 36 km/h adds 0.0002. The threshold
  // keeps the jitter of a standing vehicle from adding up.
  if (std::fabs(kmh) > kOdometerFrom) t->dOdometer += ft * kmh / 3600.0;
}

void UpdateTrailerAxleSteering() {
  EPhysics& p = Physics;
  p.m_fTrailerSteerTimer -= p.m_fPhysicsFrameTime;
  // Decided once before the loop, so all trailers see the same tick in a frame.
  const bool tick = p.m_fTrailerSteerTimer <= 0.0f;
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes)) {
    HTRUCK* t = o.type == OBJ_MESH ? o.hTruck : nullptr;
    if (!t || !t->pVehicle || !t->bPrzyczepa) continue;
    // Comes before the partner check, so uncoupled trailers get it too. Those with dromader set
    // get it every frame rather than on the tick.
    if (tick || (t->pDsc && t->pDsc->dromader)) t->bTippingAllowed = 1;
    HOBJECT tower = t->hRearPartner;
    if (!tower) continue;
    const math::Float3 towerAhead = Flat(tower->orientation.forward);
    const math::Float3 ahead = Flat(o.orientation.forward), right = Flat(o.orientation.right);
    // The lower limit caps the angle at acos(0.6), about 53 degrees, so a trailer at a right angle
    // still steers by 53. The upper limit keeps rounding above 1 from making acos return NaN.
    float angle = std::acos(std::clamp(math::Dot(towerAhead, ahead), kSteerCosLimit, 1.0f));
    // The arc cosine has no side, so the sign comes from whether the partner points to the
    // trailer's right or left.
    if (math::Dot(towerAhead, right) < 0.0f) angle = -angle;
    t->fSteeringInput = angle;
    EPhysicsVehicle& v = *t->pVehicle;
    for (int i = 0; i < v.GetNumWheels(); ++i) {
      if (t->bWheelFront[i]) v.SetSteering(i, angle, 1.0f);
      // Rear wheels turn opposite to the front ones, so both ends follow the same curve.
      if (t->bWheelRear[i]) v.SetSteering(i, -angle, 1.0f);
    }
  }
  if (p.m_fTrailerSteerTimer < 0.0f) p.m_fTrailerSteerTimer = kSteerTimerBase + RandomFloat(kSteerTimerRandom);
}

void OutOfWorldCheck(HOBJECT vehicle) {
  HTRUCK* t = vehicle && vehicle->bUsed ? vehicle->hTruck : nullptr;
  if (!t || !t->bUsable) return;
  // Counts time since the last rescue, not time spent outside. It isn't reset when the vehicle is
  // found in place, so after the first 2 seconds the position is tested on every call.
  t->fOutOfWorldTime += Engine.m_fFrameTime;
  if (t->fOutOfWorldTime < kOutOfWorldAfter || MainGame.m_nFrame < kOutOfWorldFromFrame) return;
  const math::Float3& at = vehicle->position;
  uint32_t column = 0, row = 0;
  float height = 0.0f;
  if (!Terrain.GetCell(at, &column, &row)) {
    Console.Printf("Out handler: moving to road #1 from %f, %f, %f", static_cast<double>(at.x),
                   static_cast<double>(at.y), static_cast<double>(at.z));
  } else if (Terrain.GetHeight(&at, &height) && std::fabs(height - at.y) > kOutOfWorldHeight) {
    Console.Printf("Out handler: moving to road #2 from %f, %f, %f", static_cast<double>(at.x),
                   static_cast<double>(at.y), static_cast<double>(at.z));
    Console.Printf("Object: %s FN: %s", vehicle->szName, vehicle->szFileName);
  } else {
    return;
  }
  // Gives the moved vehicle 2 seconds to settle before it can be tested again.
  t->fOutOfWorldTime = 0.0f;
  PanelFadeToBlack(kFadeToBlackRate);
  // With no point given, the search starts from the player's position, not from where the vehicle
  // was lost.
  FindTeleportTarget(vehicle, nullptr);
}

void FindTeleportTarget(HOBJECT vehicle, const math::Float3* point) {
  if (!TruckOf(vehicle)) return;
  math::Float3 at;
  Orientation o;
  if (!FreePathPoint(point ? point : &Player.m_vPosition, &at, &o)) {
    // Without a usable path the vehicle goes to the ground at the world's origin, unrotated.
    at = {0.0f, 100.0f, 0.0f};
    GetGroundPoint({0.0f, 100.0f, 0.0f}, &at, nullptr);
    o.SetIdentity();
  }
  // The origin on the ground would wedge the chassis box in it, with no
  // spring travel left: the wheels are what stands on the ground.
  at.y += HeightOnWheels(vehicle);
  // On a path, at already includes the 0.5 clearance, so an origin height of 0.6 puts the vehicle
  // 1.1 above the ground and it drops onto its wheels.
  TeleportTruck(vehicle, at, o);
}

void SetTruckStartState(HOBJECT vehicle) {
  if (HTRUCK* t = TruckOf(vehicle)) t->fStartState = 1.0f;
}

// Anything that isn't a truck, null included, reads as 0.
float GetTruckStartState(HOBJECT vehicle) {
  const HTRUCK* t = TruckOf(vehicle);
  return t ? t->fStartState : 0.0f;
}

// Has to run before the objects are marked for the frame; those still unmarked when
// UpdateRashObjects runs sink and fade.
void ClearRashPlacedMarks() {
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes))
    if (o.bRash) o.bRashPlaced = false;
}

void EPhysics::UpdateRashObjects() {
  const float ft = Engine.m_fFrameTime;
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes)) {
    if (!o.bRash || o.fRashIntensity <= 0.0f) continue;
    if (o.flags & FLAG_VISIBLE) {
      if (!o.pCBRash) {
        // The object keeps the buffer for later frames. Its first visible frame only creates it,
        // and after a failure the next frame tries again.
        o.pCBRash = CreateRashBuffer();
        if (!o.pCBRash) Console.Printf("FAILED to create CBRash dla %s", o.szFileName);
        continue;
      }
      o.fScroll += o.fRashRate * ft * o.fRashSpeed;
      o.fRunTime = ft;
      o.fPhase = 0.0f;
      // Eight floats fill the 32 bytes of kRashBytes exactly; change both together, in multiples
      // of 16 as Direct3D constant buffers require.
      const float values[8] = {1.0f, o.fScroll, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
      g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, o.pCBRash, values, kRashBytes, "rash");
      Renderer.m_bRashObjects = true;
    } else {
      // Redrawn while hidden, so objects don't all start from the same scroll offset when they
      // appear.
      o.fScroll = RandomFloat(kScrollRandom);
    }
    if (o.bRashPlaced) continue;
    math::Float3 sunk = o.position;
    // Sinks one unit per second of physics time, while the intensity below counts down in seconds
    // of frame time: an intensity of 1 lasts one second.
    sunk.y -= m_fPhysicsFrameTime;
    Engine.SetObjectTransform(&o, sunk, o.orientation, true);
    o.fRashIntensity -= ft;
    if (o.fRashIntensity <= 0.0f) {
      Engine.SetObjectFlags(&o, 0, FLAG_VISIBLE);
      // Exactly zero makes the test at the top of the loop skip the object until its intensity is
      // raised again.
      o.fRashIntensity = 0.0f;
    }
  }
}
