#include "physics/physics.h"

#include "engine/engine.h"
#include "platform/math/matrix.h"

void EPhysics::ResetWorkingFlags() {}
void EPhysics::UpdateRashObjects() {}
void DrawPhysicsDebug(gpu::DeviceContext*) {}
void DrawCraneLines(gpu::DeviceContext*) {}
// Drawn through the line buffer with the physics debug overlay.
void DrawPhysicsLine(const math::Float3&, const math::Float3&, float, float, float, float) {}

void OnObjectDeletedPhysics(HOBJECT object) {
  if (!object) return;
  // Also without a body: an attachment keeps its shape and motion state
  // while its body is its vehicle's.
  Physics.RemoveObjectBody(object);
  RemoveTruck(object);
}

void MakeTruckForObject(HOBJECT object) {
  if (!object || object->type != OBJ_MESH || object->hTruck || Physics.m_dwVehicleDscs == 0) return;
  if (VehicleDsc* dsc = GetVehicleDscByName(object->szFileName)) AddTruck(dsc, object);
}

void UpdateTruck(HTRUCK*, HOBJECT, int) {}
void UpdateTrailerCargoVisual(HOBJECT) {}
void AddTrailerCargo(HOBJECT, const math::Float3&, float) {}
void ReleasePhysicsCompanion(PhysicsCompanion*) {}
void FreePhysicsAttachment(PhysicsAttachment*) {}

bool ObjectBoxContainsPoint(const math::Float3& point, HOBJECT object, bool) {
  if (!object) return false;
  const math::Float3 p = math::TransformCoord(point, object->worldInverse);
  return p.x >= object->localMin.x && p.x <= object->localMax.x && p.y >= object->localMin.y &&
         p.y <= object->localMax.y && p.z >= object->localMin.z && p.z <= object->localMax.z;
}
void EPhysics::Save(SaveStream*) {}
void EPhysics::Load(SaveStream*) {}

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
