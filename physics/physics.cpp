#include "physics/physics.h"

#include "engine/core/strings.h"
#include "engine/engine.h"
#include "platform/math/matrix.h"

namespace {

// Each object's vehicle record stays in its slot's place.
StrTruck g_Trucks[FIRST_SKINNED_SLOT];  // vehicles are meshes

}  // namespace

void EPhysics::PreLoadWorld() {}
void EPhysics::ResetWorkingFlags() {}
void EPhysics::UpdateRashObjects() {}
void DrawPhysicsDebug(gpu::DeviceContext*) {}
void DrawCraneLines(gpu::DeviceContext*) {}

void OnObjectDeletedPhysics(HOBJECT object) {
  if (!object) return;
  Physics.RemoveObjectBody(object);
  object->hTruck = nullptr;
}

void MakeTruckForObject(HOBJECT object) {
  if (!object || object->type != OBJ_MESH || object->hTruck || !GetVehicleDscByName(object->szFileName)) return;
  g_Trucks[object->nSlot] = StrTruck{};
  object->hTruck = &g_Trucks[object->nSlot];
  object->bVehicle = true;
}

void UpdateTruck(HTRUCK, HOBJECT, int) {}
void UpdateTrailerCargoVisual(HOBJECT) {}
void AddTrailerCargo(HOBJECT, const math::Float3&, float) {}
const VehicleDsc* GetVehicleDscByName(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < Physics.m_nVehicleDscs; ++i)
    if (CompareNoCase(Physics.m_VehicleDscs[i].szName, name) == 0) return &Physics.m_VehicleDscs[i];
  return nullptr;
}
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
