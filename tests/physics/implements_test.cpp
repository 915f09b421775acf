// Attachment bodies, hook couplings by kind, the front three-point hitch,
// the reversible plough's state machine and friction, and the fertiliser
// spreader's field work: records and joints checked without driving.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "physics/hitching.h"
#include "physics/three_point.h"
#include "physics/truck_features.h"
#include "render/fx.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/hud_messages.h"
#include "world/field_mgr.h"

namespace {

using physics_testing::BoxMeshX;
using physics_testing::ExpectNear;
using physics_testing::VehicleTest;

constexpr const char* kCartMesh = "vehicles\\cart.x";
constexpr float kFrame = 1.0f / 60.0f;

// Looks through every console slot for a line equal to the whole text, so an expected message must
// be spelled out in full; a fragment does not match.
bool Logged(const std::string& line) {
  for (int i = 0; i < EConsole::kLines; ++i)
    if (line == Console.GetLine(i)) return true;
  return false;
}

// Null for a missing joint as well as for one of another type, so asserting the result true checks
// both at once and makes the cast valid.
btGeneric6DofConstraint* D6(btTypedConstraint* joint) {
  return joint && joint->getConstraintType() == D6_CONSTRAINT_TYPE ? static_cast<btGeneric6DofConstraint*>(joint)
                                                                   : nullptr;
}

// Reads one corner of a joint's limits, with x, y, z as pitch, yaw, roll in radians when angular.
// The result of the cast is not checked here, so a test first asserts that the joint is a
// six-degree one.
btVector3 Limit(btTypedConstraint* joint, bool angular, bool upper) {
  btVector3 v;
  btGeneric6DofConstraint* d6 = D6(joint);
  if (angular)
    upper ? d6->getAngularUpperLimit(v) : d6->getAngularLowerLimit(v);
  else
    upper ? d6->getLinearUpperLimit(v) : d6->getLinearLowerLimit(v);
  return v;
}

// The body's shape must be a box, as the cast is unchecked. Bullet keeps a box's dimensions less
// its collision margin, so the margin is added back to compare with the mesh's bounds.
btVector3 HalfExtents(const btRigidBody* body) {
  return static_cast<const btBoxShape*>(body->getCollisionShape())->getHalfExtentsWithMargin();
}

}  // namespace

class Implements : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    // The update functions called directly take their time step from here; without a set value the
    // phases and timers the tests count would depend on whatever ran before.
    Physics.m_fPhysicsFrameTime = kFrame;
  }
  // A wheelless cart 2 long, its sockets at its corners.
  VehicleDsc& DefineCart(const char* mesh = kCartMesh) {
    VehicleDsc& d = Define(mesh);
    d.przyczepa = 1;
    return d;
  }
  // Serves for towers too: what a vehicle is comes from the flags of the definition registered for
  // its mesh, while the box stays 2 x 1 x 2.
  HOBJECT AddCart(const char* mesh, const math::Float3& at) {
    return AddVehicle(mesh, at, {-1.0f, -0.5f, -1.0f}, {1.0f, 0.5f, 1.0f});
  }
  // Attachment i of the definition: the mesh at the vehicle's socket.
  void DefineAttachment(VehicleDsc& d, uint32_t i, const char* socket, int32_t parent) {
    // The slot is held by value, yet the tests rely on writes through it reaching the definition,
    // just as they write flags through the temporary that d.Attachment(i) returns.
    AttachmentSlot slot = d.Attachment(i);
    std::strcpy(slot.szMesh, "vehicles\\arm.x");
    std::strcpy(slot.szSocket, socket);
    slot.iParent = parent;
    // Covers the highest slot used so far, so slots may be defined in any order, and redefining a
    // lower one does not shrink the count.
    d.dwAttachments = std::max(d.dwAttachments, i + 1);
  }
};

