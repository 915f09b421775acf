// Attachment bodies and joints: the rigid bodies a vehicle owns besides its
// chassis (physical attachments, a trailer's drawbar, a plough's front body,
// a bale trailer's load limiters) and their removal.
#include <algorithm>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/body_transform.h"
#include "physics/bullet_parts.h"
#include "physics/hitch_joints.h"
#include "physics/physics.h"
#include "player/player.h"

namespace {

// Builds the extra rigid bodies of a vehicle, ties them on with point joints and takes them down
// again. A creation method checks its inputs, works out the placement, makes the body through
// AddBody and stores body and joint in the vehicle's HTRUCK, where the removal methods look for
// them. A parent attachment needs its body before its children get theirs, because their joints
// hold to it. On removal a joint goes before the bodies it connects.
constexpr float kAttachmentMass = 20.0f;
constexpr int kAttachmentIterations = 160;
constexpr float kWobble = 0.1f;  // radians about the attachment's x axis
constexpr uint32_t kDrawbarFlags = 0x1 | 0x80 | 0x1000000;
constexpr uint32_t kDrawbarKind = 8192;
constexpr float kDrawbarMass = 60.0f;
constexpr float kFrontBodyShare = 0.12f;  // of the definition's mass
constexpr int kFrontBodyIterations = 120;
// Start value given to Bullet's idle timer on the drawbar and the front body.
constexpr float kExtraBodyDeactivation = 2.0f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kFrontAngleShare = 0.24f;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

// A failed conversion gives the object's origin, so a joint still gets a defined point.
btVector3 LocalPoint(HOBJECT object, const math::Float3& world) {
  math::Float3 local;
  if (!Engine.WorldToLocal(object, world, &local)) return {0.0f, 0.0f, 0.0f};
  return ToBt(local);
}

// A body of the mass with its inertia, added to the world.
btRigidBody* AddBody(float mass, const btTransform& at, btCollisionShape* shape) {
  // Bullet takes the inertia at construction, hence the shape is asked first. The body owns
  // neither its shape nor its motion state, so both have to be freed apart from it. Callers check
  // m_dynamicsWorld before they come here.
  btVector3 inertia(0.0f, 0.0f, 0.0f);
  shape->calculateLocalInertia(mass, inertia);
  auto* body = new btRigidBody(mass, new btDefaultMotionState(at), shape, inertia);
  Physics.m_dynamicsWorld->addRigidBody(body);
  return body;
}

}  // namespace

