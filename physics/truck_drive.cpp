// Driving inputs and truck removal: a driver's engine force, brake and
// steering onto the raycast wheels, taking and releasing control, the
// physics layer's table of vehicles, and freeing all of a vehicle.
#include <cmath>

#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/bullet_parts.h"
#include "physics/loader_grab.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/truck_features.h"
#include "player/player.h"

namespace {

constexpr float kControlBrake = 400.0f;
constexpr float kIdleBrake = 10.0f;
constexpr float kHoldingBrake = 20.0f;
constexpr float kUnitFactor = 1.0f;
constexpr float kSteeringFollowRate = 4.0f;  // per second
constexpr uint32_t kRebuildEveryCallFrames = 50;
constexpr float kRefreshInterval = 0.5f;  // and up to as much again at random

// The shares of the engine force on the steered wheels and on the others,
// by the speed in km/h.
struct ForceShares {
  float steered, others;
};
ForceShares SharesAt(float speed) {
  if (speed > 30.0f) return {0.15f, 0.85f};
  if (speed > 15.0f) return {0.2f, 0.8f};
  if (speed > 10.0f) return {0.25f, 0.75f};
  if (speed > 5.0f) return {0.4f, 0.6f};
  return {0.45f, 0.75f};
}

// Every wheel below the vehicle's wheel count gets the three values.
void SetAllWheels(HTRUCK& t, float force, float brake) {
  EPhysicsVehicle* v = t.pVehicle;
  if (!v) return;
  for (uint32_t i = 0; i < t.dwWheels; ++i) {
    const int wheel = static_cast<int>(i);
    v->SetEngineForce(wheel, force);
    v->SetBrake(wheel, brake);
    v->SetSteering(wheel, 0.0f, kUnitFactor);
  }
}

void DriveUncontrolled(HTRUCK& t) {
  EPhysicsVehicle* v = t.pVehicle;
  if (!t.bPrzyczepa && v) SetAllWheels(t, 0.0f, kIdleBrake);
  if (t.m_carChassis && Physics.m_dynamicsWorld && t.m_carChassis->getBroadphaseHandle())
    Physics.m_dynamicsWorld->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
        t.m_carChassis->getBroadphaseHandle(), Physics.m_dispatcher);
  if (!v) return;
  for (uint32_t i = 0; i < t.dwWheels; ++i) v->UpdateWheelTransform(static_cast<int>(i));
}

void DeletePart(HOBJECT& part) {
  Engine.DeleteObject(part);
  part = nullptr;
}

template <size_t N>
void DeleteParts(HOBJECT (&parts)[N]) {
  for (HOBJECT& part : parts) DeletePart(part);
}

}  // namespace

void TakeTruckControl(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t) return;
  if (!t->bControlled) SetAllWheels(*t, 0.0f, kControlBrake);
  t->bControlled = 1;
}

void ReleaseTruckControl(HOBJECT vehicle) {
  if (vehicle && vehicle->hTruck) vehicle->hTruck->bControlled = 0;
}

void SetTruckControlled(HOBJECT vehicle, HOBJECT driver) {
  if (vehicle && vehicle->hTruck && driver && !vehicle->hTruck->bControlled) vehicle->hTruck->bControlled = 1;
}

void DriveTruckWheels(HOBJECT vehicle) {
  HTRUCK* truck = vehicle ? vehicle->hTruck : nullptr;
  if (!truck) return;
  HTRUCK& t = *truck;
  if (!t.bControlled) {
    DriveUncontrolled(t);
    return;
  }
  EPhysicsVehicle* v = t.pVehicle;
  const VehicleDsc* d = t.pDsc;
  const float speed = v ? std::fabs(v->GetSpeedKmh()) : 0.0f;
  const ForceShares shares = SharesAt(speed);
  float brake = t.fBrakeInput * 0.6f;
  if (d && d->soften_suspension1) brake *= 0.25f;
  if (vehicle == Player.m_hObject && speed < 1.0f && std::fabs(t.fEngineForceInput * 0.55f) < 0.1f)
    brake = kHoldingBrake;
  const float combine = t.bKombajn ? 0.55f : 0.0f;
  for (uint32_t i = 0; v && i < t.dwWheels; ++i) {
    const int wheel = static_cast<int>(i);
    if (t.bWheelFront[i]) {
      v->SetSteering(wheel, t.bReverseWheels ? -t.fSteeringInput : t.fSteeringInput, t.fSteeringLimit);
      const float share = t.bKombajn ? combine : t.bReverseGear ? 0.05f : shares.steered;
      v->SetEngineForce(wheel, t.fEngineForceInput * share);
      v->SetBrake(wheel, brake);
    } else {
      if (d && d->tight_wheel_turn)
        v->SetSteering(wheel, t.bReverseWheels ? t.fSteeringInput : -t.fSteeringInput, t.fSteeringLimit);
      v->SetBrake(wheel, brake * 1.25f);
      const float share = t.bKombajn ? combine : t.bReverseGear ? 0.75f : shares.others;
      v->SetEngineForce(wheel, t.fEngineForceInput * share);
    }
  }
  ApproachValue(&t.fSteeringSmoothed, t.fSteeringInput, kSteeringFollowRate * Engine.m_fFrameTime);
  t.fEngineForceInput = t.fSteeringInput = t.fBrakeInput = 0.0f;
}