// The box is the mesh bounds times scale (full) or 40 % of them per axis;
// every attachment body weighs 20 and holds by a 160-iteration joint.
TEST_F(Implements, AttachmentBodiesAreBoxesOfTheirMeshAndHoldToTheirParents) {
  game.Write("vehicles/arm.x", BoxMeshX({-0.5f, -0.25f, -1.0f}, {0.5f, 0.25f, 1.0f}));  // size 1 x 0.5 x 2
  VehicleDsc& d = DefineCart();
  Socket(kCartMesh, "arm_full", {0.0f, 1.0f, 0.0f});
  Socket(kCartMesh, "arm_plain", {0.0f, 1.0f, 2.0f});
  DefineAttachment(d, 0, "arm_full", -1);
  // The full flag is enough by itself to give a body; bPhysics stays unset in this slot.
  d.Attachment(0).bPhysicsFull = 1;
  DefineAttachment(d, 1, "arm_plain", -1);
  d.Attachment(1).bPhysics = 1;
  d.Attachment(1).wobbly = 1;
  DefineAttachment(d, 2, "arm_plain", -1);  // no physics
  DefineAttachment(d, 3, "none", 2);        // its parent has no body; its socket is missing
  // Slot 3 meets two failures at once: slot 2, its parent, gets no body, and no socket is called
  // "none". It must still end with a body and a joint.
  d.Attachment(3).bPhysics = 1;
  HOBJECT cart = AddCart(kCartMesh, {0.0f, 10.0f, 0.0f});
  ASSERT_TRUE(cart && cart->hTruck);
  HTRUCK& t = *cart->hTruck;

  ASSERT_TRUE(t.btAttachments[0] && t.btAttachments[1] && t.btAttachments[3]);
  EXPECT_EQ(t.btAttachments[2], nullptr);
  physics_testing::ExpectNear(HalfExtents(t.btAttachments[0]), btVector3(0.5f, 0.25f, 1.0f), 1e-5f, "full");
  // Forty per cent of 1 x 0.5 x 2 is 0.4 x 0.2 x 0.8, whose halves are 0.2, 0.1, 0.4. The full box
  // above has the plain halves of the mesh size.
  physics_testing::ExpectNear(HalfExtents(t.btAttachments[1]), btVector3(0.2f, 0.1f, 0.4f), 1e-5f, "plain");
  // Slot 2 is left out because it has no body or joint to read. Bullet stores the inverse mass,
  // hence the reciprocal.
  for (int i : {0, 1, 3}) {
    EXPECT_FLOAT_EQ(1.0f / t.btAttachments[i]->getInvMass(), 20.0f) << i;
    ASSERT_TRUE(D6(t.pAttachmentJoints[i])) << i;
    EXPECT_EQ(t.pAttachmentJoints[i]->getOverrideNumSolverIterations(), 160) << i;
    EXPECT_EQ(t.btAttachments[i]->getUserPointer(), t.hAttachments[i]) << i;
  }
  physics_testing::ExpectNear(Limit(t.pAttachmentJoints[0], true, true), btVector3(0, 0, 0), 0.0f, "rigid");
  // Wobbly opens only the pitch, by 0.1 radians each way; yaw and roll keep both limits at 0,
  // which locks them.
  physics_testing::ExpectNear(Limit(t.pAttachmentJoints[1], true, false), btVector3(-0.1f, 0, 0), 1e-6f, "wobbly");
  physics_testing::ExpectNear(Limit(t.pAttachmentJoints[1], true, true), btVector3(0.1f, 0, 0), 1e-6f, "wobbly");

  EXPECT_TRUE(Logged("Error! Attachment physics - no parent attachment physics for constraint!"));
  // The log counts attachments from one, so slot 3 is reported as #4.
  EXPECT_TRUE(Logged("object " + std::string(t.hAttachments[3]->szName) + " attachment #4"));
  EXPECT_EQ(&t.pAttachmentJoints[3]->getRigidBodyA(), t.m_carChassis) << "held by the chassis, not left to fall";
  EXPECT_TRUE(Logged("AddAttachmentPhysics failed to read socket none"));
  // Read before any frame is stepped, since the body starts to move with the cart as soon as the
  // simulation runs.
  const btVector3 at = t.btAttachments[3]->getWorldTransform().getOrigin();
  // Where its parent was made, at the cart; the placement has since taken
  // the parent to its socket.
  const math::Float3 parent = cart->position;
  physics_testing::ExpectNear(at, btVector3(parent.x, parent.y, parent.z), 1e-4f, "at its parent");

  Frames(60);
  const btVector3 chassis = t.m_carChassis->getWorldTransform().getOrigin();
  EXPECT_LT((t.btAttachments[3]->getWorldTransform().getOrigin() - chassis).length(), 4.0f) << "it falls with the cart";
  Engine.DeleteObject(cart);
}

TEST_F(Implements, AnAttachmentWhoseBoxCannotBeMadeGetsNoBody) {
  game.Write("vehicles/arm.x", BoxMeshX({-0.5f, -0.25f, -1.0f}, {0.5f, 0.25f, 1.0f}));
  VehicleDsc& d = DefineCart();
  Socket(kCartMesh, "arm", {0.0f, 1.0f, 0.0f});
  DefineAttachment(d, 0, "arm", -1);
  d.Attachment(0).bPhysics = 1;
  // The failure is switched on only around the creation of the cart. Physics is shared by all
  // tests, so leaving it set would make later vehicles lose their attachment boxes too.
  Physics.m_FailingVehiclePart = VehiclePart::AttachmentBox;
  HOBJECT cart = AddCart(kCartMesh, {0.0f, 10.0f, 0.0f});
  Physics.m_FailingVehiclePart = VehiclePart::None;
  ASSERT_TRUE(cart && cart->hTruck);
  EXPECT_TRUE(Logged("!trimeshShape"));
  // The failure costs the attachment its body and joint only; the cart itself is still made, as
  // the assertion on hTruck shows.
  EXPECT_EQ(cart->hTruck->btAttachments[0], nullptr);
  EXPECT_EQ(cart->hTruck->pAttachmentJoints[0], nullptr);
  Engine.DeleteObject(cart);
}

// One pair of vehicles and the limits its joint must get. Every limit is symmetric, so one number
// stands for both ends; lin applies to the vertical axis alone, the other two linear axes being
// locked.
struct HookCase {
  const char* name;
  bool baler, combineTower;
  float lin, pitch, yaw, roll;
};

class HookCoupling : public Implements, public testing::WithParamInterface<HookCase> {};

