// The loader's bale grab: three joints between the chassis and the bale,
// their limits kept on the grab points as the arm moves, support probes
// under the bale, and the release when the loader backs away.
#include "physics/loader_grab.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/engine.h"
#include "physics/body_transform.h"
#include "physics/bullet_parts.h"
#include "physics/physics.h"
#include "physics/truck_features.h"
#include "player/player.h"

namespace {

constexpr float kGrabAhead = 0.7f, kGrabUp = 0.3f;
constexpr float kGrabSide = 0.5f;
constexpr math::Float3 kGrabTopRaise{0.0f, 0.5f, 0.0f};
// Play about each grab point while the bale is held: a point at local height 1.0 may move between
// 0.88 and 1.12, and 0.02 either way in x and z.
constexpr math::Float3 kHoldPlay{0.02f, 0.12f, 0.02f};
constexpr math::Float3 kGrabPlayBelow{0.02f, 0.12f, 0.02f};
// Applies only from GrabBale until the next Hold, which replaces it with kHoldPlay; until then the
// bale may ride up by as much as 0.93.
constexpr math::Float3 kGrabPlayAbove{0.02f, 0.93f, 0.02f};
constexpr int kGrabIterations = 1840;
constexpr float kGrabReach = 0.5f;    // x/z
constexpr float kGrabHeight = 1.0f;
constexpr float kGrabFromSpeed = 0.5f;  // m/s forward
constexpr float kReleaseBelowSpeed = -0.3f;
constexpr float kArmDown = -0.01f, kArmSetDown = -0.02f, kArmLow = -0.8f;
constexpr float kDeactivationTime = 5.0f;
constexpr math::Float3 kReleasePush{0.0f, -3.0f, 0.0f};

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

// The three grab points: left, right, and the middle raised.
void GrabPoints(HOBJECT vehicle, math::Float3 (&points)[3]) {
  points[0] = GrabPoint(vehicle, -kGrabSide);
  points[1] = GrabPoint(vehicle, kGrabSide);
  points[2] = GrabPoint(vehicle, 0.0f) + kGrabTopRaise;
}

// Both bounds are positions in the chassis frame, not offsets from the anchor, because the joint's
// frame on the chassis is the identity. Moving the limits therefore moves the place where the bale
// is held.
void SetLinearLimits(btGeneric6DofConstraint* joint, const math::Float3& local, const math::Float3& below,
                     const math::Float3& above) {
  joint->setLinearLowerLimit(ToBt(local - below));
  joint->setLinearUpperLimit(ToBt(local + above));
}

// A vertical segment hits something other than the held bale (and the player).
bool Supported(HOBJECT bale, float x, float z, float from, float to) {
  const math::Float3 a{x, from, z}, b{x, to, z};
  SegmentQuery q;
  q.from = &a;
  q.to = &b;
  q.filter = FilterMeshNotPlayer;
  q.self = bale;
  SegmentHit hit;
  return IntersectSegment(&q, &hit);
}

// Casts five short vertical segments, one at the middle and four around the footprint spanned by
// corners 0 and 6, and sets fGrabFree to 0 on the first hit. With the bottom at 1.0, the middle
// segment runs from 1.16 down to 0.98.
void ProbeUnderBale(HTRUCK& t, HOBJECT bale) {
  const math::Float3 &a = bale->corners[0], &b = bale->corners[6];
  const math::Float3 m = bale->worldCentre;
  const float bottom = std::min(a.y, b.y);
  // Moves a tenth of the way to the centre: a corner at 0 with the centre at 10 gives 1.
  const auto lerp = [](float p, float q) { return p + (q - p) * 0.1f; };
  struct Probe {
    float x, z, above, below;
  };
  const Probe probes[] = {
      {(a.x + b.x) * 0.5f, (a.z + b.z) * 0.5f, 0.16f, 0.02f},
      {lerp(a.x, m.x), lerp(a.z, m.z), 0.18f, 0.04f},
      {lerp(b.x, m.x), lerp(a.z, m.z), 0.18f, 0.04f},
      {a.x, b.z, 0.1f, 0.12f},
      {b.x, b.z, 0.1f, 0.12f},
  };
  for (const Probe& p : probes) {
    // If the arm angle already gave 0, no segment is cast at all.
    if (t.fGrabFree != 1.0f) return;
    if (Supported(bale, p.x, p.z, bottom + p.above, bottom - p.below)) t.fGrabFree = 0.0f;
  }
}

void Hold(HOBJECT vehicle, HTRUCK& t) {
  HOBJECT bale = t.hGrabbed;
  math::Float3 points[3];
  GrabPoints(vehicle, points);
  // The joints keep their anchors on the bale; only the limits follow the tool. Without this
  // refresh the bale would stay where it was taken while the arm moved on.
  for (int k = 0; k < 3; ++k)
    if (t.pGrabJoints[k]) SetLinearLimits(t.pGrabJoints[k], LocalPointOf(vehicle, points[k]), kHoldPlay, kHoldPlay);
  t.fGrabFree = t.fLoaderArmAngle <= kArmDown ? 1.0f : 0.0f;
  ProbeUnderBale(t, bale);
  if (t.fLoaderArmAngle > kArmLow) {
    // With the arm angle above -0.8, something must also lie under the vehicle's own position,
    // from 0.2 above it to 0.14 below, or the grab does not count as free.
    const math::Float3 from = vehicle->position + math::Float3{0.0f, 0.2f, 0.0f};
    const math::Float3 to = from - math::Float3{0.0f, 0.34f, 0.0f};
    SegmentQuery q;
    q.from = &from;
    q.to = &to;
    q.filter = FilterMeshNotPlayer;
    q.self = bale;
    SegmentHit hit;
    if (!IntersectSegment(&q, &hit)) t.fGrabFree = 0.0f;
  }
  // Backing away lets go unless nothing was found under the bale and the arm angle is at most
  // -0.02. At speed -0.5 and angle -0.5 a free bale stays held; at angle 0 it is released.
  if (Player.m_fSpeed < kReleaseBelowSpeed && !(t.fGrabFree == 1.0f && t.fLoaderArmAngle <= kArmSetDown))
    ReleaseGrab(vehicle);
}

void TryGrab(HOBJECT vehicle) {
  const math::Float3 g = GrabPoint(vehicle, 0.0f);
  HOBJECT bale = FindNearestBale(g);
  if (!bale) return;
  const float dx = bale->position.x - g.x, dz = bale->position.z - g.z;
  if (std::sqrt(dx * dx + dz * dz) < kGrabReach && std::fabs(bale->position.y - g.y) < kGrabHeight &&
      Player.m_fSpeed >= kGrabFromSpeed)
    GrabBale(vehicle, bale);
}

}  // namespace

