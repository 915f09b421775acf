#include "physics/physics.h"

#include "engine/core/strings.h"
#include "platform/math/matrix.h"

EPhysics Physics;

namespace {

constexpr float kStaticMass = 0.01f;

// Each object's body and vehicle record stay in its slot's place.
PhysicsBody g_Bodies[MAX_OBJECTS];
StrTruck g_Trucks[FIRST_SKINNED_SLOT];  // vehicles are meshes

}  // namespace

void EPhysics::PreLoadWorld() {}
void EPhysics::OnEnterWorld() { m_bWorld = true; }
void EPhysics::OnLeaveWorld() { m_bWorld = false; }
void EPhysics::SetPosAndRot(HOBJECT, const math::Float3&, const Orientation&) {}
void EPhysics::RemoveObjectBody(HOBJECT object) { object->pBody = nullptr; }

void EPhysics::MakeBody(HOBJECT object, const PhysicsBody& body) {
  if (!object || !m_bWorld) return;
  g_Bodies[object->nSlot] = body;
  object->pBody = &g_Bodies[object->nSlot];
}

void EPhysics::CreateObjectBody(HOBJECT object, const StrPhysicsParams* params) {
  const StrPhysicsParams p = params ? *params : StrPhysicsParams{};
  MakeBody(object, {p.nShape, p.fMass, nullptr});
}

void EPhysics::AddStaticMeshBody(HOBJECT object, const strMesh* mesh) {
  MakeBody(object, {PhysicsBody::kStaticMesh, 0.0f, mesh});
}

void EPhysics::AddBoxBody(HOBJECT object, float mass) { MakeBody(object, {PhysicsBody::kBox, mass, nullptr}); }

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

void OnObjectDeletedPhysics(HOBJECT object) {
  if (!object) return;
  object->pBody = nullptr;
  object->hTruck = nullptr;
}

void MakeTruckForObject(HOBJECT object) {
  if (!object || object->type != OBJ_MESH || object->hTruck || !GetVehicleDscByName(object->szFileName)) return;
  g_Trucks[object->nSlot] = StrTruck{};
  object->hTruck = &g_Trucks[object->nSlot];
  object->bVehicle = true;
}

void UpdateTruck(HTRUCK, HOBJECT, int) {}
const VehicleDsc* GetVehicleDscByName(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < Physics.m_nVehicleDscs; ++i)
    if (CompareNoCase(Physics.m_VehicleDscs[i].szName, name) == 0) return &Physics.m_VehicleDscs[i];
  return nullptr;
}
void ReleasePhysicsCompanion(PhysicsCompanion*) {}
void FreePhysicsAttachment(PhysicsAttachment*) {}

// Until bodies are simulated, only their mass tells whether they move.
bool EPhysics::IsBodyDynamic(HOBJECT object) const {
  return object && object->pBody && object->pBody->fMass >= kStaticMass;
}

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
