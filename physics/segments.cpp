// Segment queries through the physics world, the small queries built on
// them, and the transforms between engine placements and bodies.
#include <cmath>

#include "engine/core/console.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "render/camera.h"

namespace {

constexpr uint32_t FLAG_PASSED_IN_MODE_0 = 0x80;
constexpr uint32_t FLAG_PASSED_IN_MODE_1 = 0x1000;
constexpr float kNoHitYet = 1e8f;
constexpr float kGroundAbove = 50.0f, kGroundBelow = 500.0f;
constexpr float kObstructionReach = 1.2f;
constexpr float kLookAtVehicleReach = 20.0f;

bool ExcludedByMode(const StrObject& o, uint8_t mode) {
  if (mode == 0) return (o.flags & FLAG_PASSED_IN_MODE_0) != 0;
  if (mode == 1) return (o.flags & FLAG_PASSED_IN_MODE_1) != 0;
  return false;
}

// A segment query of the filter and mode; true and the hit when accepted.
bool Segment(const math::Float3& from, const math::Float3& to, ObjectFilterFn filter, HOBJECT self, uint8_t mode,
             SegmentHit* hit) {
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = filter;
  query.self = self;
  query.exclusionMode = mode;
  return IntersectSegment(&query, hit);
}

}  // namespace

bool IntersectSegment(const SegmentQuery* query, SegmentHit* hit) {
  if (!query || !hit || !Physics.m_dynamicsWorld || !query->from || !query->to) return false;
  const bool debug = query->debug;
  const btVector3 from = ToBt(*query->from), to = ToBt(*query->to);
  btCollisionWorld::AllHitsRayResultCallback hits(from, to);
  Physics.m_dynamicsWorld->rayTest(from, to, hits);
  const int count = hits.m_collisionObjects.size();
  if (count == 0) {
    if (debug) Console.Print("IntersectSegment debug: NO hits!");
    return false;
  }
  if (debug) Console.PrintStrInt("IntersectSegment debug: hits == ", count);
  float bestDistance = kNoHitYet;
  int best = -1;
  for (int i = 0; i < count; ++i) {
    const auto object = static_cast<HOBJECT>(hits.m_collisionObjects[i]->getUserPointer());
    if (!object) continue;
    if (debug) Console.PrintStr2("  object hit: ", object->szFileName);
    if (!query->filter || !query->filter(object, query->self)) continue;
    if (debug) Console.Print("  Passed filter test");
    if (ExcludedByMode(*object, query->exclusionMode)) continue;
    if (debug) Console.Print("  object approved.");
    const float distance = (hits.m_hitPointWorld[i] - from).length();
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  if (best < 0) return false;
  const auto object = static_cast<HOBJECT>(hits.m_collisionObjects[best]->getUserPointer());
  btVector3 normal = hits.m_hitNormalWorld[best];
  if (normal.length2() > 0.0f) normal.normalize();
  hit->found = true;
  hit->point = FromBt(hits.m_hitPointWorld[best]);
  hit->distance = bestDistance;
  hit->normal = FromBt(normal);
  hit->object = object;
  if (debug) Console.PrintStr2("IntersectSegment debug: returning with ", object->szFileName);
  return true;
}

bool GetGroundPoint(const math::Float3& point, math::Float3* ground, bool* water) {
  SegmentHit hit;
  if (!Segment({point.x, point.y + kGroundAbove, point.z}, {point.x, point.y - kGroundBelow, point.z},
               FilterGroundSurface, nullptr, 0, &hit))
    return false;
  if (ground) *ground = hit.point;
  if (water) *water = hit.object->bSurface;  // the water flag
  return true;
}

bool IsPointObstructed(HOBJECT ignore, const math::Float3& point) {
  const float d = std::sqrt(0.5f);
  const math::Float3 directions[] = {{1, 0, 0},  {-1, 0, 0}, {0, 0, 1},  {0, 0, -1}, {0, -1, 0},
                                     {0, 1, 0},  {d, 0, d},  {-d, 0, d}, {d, 0, -d}, {-d, 0, -d}};
  for (const math::Float3& direction : directions) {
    math::Float3 from = point, to = point + direction * kObstructionReach;
    if (direction.y < 0.0f) std::swap(from, to);  // the downward one runs up to the point
    SegmentHit hit;
    if (Segment(from, to, FilterMeshNotPlayer, ignore, 1, &hit)) return true;
  }
  return false;
}

HOBJECT EPhysics::GetLookAtVehicle() {
  SegmentHit hit;
  const math::Float3 from = Camera.m_vPosition;
  if (!Segment(from, from + Camera.m_vForward * kLookAtVehicleReach, FilterKind800, nullptr, 1, &hit)) return nullptr;
  return hit.object->type == OBJ_MESH && hit.object->hTruck ? hit.object : nullptr;
}

void OrientationToQuaternion(const Orientation& orientation, btQuaternion* quaternion) {
  const math::Quaternion& q = orientation.quaternion;
  quaternion->setValue(q.x, q.y, q.z, q.w);
}

void MakeBodyTransform(btTransform* transform, const math::Float3& position, const Orientation& orientation) {
  btQuaternion rotation;
  OrientationToQuaternion(orientation, &rotation);
  transform->setRotation(rotation);
  transform->setOrigin(ToBt(position));
}

void GetBodyTransform(const btRigidBody* body, math::Float3* position, Orientation* orientation) {
  MatrixToPosOrientation(body->getWorldTransform(), position, orientation);
}

void MatrixToPosOrientation(const btTransform& transform, math::Float3* position, Orientation* orientation) {
  if (position) *position = FromBt(transform.getOrigin());
  if (!orientation) return;
  btQuaternion rotation;
  transform.getBasis().getRotation(rotation);
  const math::Quaternion q{rotation.x(), rotation.y(), rotation.z(), rotation.w()};
  orientation->SetQuaternion(&q);
}
