#include "physics/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "platform/math/matrix.h"

EPhysics Physics;

namespace {

constexpr float kStaticMass = 0.01f;
// Objects the segment test leaves out by exclusion mode (0 and 1).
constexpr uint32_t kSegmentExcludedFlag = 0x80;
constexpr uint32_t kSegmentExcludedFlag2 = 0x1000;

// Each object's body stays in its slot's place.
PhysicsBody g_Bodies[MAX_OBJECTS];

}  // namespace

void EPhysics::OnEnterWorld() { m_bWorld = true; }
void EPhysics::OnLeaveWorld() {
  m_bWorld = false;
  ClearVehicleDefinitions();
}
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

// --- segment test ---
//
// Until the bodies are simulated, a body is hit where the segment crosses
// its object's bounding volume: a mesh's box (its local bounds, turned,
// scaled and moved with the object), anything else a sphere of the object's
// radius about its position. A segment that starts inside a volume hits it
// where it leaves, as it would hit the back faces of a mesh shape. The
// normal is the volume's surface normal facing the segment's start.

namespace {

struct VolumeHit {
  float t = 0.0f;  // along the segment, 0..1
  math::Float3 normal;
};

// The box in the object's own space, by the slabs of its three axes.
bool SegmentHitsBox(const StrObject& o, const math::Float3& from, const math::Float3& to, VolumeHit* hit) {
  const math::Float3 p = math::TransformCoord(from, o.worldInverse);
  const math::Float3 d = math::TransformCoord(to, o.worldInverse) - p;
  const float start[3] = {p.x, p.y, p.z}, step[3] = {d.x, d.y, d.z};
  const float lo[3] = {o.localMin.x, o.localMin.y, o.localMin.z}, hi[3] = {o.localMax.x, o.localMax.y, o.localMax.z};
  float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
  int enterAxis = 0, leaveAxis = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (step[axis] == 0.0f) {
      if (start[axis] < lo[axis] || start[axis] > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - start[axis]) / step[axis], t1 = (hi[axis] - start[axis]) / step[axis];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) enter = t0, enterAxis = axis;
    if (t1 < leave) leave = t1, leaveAxis = axis;
  }
  if (enter > leave || leave < 0.0f || enter > 1.0f) return false;
  const bool inside = enter < 0.0f;
  if (inside && leave > 1.0f) return false;  // the segment ends inside
  const int axis = inside ? leaveAxis : enterAxis;
  // On both the face it enters and the face it leaves, the side facing
  // the start is against the segment's direction along that axis.
  float local[3] = {};
  local[axis] = step[axis] > 0.0f ? -1.0f : 1.0f;
  hit->t = inside ? leave : enter;
  hit->normal = math::Normalize(
      math::TransformNormal({local[0], local[1], local[2]}, math::MatrixTranspose(o.worldInverse)));
  return true;
}

bool SegmentHitsSphere(const StrObject& o, const math::Float3& from, const math::Float3& to, VolumeHit* hit) {
  const math::Float3 d = to - from, m = from - o.position;
  const float a = math::Dot(d, d), b = math::Dot(m, d), c = math::Dot(m, m) - o.fRadius * o.fRadius;
  const float discriminant = b * b - a * c;
  if (a == 0.0f || discriminant < 0.0f) return false;
  const float root = std::sqrt(discriminant);
  const bool inside = c < 0.0f;
  const float t = inside ? (-b + root) / a : (-b - root) / a;
  if (t < 0.0f || t > 1.0f) return false;
  const math::Float3 outward = math::Normalize(from + d * t - o.position);
  hit->t = t;
  hit->normal = inside ? -outward : outward;
  return true;
}

bool ExcludedByMode(const StrObject& o, uint8_t mode) {
  if (mode == 0) return (o.flags & kSegmentExcludedFlag) != 0;
  if (mode == 1) return (o.flags2 & kSegmentExcludedFlag2) != 0;
  return false;
}

}  // namespace

bool IntersectSegment(const SegmentQuery* query, SegmentHit* hit) {
  if (!query || !hit || !query->from || !query->to || !query->filter || !Physics.HasWorld()) return false;
  const math::Float3 from = *query->from, to = *query->to;
  const float length = math::Length(to - from);
  HOBJECT nearest = nullptr;
  VolumeHit best;
  for (StrObject& o : Engine.m_Objects) {
    if (!o.bUsed || !o.pBody) continue;
    VolumeHit h;
    const bool crossed = o.type == OBJ_MESH ? SegmentHitsBox(o, from, to, &h) : SegmentHitsSphere(o, from, to, &h);
    if (!crossed || h.t * length > query->maxDistance || (nearest && h.t >= best.t)) continue;
    if (!query->filter(&o, query->self) || ExcludedByMode(o, query->exclusionMode)) continue;
    nearest = &o;
    best = h;
  }
  if (!nearest) return false;
  *hit = SegmentHit{true, from + (to - from) * best.t, best.t * length, best.normal, nearest};
  return true;
}

void OnObjectDeletedPhysics(HOBJECT object) {
  if (!object) return;
  object->pBody = nullptr;
  DeleteTruck(object->hTruck);
  object->hTruck = nullptr;
}

void MakeTruckForObject(HOBJECT object) {
  if (!object || object->type != OBJ_MESH || object->hTruck) return;
  VehicleDsc* dsc = GetVehicleDscByName(object->szFileName);
  HTRUCK truck = dsc ? NewTruck() : nullptr;
  if (!truck) return;
  truck->pDsc = dsc;
  truck->hObject = object;
  object->hTruck = truck;
  object->bVehicle = true;
}

void UpdateTruck(HTRUCK, HOBJECT, int) {}
void UpdateTrailerCargoVisual(HOBJECT) {}
void AddTrailerCargo(HOBJECT, const math::Float3&, float) {}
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
