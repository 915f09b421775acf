// Rigid bodies of engine objects: the makers, moving and removing bodies,
// pushes, and the collision trunks lent to the trees nearest the player.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "render/mesh_mgr.h"

namespace {

constexpr uint32_t FLAG_KIND_BODY = 0x1000000;  // set with a body made by kind
constexpr uint32_t FLAG_KIND_CLEARED = 0x4;     // cleared with it
constexpr float kStaticBoxMass = 0.01f;
constexpr float kStaticKindMass = 0.00001f;
constexpr float kSmallestBoxSize = 0.12f;
constexpr float kBaleMass = 60.0f;
constexpr float kDegreesToRadians = 0.017453292f;
// Tree proxies: a 16 m trunk of radius 1, waiting 100 m down while free.
const btVector3 kTrunkHalfExtents(1.0f, 8.0f, 1.0f);
constexpr float kTrunkMargin = 0.1f;
const btVector3 kProxyParking(0.0f, -100.0f, 0.0f);
constexpr float kTreeProxyReach = 40.0f;
constexpr float kTreeProxyInterval = 0.3f;  // and up to as much again at random

// The collision arrays of a mesh as the library reads them, and the BVH
// shape over them; the mesh record keeps both.
struct MeshTriangles final : MeshPhysicsPart {
  // The library is given pointers into the mesh's own vectors, not copies, so neither vector may
  // be resized or freed while the shape is in use. Three indices make a triangle: 36 indices give
  // 12.
  explicit MeshTriangles(strMesh& mesh)
      : array(static_cast<int>(mesh.pPhysIndices.size() / 3), reinterpret_cast<int*>(mesh.pPhysIndices.data()),
              3 * sizeof(uint32_t), static_cast<int>(mesh.pPhysVertices.size()),
              reinterpret_cast<btScalar*>(mesh.pPhysVertices.data()), sizeof(PhysVertex)) {}
  btTriangleIndexVertexArray array;
};
struct MeshBvh final : MeshPhysicsPart {
  // The two corners are the range in which the library quantizes its tree. SharedMeshShape passes
  // the world's limits, so they do not depend on the mesh.
  MeshBvh(btTriangleIndexVertexArray* triangles, const btVector3& min, const btVector3& max)
      : shape(triangles, true, min, max, true) {}
  btBvhTriangleMeshShape shape;
};

// The first call builds the shape and later calls return the same one, so many bodies can stand on
// one shape. It belongs to the mesh and is not put into an object's pbtShape, which is why
// RemoveObjectBody leaves it alone.
btBvhTriangleMeshShape* SharedMeshShape(strMesh* mesh) {
  if (!mesh->pPhysShape) {
    auto triangles = std::make_unique<MeshTriangles>(*mesh);
    mesh->pPhysShape =
        std::make_unique<MeshBvh>(&triangles->array, ToBt(Physics.m_vWorldMin), ToBt(Physics.m_vWorldMax));
    // Moving the pointer does not move the triangles themselves, so the address the shape was
    // built with stays good.
    mesh->pPhysMeshInterface = std::move(triangles);
  }
  return &static_cast<MeshBvh*>(mesh->pPhysShape.get())->shape;
}

bool IsLiveObject(HOBJECT object) { return object && object->bUsed; }

bool RequireWorld() {
  if (Physics.m_dynamicsWorld) return true;
  Console.Print("!m_dynamicsWorld - CRASH in 3... 2... 1...");
  return false;
}

// The object's body at its placement, with the shape the world sees; a
// body marked static is made without mass, so that it cannot fall away
// from an object that never follows it.
btRigidBody* AttachBody(HOBJECT object, btCollisionShape* shape, float mass, float inertiaMass, bool isStatic) {
  btTransform transform;
  MakeBodyTransform(&transform, object->position, object->orientation);
  object->pbtMotionState = new btDefaultMotionState(transform);
  btVector3 inertia(0.0f, 0.0f, 0.0f);
  // inertiaMass is separate from mass so that a body can weigh one figure and resist turning like
  // a heavier one. A static body keeps zero for both, which the library takes as immovable.
  if (!isStatic) shape->calculateLocalInertia(inertiaMass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(isStatic ? 0.0f : mass, object->pbtMotionState, shape, inertia);
  object->pbtRigidBody = new btRigidBody(info);
  // Leads from a body met in the world back to its engine object.
  object->pbtRigidBody->setUserPointer(object);
  Physics.m_dynamicsWorld->addRigidBody(object->pbtRigidBody);
  object->bStaticBody = isStatic;
  return object->pbtRigidBody;
}

btVector3 Scaled(const math::Float3& v, const math::Float3& scale, float factor) {
  return {v.x * scale.x * factor, v.y * scale.y * factor, v.z * scale.z * factor};
}

// The body's shape by kind; null for a kind that makes none or a hull that
// cannot be had (logged).
btCollisionShape* KindShape(HOBJECT object, const BodyParams& params) {
  // Without a mesh the shapes are sized from the object's scale alone.
  const strMesh* mesh = object->pStrMesh;
  const math::Float3 size = mesh ? mesh->vMax - mesh->vMin : math::Float3{1.0f, 1.0f, 1.0f};
  switch (params.nKind) {
    case 1: {
      btVector3 half = Scaled(size, object->scale, 0.5f);
      // Thin meshes are thickened: a plank of 2.0 x 0.1 x 0.3 at scale 1 has half extents 1.0,
      // 0.05 and 0.15, which become 1.0, 0.1 and 0.26.
      if (mesh) half = btVector3(std::max(half.x(), 0.26f), std::max(half.y(), 0.1f), std::max(half.z(), 0.26f));
      return new btBoxShape(half);
    }
    case 2: {
      // These are half extents, with the cylinder's axis along y. A bale is made a little smaller
      // than its mesh: 1.5 wide gives 0.72 instead of 0.75.
      const math::Float3 factor = object->bBale ? math::Float3{0.48f, 0.45f, 0.48f} : math::Float3{0.5f, 0.5f, 0.5f};
      const math::Float3 extent{size.x * factor.x, size.y * factor.y, size.z * factor.z};
      return new btCylinderShape(Scaled(extent, object->scale, 1.0f));
    }
    case 3:
      // Half the diagonal of the scaled box, so the sphere encloses it: a size of 2 x 2 x 1 gives
      // a radius of 1.5.
      return new btSphereShape(mesh ? Scaled(size, object->scale, 0.5f).length() : 1.0f);
    case 4: {
      HOBJECT hull = Engine.FindOrCreateMeshObject(params.szHullMesh);
      if (!hull) {
        Console.PrintStr2("FATAL - cannot create physics object ", params.szHullMesh);
        return nullptr;
      }
      if (!hull->pStrMesh) {
        Console.PrintStr3("Fatal: ", hull->szName, " -> strMeshMgr=NULL!");
        return nullptr;
      }
      if (hull->pStrMesh->pPhysVertices.empty()) {
        Console.PrintStr2("Fatal: !esm->vert dla ", params.szHullMesh);
        return nullptr;
      }
      auto* shape = new btConvexHullShape;
      // With false the bounds are not worked out again at each point; the one recalcLocalAabb
      // after the loop does it, and without it they would not cover the hull.
      for (const PhysVertex& v : hull->pStrMesh->pPhysVertices) shape->addPoint(btVector3(v.x, v.y, v.z), false);
      shape->recalcLocalAabb();
      return shape;
    }
    default:
      return nullptr;
  }
}

// The settings of a body made by kind.
void SetUpKindBody(btRigidBody* body, HOBJECT object, int32_t kind) {
  const bool bale = object->bBale;
  switch (kind) {
    case 1:
      // Adding a body to the world gives it the world's gravity, so a gravity of its own must be
      // set afterwards. CreateObjectBody therefore calls this after AttachBody.
      body->setGravity(btVector3(0.0f, -10.0f, 0.0f));
      body->applyGravity();
      if (object->bContents || bale || object->bGrassHay) {
        // Damping is the share of speed lost in a second: 0.5 leaves half of it, the 0.9 below
        // only a tenth.
        body->setDamping(0.5f, 0.5f);
      } else {
        body->setDamping(0.9f, 0.9f);
        body->setFriction(50.0f);
      }
      break;
    case 2:
      body->setFriction(bale ? 290.0f : 2.0f);
      body->setDamping(bale ? 0.4f : 0.3f, bale ? 0.75f : 0.4f);
      break;
    case 3:
      body->setDeactivationTime(5.0f);
      body->setDamping(0.5f, 0.5f);
      break;
    case 4:
      body->setRestitution(0.0f);
      body->setDeactivationTime(bale ? 15.0f : 5.0f);
      body->setFriction(bale ? 590.0f : 2.0f);
      body->setDamping(bale ? 0.96f : 0.4f, bale ? 0.95f : 0.5f);
      break;
  }
}

// A static body's motion state moves with it (the world reads a kinematic
// body from there).
void PlaceBody(btRigidBody* body, btMotionState* motionState, const btTransform& transform) {
  if (motionState) motionState->setWorldTransform(transform);
  body->setWorldTransform(transform);
  // Segment queries see the body where it now stands, before the next step.
  if (Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->updateSingleAabb(body);
}

}  // namespace

// The body belongs to the object, while the triangles come from the source's mesh when a source is
// given.
void EPhysics::AddStaticMeshBody(HOBJECT object, HOBJECT source) {
  if (!IsLiveObject(object) || object->type != OBJ_MESH) return;
  // These refusals come before the removal, so a refused object keeps the body it has. From the
  // next line on, a failure leaves it with none.
  if (GetVehicleDscByName(object->szFileName) || (object->flags & FLAG_NO_BODY)) return;
  RemoveObjectBody(object);
  const HOBJECT owner = source ? source : object;
  strMesh* mesh = owner->pStrMesh;
  if (!mesh) {
    Console.PrintStr3("Fatal: ", object->szName, " -> strMeshMgr=NULL!");
    return;
  }
  if (mesh->pPhysVertices.empty() || mesh->pPhysIndices.size() < 3) {
    // A mass of 0 is below kStaticBoxMass, so the box is static as well. It is sized from the
    // object's own bounds, not from the source's.
    AddBoxBody(object, 0.0f);
    Console.PrintStr3("Warning: ", owner->szFileName, " -> !vert || !indices, turned into box physics.");
    return;
  }
  if (!RequireWorld()) return;
  btRigidBody* body = AttachBody(object, SharedMeshShape(mesh), 0.0f, 0.0f, true);
  body->setFriction(object->bTerrainMesh ? 2.0f : 2.7f);
}

void EPhysics::AddBoxBody(HOBJECT object, float mass) {
  if (!IsLiveObject(object) || object->type != OBJ_MESH || (object->flags & FLAG_NO_BODY)) return;
  RemoveObjectBody(object);
  if (!RequireWorld()) return;
  const math::Float3 size = object->localMax - object->localMin;
  // The box is built from full sizes and the scaling below halves them: a size of 2.0 at scale 1.5
  // gives a half extent of 1.5. The minimum applies before scaling, so a sheet 0.01 thick at scale
  // 1 becomes 0.12 thick.
  auto* box = new btBoxShape(btVector3(std::max(size.x, kSmallestBoxSize), std::max(size.y, kSmallestBoxSize),
                                       std::max(size.z, kSmallestBoxSize)));
  box->setLocalScaling(Scaled({1.0f, 1.0f, 1.0f}, object->scale, 0.5f));
  // A box shape is always centred on its own origin; as a child of a compound it can stand off the
  // object's origin.
  auto* compound = new btCompoundShape(true, 0);
  btTransform centre;
  centre.setIdentity();
  // The box's centre scales with it; unscaled, a scaled mesh whose box is
  // off its origin would stand beside its body.
  centre.setOrigin(Scaled((object->localMin + object->localMax) * 0.5f, object->scale, 1.0f));
  compound->addChildShape(centre, box);
  // The compound does not own its child, so the object keeps both pointers and RemoveObjectBody
  // frees each.
  object->pbtShape = box;
  object->pbtCompound = compound;
  AttachBody(object, compound, mass, mass, mass < kStaticBoxMass)->setFriction(0.21f);
}

// Static and centred on the object's origin, unlike AddBoxBody, which follows the mesh bounds. The
// extents go through the same halving: 2.0 at scale 1 reaches 1.0 to either side.
void EPhysics::AddSkinMeshBoxBody(HOBJECT object, const math::Float3& halfExtents) {
  if (!IsLiveObject(object) || object->type != OBJ_SKINNED) return;
  RemoveObjectBody(object);
  if (!RequireWorld()) return;
  auto* box = new btBoxShape(ToBt(halfExtents));
  box->setLocalScaling(Scaled({1.0f, 1.0f, 1.0f}, object->scale, 0.5f));
  auto* compound = new btCompoundShape(true, 0);
  compound->addChildShape(btTransform::getIdentity(), box);
  object->pbtShape = box;
  object->pbtCompound = compound;
  AttachBody(object, compound, 0.0f, 0.0f, true)->setFriction(0.21f);
}

// The old body goes before type and kind are checked, so a call with a kind outside 1 to 4 leaves
// the object without a body.
void EPhysics::CreateObjectBody(HOBJECT object, const BodyParams* params) {
  if (!IsLiveObject(object)) return;
  const BodyParams p = params ? *params : BodyParams{};
  RemoveObjectBody(object);
  // Has to come before the shape, mass and settings are chosen, since all of them read bBale. The
  // mark is set even when no body follows.
  if (ContainsNoCase(object->szFileName, "hay.x")) object->bBale = true;
  if (object->type != OBJ_MESH || p.nKind < 1 || p.nKind > 4) return;
  if (!RequireWorld()) return;
  btCollisionShape* shape = KindShape(object, p);
  if (!shape) return;
  object->pbtShape = shape;
  // Bales weigh 60 kg whatever the block says; they and grass bales turn
  // as if six times heavier.
  const bool forcedMass = object->bBale && (p.nKind == 2 || p.nKind == 4) && !p.bOwnBaleMass;
  // A bale of kind 2 given as 200 kg weighs 60 and turns like 360; with bOwnBaleMass it weighs 200
  // and turns like 1200. A plain box of 10 kg turns like 12, while a sphere uses its mass as it
  // is.
  const float mass = forcedMass ? kBaleMass : p.fMass;
  const bool heavyTurn = p.nKind != 1 && p.nKind != 3 && (object->bBale || (p.nKind == 2 && object->bGrassHay));
  const float inertiaMass = p.nKind == 3 ? mass : (heavyTurn ? 6.0f : 1.2f) * mass;
  // The limit is applied to the mass after the bale rule, so a bale forced to 60 kg is dynamic
  // even when the block says 0.
  btRigidBody* body = AttachBody(object, shape, mass, inertiaMass, mass < kStaticKindMass);
  SetUpKindBody(body, object, p.nKind);
  Engine.SetObjectFlags(object, FLAG_KIND_BODY, FLAG_KIND_BODY | FLAG_KIND_CLEARED);
}

void EPhysics::SetPosAndRot(HOBJECT object, const math::Float3& position, const Orientation& orientation) {
  if (!object || !object->pbtRigidBody) return;
  if (object->bDebugMark) Console.PrintStr2("DEBUG: Physics.SetPosAndRot ", object->szName);
  Orientation turned = orientation;
  const math::Float3& angles = object->fActionAngles;
  if (angles.x != 0.0f || angles.y != 0.0f || angles.z != 0.0f) {
    // The action angles are degrees on top of the given orientation. The axes are copied before
    // the first turn, so all three turns are about the original axes and not about ones already
    // turned.
    math::Float3 forward = orientation.forward, right = orientation.right, up = orientation.up;
    turned.RotateAboutAxis(angles.x * kDegreesToRadians, &forward);
    turned.RotateAboutAxis(angles.y * kDegreesToRadians, &right);
    turned.RotateAboutAxis(angles.z * kDegreesToRadians, &up);
  }
  btRigidBody* body = object->pbtRigidBody;
  // The first move of a static body makes it kinematic, so the world expects it to move and
  // carries its motion into contacts. Placing during a load leaves it static. RemoveObjectBody
  // clears the mark, so a new body starts out static again.
  if (object->bStaticBody && !object->bKinematic && !SaveMgr.m_bLoading) {
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    object->bKinematic = true;
  }
  btTransform transform;
  MakeBodyTransform(&transform, position, turned);
  // Only a static body's motion state is written; for a dynamic one just the body's own transform
  // changes.
  PlaceBody(body, object->bStaticBody ? object->pbtMotionState : nullptr, transform);
}

// The order matters: constraints refer to the body, and the body to its motion state and shape, so
// each goes before what it uses. With every pointer cleared, a second call does nothing, and the
// makers can call this on any object.
void EPhysics::RemoveObjectBody(HOBJECT object) {
  if (!object) return;
  // Without a world (it was left) everything is only freed.
  for (btTypedConstraint*& constraint : object->pbtConstraint) {
    if (!constraint) continue;
    if (m_dynamicsWorld) m_dynamicsWorld->removeConstraint(constraint);
    delete constraint;
    constraint = nullptr;
  }
  if (object->pbtRigidBody) {
    if (m_dynamicsWorld) m_dynamicsWorld->removeRigidBody(object->pbtRigidBody);
    delete object->pbtRigidBody;
    object->pbtRigidBody = nullptr;
  }
  delete object->pbtMotionState;
  object->pbtMotionState = nullptr;
  if (object->pbtCompound) {
    // Takes the child out first, so that the compound holds no pointer to a shape about to be
    // deleted.
    if (object->pbtShape) object->pbtCompound->removeChildShape(object->pbtShape);
    delete object->pbtCompound;
    object->pbtCompound = nullptr;
  }
  delete object->pbtShape;
  object->pbtShape = nullptr;
  object->bStaticBody = object->bKinematic = false;
}

namespace {

void PlaceVehicleBody(HOBJECT object, float drop) {
  if (!object || !object->hTruck || !object->pbtRigidBody || !Physics.m_dynamicsWorld) return;
  btTransform transform;
  MakeBodyTransform(&transform, object->position - math::Float3{0.0f, drop, 0.0f}, object->orientation);
  object->pbtRigidBody->setWorldTransform(transform);
  Physics.m_dynamicsWorld->updateSingleAabb(object->pbtRigidBody);  // a sleeping body's bounds are not refreshed by the step
  // Drops the contacts cached at the old place, which would otherwise still act on the body after
  // the jump.
  Physics.m_dynamicsWorld->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
      object->pbtRigidBody->getBroadphaseHandle(), Physics.m_dispatcher);
}

}  // namespace

void EPhysics::SyncBodyToObject(HOBJECT object) { PlaceVehicleBody(object, 0.0f); }
// Only the body goes down: an object at height 2 keeps its place while its body stands at -8.
void EPhysics::SinkObjectBody(HOBJECT object) { PlaceVehicleBody(object, 10.0f); }

// The weight stays 60 kg either way; only the resistance to turning changes. 360 and 72 are 6 and
// 1.2 times 60, the factors CreateObjectBody uses.
void SetHeldMass(HOBJECT object, bool heavy) {
  if (!object || !object->pbtRigidBody || !object->pbtShape) return;
  btVector3 inertia(0.0f, 0.0f, 0.0f);
  object->pbtShape->calculateLocalInertia(heavy ? 360.0f : 72.0f, inertia);
  object->pbtRigidBody->setMassProps(kBaleMass, inertia);
}

// Without an impulse the body gets a slight downward nudge.
void EPhysics::PushObjectBody(HOBJECT object, const math::Float3* impulse) {
  if (!object || !object->pbtRigidBody) return;
  const math::Float3 push = impulse ? *impulse : math::Float3{0.0f, -0.1f, 0.0f};
  // An impulse alone does not wake a sleeping body.
  object->pbtRigidBody->activate(false);
  const float x = RandomFloat(0.06f), y = RandomFloat(0.06f), z = RandomFloat(0.06f);
  // The small random offset from the centre adds a little spin, so that equal pushes do not all
  // end alike.
  object->pbtRigidBody->applyImpulse(ToBt(push), btVector3(x, y, z));
}

// Acts on the truck's chassis body, not on pbtRigidBody, and through its centre, so it adds no
// spin.
void PushTruckChassis(HOBJECT vehicle, const math::Float3& impulse) {
  btRigidBody* chassis = vehicle && vehicle->hTruck ? vehicle->hTruck->m_carChassis : nullptr;
  if (!chassis) return;
  chassis->activate(true);
  chassis->applyCentralImpulse(ToBt(impulse));
}

// The point is in world coordinates. With the centre at (10, 1, 5) and the point at (10, 1, 7) the
// arm is (0, 0, 2), so an upward impulse tips the body about the x axis. An object that has both a
// body and a chassis gets the full impulse on each.
void ApplyImpulseAtPoint(HOBJECT object, const math::Float3& point, const math::Float3& impulse) {
  if (!object || object->bStaticBody) return;
  btRigidBody* chassis = object->hTruck ? object->hTruck->m_carChassis : nullptr;
  for (btRigidBody* body : {object->pbtRigidBody, chassis}) {
    if (!body) continue;
    body->activate(false);
    // The library takes the point from the body's centre along the world's
    // axes; in the object's own axes a turned or scaled body would turn the
    // wrong way.
    body->applyImpulse(ToBt(impulse), ToBt(point) - body->getCenterOfMassPosition());
  }
}

// An estimate from distance alone; the library's contacts are not asked. Radii below 1 count as 1:
// radii of 2 and 3 touch within 3.5, two of 0.5 within 1.4. The point is the middle between the
// two positions and is written only on success.
bool EPhysics::GetTouchPoint(HOBJECT a, HOBJECT b, math::Float3* point) {
  if (!a || !b || !a->pbtRigidBody || !b->pbtRigidBody) return false;
  const float reach = 0.7f * (std::max(a->fRadius, 1.0f) + std::max(b->fRadius, 1.0f));
  if (math::Length(a->position - b->position) >= reach) return false;
  if (point) *point = (a->position + b->position) * 0.5f;
  return true;
}

// A static body that SetPosAndRot has made kinematic counts as dynamic here.
bool EPhysics::IsBodyDynamic(HOBJECT object) const {
  return object && object->pbtRigidBody && (!object->bStaticBody || object->bKinematic);
}

// --- tree proxies ---

void EPhysics::CreateTreeProxies() {
  // Frees an earlier set first; the loop below would overwrite its pointers.
  ReleaseTreeProxies();
  if (!m_dynamicsWorld) return;
  for (TreeProxy& proxy : m_TreeProxies) {
    proxy.pShape = new btCylinderShape(kTrunkHalfExtents);
    proxy.pShape->setMargin(kTrunkMargin);
    proxy.pMotionState = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), kProxyParking));
    // Zero mass makes the trunk static: vehicles are stopped by it and cannot push it.
    proxy.pBody = new btRigidBody(0.0f, proxy.pMotionState, proxy.pShape);
    proxy.pBody->setFriction(0.21f);
    m_dynamicsWorld->addRigidBody(proxy.pBody);
  }
}

