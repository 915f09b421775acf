// The raycast vehicle: its making and freeing, the wheels and their tuning,
// the three setters, the vehicle's speed and the wheels' placement.
#include "physics/physics_vehicle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "people/traffic.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "player/player.h"

namespace {

// The tuning every wheel is added with: 46.96245 = 0.82 x 2 x sqrt(820)
// and 54.40772 = 0.95 x 2 x sqrt(820).
constexpr float kAddedStiffness = 820.0f;
constexpr float kAddedCompression = 46.96245f;
constexpr float kAddedDamping = 54.40772f;
constexpr float kAddedTravelCm = 10.0f;
constexpr float kBaseFrictionSlip = 2.8f;
constexpr float kMaxSuspensionForce = 60000.0f;

// Applied to the input of SetBrake alone: an input of 10000 reaches the library as 95.
constexpr float kBrakeScale = 0.0095f;
constexpr float kStartingBrake = 1000.0f;  // the player's vehicle while it cannot start
constexpr float kUnlockingForce = 1.0f;
constexpr float kSteeringStep = 0.002f;
// Goes to the library unscaled; through SetBrake it would take an input of about 42105 (400 /
// 0.0095) to brake as hard.
constexpr float kTunedBrake = 400.0f;
// In metres; SetupWheel multiplies it by 100 for the travel, which the library takes in
// centimetres.
constexpr float kNoSuspensionRest = 0.02f;
// A radius of exactly 0.25 stays as it is, while 0.80 becomes 0.78.
constexpr float kRadiusTrimAbove = 0.25f;
constexpr float kRadiusTrim = 0.02f;
constexpr float kRollInfluence = 0.2f;
constexpr float kMovedAtLeast = 0.0001f;

// Both vectors are in chassis space, where y is up and x points right, matching the axes given to
// setCoordinateSystem in Init.
const btVector3 kWheelDirection(0.0f, -1.0f, 0.0f);
const btVector3 kWheelAxle(-1.0f, 0.0f, 0.0f);

// Spring stiffness and the two damping factors of the vehicle's wheels;
// each later rule overrides an earlier one.
struct Suspension {
  float stiffness, compression, relaxation;
};
// The kinds are flags that can be set together, so the order of the lines decides. A traffic car
// ends at stiffness 40, because the car rule runs after the traffic one; a car that is also a
// kosiarka keeps 860, or 64 in traffic. A traktor in traffic skips its own rules and, with no
// other flag, gets 64, 0.3 and 0.5.
Suspension SuspensionOf(const VehicleDsc& d, bool traffic) {
  Suspension s{140.0f, 0.3f, 0.5f};
  if (d.kombajn) s.stiffness = 120.0f;
  if (d.orchard) s.stiffness = 120.0f;
  if (d.kosiarka) s.stiffness = 860.0f;
  if (d.traktor && !traffic) s.stiffness = 60.0f;
  if (traffic) s.stiffness = 64.0f;
  if (d.car && !d.kosiarka) s.stiffness = 40.0f;
  if (d.orchard) s.compression = 0.2f;
  if (d.kosiarka) s.compression = 0.3f;
  if (d.bale) s.compression = 0.8f;
  if (d.kombajn) s.compression = 0.2f;
  if (d.traktor && !traffic) s.compression = 0.08f;
  if (d.orchard) s.relaxation = 0.3f;
  if (d.kombajn) s.relaxation = 0.3f;
  if (d.kosiarka) s.relaxation = 0.5f;
  if (d.traktor && !traffic) s.relaxation = 0.198f;
  return s;
}

}  // namespace

// The null test matters when neither side has an object: two null handles would otherwise compare
// equal and make this the player's vehicle.
bool EPhysicsVehicle::IsPlayers() const { return m_hObject && m_hObject == Player.m_hObject; }