void AddAttachmentPhysics(HTRUCK* truck, VehicleDsc* dsc, int32_t index) {
  if (!truck || !dsc || index < 0 || index >= static_cast<int32_t>(kMaxVehicleSlots)) return;
  HTRUCK& t = *truck;
  HOBJECT vehicle = t.hObject;
  HOBJECT attachment = t.hAttachments[index];
  AttachmentSlot slot = dsc->Attachment(static_cast<uint32_t>(index));
  const int32_t parentIndex = slot.iParent;
  HOBJECT parent = vehicle;
  // A parent index that is out of range or has no object falls back to the vehicle itself.
  if (parentIndex >= 0 && parentIndex < static_cast<int32_t>(kMaxVehicleSlots) && t.hAttachments[parentIndex])
    parent = t.hAttachments[parentIndex];
  if (!vehicle || !parent || !attachment || !slot.szSocket[0] || !Physics.m_dynamicsWorld) return;

  // A socket that cannot be read leaves the body at its parent: the values
  // the read would have left are undefined.
  math::Float3 at = parent->position;
  Orientation orientation = parent->orientation;
  if (!Engine.GetObjectSocket(parent, slot.szSocket, &at, &orientation)) {
    Console.PrintStr2("AddAttachmentPhysics failed to read socket ", slot.szSocket);
    at = parent->position;
    orientation = parent->orientation;
  }
  Engine.SetObjectTransform(attachment, at, orientation, true);
  btTransform transform;
  // The body takes the socket's position with the parent's orientation, whereas the mesh was given
  // the socket's own orientation.
  MakeBodyTransform(&transform, at, parent->orientation);

  const math::Float3 size = attachment->localMax - attachment->localMin;
  // Bullet boxes are given by half extents: 0.5 covers the whole mesh, 0.2 gives a box 40 percent
  // as long on each axis. A mesh 2 m wide at scale 1 gets a half width of 1.0 or 0.4.
  const float share = slot.bPhysicsFull ? 0.5f : 0.25f * 0.8f;
  const math::Float3& scale = attachment->scale;
  const btVector3 half(share * scale.x * size.x, share * scale.y * size.y, share * scale.z * size.z);
  math::Float3 centre;
  if (!Engine.GetObjectSocket(attachment, "physics", &centre, nullptr))
    centre = (attachment->worldMin + attachment->worldMax) * 0.5f;

  // m_FailingVehiclePart can force the branch without a shape. The mesh has been placed by then,
  // but neither body nor joint is made.
  auto* box = Physics.m_FailingVehiclePart == VehiclePart::AttachmentBox ? nullptr : new btBoxShape(half);
  if (!box) {
    // Without a shape there is nothing to make a body of.
    Console.Print("!trimeshShape");
    return;
  }
  btRigidBody* body = AddBody(kAttachmentMass, transform, box);
  body->setUserPointer(attachment);
  // The attachment object keeps the shape and the motion state; its body
  // is the vehicle's.
  delete attachment->pbtMotionState;
  // The cast holds because AddBody makes a btDefaultMotionState.
  attachment->pbtMotionState = static_cast<btDefaultMotionState*>(body->getMotionState());
  delete attachment->pbtShape;
  attachment->pbtShape = box;
  t.btAttachments[index] = body;

  btRigidBody* parentBody = t.m_carChassis;
  HOBJECT frameOwner = vehicle;
  // A parent index of 0 or more means a joint to that attachment's body, a negative one the
  // chassis. Body and frame owner have to change together, because the joint point is expressed in
  // the frame owner's space.
  if (parentIndex >= 0) {
    parentBody = t.btAttachments[std::min(parentIndex, static_cast<int32_t>(kMaxVehicleSlots) - 1)];
    frameOwner = parent;
    if (!parentBody) {
      Console.Print("Error! Attachment physics - no parent attachment physics for constraint!");
      Console.Printf("object %s attachment #%d", attachment->szName, index + 1);
      // Unjointed it would fall away from its vehicle: it holds to the chassis.
      parentBody = t.m_carChassis;
      frameOwner = vehicle;
    }
  }
  JointLimits limits;
  // Opens 0.1 rad either way about x and leaves y and z at zero.
  if (slot.wobbly) {
    limits.angularLower = {-kWobble, 0.0f, 0.0f};
    limits.angularUpper = {kWobble, 0.0f, 0.0f};
  }
  t.pAttachmentJoints[index] = AddPointJoint(parentBody, LocalPoint(frameOwner, centre), body,
                                             btVector3(0.0f, 0.0f, 0.0f), limits, kAttachmentIterations);
}