// A baler's limits are tested before a combine tower's.
TEST_P(HookCoupling, TheHookJointTakesTheLimitsOfThePairsKinds) {
  const HookCase& c = GetParam();
  VehicleDsc& tower = Define("vehicles\\tower.x");
  (c.combineTower ? tower.kombajn : tower.traktor) = 1;
  // Only the tower's definition names a hook socket; the cart gives none, and the pair must couple
  // all the same.
  tower.hak.bGiven = 1;
  std::strcpy(tower.hak.szSocket, "hook");
  Socket("vehicles\\tower.x", "hook", {0.0f, 0.0f, -1.0f});
  VehicleDsc& cart = DefineCart();
  cart.prasa = c.baler;
  HOBJECT t = AddCart("vehicles\\tower.x", {0.0f, 10.0f, 0.0f});
  HOBJECT i = AddCart(kCartMesh, {0.0f, 10.0f, -2.0f});
  ASSERT_TRUE(t && t->hTruck && i && i->hTruck);
  Physics.Attach(t, i);
  btTypedConstraint* joint = t->hTruck->pHookJoint;
  ASSERT_TRUE(D6(joint));
  EXPECT_EQ(joint->getOverrideNumSolverIterations(), 180);
  physics_testing::ExpectNear(Limit(joint, false, true), btVector3(0, c.lin, 0), 1e-6f, "linear upper");
  physics_testing::ExpectNear(Limit(joint, false, false), btVector3(0, -c.lin, 0), 1e-6f, "linear lower");
  physics_testing::ExpectNear(Limit(joint, true, true), btVector3(c.pitch, c.yaw, c.roll), 1e-6f, "angular upper");
  physics_testing::ExpectNear(Limit(joint, true, false), btVector3(-c.pitch, -c.yaw, -c.roll), 1e-6f,
                              "angular lower");
  // Both records use the same field for the link: for the tower it is what it pulls, for the
  // implement it is what pulls it. Other tests set it by hand on an implement to give it a
  // tractor.
  EXPECT_EQ(t->hTruck->hRearPartner, i);
  EXPECT_EQ(i->hTruck->hRearPartner, t);
  // Called on the tower alone, it must clear the links of both vehicles and leave the released
  // implement braked.
  Physics.Detach(t, true);
  EXPECT_EQ(t->hTruck->pHookJoint, nullptr);
  EXPECT_EQ(i->hTruck->hRearPartner, nullptr);
  EXPECT_FLOAT_EQ(i->hTruck->fBrakeInput, 40.0f);
}

// The second row proves the order of the tests: both kinds apply, and it expects the numbers of
// the first row, not the 0.05, 0.3 and 1.5 of the third. GoogleTest builds test names from these
// strings, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, HookCoupling,
                         testing::Values(HookCase{"BalerBehindATractor", true, false, 0.02f, 0.25f, 0.8f, 0.0f},
                                         HookCase{"BalerBehindACombine", true, true, 0.02f, 0.25f, 0.8f, 0.0f},
                                         HookCase{"CartBehindACombine", false, true, 0.05f, 0.3f, 1.5f, 0.0f},
                                         HookCase{"CartBehindATractor", false, false, 0.02f, 0.45f, 1.0f, 0.1f}),
                         [](const testing::TestParamInfo<HookCase>& c) { return std::string(c.param.name); });

// The front joint is rigid until the update opens its fixed window; the
// front lift keeps its value, so lowering ends after 0.8 s.
TEST_F(Implements, TheFrontHitchHoldsItsImplementInAFixedWindowAndLowersInEightTenths) {
  VehicleDsc& tractor = Define("vehicles\\tower.x");
  tractor.traktor = 1;
  tractor.zaczep_front3p = 1;
  std::strcpy(tractor.szZaczepFront3PSocket, "front");
  Socket("vehicles\\tower.x", "front", {0.0f, 0.0f, 1.0f});
  VehicleDsc& weight = DefineCart();
  weight.front3p = 1;
  weight.zaczep_front3p = 1;
  std::strcpy(weight.szZaczepFront3PSocket, "back");
  Socket(kCartMesh, "back", {0.0f, 0.0f, -1.0f});
  HOBJECT t = AddCart("vehicles\\tower.x", {0.0f, 10.0f, 0.0f});
  HOBJECT f = AddCart(kCartMesh, {0.0f, 10.0f, 2.0f});
  ASSERT_TRUE(t && t->hTruck && f && f->hTruck);
  Physics.Attach(t, f);
  HTRUCK& tr = *t->hTruck;
  ASSERT_TRUE(D6(tr.pFront3PJoint));
  EXPECT_EQ(tr.hFrontPartner, f);
  EXPECT_EQ(f->hTruck->hFrontPartner, t);
  // Upper and lower limits both at zero lock an axis, so all four corners have to be read to show
  // that the joint is rigid.
  for (bool angular : {false, true})
    for (bool upper : {false, true})
      physics_testing::ExpectNear(Limit(tr.pFront3PJoint, angular, upper), btVector3(0, 0, 0), 0.0f, "rigid");

  // The states run 2 raising, 3 raised, 4 lowering, 1 down. A single update both finishes the
  // raising and opens the window checked below.
  tr.dwFront3PState = 2;
  UpdateFront3P(t);
  EXPECT_EQ(tr.dwFront3PState, 3) << "raised in the same update";
  physics_testing::ExpectNear(Limit(tr.pFront3PJoint, false, true), btVector3(0, 0.4f, 0.02f), 1e-6f, "window");
  // The window is lopsided in pitch, from -0.01 to 0.1 radians, while yaw and roll allow 0.02 each
  // way.
  physics_testing::ExpectNear(Limit(tr.pFront3PJoint, true, false), btVector3(-0.01f, -0.02f, -0.02f), 1e-6f,
                              "window");
  physics_testing::ExpectNear(Limit(tr.pFront3PJoint, true, true), btVector3(0.1f, 0.02f, 0.02f), 1e-6f, "window");
  tr.dwFront3PState = 4;
  int updates = 0;
  // 0.8 s is 48 updates of 1/60 s, and the tolerance accepts 47 to 49. The cap of 200 only keeps
  // the test from hanging if the state never changes.
  while (tr.dwFront3PState == 4 && updates < 200) {
    UpdateFront3P(t);
    ++updates;
  }
  EXPECT_EQ(tr.dwFront3PState, 1);
  EXPECT_NEAR(updates * kFrame, 0.8f, 1.5f * kFrame);

  Physics.Detach(t, true);
  EXPECT_EQ(tr.pFront3PJoint, nullptr);
  EXPECT_EQ(tr.hFrontPartner, nullptr);
  EXPECT_EQ(f->hTruck->hFrontPartner, nullptr);
}