// Ahead and sideways follow the vehicle's orientation, while the 0.3 is added along world up.
// Without a tool the vehicle's own position is the base.
math::Float3 GrabPoint(HOBJECT vehicle, float lateral) {
  HTRUCK* t = TruckOf(vehicle);
  const math::Float3 tool = t && t->hLoaderTool ? t->hLoaderTool->position : vehicle->position;
  const Orientation& o = vehicle->orientation;
  return tool + o.forward * kGrabAhead + o.right * lateral + math::Float3{0.0f, kGrabUp, 0.0f};
}

HOBJECT FindNearestBale(const math::Float3& point) {
  HOBJECT nearest = nullptr;
  float best = 999999.0f;
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes)) {
    if (o.type != OBJ_MESH || !o.bBale) continue;
    const float d = math::Length(o.position - point);
    if (d < best) {
      best = d;
      nearest = &o;
    }
  }
  return nearest;
}

math::Float3 LocalPointOf(HOBJECT vehicle, const math::Float3& point) {
  math::Float3 local = point;
  Engine.WorldToLocal(vehicle, point, &local);
  return local;
}

// Runs the grab for the player's vehicle alone, and only when it has both an arm and a tool.
// Either Hold or TryGrab runs in one call, so a bale taken now is first held on the next one.
void UpdateGrab(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || vehicle != Player.m_hObject || !truck->hLoaderArm || !truck->hLoaderTool) return;
  HTRUCK& t = *truck;
  if (!t.bManureLoader) {
    // Turning bManureLoader off drops a held bale, since Hold would no longer move its limits.
    if (t.hGrabbed) ReleaseGrab(vehicle);
    return;
  }
  CopyObjectAppearance(t.hLoaderArm, vehicle);
  CopyObjectAppearance(t.hLoaderTool, vehicle);
  if (t.hGrabbed) {
    Hold(vehicle, t);
  } else {
    TryGrab(vehicle);
    t.fGrabFree = 1.0f;
  }
}

void GrabBale(HOBJECT vehicle, HOBJECT bale) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->m_carChassis || !bale || !bale->pbtRigidBody || !Physics.m_dynamicsWorld) return;
  HTRUCK& t = *truck;
  // A leftover joint blocks a new grab as well, because the loop below would overwrite its pointer
  // and the joint could no longer be removed.
  if (t.hGrabbed || t.pGrabJoints[0] || t.pGrabJoints[1] || t.pGrabJoints[2]) return;
  math::Float3 points[3];
  GrabPoints(vehicle, points);
  const btTransform frameA = btTransform::getIdentity();
  for (int k = 0; k < 3; ++k) {
    math::Float3 onBale = points[k];
    // The anchor is the spot on the bale that coincides with the grab point now, so each joint
    // starts inside its limits and the bale is not jerked into place.
    Engine.WorldToLocal(bale, points[k], &onBale);
    const btTransform frameB(btQuaternion::getIdentity(), ToBt(onBale));
    // The angular limits stay at Bullet's default, which leaves rotation free; it is the three
    // separate points together that keep the bale from turning.
    auto* joint = new btGeneric6DofConstraint(*t.m_carChassis, *bale->pbtRigidBody, frameA, frameB, k == 0);
    joint->setOverrideNumSolverIterations(kGrabIterations);
    SetLinearLimits(joint, LocalPointOf(vehicle, points[k]), kGrabPlayBelow, kGrabPlayAbove);
    // The second argument turns off collision between the chassis and the bale while they are
    // joined.
    Physics.m_dynamicsWorld->addConstraint(joint, true);
    t.pGrabJoints[k] = joint;
  }
  t.hGrabbed = bale;
  SetHeldMass(bale, false);
}

void ReleaseGrab(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  // Joints are removed before the check for a bale, so they go even when hGrabbed is null.
  for (btGeneric6DofConstraint*& joint : t->pGrabJoints) RemoveJoint(joint);
  HOBJECT bale = t->hGrabbed;
  if (!bale) return;
  SetHeldMass(bale, true);
  Physics.PushObjectBody(bale, &kReleasePush);
  if (bale->pbtRigidBody) bale->pbtRigidBody->setDeactivationTime(kDeactivationTime);
  t->hGrabbed = nullptr;
}

// The joints refer to the bale's rigid body, so they must be gone before that body is. Every
// vehicle is looked at, as the bale does not record its holder.
void ReleaseGrabOf(HOBJECT bale) {
  if (!bale || !bale->bBale) return;
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes))
    if (o.hTruck && o.hTruck->hGrabbed == bale) ReleaseGrab(&o);
}
