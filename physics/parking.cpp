// Engine start and stop, waking and parking: vehicles rest as static
// bodies while parked and idle, and wake when driven or hit.
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/traffic.h"
#include "physics/body_transform.h"
#include "physics/bullet_parts.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "player/player.h"

namespace {

// Above what the library keeps (it clamps damping to 1): fully damped.
constexpr float kFullLinearDamping = 1e5f;
constexpr float kFullAngularDamping = 1e6f;
// Bullet multiplies velocity by (1 - damping) raised to the time step, so 0.99 leaves about one
// hundredth of the speed after a second, where full damping stops the body at once.
constexpr float kSoftDamping = 0.99f;
constexpr float kEarlyIdleLimit = 15.0f;  // seconds, during the first world frames
constexpr float kIdleLimit = 2.0f;
constexpr uint32_t kEarlyFrames = 300;
constexpr int32_t kWakeFramesCap = 80;
constexpr int32_t kWakeFramesAfterThaw = 30;
// Compared with the height of the chassis's unit up axis; 0.7 is a tilt of about 45 degrees.
constexpr float kUprightY = 0.7f;

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

void LockWheels(HTRUCK& t, bool lock) {
  if (!t.pVehicle) return;
  if (lock)
    t.pVehicle->LockWheels();
  else
    t.pVehicle->UnlockWheels();
}

void SetDamping(btRigidBody* body, float linear, float angular) {
  if (body) body->setDamping(linear, angular);
}

// The body becomes static; its mass and inertia are kept for the thaw.
void FreezeBody(btRigidBody* body, FrozenMass* kept) {
  if (!body) return;
  const float inverse = body->getInvMass();
  kept->bSaved = 1;
  // Bullet stores the inverse, so 0.0005 is kept as 2000; a body that already had no mass keeps 0
  // instead of dividing by zero.
  kept->fMass = inverse > 0.0f ? 1.0f / inverse : 0.0f;
  kept->vInertia = FromBt(body->getLocalInertia());
  body->setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
  body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
}

// The mass and inertia the freeze kept; a body that was not frozen (added
// while its chain was) keeps what it has.
void ThawBody(btRigidBody* body, FrozenMass* kept) {
  if (!body || !kept->bSaved) return;
  body->setMassProps(kept->fMass, ToBt(kept->vInertia));
  body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
  // Needed after setMassProps, which changes only the local inertia; this recomputes the
  // world-space tensor from it.
  body->updateInertiaTensor();
  *kept = FrozenMass{};
}

}  // namespace

