#include "physics/physics.h"

EPhysics Physics;

void EPhysics::PreLoadWorld() {}
void EPhysics::OnEnterWorld() { m_bWorld = true; }
void EPhysics::OnLeaveWorld() { m_bWorld = false; }
void EPhysics::SetPosAndRot(HOBJECT, const math::Float3&, const Orientation&) {}
void EPhysics::RemoveObjectBody(HOBJECT object) { object->pBody = nullptr; }
void EPhysics::CreateObjectBody(HOBJECT, const StrPhysicsParams*) {}
void EPhysics::ResetWorkingFlags() {}

// No collision bodies are made yet, so no segment hits anything.
bool IntersectSegment(const SegmentQuery*, SegmentHit*) { return false; }

void OnObjectDeletedPhysics(HOBJECT) {}
void UpdateTruck(HTRUCK, HOBJECT, int) {}
const VehicleDsc* GetVehicleDscByName(const char*) { return nullptr; }
void ReleasePhysicsCompanion(PhysicsCompanion*) {}
void FreePhysicsAttachment(PhysicsAttachment*) {}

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