// The object and its record are stored before the library vehicle is tried, so when that fails
// UpdateSpeed still measures the movement and GetSpeed falls back on it. SetupWheel then returns
// false, and the wheel count stays 0.
void EPhysicsVehicle::Init(HOBJECT vehicle) {
  m_dwWheels = 0;
  m_hObject = vehicle;
  if (!vehicle) {
    Console.Print("ERROR - no m_hObject inside EPhysicsVehicle::Init");
    return;
  }
  m_hTruck = vehicle->hTruck;
  if (!m_hTruck) {
    Console.Print("ERROR - no m_hTruck inside EPhysicsVehicle::Init");
    return;
  }
  for (math::Float3& p : m_vPosHistory) p = {};
  std::fill(std::begin(m_fTimeHistory), std::end(m_fTimeHistory), 0.0f);
  m_dwHistory = 0;
  for (WheelState& w : m_wheels) w = WheelState{};
  m_fSpeed = m_fSpeedKmh = m_fFrameTime = 0.0f;
  m_bForward = 0;
  // The library copies these values into a wheel when addWheel is called, so a later change to
  // m_tuning does not reach wheels that already exist. ApplyWheelTuning writes to the wheels
  // directly for that reason.
  m_tuning.m_suspensionStiffness = kAddedStiffness;
  m_tuning.m_suspensionCompression = kAddedCompression;
  m_tuning.m_suspensionDamping = kAddedDamping;
  m_tuning.m_maxSuspensionTravelCm = kAddedTravelCm;
  m_tuning.m_frictionSlip = kBaseFrictionSlip;
  m_tuning.m_maxSuspensionForce = kMaxSuspensionForce;
  m_fBaseFrictionSlip = kBaseFrictionSlip;
  // Without a world or a chassis the library's vehicle would step on null
  // pointers, so it counts as not made.
  btRigidBody* chassis = m_hTruck->m_carChassis;
  if (!Physics.m_dynamicsWorld || !chassis || Physics.m_FailingVehiclePart == VehiclePart::BulletVehicle) {
    Console.Print("  !m_vehicle inside EPhysicsVehicle::Init");
    return;
  }
  // The library's vehicle keeps a pointer to the ray caster without owning it, so both are held
  // here and Destroy frees them.
  m_raycaster = new btDefaultVehicleRaycaster(Physics.m_dynamicsWorld);
  m_vehicle = new btRaycastVehicle(m_tuning, chassis, m_raycaster);
  // From here on the world steps the vehicle with each simulation step, so it has to be taken out
  // again before it is deleted.
  Physics.m_dynamicsWorld->addVehicle(m_vehicle);
  // Right is x, up is y and forward is z. The library takes the sign of its speed from the forward
  // axis, and GetSpeed passes that sign on.
  m_vehicle->setCoordinateSystem(0, 1, 2);
}

// The count grows only after SetupWheel succeeds, so a refused wheel leaves no gap and the next
// call tries the same index again.
bool EPhysicsVehicle::AddWheel(HOBJECT wheel, const math::Float3& connection, uint8_t front, float upperTravel,
                               float lowerTravel, float grip) {
  if (m_dwWheels >= kMaxWheels || !wheel || !wheel->bUsed || wheel->type != OBJ_MESH) return false;
  if (!SetupWheel(wheel, m_dwWheels, connection, front, true, upperTravel, lowerTravel, grip)) return false;
  ++m_dwWheels;
  return true;
}