// The mesh comes first because its sockets give the joint points, then the body at the same
// transform, then the hinge. Without a drawbar mesh it returns early, and no body, hinge or thill
// is made.
void EPhysics::CreateTruckDrawbar(VehicleDsc* dsc, HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!dsc || !truck || vehicle->type != OBJ_MESH || !m_dynamicsWorld || !truck->m_carChassis) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *dsc;
  Orientation hingeOrientation = vehicle->orientation;
  // If no socket is named, or it cannot be read, vDrawbarHinge keeps the value it had.
  if (d.szZaczepHitchSocket[0]) {
    math::Float3 world;
    if (Engine.GetObjectSocket(vehicle, d.szZaczepHitchSocket, &world, &hingeOrientation))
      t.vDrawbarHinge = FromBt(LocalPoint(vehicle, world));
    else
      Console.PrintStr2("Can't read zaczep socket ", d.szZaczepHitchSocket);
  }
  const math::Float3 origin{0.0f, 0.0f, 0.0f};
  t.hDrawbar = Engine.CreateObject(OBJ_MESH, d.szZaczepPrefab, kDrawbarFlags, 0, &origin, nullptr, nullptr);
  if (!t.hDrawbar) return;
  Engine.SetObjectFlags3(t.hDrawbar, kDrawbarKind, kDrawbarKind);
  math::Float3 world;
  if (Engine.GetObjectSocket(t.hDrawbar, d.szZaczepTrailerSocket, &world, nullptr))
    t.vDrawbarOwnHinge = FromBt(LocalPoint(t.hDrawbar, world));
  if (Engine.GetObjectSocket(t.hDrawbar, d.szZaczepTractorSocket, &world, nullptr))
    t.vDrawbarHitch = FromBt(LocalPoint(t.hDrawbar, world));
  math::Float3 at;
  // Subtracting the drawbar's own hinge brings the two hinge points together. With the vehicle's
  // at (0, 0.5, 3) and the drawbar's at (0, 0, -1), the mesh origin goes to (0, 0.5, 4) in the
  // vehicle's space.
  Engine.LocalToWorld(vehicle, t.vDrawbarHinge - t.vDrawbarOwnHinge, &at);
  Engine.SetObjectTransform(t.hDrawbar, at, hingeOrientation, false);

  // A Bullet box is centred on its body's origin. The compound lets this bar, 0.2 by 0.2 by 2, sit
  // 0.6 up and 0.4 forward of the mesh origin.
  auto* compound = new btCompoundShape(true, 0);
  compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, 0.6f, 0.4f)),
                          new btBoxShape(btVector3(0.1f, 0.1f, 1.0f)));
  btTransform transform;
  MakeBodyTransform(&transform, at, hingeOrientation);
  t.btDrawbar = AddBody(kDrawbarMass, transform, compound);
  t.btDrawbar->setDamping(0.12f, 0.6f);
  t.btDrawbar->setDeactivationTime(kExtraBodyDeactivation);
  // Points at the vehicle, not at the drawbar mesh, so a lookup from this body leads to the
  // vehicle.
  t.btDrawbar->setUserPointer(vehicle);
  JointLimits limits;
  // About 7 degrees either way about x and 86 about y, with no turn about z.
  limits.angularLower = {-0.12f, -1.5f, 0.0f};
  limits.angularUpper = {0.12f, 1.5f, 0.0f};
  t.pDrawbarHinge =
      AddPointJoint(t.m_carChassis, ToBt(t.vDrawbarHinge), t.btDrawbar, ToBt(t.vDrawbarOwnHinge), limits, 0);

  // The thill is a mesh without a body; failing to create it is logged and leaves the drawbar in
  // place.
  if (d.szThillPrefab[0]) {
    t.hThillMesh = Engine.CreateObject(OBJ_MESH, d.szThillPrefab, kDrawbarFlags, 0, &origin, nullptr, nullptr);
    if (!t.hThillMesh) Console.PrintStr2("FAILED creating thill ", d.szThillPrefab);
  }
}