// None of the combine's parts is turned by command 0, so it has no lift to hang a header on. The
// attempt has to end with a logged error and neither joint nor link made.
TEST_F(Implements, AHeaderNeedsACombineWithItsHeaderLift) {
  VehicleDsc& combine = Define("vehicles\\tower.x");
  combine.kombajn = 1;
  VehicleDsc& header = DefineCart();
  // Takes back the trailer flag that DefineCart sets, so that the vehicle is coupled as a header
  // and not as something towed.
  header.przyczepa = 0;
  header.heder = 1;
  HOBJECT c = AddCart("vehicles\\tower.x", {0.0f, 10.0f, 0.0f});
  HOBJECT h = AddCart(kCartMesh, {0.0f, 10.0f, 3.0f});
  ASSERT_TRUE(c && c->hTruck && h && h->hTruck);
  Physics.Attach(c, h);
  EXPECT_TRUE(Logged("NO hHederLift!"));
  EXPECT_EQ(c->hTruck->pHeaderHinge, nullptr);
  EXPECT_EQ(c->hTruck->hFrontPartner, nullptr);
}

// A combine couples a header on the hinge of its header lift: the pivots
// from the lift's sockets, both front links, the combine's work switched
// on; with command 3 on the reel bars run along their sockets.
TEST_F(Implements, ACombineTakesAHeaderOnItsLiftAndItsReelBarsTurnWhileItWorks) {
  game.Write("vehicles/arm.x", BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
  VehicleDsc& combine = Define("vehicles\\tower.x");
  combine.kombajn = 1;
  DefineAttachment(combine, 0, "lift", -1);
  combine.Attachment(0).rotate_cmd0_angle = 0.3f;  // the part command 0 turns: the header lift
  Socket("vehicles\\tower.x", "lift", {0.0f, 0.2f, 1.0f});
  Socket("vehicles\\arm.x", "header", {0.0f, 0.0f, 0.5f});
  VehicleDsc& header = DefineCart();
  header.przyczepa = 0;
  header.heder = 1;
  header.heder_V2 = 1;
  std::strcpy(header.szHederV2, "vehicles\\arm.x");
  Socket(kCartMesh, "header", {0.0f, 0.1f, -0.8f});
  Socket(kCartMesh, "bar_start", {-1.0f, 0.3f, 0.5f});
  Socket(kCartMesh, "bar_end", {1.0f, 0.3f, 0.5f});
  HOBJECT c = AddCart("vehicles\\tower.x", {0.0f, 10.0f, 0.0f});
  HOBJECT h = AddCart(kCartMesh, {0.0f, 10.0f, 2.0f});
  ASSERT_TRUE(c && c->hTruck && h && h->hTruck);
  HTRUCK& ct = *c->hTruck;
  HTRUCK& ht = *h->hTruck;
  ASSERT_TRUE(ct.hHederLift);
  ASSERT_TRUE(ht.hHeaderBars[0] && ht.hHeaderBars[1]);

  Physics.Attach(c, h);
  ASSERT_TRUE(ct.pHeaderHinge);
  EXPECT_EQ(ct.pHeaderHinge->getConstraintType(), HINGE_CONSTRAINT_TYPE);
  EXPECT_EQ(ct.hFrontPartner, h);
  EXPECT_EQ(ht.hFrontPartner, c);
  EXPECT_TRUE(ct.bCmd0) << "the combine starts working";
  // The lift's socket in the combine's space; the header's own socket less
  // the lift's "header" socket in the lift's space.
  EXPECT_NEAR(ct.vHeaderPivot.y, 0.2f, 1e-4f);
  EXPECT_NEAR(ct.vHeaderPivot.z, 1.0f, 1e-4f);
  // Here y is 0.1 - 0 = 0.1 and z is -0.8 - 0.5 = -1.3. With the hinge at the lift's origin, this
  // offset is what brings the two "header" sockets together.
  EXPECT_NEAR(ht.vHeaderPivot.y, 0.1f, 1e-4f);
  EXPECT_NEAR(ht.vHeaderPivot.z, -0.8f - 0.5f, 1e-4f);
  const auto* hinge = static_cast<const btHingeConstraint*>(ct.pHeaderHinge);
  EXPECT_FLOAT_EQ(hinge->getLowerLimit(), -0.5f);
  EXPECT_FLOAT_EQ(hinge->getUpperLimit(), 0.5f);
  EXPECT_EQ(ct.pHeaderHinge->getOverrideNumSolverIterations(), 280);

  auto barAt = [&](int k) { return ht.hHeaderBars[k]->position; };
  // The first update moves the bars from where they were made to their places, so the resting
  // position is taken after it and compared after a second one.
  UpdateHeaderBars(h);
  const math::Float3 resting = barAt(0);
  UpdateHeaderBars(h);
  physics_testing::ExpectNear(barAt(0), resting, 1e-6f, "still while the combine does not work");
  // The command is set on the combine although the header is the one updated: the header takes its
  // work from its front partner.
  ct.bCmd3 = 1;
  // A quarter of a second advances the phase by a quarter, so a bar needs one second for the whole
  // path. Quarters are exact in binary, which lets the test land on precisely 1 further down.
  Physics.m_fPhysicsFrameTime = 0.25f;
  UpdateHeaderBars(h);
  EXPECT_FLOAT_EQ(ht.fBarPhase, 0.25f);
  // Bar k at (phase + k / 2) of the way from "bar_start" to "bar_end".
  physics_testing::ExpectNear(barAt(0), h->position + math::Float3{-0.5f, 0.3f, 0.5f}, 1e-4f, "a quarter along");
  // From x = -1 to x = 1, a phase of 0.25 gives -1 + 2 x 0.25 = -0.5 for bar 0, and 0.75 gives 0.5
  // for bar 1. The header is not turned, so socket offsets simply add to its position.
  physics_testing::ExpectNear(barAt(1), h->position + math::Float3{0.5f, 0.3f, 0.5f}, 1e-4f, "three quarters");
  for (int i = 0; i < 3; ++i) UpdateHeaderBars(h);
  EXPECT_FLOAT_EQ(ht.fBarPhase, 1.0f) << "1 itself is not past the end";
  UpdateHeaderBars(h);
  EXPECT_FLOAT_EQ(ht.fBarPhase, 0.25f) << "past 1 it starts again";
}

// In a plough state the sign is the side and the size is the stage: 1 working, 2 lifting, 3
// lowering, 4 carried, 5 turning.
struct PloughCase {
  const char* name;
  int32_t state;
  int32_t tractor;  // its `dw3PState`; -1 no tractor
  bool rotateOnLift;
  int32_t expected;
};

class PloughStates : public Implements, public testing::WithParamInterface<PloughCase> {};

TEST_P(PloughStates, TheStateFollowsTheTractorsLinkage) {
  const PloughCase& c = GetParam();
  VehicleDsc& d = DefineCart();
  d.plug = 1;
  d.rotate_plough_on_lift = c.rotateOnLift;
  VehicleDsc& tractor = Define("vehicles\\tower.x");
  tractor.traktor = 1;
  HOBJECT p = AddCart(kCartMesh, {0.0f, 10.0f, 0.0f});
  HOBJECT t = AddCart("vehicles\\tower.x", {5.0f, 10.0f, 0.0f});
  ASSERT_TRUE(p && p->hTruck && t && t->hTruck);
  p->hTruck->iPloughState = c.state;
  // With -1 the partner stays null, which is how the cases without a tractor arise.
  if (c.tractor >= 0) {
    p->hTruck->hRearPartner = t;
    t->hTruck->dw3PState = c.tractor;
  }
  UpdatePlough(p);
  EXPECT_EQ(p->hTruck->iPloughState, c.expected);
  // Must follow UpdatePlough, as the friction expected below belongs to the new state.
  UpdatePloughFriction(p);
  const bool working = c.expected == 1 || c.expected == -1;
  // The missing tractor is decided first: then the friction is 5 whatever the state. With a
  // tractor it is 0.4 in state 1 or -1 and 0 in the others, so a plough still waiting in -2 slides
  // freely.
  EXPECT_FLOAT_EQ(p->hTruck->m_carChassis->getFriction(), c.tractor < 0 ? 5.0f : working ? 0.4f : 0.0f);
}

// The linkage uses 3 for up and 1 for down; 2 and 4 are on the way, so lifting and lowering wait
// there. When asked to rotate on lift, the plough changes sign as it arrives, from -2 straight to
// 4, without passing through the turning state.
INSTANTIATE_TEST_SUITE_P(
    Transitions, PloughStates,
    testing::Values(PloughCase{"LiftingWaitsForTheLinkage", -2, 2, false, -2},
                    PloughCase{"LiftedOnceUp", -2, 3, false, -4}, PloughCase{"LiftedPlusSide", 2, 3, false, 4},
                    PloughCase{"LiftingFlipsSidesWhenAsked", -2, 3, true, 4},
                    PloughCase{"LiftingPlusFlips", 2, 3, true, -4},
                    PloughCase{"WithoutTractorLiftingEndsAtOnce", -2, -1, false, -4},
                    PloughCase{"LoweringWaitsForTheLinkage", -3, 4, false, -3},
                    PloughCase{"LoweredOnceDown", -3, 1, false, -1}, PloughCase{"LoweredPlusSide", 3, 1, false, 1},
                    PloughCase{"WithoutTractorLoweringEndsAtOnce", 3, -1, false, 1},
                    PloughCase{"WorkingStays", -1, 1, false, -1}, PloughCase{"CarriedStays", 4, 3, false, 4}),
    [](const testing::TestParamInfo<PloughCase>& c) { return std::string(c.param.name); });

// A turn swings the plough by pi at 0.5 per second and ends carried on the
// other side, or lowering when the linkage is no longer raised.
TEST_F(Implements, APloughTurnsFromOneSideToTheOther) {
  VehicleDsc& d = DefineCart();
  d.plug = 1;
  VehicleDsc& tractor = Define("vehicles\\tower.x");
  tractor.traktor = 1;
  HOBJECT p = AddCart(kCartMesh, {0.0f, 10.0f, 0.0f});
  HOBJECT t = AddCart("vehicles\\tower.x", {5.0f, 10.0f, 0.0f});
  ASSERT_TRUE(p && p->hTruck && t && t->hTruck);
  HTRUCK& pl = *p->hTruck;
  // The link is set by hand with no joint between the two, as the plough's states depend on the
  // tractor's linkage value and not on its movement.
  pl.hRearPartner = t;
  t->hTruck->dw3PState = 3;
  pl.iPloughState = -1;
  StartPloughTurn(p);
  EXPECT_EQ(pl.iPloughState, -1) << "only a carried plough turns";
  pl.iPloughState = -4;
  StartPloughTurn(p);
  EXPECT_EQ(pl.iPloughState, -5);
  int updates = 0;
  // Half a turn at 0.5 radians a second takes about 6.28 s, or 377 updates, well inside the cap of
  // 1000.
  while (pl.iPloughState == -5 && updates < 1000) {
    UpdatePlough(p);
    ++updates;
  }
  EXPECT_EQ(pl.iPloughState, 4);
  // The angle has to stop at pi itself and not overshoot by part of a step; the turn back below
  // likewise ends at 0.
  EXPECT_FLOAT_EQ(pl.fPloughAngle, 3.14159265f);
  EXPECT_NEAR(updates * kFrame, 3.14159265f / 0.5f, 1.5f * kFrame);

  StartPloughTurn(p);
  EXPECT_EQ(pl.iPloughState, 5);
  t->hTruck->dw3PState = 1;  // the linkage went down meanwhile
  for (int i = 0; i < 1000 && pl.iPloughState == 5; ++i) UpdatePlough(p);
  // The loop stops as soon as the state leaves 5, so the lowering state is seen before another
  // update could finish it, the linkage being down already.
  EXPECT_EQ(pl.iPloughState, 3) << "lowering on the side it turned to";
  EXPECT_FLOAT_EQ(pl.fPloughAngle, 0.0f);
}

class Spreader : public Implements {
 protected:
  void SetUp() override {
    Implements::SetUp();
    // The queue belongs to the global field manager and is not emptied between tests, while the
    // tests count its entries from zero.
    FieldMgr.m_dwWorkQueue = 0;
  }
};

// Every 0.1 s a tick queues the strip across the spreader and spends its
// supply; an empty spreader warns once and keeps its command on.
TEST_F(Spreader, ASpreaderSpendsItsSupplyAndQueuesItsStripEveryTenthOfASecond) {
  VehicleDsc& d = DefineCart();
  d.nawoz = 1;
  d.grain_capacity = 100.0;
  VehicleDsc& tractor = Define("vehicles\\tower.x");
  tractor.traktor = 1;
  HOBJECT s = AddCart(kCartMesh, {0.0f, 10.0f, 0.0f});
  HOBJECT t = AddCart("vehicles\\tower.x", {0.0f, 10.0f, 5.0f});
  ASSERT_TRUE(s && s->hTruck && t && t->hTruck);
  HTRUCK& sp = *s->hTruck;
  sp.hRearPartner = t;
  sp.bCmd3 = 1;
  sp.dSupply = 0.5;
  // The spreader's tests set the engine's frame time as well, since the fixture sets only that of
  // physics.
  Engine.m_fFrameTime = kFrame;
  // Seven updates make 0.117 s, safely past one tick; six would come to 0.1 s and depend on
  // rounding.
  for (int i = 0; i < 7; ++i) UpdateFertiliserSpreader(s);  // past 0.1 s
  ASSERT_EQ(FieldMgr.m_dwWorkQueue, 1u);
  const FieldWorkItem& work = FieldMgr.m_WorkQueue[0];
  EXPECT_EQ(work.kind, 0x10);
  EXPECT_TRUE(work.byPlayer);
  EXPECT_NEAR(math::Length(work.to - work.from), 12.0f, 1e-4f) << "a fertiliser strip 12 m wide";
  // One tick costs 0.3 of supply, and the ratio is what remains over the capacity: 0.2 / 100 =
  // 0.002.
  EXPECT_NEAR(sp.dSupply, 0.2, 1e-9);
  EXPECT_NEAR(sp.dSupplyRatio, 0.002, 1e-9);
  testing_support::LoadSampleTexts();
  // Clears earlier messages so that the exact comparison below proves a single warning from these
  // updates.
  testing_support::ClearHudMessages();
  // The next tick needs 0.3 but finds 0.2, so the supply must stop at 0 instead of going negative;
  // the tick after it meets an empty spreader.
  for (int i = 0; i < 14; ++i) UpdateFertiliserSpreader(s);
  EXPECT_EQ(sp.dSupply, 0.0);
  EXPECT_EQ(testing_support::QueuedWarnings(), std::vector<int32_t>{10});
  EXPECT_EQ(sp.bCmd3, 1) << "an empty spreader stays on";
  const uint32_t queued = FieldMgr.m_dwWorkQueue;
  for (int i = 0; i < 14; ++i) UpdateFertiliserSpreader(s);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, queued) << "nothing to spread";
}