// Works in two ways: an index the library already has is rewritten in place, and the index right
// after the last one is added. With 4 library wheels, 0..3 rewrite, 4 adds and 5 is refused. It
// does not change m_dwWheels; AddWheel does that.
bool EPhysicsVehicle::SetupWheel(HOBJECT wheel, int index, const math::Float3& connection, uint8_t front,
                                 bool suspension, float upperTravel, float lowerTravel, float grip) {
  if (index < 0 || index >= kMaxWheels || !m_hObject || !m_hTruck) return false;
  if (!wheel || !wheel->bUsed || wheel->type != OBJ_MESH) return false;
  WheelState& w = m_wheels[index];
  w.hWheelObject = wheel;
  if (!m_vehicle) return false;
  // Our wheel i is the library's wheel i: an index past the next would
  // address a wheel the library does not have.
  const int libraryWheels = m_vehicle->getNumWheels();
  if (index > libraryWheels) return false;
  w.fRadius = m_hTruck->fWheelRadius[index];
  if (w.fRadius > kRadiusTrimAbove) w.fRadius -= kRadiusTrim;
  // Half the distance between the two travels serves as both rest length and travel. Travels of
  // 0.1 and -0.1 give 0.2, so a rest length of 0.1 m and a travel of 10 cm.
  const float travel = std::fabs(upperTravel - lowerTravel);
  const float restLength = suspension ? travel * 0.5f : kNoSuspensionRest;
  w.fTravelCm = suspension ? travel * 50.0f : kNoSuspensionRest * 100.0f;
  const VehicleDsc* d = m_hTruck->pDsc;
  // The definition decides what the library is told; the caller's `front` counts there only
  // without a definition, but it is what bFront keeps.
  const bool libraryFront = d ? d->bWheelFront[index] != 0 : front != 0;
  if (index < libraryWheels) {
    // A wheel set up again (a wheel swap) takes its place anew: adding one
    // would leave the old wheel pushing the chassis as well.
    btWheelInfo& info = m_vehicle->getWheelInfo(index);
    info.m_chassisConnectionPointCS = ToBt(connection);
    info.m_wheelDirectionCS = kWheelDirection;
    info.m_wheelAxleCS = kWheelAxle;
    info.m_suspensionRestLength1 = restLength;
    info.m_wheelsRadius = w.fRadius;
    // The wheel keeps its own springs, damping, force and grip as the tuning
    // gave them: the generic values would make a tractor's swapped rear
    // wheels some fourteen times stiffer than its front ones.
    info.m_maxSuspensionTravelCm = w.fTravelCm;
    info.m_bIsFrontWheel = libraryFront;
    info.m_steering = info.m_engineForce = info.m_brake = 0.0f;
    info.m_rotation = info.m_deltaRotation = 0.0f;
    // The first call puts the wheel's connection point, direction and axle into world space and
    // the second builds its world transform. Passing false takes the chassis body's own transform
    // instead of the interpolated one from its motion state.
    m_vehicle->updateWheelTransformsWS(info, false);
    m_vehicle->updateWheelTransform(index, false);
  } else {
    m_vehicle->addWheel(ToBt(connection), kWheelDirection, kWheelAxle, restLength, w.fRadius, m_tuning, libraryFront);
  }
  w.bFront = front;
  w.fWidth = std::fabs(wheel->localMax.x - wheel->localMin.x);
  // A wheel on the centre line (x = 0) counts as left.
  w.bRightSide = connection.x > 0.0f;
  w.fGrip = grip;
  return true;
}

// Works on the wheels the library has at the time of the call, so it belongs after they are added.
// Until then a new wheel runs on the generic m_tuning values, including 10 cm of travel whatever
// its own fTravelCm says.
void EPhysicsVehicle::ApplyWheelTuning() {
  if (!m_vehicle || !m_hObject || !m_hTruck || !m_hTruck->pDsc) return;
  const VehicleDsc& d = *m_hTruck->pDsc;
  const Suspension s = SuspensionOf(d, Traffic.IsTrafficCar(m_hObject));
  const float root = std::sqrt(s.stiffness);
  const int wheels = std::min(m_vehicle->getNumWheels(), kMaxWheels);
  for (int i = 0; i < wheels; ++i) {
    btWheelInfo& info = m_vehicle->getWheelInfo(i);
    info.m_suspensionStiffness = s.stiffness;
    // The library wants damping coefficients, which are the factor x 2 x sqrt(stiffness), 1 being
    // critical damping. For a traktor outside traffic, stiffness 60 has a root of 7.746, so 0.08
    // gives about 1.24 on compression and 0.198 about 3.07 on relaxation.
    info.m_wheelsDampingCompression = 2.0f * s.compression * root;
    info.m_wheelsDampingRelaxation = 2.0f * s.relaxation * root;
    info.m_maxSuspensionForce = kMaxSuspensionForce;
    info.m_maxSuspensionTravelCm = m_wheels[i].fTravelCm;
    info.m_wheelsRadius = m_wheels[i].fRadius;
    info.m_rollInfluence = kRollInfluence;
    // The first match wins: an invisible wheel gets almost no grip, except on the three kinds
    // named here, which fall through to the later cases. The value is a starting one, since
    // UpdateWheelFriction replaces it when it samples the ground under a wheel that has its
    // object.
    if (m_hTruck->bWheelInvisible[i] && !d.potatoes_harvester && !d.siewnik && !d.kultywator)
      info.m_frictionSlip = 0.1f;
    else if (d.header_trolley)
      info.m_frictionSlip = 4.8f;
    else if (d.potatoes_harvester)
      info.m_frictionSlip = 28.8f;
    else
      info.m_frictionSlip = m_fBaseFrictionSlip;
    m_vehicle->applyEngineForce(0.0f, i);
    // Bypasses SetBrake, so neither the lock nor fBrake is involved; the brake of 400 holds until
    // a later setBrake on the library's wheel.
    m_vehicle->setBrake(kTunedBrake, i);
    m_vehicle->setSteeringValue(0.0f, i);
  }
}