void EPhysics::AddFrontPistonBody(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || vehicle->type != OBJ_MESH || !truck->bPlug || !truck->hFurrowAtt || !truck->pDsc ||
      !truck->m_carChassis || !m_dynamicsWorld)
    return;
  HTRUCK& t = *truck;
  HOBJECT furrow = t.hFurrowAtt;
  const btVector3 half(1.7f * t.vBoxHalf.x, t.vBoxHalf.y, (furrow->localMax.z - furrow->localMin.z) * 0.5f);
  // Zero at a plough angle of pi/2. At pi it is 1.5708 * 0.24 = 0.377 rad, at 0 the same with a
  // minus sign.
  const float a = (t.fPloughAngle - kHalfPi) * kFrontAngleShare;
  t.fPloughFrontAngle = a;
  Orientation orientation = vehicle->orientation;
  orientation.RotateAboutUp(-a);
  const Orientation& v = vehicle->orientation;
  // Sets the box behind the chassis box, front face to rear face, then shifts it sideways by half
  // its length times the angle, which stands in for the sine at small angles. With vBoxHalf.z 1
  // and half.z 1.5 the centre lies 2.5 back and, at 0.377 rad, 0.57 aside.
  const math::Float3 at = vehicle->position + v.right * t.vBoxOffset.x + v.up * t.vBoxOffset.y +
                          v.forward * t.vBoxOffset.z - v.forward * (t.vBoxHalf.z + half.z()) -
                          v.right * (half.z() * a);
  btTransform transform;
  MakeBodyTransform(&transform, at, orientation);
  t.btFP = AddBody(kFrontBodyShare * t.pDsc->Mass, transform, new btBoxShape(half));
  t.btFP->setDamping(0.22f, 0.79f);
  t.btFP->setDeactivationTime(kExtraBodyDeactivation);
  t.btFP->setUserPointer(vehicle);
  JointLimits limits;
  // Nearly a lock: the turn about y may leave a by 0.01 rad, so the joint holds the angle worked
  // out in this call.
  limits.angularLower = {-0.01f, a - 0.01f, -0.02f};
  limits.angularUpper = {0.01f, a + 0.01f, 0.02f};
  // The body's own anchor lies 0.1 beyond its front face, which keeps that face a little off the
  // joint point.
  t.pFPJoint = AddPointJoint(t.m_carChassis, btVector3(0.0f, t.vBoxOffset.y, -t.vBoxHalf.z), t.btFP,
                             btVector3(0.0f, 0.0f, half.z() + 0.1f), limits, kFrontBodyIterations);
}

// Nothing in this system forms a linked-tool link; one that exists is
// undone on both sides.
void DetachLinkedTool(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->hLinkedTool) return;
  HOBJECT tool = t->hLinkedTool;
  t->hLinkedTool = nullptr;
  if (HTRUCK* other = TruckOf(tool)) other->hLinkedTool = nullptr;
  // Both vehicles are parked, except the one the player has.
  for (HOBJECT o : {vehicle, tool})
    if (o != Player.m_hObject) Physics.SetTruckParked(o, true, false);
}

void EPhysics::RemoveTruckDrawbar(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t) return;
  Engine.DeleteObject(t->hThillMesh);
  t->hThillMesh = nullptr;
  // The hinge refers to the drawbar body, and deleting a body under a live Bullet constraint would
  // leave the solver with a dangling pointer.
  RemoveJoint(t->pDrawbarHinge);
  RemoveOwningBody(t->btDrawbar);
  Engine.DeleteObject(t->hDrawbar);
  t->hDrawbar = nullptr;
}

void EPhysics::RemoveFrontPistonBody(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t) return;
  RemoveJoint(t->pFPJoint);
  RemoveOwningBody(t->btFP);
}

void EPhysics::RemoveTruckVerticalLimits(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t) return;
  // Joints, then bodies, then shapes and motion states: at each stage the things still in use by
  // the earlier ones are left for later.
  for (btGeneric6DofConstraint*& joint : t->pVerticalLimiterJoints) RemoveJoint(joint);
  RemoveBody(t->PhysLimitVertical0);
  RemoveBody(t->PhysLimitVertical1);
  for (int i = 0; i < 2; ++i) {
    // Deleting null does nothing, and clearing the pointers keeps a second call from freeing them
    // twice.
    delete t->pVerticalLimiterShapes[i];
    t->pVerticalLimiterShapes[i] = nullptr;
    delete t->pVerticalLimiterStates[i];
    t->pVerticalLimiterStates[i] = nullptr;
  }
}
