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

// Whether the query takes the object a segment met: one behind the body,
// answered yes by the filter and not passed over by the exclusion mode; with
// debug, each step is logged.
bool Accepted(const SegmentQuery& query, HOBJECT object) {
  if (!object) return false;
  if (query.debug) Console.PrintStr2("  object hit: ", object->szFileName);
  if (!query.filter || !query.filter(object, query.self)) return false;
  if (query.debug) Console.Print("  Passed filter test");
  if (ExcludedByMode(*object, query.exclusionMode)) return false;
  if (query.debug) Console.Print("  object approved.");
  return true;
}

// The nearest accepted hit along the segment, each hit weighed as it comes
// in the library's order: the hit an all-hits pass would pick, without
// keeping every hit, and without testing the shapes of objects the query
// passes over (the filters look at the object alone).
class NearestAccepted : public btCollisionWorld::RayResultCallback {
 public:
  NearestAccepted(const SegmentQuery& query, const btVector3& from, const btVector3& to)
      : query_(query), from_(from), to_(to) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!RayResultCallback::needsCollision(proxy)) return false;
    const auto* body = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return Accepted(query_, static_cast<HOBJECT>(body->getUserPointer()));
  }
  // The hit point and world normal as the all-hits callback makes them.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    m_collisionObject = result.m_collisionObject;
    btVector3 point;
    point.setInterpolate3(from_, to_, result.m_hitFraction);
    Weigh(point,
          normalInWorldSpace ? result.m_hitNormalLocal
                             : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal,
          static_cast<HOBJECT>(m_collisionObject->getUserPointer()));
    return m_closestHitFraction;  // on along the whole segment, as the all-hits pass goes
  }
  // An accepted hit becomes the best when it is strictly nearer the start.
  void Weigh(const btVector3& point, const btVector3& normal, HOBJECT object) {
    const float distance = (point - from_).length();
    if (distance >= distance_) return;
    distance_ = distance;
    point_ = point;
    normal_ = normal;
    object_ = object;
  }
  // The best hit into the record; false, the record left as it was, without one.
  bool Report(SegmentHit* hit) const {
    if (!object_) return false;
    btVector3 normal = normal_;
    if (normal.length2() > 0.0f) normal.normalize();
    hit->found = true;
    hit->point = FromBt(point_);
    hit->distance = distance_;
    hit->normal = FromBt(normal);
    hit->object = object_;
    if (query_.debug) Console.PrintStr2("IntersectSegment debug: returning with ", object_->szFileName);
    return true;
  }

 private:
  const SegmentQuery& query_;
  btVector3 from_, to_;
  float distance_ = kNoHitYet;
  btVector3 point_{0.0f, 0.0f, 0.0f}, normal_{0.0f, 0.0f, 0.0f};
  HOBJECT object_ = nullptr;
};

// With debug, every hit is kept, so that their number is logged before
// each is weighed in turn.
bool IntersectSegmentLogged(const SegmentQuery& query, const btVector3& from, const btVector3& to, SegmentHit* hit) {
  btCollisionWorld::AllHitsRayResultCallback hits(from, to);
  Physics.m_dynamicsWorld->rayTest(from, to, hits);
  const int count = hits.m_collisionObjects.size();
  if (count == 0) {
    Console.Print("IntersectSegment debug: NO hits!");
    return false;
  }
  Console.PrintStrInt("IntersectSegment debug: hits == ", count);
  NearestAccepted nearest(query, from, to);
  for (int i = 0; i < count; ++i) {
    const auto object = static_cast<HOBJECT>(hits.m_collisionObjects[i]->getUserPointer());
    if (Accepted(query, object)) nearest.Weigh(hits.m_hitPointWorld[i], hits.m_hitNormalWorld[i], object);
  }
  return nearest.Report(hit);
}

}  // namespace

bool IntersectSegment(const SegmentQuery* query, SegmentHit* hit) {
  if (!query || !hit || !Physics.m_dynamicsWorld || !query->from || !query->to) return false;
  const btVector3 from = ToBt(*query->from), to = ToBt(*query->to);
  if (query->debug) return IntersectSegmentLogged(*query, from, to, hit);
  NearestAccepted nearest(*query, from, to);
  Physics.m_dynamicsWorld->rayTest(from, to, nearest);
  return nearest.Report(hit);
}

bool TestSegment(const math::Float3& from, const math::Float3& to, ObjectFilterFn filter, HOBJECT self,
                 SegmentHit* hit, uint8_t mode) {
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = filter;
  query.self = self;
  query.exclusionMode = mode;
  return IntersectSegment(&query, hit);
}

bool GetGroundPoint(const math::Float3& point, math::Float3* ground, bool* water) {
  SegmentHit hit;
  if (!TestSegment({point.x, point.y + kGroundAbove, point.z}, {point.x, point.y - kGroundBelow, point.z},
                   FilterGroundSurface, nullptr, &hit))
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
    if (TestSegment(from, to, FilterMeshNotPlayer, ignore, &hit, 1)) return true;
  }
  return false;
}

HOBJECT EPhysics::GetLookAtVehicle() {
  SegmentHit hit;
  const math::Float3 from = Camera.m_vPosition;
  if (!TestSegment(from, from + Camera.m_vForward * kLookAtVehicleReach, FilterKind800, nullptr, &hit, 1))
    return nullptr;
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