// A locked wheel returns early and the library keeps the brake it had. fBrake stores the scaled
// input even when the library is given 1000 instead, so it shows what was asked for.
void EPhysicsVehicle::SetBrake(int index, float brake) {
  if (!IsWheel(index) || !m_vehicle || !m_hObject || !m_hTruck) return;
  WheelState& w = m_wheels[index];
  if (w.bLocked) return;
  const HTRUCK& t = *m_hTruck;
  if (t.bPrzyczepa && t.hRearPartner && t.btDrawbar) brake = 0.0f;
  const float stored = brake * kBrakeScale;
  const float given = IsPlayers() && t.fStartState >= 1.0f ? kStartingBrake : stored;
  m_vehicle->setBrake(given, index);
  w.fBrake = stored;
}

void EPhysicsVehicle::SetBrakeAll(float brake) {
  for (int i = 0; i < m_dwWheels; ++i) SetBrake(i, brake);
}

void EPhysicsVehicle::SetEngineForce(int index, float force) {
  if (!IsWheel(index) || !m_hObject || !m_vehicle) return;
  WheelState& w = m_wheels[index];
  // Cleared before the lock test, so a locked wheel reports no force although the library's value
  // is left alone.
  w.fEngineForce = 0.0f;
  if (w.bLocked || !m_hTruck) return;
  // The lock test above comes first, so force does not release wheels after LockWheels, while
  // SetSteering does. The threshold holds in both directions: a force of 1 or -1 is applied
  // without waking a frozen chain.
  if (std::fabs(force) > kUnlockingForce) {
    UnlockWheels();
    if (m_hTruck->bFrozen) Physics.UnfreezeTruckChain(m_hObject);
    // A sleeping body is not moved by the simulation, so the chassis has to be active for the
    // force to have an effect.
    if (m_hTruck->m_carChassis) m_hTruck->m_carChassis->activate(false);
  }
  w.fEngineForce = force;
  m_vehicle->applyEngineForce(force, index);
}

void EPhysicsVehicle::SetSteering(int index, float value, float factor) {
  if (!IsWheel(index) || !m_hObject || !m_vehicle) return;
  WheelState& w = m_wheels[index];
  // Compares with the last applied value, so small changes add up: from 0, 0.001 is skipped and
  // 0.002 is applied. The comparison is made before the factor, so a new factor with the same
  // value does not pass.
  if (std::fabs(value - w.fSteering) < kSteeringStep) return;
  UnlockWheels();
  if (!m_hTruck) return;
  if (m_hTruck->bFrozen) Physics.UnfreezeTruckChain(m_hObject);
  if (m_hTruck->m_carChassis) m_hTruck->m_carChassis->activate(false);
  m_vehicle->setSteeringValue(value * factor, index);
  w.fSteering = value;
}

void EPhysicsVehicle::LockWheels() {
  if (!m_hObject) return;
  // Marks all 16 slots, used or not, so a wheel added while the lock holds starts out locked.
  for (WheelState& w : m_wheels) w.bLocked = 1;
}

void EPhysicsVehicle::UnlockWheels() {
  if (!m_hObject) return;
  for (WheelState& w : m_wheels) w.bLocked = 0;
}

float EPhysicsVehicle::GetSpeed() const {
  // 0.2777778 is 1 / 3.6, so 36 km/h gives 10 m/s.
  if (m_vehicle) return m_vehicle->getCurrentSpeedKmHour() * 0.2777778f;
  return m_bForward ? m_fSpeed : -m_fSpeed;
}

float EPhysicsVehicle::GetSpeedKmh() const {
  if (m_vehicle) return m_vehicle->getCurrentSpeedKmHour();
  return m_fSpeed * (m_bForward ? 3.6f : -3.6f);
}

void EPhysicsVehicle::ResetSuspension() {
  if (m_hObject && m_hTruck && m_vehicle) m_vehicle->resetSuspension();
}