void EPhysics::ReleaseTreeProxies() {
  for (TreeProxy& proxy : m_TreeProxies) {
    if (proxy.pBody && m_dynamicsWorld) m_dynamicsWorld->removeRigidBody(proxy.pBody);
    delete proxy.pBody;
    delete proxy.pShape;
    delete proxy.pMotionState;
    // The emptied record also stops UpdateTreeProxies, which looks for the first proxy's body.
    proxy = TreeProxy{};
  }
}

void EPhysics::UpdateTreeProxies() {
  m_fTreeProxyTimer -= m_fPhysicsFrameTime;
  // The first body stands for all, since they are made and released together.
  if (m_fTreeProxyTimer > 0.0f || !m_TreeProxies[0].pBody) return;
  // The next round comes 0.3 to 0.6 later, so the object scan does not run at every step.
  m_fTreeProxyTimer = kTreeProxyInterval + RandomFloat(kTreeProxyInterval);
  // Each round starts afresh, so a tree that was cut or left behind loses its proxy.
  for (TreeProxy& proxy : m_TreeProxies) proxy.hTree = nullptr;
  int taken = 0;
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed || !o.bTree || !o.bTallTree || o.bCut || o.fPlayerDistance > kTreeProxyReach) continue;
    if (taken < kTreeProxies) {
      m_TreeProxies[taken++].hTree = &o;
      continue;
    }
    // Reached only once each proxy has a tree, so hTree is not null here.
    for (TreeProxy& proxy : m_TreeProxies)
      if (proxy.hTree->fPlayerDistance > o.fPlayerDistance) {
        proxy.hTree = &o;
        break;
      }
  }
  for (TreeProxy& proxy : m_TreeProxies) {
    // A proxy no tree takes goes back below the world: left where it was,
    // it would still block the way after its tree is gone.
    const btVector3 at = proxy.hTree ? ToBt(proxy.hTree->position) : kProxyParking;
    // The trunk is centred on the tree's position: 8 m of it stand above that point and 8 m below.
    PlaceBody(proxy.pBody, proxy.pMotionState, btTransform(btQuaternion::getIdentity(), at));
    // A query that hits the trunk finds the tree through this pointer, and null on a parked one.
    proxy.pBody->setUserPointer(proxy.hTree);
    // Makes ApplyImpulseAtPoint pass the tree over.
    if (proxy.hTree) proxy.hTree->bStaticBody = true;
  }
}