// Parking raises the damping, locks the wheels and restarts the idle count that UpdateTruckParking
// uses to freeze the chain; unparking undoes this and thaws it. Traffic cars are left alone unless
// force is set.
void EPhysics::SetTruckParked(HOBJECT vehicle, bool park, bool force) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->m_carChassis) return;
  HTRUCK& t = *truck;
  btRigidBody* chassis = t.m_carChassis;
  if (Traffic.IsTrafficCar(vehicle) && !force) return;
  if (park) {
    t.bParked = 1;
    // The player's vehicle takes the soft damping even when force is set, but may still fall
    // asleep.
    if (vehicle == Player.m_hObject) {
      SetDamping(chassis, kSoftDamping, kSoftDamping);
      chassis->setActivationState(WANTS_DEACTIVATION);
      SetDamping(t.btFP, kSoftDamping, kSoftDamping);
    } else if (t.bKeepAwake && !force) {
      // No sleep is requested here, so a truck with bKeepAwake goes on being simulated under soft
      // damping.
      SetDamping(chassis, kSoftDamping, kSoftDamping);
      SetDamping(t.btFP, kSoftDamping, kSoftDamping);
    } else {
      SetDamping(chassis, kFullLinearDamping, kFullAngularDamping);
      // Bullet clamps both values to 1, so the linear constant serves for the angular damping too.
      SetDamping(t.btFP, kFullLinearDamping, kFullLinearDamping);
      chassis->setActivationState(WANTS_DEACTIVATION);
      if (t.btFP) t.btFP->setActivationState(WANTS_DEACTIVATION);
    }
    // Sideways pushes act at a tenth of their strength, while gravity and the ground still act
    // fully in the vertical.
    chassis->setLinearFactor(btVector3(0.1f, 1.0f, 0.1f));
    t.fIdleTime = 0.0f;
    LockWheels(t, true);
    return;
  }
  t.bParked = 0;
  const float angular = t.bPlug || t.bKultywator || t.bSiewnik ? 0.96f : 0.94f;
  SetDamping(chassis, 0.24f, angular);
  SetDamping(t.btFP, 0.24f, angular);
  if (t.bHeder || t.bPlug || t.dwWheels < 3) {
    chassis->setFriction(0.12f);
    if (t.btFP) t.btFP->setFriction(0.12f);
  } else {
    chassis->setFriction(0.92f);
  }
  LockWheels(t, false);
  chassis->setLinearFactor(btVector3(1.0f, 1.0f, 1.0f));
  if (t.bPlug) {
    chassis->setAngularFactor(btVector3(0.54f, 0.9f, 0.54f));
    if (t.btFP) t.btFP->setAngularFactor(btVector3(0.54f, 0.9f, 0.54f));
  }
  // Comes after the bPlug case, so a vehicle with both flags ends with 0.84 on its chassis.
  if (t.bTraktor || t.bPrzyczepa) chassis->setAngularFactor(btVector3(0.84f, 0.9f, 0.84f));
  chassis->setActivationState(ACTIVE_TAG);
  // Returns at once unless this truck is frozen, so unparking one that never froze costs nothing.
  UnfreezeTruckChain(vehicle);
}

void EPhysics::FreezeTruckChain(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || truck->bFrozen || !truck->m_carChassis) return;
  HTRUCK& t = *truck;
  FreezeBody(t.m_carChassis, &t.frozenChassis);
  FreezeBody(t.btFP, &t.frozenFP);
  for (uint32_t i = 0; i < kMaxVehicleSlots; ++i) FreezeBody(t.btAttachments[i], &t.frozenAttachments[i]);
  FreezeBody(t.btDrawbar, &t.frozenDrawbar);
  FreezeBody(t.PhysLimitVertical0, &t.frozenLimiters[0]);
  FreezeBody(t.PhysLimitVertical1, &t.frozenLimiters[1]);
  // Set before going on to the partners. When the partner's own link leads back here, the bFrozen
  // check ends the recursion; otherwise two coupled vehicles would call each other without end.
  t.bFrozen = 1;
  LockWheels(t, true);
  FreezeTruckChain(t.hRearPartner);
  FreezeTruckChain(t.hFrontPartner);
}

void EPhysics::UnfreezeTruckChain(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->bFrozen || !truck->m_carChassis) return;
  HTRUCK& t = *truck;
  // The bodies are still static at this point, and Bullet's activate ignores static bodies unless
  // forced, which ActivateTruckBodies does.
  ActivateTruckBodies(vehicle, false);
  LockWheels(t, false);
  // Each body gets back the mass and inertia it was frozen with: the fixed
  // masses of a fresh build (Mass, with 1.06 or 1.12 for the inertia)
  // would take a bale trailer's threefold mass and a tractor's 0.95.
  ThawBody(t.m_carChassis, &t.frozenChassis);
  ThawBody(t.btFP, &t.frozenFP);
  for (uint32_t i = 0; i < kMaxVehicleSlots; ++i) ThawBody(t.btAttachments[i], &t.frozenAttachments[i]);
  ThawBody(t.btDrawbar, &t.frozenDrawbar);
  if (t.btDrawbar) t.btDrawbar->activate(true);
  ThawBody(t.PhysLimitVertical0, &t.frozenLimiters[0]);
  ThawBody(t.PhysLimitVertical1, &t.frozenLimiters[1]);
  // Cleared before the partners are visited, for the same reason as in the freeze: a link back to
  // this truck then stops at the check above.
  t.bFrozen = 0;
  // fIdleTime is not reset here, so a truck still parked could freeze again on its next update.
  // The count holds that off for 30 calls of UpdateTruckParking.
  t.dwWakeFrames = kWakeFramesAfterThaw;
  UnfreezeTruckChain(t.hRearPartner);
  UnfreezeTruckChain(t.hFrontPartner);
}