// Each spreading tick adds 0.4 s of work time to the spreader's animated
// effect (up to twice that) and plays its working effects at their sockets,
// or, with a spill effect, that effect at the spill socket instead.
TEST_F(Spreader, EachTickAddsItsWorkTimeAndPlaysItsWorkingOrSpillEffect) {
  game.Write("vehicles/arm.x", BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
  FX.DeleteAllInstances();
  const char* names[2] = {"afx_spread", "afx_spill"};
  for (int i = 0; i < 2; ++i) {
    // The effects are registered under their names in the cache, so that the names written into
    // the definition can be found when the spreader plays them.
    FX.m_FXCache[i].Clear();
    std::strcpy(FX.m_FXCache[i].szName, names[i]);
  }
  // Counts the live instances of an effect and gives the position of the last one found; with
  // none, the position is left as it was.
  const auto shown = [](const char* name, math::Float3* at) {
    int n = 0;
    for (const strFXInstance& fx : FX.m_Instances)
      if (fx.m_bUsed && std::strcmp(fx.szName, name) == 0) {
        ++n;
        *at = fx.m_vPos;
      }
    return n;
  };
  Define("vehicles\\tower.x").traktor = 1;
  for (const bool spill : {false, true}) {
    SCOPED_TRACE(spill ? "spill effect" : "working effect");
    FX.DeleteAllInstances();
    // The spilling variant has its own mesh and stands 20 m aside, so its definition and position
    // stay apart from the first pass, whose vehicles still exist.
    VehicleDsc& d = DefineCart(spill ? "vehicles\\spiller.x" : kCartMesh);
    d.nawoz = 1;
    d.grain_capacity = 100.0;
    DefineAttachment(d, 0, "fx", -1);
    d.iAnimFxAttachment = 0;
    std::strcpy(d.szWorkingFxName[0], names[0]);
    std::strcpy(d.szWorkingFxSocket[0], "spread");
    d.dwWorkingFx = 1;
    if (spill) {
      std::strcpy(d.szSpillGrainFx, names[1]);
      std::strcpy(d.szSpillGrainSocket, "spill");
      d.iSpillGrainAttachment = 33;  // the spreader itself
    }
    Socket(d.prefab, "fx", {0.0f, 0.0f, 0.0f});
    Socket(d.prefab, "spread", {0.0f, 0.3f, -1.0f});
    Socket(d.prefab, "spill", {0.5f, 0.2f, -1.0f});
    HOBJECT s = AddCart(d.prefab, {spill ? 20.0f : 0.0f, 10.0f, 0.0f});
    HOBJECT t = AddCart("vehicles\\tower.x", {spill ? 20.0f : 0.0f, 10.0f, 5.0f});
    ASSERT_TRUE(s && s->hTruck && t && t->hTruck && s->hTruck->hAnimFxAtt);
    HTRUCK& sp = *s->hTruck;
    sp.hRearPartner = t;
    sp.bCmd3 = 1;
    sp.dSupply = 50.0;
    Engine.m_fFrameTime = kFrame;
    for (int i = 0; i < 7; ++i) UpdateFertiliserSpreader(s);  // one tick
    EXPECT_FLOAT_EQ(sp.hAnimFxAtt->fWorkTime, 0.4f);
    math::Float3 at;
    const char* played = spill ? names[1] : names[0];
    const char* silent = spill ? names[0] : names[1];
    ASSERT_EQ(shown(played, &at), 1) << played;
    math::Float3 socket;
    ASSERT_TRUE(Engine.GetObjectSocket(s, spill ? "spill" : "spread", &socket, nullptr));
    ExpectNear(at, socket, 1e-4f, played);
    EXPECT_EQ(shown(silent, &at), 0) << silent;
    for (int i = 0; i < 14; ++i) UpdateFertiliserSpreader(s);  // two more ticks
    // Three ticks would add up to 1.2 s, but the total is held at 2 x 0.4 = 0.8.
    EXPECT_FLOAT_EQ(sp.hAnimFxAtt->fWorkTime, 0.8f) << "at most twice a tick's";
  }
}

TEST_F(Spreader, AManureSpreaderOfAnOldTractorCoversFourMetresAndUsesTwo) {
  VehicleDsc& d = DefineCart();
  d.nawoz = 1;
  d.dung = 1;
  d.old_tractors_can_attach = 1;
  d.grain_capacity = 100.0;
  Define("vehicles\\tower.x").traktor = 1;
  HOBJECT s = AddCart(kCartMesh, {0.0f, 10.0f, 0.0f});
  HOBJECT t = AddCart("vehicles\\tower.x", {0.0f, 10.0f, 5.0f});
  ASSERT_TRUE(s && s->hTruck && t && t->hTruck);
  s->hTruck->hRearPartner = t;
  s->hTruck->bCmd3 = 1;
  s->hTruck->dSupply = 10.0;
  Engine.m_fFrameTime = kFrame;
  for (int i = 0; i < 7; ++i) UpdateFertiliserSpreader(s);
  ASSERT_EQ(FieldMgr.m_dwWorkQueue, 1u);
  // With both flags set the same single tick queues another kind of work, covers 4 m instead of 12
  // and takes 2 from the supply instead of 0.3.
  EXPECT_EQ(FieldMgr.m_WorkQueue[0].kind, 0x20);
  EXPECT_NEAR(math::Length(FieldMgr.m_WorkQueue[0].to - FieldMgr.m_WorkQueue[0].from), 4.0f, 1e-4f);
  EXPECT_NEAR(s->hTruck->dSupply, 8.0, 1e-9);
}

TEST_F(Spreader, AThreePointSpreaderSwitchesItselfOffUnlessItsLinkageIsUp) {
  VehicleDsc& d = DefineCart();
  d.nawoz = 1;
  d.zaczep3p = 1;
  Define("vehicles\\tower.x").traktor = 1;
  HOBJECT s = AddCart(kCartMesh, {0.0f, 10.0f, 0.0f});
  HOBJECT t = AddCart("vehicles\\tower.x", {0.0f, 10.0f, 5.0f});
  ASSERT_TRUE(s && s->hTruck && t && t->hTruck);
  s->hTruck->hRearPartner = t;
  s->hTruck->bCmd3 = 1;
  t->hTruck->dw3PState = 3;
  // The supply is empty here, yet the command stays on: it is the lowered linkage of the tractor,
  // not the lack of load, that switches it off below.
  UpdateFertiliserSpreader(s);
  EXPECT_EQ(s->hTruck->bCmd3, 1);
  t->hTruck->dw3PState = 1;
  UpdateFertiliserSpreader(s);
  EXPECT_EQ(s->hTruck->bCmd3, 0);
}

// A deviating plough steers sideways while working, by its side, and comes
// back while carried forward; a stationary tractor keeps the deviation.
TEST_F(Implements, ADeviatingPloughSwingsByItsSideAndReturnsWhenCarried) {
  VehicleDsc& d = DefineCart();
  d.plug = 1;
  d.deviate_plough = 1;
  DefineTractor();
  HOBJECT p = AddCart(kCartMesh, {0.0f, 10.0f, -4.0f});
  HOBJECT t = AddTractor({0.0f, 50.0f, 0.0f});
  ASSERT_TRUE(p && p->hTruck && t && t->hTruck && Build(t));
  HTRUCK& pl = *p->hTruck;
  HTRUCK& tr = *t->hTruck;
  // Both directions are linked by hand: the update is called on the tractor and reaches the plough
  // through this field. The two stand 40 m apart in height, which does not matter without a joint.
  tr.hRearPartner = p;
  pl.hRearPartner = t;
  tr.dw3PState = 1;
  pl.iPloughState = -1;
  btRigidBody* chassis = tr.m_carChassis;
  // Sets the velocity along the chassis's forward axis, then lets Bullet refresh the speed it
  // keeps for the vehicle, which would otherwise stay at the old value. The zero time step avoids
  // advancing anything.
  auto at = [&](float speed) {
    chassis->setLinearVelocity(chassis->getWorldTransform().getBasis().getColumn(2) * speed);
    Raycast(t).m_vehicle->updateVehicle(0.0f);
  };
  Physics.m_fPhysicsFrameTime = 0.5f;
  at(0.4f);
  UpdateRear3P(t);
  EXPECT_EQ(pl.fPloughDeviation, 0.0f) << "standing";
  at(5.0f);
  // The expected values use the speed the game itself reports, not the 5 that was set, so they
  // hold whatever small difference lies between the two.
  const float v = static_cast<float>(std::fabs(GetTruckSpeed(t)));
  UpdateRear3P(t);
  EXPECT_NEAR(pl.fPloughDeviation, 0.5f * v * 0.04f, 1e-5f) << "side - swings one way";
  for (int i = 0; i < 40; ++i) UpdateRear3P(t);
  // At about 5 m/s an update adds 0.5 x 5 x 0.04 = 0.1, so the limit is reached after six and the
  // remaining ones must not pass it.
  EXPECT_FLOAT_EQ(pl.fPloughDeviation, 0.56f) << "at most 0.56 while working";
  // Only the linkage changes here; the test leaves the plough's own state alone, so raising the
  // linkage is enough to turn swinging into returning.
  tr.dw3PState = 3;
  const float before = pl.fPloughDeviation;
  UpdateRear3P(t);
  EXPECT_NEAR(pl.fPloughDeviation, before - 0.024f * v * 0.5f, 1e-5f) << "carried forward it returns";
  // Each update takes off about 0.024 x 5 x 0.5 = 0.06, so 0.56 is used up in ten and the rest
  // show that it stays at 0.
  for (int i = 0; i < 40; ++i) UpdateRear3P(t);
  EXPECT_FLOAT_EQ(pl.fPloughDeviation, 0.0f) << "without passing 0";
}
