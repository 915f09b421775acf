#include "physics/physics.h"

#include "platform/math/matrix.h"

EPhysics Physics;

void EPhysics::PreLoadWorld() {}
void EPhysics::OnEnterWorld() { m_bWorld = true; }
void EPhysics::OnLeaveWorld() { m_bWorld = false; }
void EPhysics::SetPosAndRot(HOBJECT, const math::Float3&, const Orientation&) {}
void EPhysics::RemoveObjectBody(HOBJECT object) { object->pBody = nullptr; }
void EPhysics::CreateObjectBody(HOBJECT, const StrPhysicsParams*) {}
void EPhysics::PushObjectBody(HOBJECT object, const math::Float3& force) {
  if (!object || !object->pBody) return;
  m_hLastPushed = object;
  m_vLastPush = force;
}

void EPhysics::ResetWorkingFlags() {}
void EPhysics::UpdateRashObjects() {}
void DrawPhysicsDebug(gpu::DeviceContext*) {}
void DrawCraneLines(gpu::DeviceContext*) {}

// No collision bodies are made yet, so no segment hits anything.
bool IntersectSegment(const SegmentQuery*, SegmentHit*) { return false; }

void OnObjectDeletedPhysics(HOBJECT) {}
void UpdateTruck(HTRUCK, HOBJECT, int) {}
const VehicleDsc* GetVehicleDscByName(const char*) { return nullptr; }
void ReleasePhysicsCompanion(PhysicsCompanion*) {}
void FreePhysicsAttachment(PhysicsAttachment*) {}

// Bodies arrive with the physics world; until then no object has one that moves.
bool EPhysics::IsBodyDynamic(HOBJECT) const { return false; }

bool ObjectBoxContainsPoint(const math::Float3& point, HOBJECT object, bool) {
  if (!object) return false;
  const math::Float3 p = math::TransformCoord(point, object->worldInverse);
  return p.x >= object->localMin.x && p.x <= object->localMax.x && p.y >= object->localMin.y &&
         p.y <= object->localMax.y && p.z >= object->localMin.z && p.z <= object->localMax.z;
}
void EPhysics::Save(SaveStream*) {}
void EPhysics::Load(SaveStream*) {}
HOBJECT EPhysics::GetLookAtVehicle() { return nullptr; }

void ClearVehicleSlots() {}
void UnlockAllTrucks() {}

bool GetVehicleDscPhysicsBox(HOBJECT, VehicleBoxTuning* box) {
  if (box) *box = VehicleBoxTuning{};
  return false;
}

void SetVehicleDscPhysicsBox(const VehicleBoxTuning&, HOBJECT) {}
void SetCurrentVehicleFuel(float) {}
void SetCurrentVehicleFill(float) {}
void SetCurrentVehicleSeed(float) {}
void WakeTruck(HOBJECT) {}
void CopyTruckAppearanceToParts(HOBJECT, bool) {}