// Refuses traffic cars, trucks already frozen and those tipped too far, which would otherwise
// become static in that pose. A sprayer in fold state 1 or 3 is refused as well.
bool CanTruckFreeze(HOBJECT vehicle) {
  HTRUCK* t = vehicle && vehicle->bUsed ? vehicle->hTruck : nullptr;
  if (!t || Traffic.IsTrafficCar(vehicle) || t->bFrozen || !t->m_carChassis) return false;
  if (t->m_carChassis->getWorldTransform().getBasis().getColumn(1).y() < kUprightY) return false;
  return !(t->pDsc && t->pDsc->sprayer && (t->iFoldState == 1 || t->iFoldState == 3));
}

// Returns true only for a parked truck whose chassis is not asleep or disabled. The idle time must
// pass 2 seconds, or 15 during the first 300 frames, before the chain is frozen.
bool UpdateTruckParking(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck) return false;
  HTRUCK& t = *truck;
  if (t.bKeepAwake) t.fHitchTime += Physics.m_fPhysicsFrameTime;
  if (!t.bParked) return false;
  t.fIdleTime += Physics.m_fPhysicsFrameTime;
  const float limit = MainGame.m_nFrame <= kEarlyFrames ? kEarlyIdleLimit : kIdleLimit;
  if (t.fIdleTime > limit && !t.bFrozen && t.dwWakeFrames == 0 && CanTruckFreeze(vehicle))
    Physics.FreezeTruckChain(vehicle);
  // The cap comes before the countdown: 200 becomes 80 and then 79, so however high the count was
  // set, freezing is held off for at most about 80 more updates.
  if (t.dwWakeFrames > kWakeFramesCap) t.dwWakeFrames = kWakeFramesCap;
  if (t.dwWakeFrames > 0) --t.dwWakeFrames;
  if (!t.m_carChassis) return false;
  const int state = t.m_carChassis->getActivationState();
  return state != ISLAND_SLEEPING && state != DISABLE_SIMULATION;
}

void WakeHitchedTruck(HOBJECT vehicle) {
  HTRUCK* t = vehicle && vehicle->bUsed ? vehicle->hTruck : nullptr;
  if (!t || !t->bUsable || !t->m_carChassis) return;
  t->m_carChassis->activate(false);
  t->m_carChassis->applyCentralImpulse(btVector3(0.0f, -1.0f, 0.0f));
  t->fHitchTime = 0.0f;
  // Must be set before the call below, where it selects the branch that asks for no sleep, unless
  // this is the player's vehicle. Clearing fHitchTime restarts the time that UpdateTruckParking
  // adds up while the flag is on.
  t->bKeepAwake = 1;
  Physics.SetTruckParked(vehicle, true, false);
}

void ActivateTruckBodies(HOBJECT vehicle, bool push) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  // The drawbar and btFP may be null, so each body is checked. The forced call also reaches bodies
  // that are static.
  for (btRigidBody* body : {t->m_carChassis, t->btDrawbar, t->btFP})
    if (body) body->activate(true);
  if (push && t->m_carChassis) t->m_carChassis->applyCentralImpulse(btVector3(0.0f, -1.2f, 0.0f));
}

void UnlockTruckWheels(HOBJECT vehicle) {
  if (HTRUCK* t = TruckOf(vehicle)) LockWheels(*t, false);
}

// WakeHitchedTruck does nothing for a truck whose bUsable is 0; this sets the flag on every mesh
// object in use that has a truck record.
void UnlockAllTrucks() {
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (o.bUsed && o.type == OBJ_MESH && o.hTruck) o.hTruck->bUsable = 1;
  }
}