// The wheel's position is taken from the socket and not from the library's wheel, whose transform
// is only refreshed. Its orientation is the vehicle's, without steering or rolling.
void EPhysicsVehicle::UpdateWheelTransform(int index) {
  if (!IsWheel(index) || !m_hObject || !m_hTruck || !m_vehicle || index >= m_vehicle->getNumWheels()) return;
  m_vehicle->updateWheelTransform(index, true);
  WheelState& w = m_wheels[index];
  math::Float3 position = m_hObject->position;
  Engine.GetObjectSocket(m_hObject, m_hTruck->szWheelSockets[index], &w.socket, &position, nullptr);
  w.vPos = position;
  w.orientation = m_hObject->orientation;
  MakeBodyTransform(&w.mTransform, position, w.orientation);
}

void EPhysicsVehicle::Update() {
  // Runs without a library vehicle too, and before the grip, because FrictionSlip and
  // PressGroundUnderWheel read m_fSpeedKmh.
  if (m_hObject && m_hObject->hTruck) UpdateSpeed();
  if (!m_vehicle) return;
  m_fFrameTime = Engine.m_fFrameTime;
  // While the chain is frozen or the vehicle is neither usable nor in traffic, the wheels keep
  // their last grip, wetness and timers.
  if (!m_hTruck->bFrozen && (m_hTruck->bUsable || Traffic.IsTrafficCar(m_hObject))) UpdateWheelFriction();
}

void EPhysicsVehicle::UpdateSpeed() {
  // The ranges overlap, so the copy has to run from the back; a forward copy would spread the
  // newest entry over the whole history.
  std::copy_backward(m_vPosHistory, m_vPosHistory + kHistory - 1, m_vPosHistory + kHistory);
  std::copy_backward(m_fTimeHistory, m_fTimeHistory + kHistory - 1, m_fTimeHistory + kHistory);
  Engine.GetObjectPosition(m_hObject, &m_vPosHistory[0]);
  m_fTimeHistory[0] = Engine.m_fFrameTime;
  m_dwHistory = std::min<uint32_t>(m_dwHistory + 1, kHistory);
  if (m_dwHistory < 2) {
    m_fSpeed = 0.0f;
    return;
  }
  float distance = 0.0f, time = 0.0f;
  // Sums the path, not the straight distance. Ten entries give nine gaps: at 0.1 m and 0.02 s
  // each, 0.9 m in 0.18 s is 5 m/s. The oldest entry's time is left out because the position
  // before it is gone.
  for (uint32_t i = 0; i + 1 < m_dwHistory; ++i) {
    distance += math::Length(m_vPosHistory[i] - m_vPosHistory[i + 1]);
    time += m_fTimeHistory[i];
  }
  // With the game's time stopped there is no speed to measure; dividing by
  // the zero time would make it infinite or NaN.
  if (time <= 0.0f) return;
  // The blend factor is ten times the frame time, 0.2 at 0.02 s, so a jump from 0 to 5 m/s shows
  // as 1 m/s after the first frame.
  m_fSpeed = LerpClamped(m_fSpeed, distance / time, Engine.m_fFrameTime * 10.0f);
  const math::Float3 moved = m_vPosHistory[0] - m_vPosHistory[1];
  // Below 0.1 mm of movement the direction is mostly noise, so a standing vehicle keeps its last
  // one.
  if (math::Length(moved) > kMovedAtLeast) m_bForward = math::Dot(moved, m_hObject->orientation.forward) >= 0.0f;
  m_fSpeedKmh = m_fSpeed * 3.6f;
}

void EPhysicsVehicle::RemoveWheel(int index) {
  // Without its object the wheel is passed over by UpdateWheelFriction, so its grip stays at the
  // last value written.
  if (index >= 0 && index < kMaxWheels) m_wheels[index].hWheelObject = nullptr;
}

void EPhysicsVehicle::RemoveAllWheels() {
  for (int i = 0; i < kMaxWheels; ++i) RemoveWheel(i);
  // The library's wheels remain, so wheels added after this start at index 0 and rewrite them in
  // place.
  m_dwWheels = 0;
}

void EPhysicsVehicle::Destroy() {
  RemoveAllWheels();
  // The order matters: the world must stop stepping the vehicle before it is deleted, and the ray
  // caster goes after the vehicle that points to it. After a failed Init both pointers are null
  // and the deletes do nothing.
  if (m_vehicle && Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->removeVehicle(m_vehicle);
  delete m_vehicle;
  m_vehicle = nullptr;
  delete m_raycaster;
  m_raycaster = nullptr;
  m_hObject = nullptr;
  m_hTruck = nullptr;
  // Needs an object made with new, and no member may be touched after this line.
  delete this;
}