void EPhysics::RefreshTruckList() {
  if (MainGame.m_nFrame < kRebuildEveryCallFrames) {
    m_fTruckListTimer = 0.0f;
  } else {
    m_fTruckListTimer -= m_fPhysicsFrameTime;
    if (m_fTruckListTimer > 0.0f) return;
  }
  m_fTruckListTimer = kRefreshInterval + RandomFloat(kRefreshInterval);
  for (HOBJECT& entry : m_hTrucks) entry = nullptr;
  m_dwTrucks = 0;
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes && m_dwTrucks < kMaxTrucks; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (o.bUsed && o.type == OBJ_MESH && o.hTruck) m_hTrucks[m_dwTrucks++] = &o;
  }
}

void RemoveTruck(HOBJECT vehicle) {
  HTRUCK* truck = vehicle ? vehicle->hTruck : nullptr;
  if (!truck) return;
  HTRUCK& t = *truck;
  DeleteTruckWorkEffects(vehicle);
  ReleaseGrab(vehicle);  // its joints would outlive the chassis
  Physics.RemoveFrontPistonBody(vehicle);
  DeleteTruckItems(vehicle);
  DeleteHeaderBars(vehicle);
  DetachLinkedTool(vehicle);
  if (HOBJECT rear = t.hRearPartner) {
    if (rear->hTruck) Physics.Detach(rear, true);
    Physics.Detach(vehicle, true);
  }
  if (HOBJECT front = t.hFrontPartner) {
    if (front->hTruck) Physics.Detach(front, true);
    Physics.Detach(vehicle, true);
  }
  ReleaseTruckBales(vehicle);
  t.hTrolleyAtt = nullptr;
  StopTruckCommandLoop(vehicle);
  // Kept, a running engine's two loops would play on and its point lights
  // stay in the world without their vehicle.
  ReleaseTruckEngine(vehicle);
  ReleaseTruckControl(vehicle);
  RemoveBackLights(vehicle);
  RemoveForwardLights(vehicle);
  RemoveRearLights(vehicle);

  DeleteParts(t.hPistons);
  DeletePart(t.hThillMesh);
  DeletePart(t.hBale);
  for (HOBJECT* part : {&t.hTrolleyHook, &t.hTrolleyGate, &t.hTrolleyPistonHook, &t.hTrolleyPistonGate})
    DeletePart(*part);
  DeleteParts(t.hTrolleyPistons);
  DeletePart(t.hLiftHydraulics);
  DeleteParts(t.hRollers);
  DeleteBeacons(vehicle);
  for (HOBJECT* part : {&t.hZ3p1, &t.hZ3p2, &t.hZ3p3, &t.hShaft1, &t.hShaft2, &t.hShaft1s, &t.hShaft2s, &t.hPiston1,
                        &t.hPiston2, &t.hShaft1F, &t.hShaft2F, &t.hShaft1sF, &t.hShaft2sF, &t.Piston1F, &t.Piston2F})
    DeletePart(*part);
  DeletePart(t.hBalerExtra);
  // The manure fork is a part like the others; left behind it would stay
  // in the world without its vehicle.
  DeletePart(t.hManureFork);
  DeletePart(t.hDriver);
  DeleteParts(t.hWheels);
  t.dwWheels = 0;

  Physics.RemoveTruckVerticalLimits(vehicle);
  if (t.pVehicle) t.pVehicle->Destroy();
  t.pVehicle = nullptr;
  for (btTypedConstraint*& joint : t.pAxleJoints) RemoveJoint(joint);

  // Every slot, not only those below the count: a slot whose mesh failed
  // leaves the count short of the last filled slot.
  for (uint32_t i = 0; i < kMaxVehicleSlots; ++i) {
    RemoveJoint(t.pAttachmentJoints[i]);
    HOBJECT attachment = t.hAttachments[i];
    if (attachment) {
      delete attachment->pbtMotionState;
      attachment->pbtMotionState = nullptr;
    }
    RemoveBody(t.btAttachments[i]);
    DeletePart(t.hAttachments[i]);
  }
  t.dwAttachments = 0;
  t.hAxle = t.hFurrowAtt = t.hHederLift = t.hFront3PAtt = t.hAnimFxAtt = t.hAnimGrainFxAtt = nullptr;
  DeleteParts(t.hAttachmentWheels);
  t.dwAttachmentWheels = 0;
  DeletePart(t.hSteeringWheel);
  Physics.RemoveTruckDrawbar(vehicle);

  RemoveBody(t.m_carChassis);
  delete vehicle->pbtMotionState;  // the chassis's
  vehicle->pbtMotionState = nullptr;
  if (t.pChassisShape && t.pChassisBox) t.pChassisShape->removeChildShape(t.pChassisBox);
  delete t.pChassisShape;
  delete t.pChassisBox;
  vehicle->hTruck = nullptr;
  DeleteTruck(truck);
  // At once: left to the table's timer, the table would keep naming the
  // vehicle, and later whatever object takes its slot.
  Physics.m_fTruckListTimer = 0.0f;
  Physics.RefreshTruckList();
}
