// Building a vehicle: the record, chassis and raycast vehicle at once, the
// part objects and hitch points, the load limiters, and the deferred build
// of axle, wheels and controls; what cannot be made is undone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "engine/core/console.h"
#include "physics/body_transform.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::ExpectNear;
using physics_testing::VehicleTest;

// A box of 2 x 1 x 4, centred on the object's origin, shared by the tests that do not use the
// fixture's tractor.
constexpr math::Float3 kBoxMin{-1.0f, -0.5f, -2.0f}, kBoxMax{1.0f, 0.5f, 2.0f};

// Bullet keeps the inverse of the mass, so it is turned back here. This holds for a dynamic body;
// a static one has an inverse of 0.
float ChassisMass(HOBJECT o) { return 1.0f / o->hTruck->m_carChassis->getInvMass(); }

// Counts everything in the world, including bodies a test did not make, so compare it with a count
// taken earlier instead of a fixed number.
int BodiesInWorld() { return Physics.m_dynamicsWorld->getNumCollisionObjects(); }

}  // namespace

class TruckBuild : public VehicleTest {};

TEST_F(TruckBuild, ATractorIsBuiltOnItsFourthStepWithFourWheels) {
  DefineTractor();
  HOBJECT tractor = AddTractor({0, 3, 0});
  ASSERT_TRUE(tractor && tractor->hTruck);
  HTRUCK& t = *tractor->hTruck;
  EXPECT_EQ(t.hObject, tractor);
  EXPECT_EQ(t.bAdded, 1);
  EXPECT_FLOAT_EQ(t.m_carChassis->getInvMass(), 1.0f / 800.0f) << "the script's Mass 4000";
  EXPECT_FLOAT_EQ(t.m_carChassis->getFriction(), 0.3f) << "player-drivable";
  EXPECT_EQ(t.m_carChassis->getUserPointer(), tractor);
  // The object shares the chassis's motion state, the link through which Bullet hands the body's
  // movement back to it.
  EXPECT_EQ(tractor->pbtMotionState, t.m_carChassis->getMotionState());
  ASSERT_NE(t.pVehicle, nullptr);
  // The raycast vehicle exists as soon as the tractor is added, but it has no wheels until the
  // deferred steps have run.
  EXPECT_EQ(t.pVehicle->m_vehicle->getNumWheels(), 0);
  EXPECT_FLOAT_EQ(t.fBrakeInput, 40.0f);
  EXPECT_EQ(tractor->flags3, 0x800u);
  EXPECT_EQ(tractor->nRange, 1200) << "a player-drivable vehicle is seen from afar";

  // Goes before the counted frames, so that the first of them already takes a step. bBuilt is read
  // ahead of each step: still false at the start of call 4, true after it.
  PastTheGate();
  for (int call = 1; call <= 4; ++call) {
    EXPECT_FALSE(t.bBuilt) << "before call " << call;
    Frames(1);
    EXPECT_EQ(t.dwBuildStep, static_cast<uint32_t>(call));
  }
  EXPECT_TRUE(t.bBuilt);
  EXPECT_TRUE(t.bControlled);
  // The library's vehicle and the wrapper around it each count their wheels; the two must agree,
  // as an index is used for both.
  EXPECT_EQ(t.pVehicle->m_vehicle->getNumWheels(), 4);
  EXPECT_EQ(t.pVehicle->GetNumWheels(), 4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(t.hWheels[i], nullptr) << i;
    EXPECT_TRUE(t.hWheels[i]->bWheel);
    EXPECT_EQ(t.hWheels[i]->flags, 0x3400081u) << "a visible wheel";
    EXPECT_EQ(t.hWheels[i]->flags2, 0x10000u);
    EXPECT_EQ(t.hWheels[i]->flags3, 0x3000u);
    EXPECT_EQ(t.hWheels[i]->nRange, 200);
    EXPECT_FLOAT_EQ(t.fWheelRadius[i], 0.7f) << "half the wheel mesh's height";
    EXPECT_EQ(t.pVehicle->m_wheels[i].bLocked, 1) << "built vehicles stand locked";
    EXPECT_EQ(t.pDsc->fWheelBuild[i], 0.01f);
  }
  // The flags are added up: 2 means that wheels 0 and 1 are both front wheels.
  EXPECT_EQ(t.bWheelFront[0] + t.bWheelFront[1], 2);
  // A tractor's front wheels travel 0.16 either way, its rear ones 0.08.
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 0).m_suspensionRestLength1, 0.16f);
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 2).m_suspensionRestLength1, 0.08f);
  // The vehicle stands at y = 3, so a connection point kept in world space would have y = 2.1
  // instead of -0.9.
  ExpectNear(FromBt(LibraryWheel(tractor, 3).m_chassisConnectionPointCS), {1.0f, -0.9f, -0.9f}, 1e-5f,
             "the wheel's socket in the vehicle's frame");
  // Further frames must leave the step counter at 4, or wheels could be added twice.
  Frames(5);
  EXPECT_EQ(t.dwBuildStep, 4u) << "a built vehicle takes no more steps";
}

TEST_F(TruckBuild, TheChassisIsTheMeshBoxInACompoundAtTheDefinitionsOffset) {
  // The definition is changed before AddTractor because the chassis is shaped from it at that
  // moment; a later change would not reach the box.
  VehicleDsc& d = DefineTractor();
  d.mnoznik_fizyki_x = 2.0f;
  d.przesuniecie_fizyki_prawo = 0.1f, d.przesuniecie_fizyki_gora = 0.2f, d.przesuniecie_fizyki_przod = 0.3f;
  HOBJECT tractor = AddTractor({0, 3, 0});
  HTRUCK& t = *tractor->hTruck;
  // x: (1.5 x 0.5 + 0.1) x 2; y: the factor itself; z: 3.8 x 0.5.
  ExpectNear(t.vBoxHalf, {1.7f, 1.2f, 1.9f}, 1e-5f, "half extents");
  // The factor 2 widens the box but does not scale the offset: x stays 0.1. The sideways offset
  // enters twice, once in the half extent and once here.
  ExpectNear(t.vBoxOffset, {0.1f, 0.2f, 0.3f}, 1e-6f, "offset");
  ASSERT_TRUE(t.pChassisShape && t.pChassisBox);
  // The body carries the compound and the box is its child. That is how the box can sit off the
  // body's origin while the body's own transform stays at the object's position.
  EXPECT_EQ(t.m_carChassis->getCollisionShape(), t.pChassisShape);
  ASSERT_EQ(t.pChassisShape->getNumChildShapes(), 1);
  ExpectNear(FromBt(t.pChassisShape->getChildTransform(0).getOrigin()), {0.1f, 0.2f, 0.3f}, 1e-6f, "child");
  // The box and the compound have margins of their own, so setting one leaves the other as it is.
  EXPECT_FLOAT_EQ(t.pChassisBox->getMargin(), 0.08f);
  EXPECT_FLOAT_EQ(t.pChassisShape->getMargin(), 0.05f);
}

// The chassis's inertia is that of the box for the mass times a factor by
// kind (the body keeps the mass itself): against an ordinary vehicle's 1.06,
// the same box and mass give inertia in the ratio of the factors.
TEST_F(TruckBuild, TheChassisInertiaIsScaledByTheVehiclesKind) {
  // Each case sets its kind through a captureless lambda, which converts to the plain function
  // pointer held here.
  struct Case {
    const char* name;
    void (*kind)(VehicleDsc&);
    float factor;
  };
  // The pairs show which kind wins: a towed mower takes the towed 1.12 and not 0.96, and an
  // orchard tractor goes back to the ordinary 1.06 from 0.95.
  const Case cases[] = {
      {"ordinary", [](VehicleDsc&) {}, 1.06f},
      {"tractor", [](VehicleDsc& d) { d.traktor = 1; }, 0.95f},
      {"towed", [](VehicleDsc& d) { d.przyczepa = 1; }, 1.12f},
      {"mower", [](VehicleDsc& d) { d.kosiarka = 1; }, 0.96f},
      {"towed mower", [](VehicleDsc& d) { d.przyczepa = d.kosiarka = 1; }, 1.12f},
      {"orchard tractor", [](VehicleDsc& d) { d.traktor = d.orchard = 1; }, 1.06f},
      {"car", [](VehicleDsc& d) { d.car = 1; }, 1.06f},
  };
  float x = 0.0f;
  btVector3 ordinary;
  for (const Case& c : cases) {
    // Every case gets a definition under its own name, numbered by its place in the array. That
    // works because the loop variable is a reference; a copy would not lie inside the array.
    const std::string prefab = "vehicles\\kind" + std::to_string(&c - cases) + ".x";
    VehicleDsc& d = Define(prefab.c_str());
    c.kind(d);
    d.Mass = 500.0f;
    HOBJECT o = AddVehicle(prefab.c_str(), {x, 3, 0}, kBoxMin, kBoxMax);
    // Ten metres between vehicles keeps their boxes, 2 wide, from touching.
    x += 10.0f;
    ASSERT_TRUE(o && o->hTruck && o->hTruck->m_carChassis) << c.name;
    EXPECT_FLOAT_EQ(ChassisMass(o), 500.0f) << c.name;
    const btVector3& inverse = o->hTruck->m_carChassis->getInvInertiaDiagLocal();
    // Bullet stores the inverse inertia on each local axis, so it is inverted before the ratio is
    // taken.
    const btVector3 inertia(1.0f / inverse.x(), 1.0f / inverse.y(), 1.0f / inverse.z());
    // The ordinary vehicle must stay first in the array, as later cases divide by its inertia. For
    // a tractor the ratio is 0.95 / 1.06, about 0.896.
    if (&c == &cases[0]) ordinary = inertia;
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(inertia[axis] / ordinary[axis], c.factor / 1.06f, 1e-5f) << c.name << ", axis " << axis;
  }
}

TEST_F(TruckBuild, APloughIsBuiltAtOnceWithoutWheelsAndPushedDown) {
  VehicleDsc& d = Define("implements\\plough.x");
  d.przyczepa = 1, d.plug = 1, d.Mass = 300.0f;
  HOBJECT plough = AddVehicle("implements\\plough.x", {0, 3, 0}, kBoxMin, kBoxMax);
  HTRUCK& t = *plough->hTruck;
  // Built with 0.22; the per-truck update that ends the build gives a
  // plough without a tractor its holding friction.
  EXPECT_FLOAT_EQ(t.m_carChassis->getFriction(), 5.0f);
  EXPECT_FLOAT_EQ(t.pChassisBox->getMargin(), 0.12f);
  // An impulse of 5 downwards on a mass of 300 gives about -0.0167. It is read before any frame
  // has run, since gravity would change it.
  EXPECT_NEAR(t.m_carChassis->getLinearVelocity().y(), -5.0f / 300.0f, 1e-6f) << "the push at AddTruck";
  PastTheGate();
  Frames(1);
  EXPECT_TRUE(t.bBuilt) << "on the first call";
  EXPECT_EQ(t.dwBuildStep, 0u) << "a plough's step counter stays";
  EXPECT_EQ(t.pVehicle->m_vehicle->getNumWheels(), 0);
  // More frames than the four steps a tractor needs, so a wheel step that was merely late would
  // show up here.
  Frames(5);
  EXPECT_EQ(t.pVehicle->m_vehicle->getNumWheels(), 0) << "never wheels";
}

TEST_F(TruckBuild, AHeaderHasNoRaycastVehicleAndItsWheelStepMakesOnlyWheelObjects) {
  VehicleDsc& d = Define("vehicles\\header.x");
  d.heder = 1;
  // The wheel has both a definition and a socket, so the missing raycast vehicle is the only thing
  // that sets this build apart from one with a driven wheel.
  DefineWheel(d, 0, "w", false);
  Socket("vehicles\\header.x", "w", {1, -0.5f, 0});
  HOBJECT header = AddVehicle("vehicles\\header.x", {0, 3, 0}, kBoxMin, kBoxMax);
  HTRUCK& t = *header->hTruck;
  EXPECT_EQ(t.pVehicle, nullptr);
  EXPECT_FLOAT_EQ(t.m_carChassis->getFriction(), 0.02f);
  ASSERT_TRUE(Build(header));
  // The wheel object exists for display although there is no library wheel behind it; code that
  // goes from hWheels to pVehicle must allow for a null vehicle.
  EXPECT_NE(t.hWheels[0], nullptr);
}

TEST_F(TruckBuild, ABaleTrailerWeighsThreeTimesItsMassAndHangsOnTwoLimiters) {
  VehicleDsc& d = DefineTrailer();
  d.bale = 1;
  d.Mass = 800.0f;  // the script's "Mass 4000"
  Socket("vehicles\\trailer.x", "phys0", {0, 0.5f, 1});
  Socket("vehicles\\trailer.x", "phys1", {0, 0.5f, -1});
  // Taken before the trailer is added, so that both the growth and the clean-up can be measured
  // against it.
  const int before = BodiesInWorld();
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0, 3, 0}, kBoxMin, kBoxMax);
  HTRUCK& t = *trailer->hTruck;
  EXPECT_FLOAT_EQ(ChassisMass(trailer), 2400.0f);
  EXPECT_FLOAT_EQ(t.m_carChassis->getFriction(), 1.0f) << "a towed bale vehicle";
  ASSERT_TRUE(t.PhysLimitVertical0 && t.PhysLimitVertical1);
  EXPECT_FLOAT_EQ(1.0f / t.PhysLimitVertical0->getInvMass(), 40.0f);
  EXPECT_FLOAT_EQ(t.PhysLimitVertical1->getFriction(), 240.21f);
  // The limiter starts 1 above its socket: 3 for the vehicle, 0.5 for the socket and 1 more make
  // 4.5.
  EXPECT_NEAR(t.PhysLimitVertical0->getWorldTransform().getOrigin().y(), 3.0f + 0.5f + 1.0f, 1e-5f);
  // Three bodies come with the trailer: the chassis and two limiters, each tied to it by one
  // constraint.
  EXPECT_EQ(BodiesInWorld(), before + 3);
  ASSERT_EQ(Physics.m_dynamicsWorld->getNumConstraints(), 2);
  for (btGeneric6DofConstraint* joint : t.pVerticalLimiterJoints) {
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getOverrideNumSolverIterations(), 180);
    btVector3 lower;
    joint->getLinearLowerLimit(lower);
    EXPECT_FLOAT_EQ(lower.y(), -0.1f);
  }
  // Deleting the object has to take the limiters and their joints along. A constraint left in the
  // world would refer to a body that is gone.
  Engine.DeleteObject(trailer);
  EXPECT_EQ(BodiesInWorld(), before);
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumConstraints(), 0);
}

TEST_F(TruckBuild, WithoutAWorldNoLimiterIsMade) {
  VehicleDsc& d = DefineTrailer();
  d.bale = 1;
  Socket("vehicles\\trailer.x", "phys0", {0, 0.5f, 1});
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0, 3, 0}, kBoxMin, kBoxMax);
  HTRUCK& t = *trailer->hTruck;
  // The limiter made with the trailer is removed first, while the world still exists. Otherwise
  // the null checks at the end would see the old one.
  Physics.RemoveTruckVerticalLimits(trailer);
  btDiscreteDynamicsWorld* world = Physics.m_dynamicsWorld;
  // The world is hidden for this one call and put back straight after it, since the checks and the
  // teardown go on using the same world.
  Physics.m_dynamicsWorld = nullptr;
  AddTruckVerticalLimiters(trailer);
  Physics.m_dynamicsWorld = world;
  EXPECT_STREQ(Console.GetLine(0), "!m_dynamicsWorld - CRASH in 3... 2... 1...");
  EXPECT_EQ(t.PhysLimitVertical0, nullptr);
  EXPECT_EQ(t.pVerticalLimiterJoints[0], nullptr);
}

TEST_F(TruckBuild, AVehicleFromTheWorldFileStartsHigherAndIsNotUsable) {
  DefineTractor();
  HOBJECT placed = Mesh("vehicles\\tractor.x", {0, 3, 0}, {-0.75f, -1.2f, -2.0f}, {0.75f, 1.2f, 1.8f});
  // The flag must be set before MakeTruckForObject, which is why this object is made by hand and
  // not through AddTractor.
  placed->bFromWorldFile = true;
  MakeTruckForObject(placed);
  ASSERT_TRUE(placed->hTruck);
  // Raised by 0.43 from 3. The body is checked as well, because a lift applied to the object alone
  // would be undone by the physics.
  EXPECT_FLOAT_EQ(placed->position.y, 3.43f);
  EXPECT_FLOAT_EQ(placed->hTruck->m_carChassis->getWorldTransform().getOrigin().y(), 3.43f);
  EXPECT_EQ(placed->hTruck->bUsable, 0);
  HOBJECT bought = AddTractor({10, 3, 0});
  EXPECT_FLOAT_EQ(bought->position.y, 3.0f);
  EXPECT_EQ(bought->hTruck->bUsable, 1);
}

TEST_F(TruckBuild, AnAttachmentWhoseMeshFailsLeavesItsSlotEmptyAndTheOthersKeepTheirs) {
  VehicleDsc& d = Define("vehicles\\cart.x");
  for (uint32_t i = 0; i < 3; ++i) {
    std::snprintf(d.szAttachmentMesh[i], sizeof d.szAttachmentMesh[i], "parts\\part%u.x", i);
    std::snprintf(d.szAttachmentSocket[i], sizeof d.szAttachmentSocket[i], "s%u", i);
  }
  d.dwAttachments = 3;
  // Only part0 and part2 are written, so the mesh of slot 1 cannot load. The sizes differ too: 0.2
  // across against 4, which gives the draw distances of 120 and 600.
  game.Write("parts/part0.x", physics_testing::BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
  game.Write("parts/part2.x", physics_testing::BoxMeshX({-2, -2, -2}, {2, 2, 2}));
  HOBJECT cart = AddVehicle("vehicles\\cart.x", {0, 3, 0}, kBoxMin, kBoxMax);
  Engine.SetObjectName(cart, "cart");
  HTRUCK& t = *cart->hTruck;
  ASSERT_NE(t.hAttachments[0], nullptr);
  EXPECT_EQ(t.hAttachments[1], nullptr);
  ASSERT_NE(t.hAttachments[2], nullptr);
  // This counts filled slots and is not an upper bound for the index: here it is 2 while the last
  // object sits in slot 2. A loop that stops at the count would miss it.
  EXPECT_EQ(t.dwAttachments, 2u);
  EXPECT_STREQ(t.szAttachmentSockets[2], "s2");
  EXPECT_EQ(t.hAttachments[0]->nRange, 120);
  EXPECT_EQ(t.hAttachments[2]->nRange, 600) << "a large attachment is seen from afar";
  EXPECT_EQ(t.hAttachments[2]->flags3, 0x2000u);
  // Kept aside because the record that holds the slot is gone once the cart is deleted.
  HOBJECT last = t.hAttachments[2];
  Engine.DeleteObject(cart);
  EXPECT_FALSE(last->bUsed) << "the last filled slot goes with its vehicle";
}

// Each kind of part object gets its two flag words, its draw distance, the
// part kind word (not a piston) and, for attachments, its name.
TEST_F(TruckBuild, PartObjectsGetTheFlagWordsDrawDistancesAndNamesOfTheirKind) {
  game.Write("parts/p.x", physics_testing::BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
  VehicleDsc& d = Define("vehicles\\rig.x");
  std::strcpy(d.szPistonMesh[0], "parts\\p.x");
  d.dwPistons = 1;
  std::strcpy(d.szAttachmentMesh[0], "parts\\p.x");
  std::strcpy(d.szAttachmentSocket[0], "s0");
  d.dwAttachments = 1;
  std::strcpy(d.szAttachmentWheelMesh[0], "parts\\p.x");
  d.fAttachmentWheelScale[0] = 0.5f;
  d.dwAttachmentWheels = 1;
  std::strcpy(d.szRollerMesh[0], "parts\\p.x");
  d.dwRollers = 1;
  // Each of these is a char array inside the definition, so copying through the pointer fills the
  // definition itself.
  for (char* mesh : {d.z3p1, d.shaft1, d.piston1, d.front_shaft1, d.steering_wheel.szMesh})
    std::strcpy(mesh, "parts\\p.x");
  std::strcpy(d.steering_wheel.szSocket, "wheel");
  HOBJECT rig = AddVehicle("vehicles\\rig.x", {0, 3, 0}, kBoxMin, kBoxMax);
  const HTRUCK& t = *rig->hTruck;
  // Part names are built from the vehicle's own name plus a suffix and the slot number, so it is
  // copied before the comparison.
  const std::string name = rig->szName;
  struct Case {
    const char* part;
    HOBJECT object;
    uint32_t flags, flags2;
    int32_t range;
    float scaleZ;
  };
  // All parts use the same small mesh, so any difference in this table comes from the kind of part
  // and not from its size. The two shafts are stretched to 1.6 along z.
  const Case cases[] = {
      {"piston", t.hPistons[0], 0x3400081, 0x10000, 120, 1.0f},
      {"attachment", t.hAttachments[0], 0x3400081, 0x10000, 120, 1.0f},
      {"attachment wheel", t.hAttachmentWheels[0], 0x3400081, 0x10000, 160, 0.5f},
      {"roller", t.hRollers[0], 0x3400081, 0x10000, 160, 1.0f},
      {"z3p1", t.hZ3p1, 0x3000181, 0x110000, 120, 1.0f},
      {"steering wheel", t.hSteeringWheel, 0x3000181, 0x110000, 100, 1.0f},
      {"shaft1", t.hShaft1, 0x3000180, 0x10110000, 100, 1.6f},
      {"front shaft1", t.hShaft1F, 0x3000180, 0x10110000, 100, 1.6f},
      {"piston1", t.hPiston1, 0x3000181, 0x10110000, 100, 1.0f},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.object, nullptr) << c.part;
    EXPECT_EQ(c.object->flags, c.flags) << c.part;
    EXPECT_EQ(c.object->flags2, c.flags2) << c.part;
    EXPECT_EQ(c.object->nRange, c.range) << c.part;
    EXPECT_FLOAT_EQ(c.object->scale.z, c.scaleZ) << c.part;
    // The piston is the one exception to the shared kind word, so it is told apart by its pointer.
    if (c.object == t.hPistons[0])
      EXPECT_NE(c.object->flags3, 0x2000u) << "a piston keeps its kind word";
    else
      EXPECT_EQ(c.object->flags3, 0x2000u) << c.part;
  }
  EXPECT_EQ(t.dwPistons, 1u);
  EXPECT_STREQ(t.szSteeringSocket, "wheel");
  EXPECT_EQ(t.hAttachments[0]->szName, name + "_att0");
  EXPECT_EQ(t.hAttachmentWheels[0]->szName, name + "_attW0");
  EXPECT_FLOAT_EQ(t.hAttachmentWheels[0]->scale.x, 0.5f);
}

// The two animated-effect attachments carry the effect's mark, cast no sun
// shadow, and turn on the kinds whose effect turns (a sprayer), not on others.
TEST_F(TruckBuild, EffectAttachmentsAreMarkedAndTurnOnlyOnTheKindsThatTurnThem) {
  game.Write("parts/fx.x", physics_testing::BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
  struct Case {
    const char* mesh;
    bool sprayer;
  };
  float x = 0.0f;
  for (const Case c : {Case{"vehicles\\sprayer.x", true}, Case{"vehicles\\cart.x", false}}) {
    VehicleDsc& d = Define(c.mesh);
    d.sprayer = c.sprayer;
    // Three identical attachments, of which the definition names 1 and 2 as effects. Slot 0 stays
    // ordinary and shows that the marks do not spread to its neighbours.
    for (uint32_t i = 0; i < 3; ++i) {
      std::snprintf(d.szAttachmentMesh[i], sizeof d.szAttachmentMesh[i], "parts\\fx.x");
      std::snprintf(d.szAttachmentSocket[i], sizeof d.szAttachmentSocket[i], "s%u", i);
    }
    d.dwAttachments = 3;
    d.iAnimFxAttachment = 1;
    d.iAnimGrainFxAttachment = 2;
    HOBJECT vehicle = AddVehicle(c.mesh, {x, 3, 0}, kBoxMin, kBoxMax);
    x += 10.0f;
    const HTRUCK& t = *vehicle->hTruck;
    EXPECT_EQ(t.hAnimFxAtt, t.hAttachments[1]) << c.mesh;
    EXPECT_EQ(t.hAnimGrainFxAtt, t.hAttachments[2]) << c.mesh;
    EXPECT_FALSE(t.hAttachments[0]->bAnimFx) << c.mesh;
    // One bit is tested by mask, because the rest of the word holds flags that have nothing to do
    // with the effect.
    EXPECT_EQ(t.hAttachments[0]->flags2 & 0x10000000u, 0u) << c.mesh;
    for (HOBJECT fx : {t.hAnimFxAtt, t.hAnimGrainFxAtt}) {
      ASSERT_NE(fx, nullptr) << c.mesh;
      EXPECT_TRUE(fx->bAnimFx) << c.mesh;
      // The mark itself does not depend on the kind of vehicle; the turning does, true for the
      // sprayer and false for the cart.
      EXPECT_EQ(fx->bAnimFxTurning, c.sprayer) << c.mesh;
      EXPECT_EQ(fx->flags2 & 0x10000000u, 0x10000000u) << c.mesh << ": no sun shadow";
    }
  }
}

TEST_F(TruckBuild, HookPointsAreKeptInTheVehiclesFrameAndAnUnreadableSocketKeepsTheResetPoint) {
  VehicleDsc& d = DefineTractor();
  d.hak_gorny.bGiven = 1;
  std::strcpy(d.hak_gorny.szSocket, "missing");
  d.hak.bGiven = 1;
  std::strcpy(d.hak.szSocket, "hitch");
  // Placed away from the origin so that a point kept in world space would fail: the hitch would
  // then read (5, 1.95, -3.9).
  HOBJECT tractor = AddTractor({5, 3, -2});
  HTRUCK& t = *tractor->hTruck;
  const math::Float4 hitch{0.0f, -1.05f, -1.9f, 0.0f};
  for (const math::Float4* p : {&t.v3PPoint, &t.vHookPoint}) {
    EXPECT_NEAR(p->x, hitch.x, 1e-5f);
    EXPECT_NEAR(p->y, hitch.y, 1e-5f);
    EXPECT_NEAR(p->z, hitch.z, 1e-5f);
    EXPECT_EQ(p->w, 0.0f);
  }
  // The failed read must leave the point at zero and still let the other two hitch points be read.
  EXPECT_EQ(t.vUpperHookPoint.x, 0.0f);
  EXPECT_EQ(t.vUpperHookPoint.y, 0.0f);
  EXPECT_EQ(t.vUpperHookPoint.z, 0.0f);
  bool logged = false;
  for (int i = 0; i < 10; ++i) logged |= std::strcmp(Console.GetLine(i), "Can't read hak gorny socket missing") == 0;
  EXPECT_TRUE(logged);
  EXPECT_EQ(t.b3PHitch, 1);
  EXPECT_EQ(t.bHook, 1);
}

TEST_F(TruckBuild, DefinitionSettingsAreCopiedIntoTheRecord) {
  VehicleDsc& d = Define("vehicles\\seeder.x");
  d.siewnik = 1;
  // Reversed folding starts at state 2 with target 0, so the vehicle begins at the far end and its
  // first fold command leads back.
  d.reverse_fold = 1;
  d.Tank = 55.0f;
  d.grain_capacity = 900.0;
  d.potatoes_harvester = 1;
  d.beets_only = 1;
  HOBJECT seeder = AddVehicle("vehicles\\seeder.x", {0, 3, 0}, kBoxMin, kBoxMax);
  const HTRUCK& t = *seeder->hTruck;
  EXPECT_EQ(t.fFuel, 55.0f);
  EXPECT_EQ(t.iFoldState, 2);
  EXPECT_EQ(t.iFoldTarget, 0);
  EXPECT_EQ(t.dSupply, 900.0) << "a seeder holds its capacity of seed";
  // Several settings each ask for a cargo kind, and a later one overwrites an earlier one. The
  // sprayer below follows the opposite rule: of 4 and 6 the first is taken.
  EXPECT_EQ(t.dwCargoKind, 9) << "the last of the kinds that apply";
  EXPECT_FLOAT_EQ(t.m_carChassis->getFriction(), 0.02f) << "no wheels";
  EXPECT_TRUE(seeder->bVehicle);
  EXPECT_STREQ(t.szDscName, "vehicles\\seeder.x");

  VehicleDsc& sprayer = Define("vehicles\\sprayer.x");
  sprayer.sprayer = 1;
  sprayer.suitable_for[4] = sprayer.suitable_for[6] = 1;
  HOBJECT s = AddVehicle("vehicles\\sprayer.x", {5, 3, 0}, kBoxMin, kBoxMax);
  // A sprayer starts empty, whereas the seeder above starts with its full 900.
  EXPECT_EQ(s->hTruck->dSupply, 0.0);
  EXPECT_EQ(s->hTruck->dSupplyRatio, 0.0);
  EXPECT_EQ(s->hTruck->dwCargoKind, 4) << "the first kind it is suitable for";
}

// The axle attachment: at its socket once, then between the first two
// wheels and turned across them.
TEST_F(TruckBuild, TheAxleSitsBetweenTheFirstTwoWheels) {
  VehicleDsc& d = DefineTractor();
  std::strcpy(d.szAttachmentMesh[0], "parts\\axle.x");
  std::strcpy(d.szAttachmentSocket[0], "axle");
  d.dwAttachments = 1;
  d.iAxleAttachment = 0;
  Socket("vehicles\\tractor.x", "axle", {0, -0.9f, 1.3f});
  game.Write("parts/axle.x", physics_testing::BoxMeshX({-0.9f, -0.1f, -0.1f}, {0.9f, 0.1f, 0.1f}));
  HOBJECT tractor = AddTractor({0, 3, 0});
  ASSERT_TRUE(Build(tractor));
  HTRUCK& t = *tractor->hTruck;
  ASSERT_EQ(t.hAxle, t.hAttachments[0]);
  // Run by hand after the build, so the axle is placed from the same wheel transforms that are
  // read on the next lines, with no physics step between them.
  UpdateTruckAxle(tractor);
  const math::Float3 a = FromBt(LibraryWheel(tractor, 0).m_worldTransform.getOrigin());
  const math::Float3 b = FromBt(LibraryWheel(tractor, 1).m_worldTransform.getOrigin());
  ExpectNear(t.hAxle->position, (a + b) * 0.5f, 1e-5f, "midway");
  // The absolute value accepts either direction along the axle, as the order of the wheels may
  // turn the axis round.
  EXPECT_NEAR(std::fabs(math::Dot(t.hAxle->orientation.right, math::Normalize(b - a))), 1.0f, 1e-3f)
      << "its right axis lies along the axle";
}

struct UndoCase {
  const char* name;
  VehiclePart part;
  const char* line;
};
// GoogleTest finds this through the argument's type, so it must stay in the namespace of UndoCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

class TruckUndo : public TruckBuild, public testing::WithParamInterface<UndoCase> {};

TEST_P(TruckUndo, AVehicleWhoseChassisOrRaycastVehicleCannotBeMadeIsTakenApart) {
  DefineTractor();
  const int before = BodiesInWorld();
  // The chosen part fails during this one AddTractor and the setting is cleared right after it, so
  // nothing built later is affected.
  Physics.m_FailingVehiclePart = GetParam().part;
  HOBJECT tractor = AddTractor({0, 3, 0});
  Physics.m_FailingVehiclePart = VehiclePart::None;
  // The mesh object survives a failed build and just has no record. The motion state must be null
  // as well, since the chassis that owned it has been taken apart.
  ASSERT_NE(tractor, nullptr);
  EXPECT_EQ(tractor->hTruck, nullptr);
  EXPECT_EQ(tractor->pbtMotionState, nullptr);
  EXPECT_EQ(BodiesInWorld(), before);
  EXPECT_EQ(Physics.m_dwTrucks, 0u);
  bool logged = false;
  // The undo may log lines of its own, so the message is looked for in four lines. The comparison
  // is exact, leading spaces included.
  for (int i = 0; i < 4; ++i) logged |= std::strcmp(Console.GetLine(i), GetParam().line) == 0;
  EXPECT_TRUE(logged) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Parts, TruckUndo,
                         testing::Values(UndoCase{"record", VehiclePart::Record,
                                                  "FATAL: _aligned_malloc failed for HTRUCK vehicles\\tractor.x!"},
                                         UndoCase{
                                             "raycastVehicle", VehiclePart::RaycastVehicle,
                                             "FATAL: _aligned_malloc failed for EPhysicsVehicle vehicles\\tractor.x!"},
                                         UndoCase{"libraryVehicle", VehiclePart::BulletVehicle,
                                                  "  !m_vehicle inside EPhysicsVehicle::Init"}),
                         [](const testing::TestParamInfo<UndoCase>& p) { return std::string(p.param.name); });

TEST_F(TruckBuild, WithoutAWorldThereIsNoChassisAndNoVehicle) {
  DefineTractor();
  Physics.OnLeaveWorld();
  // The definition's data is still in its slot and only the count was reset, so putting it back to
  // 1 makes the tractor known again. This relies on exactly one definition having been made.
  Physics.m_dwVehicleDscs = 1;  // leaving forgets the definitions
  HOBJECT tractor = AddTractor({0, 3, 0});
  EXPECT_EQ(tractor->hTruck, nullptr);
  EXPECT_STREQ(Console.GetLine(0), "  !t->m_carChassis");
}

// The removal list leaves the manure fork out; it goes with its
// vehicle like every other part.
TEST_F(TruckBuild, TheManureForkEmptiesTheSupplyAndGoesWithItsVehicle) {
  VehicleDsc& d = Define("vehicles\\loader.x");
  d.frontloader_manure = 1;
  std::strcpy(d.szManureForkMesh, "parts\\fork.x");
  game.Write("parts/fork.x", physics_testing::BoxMeshX({-0.5f, -0.1f, -0.5f}, {0.5f, 0.1f, 0.5f}));
  HOBJECT loader = AddVehicle("vehicles\\loader.x", {0, 3, 0}, kBoxMin, kBoxMax);
  // The handle is taken before the loader goes, as the record cannot be read afterwards.
  HOBJECT fork = loader->hTruck->hManureFork;
  ASSERT_NE(fork, nullptr);
  EXPECT_EQ(fork->flags, 0x3000181u);
  EXPECT_EQ(fork->flags2, 0x110000u);
  EXPECT_EQ(loader->hTruck->dSupply, 0.0);
  EXPECT_EQ(loader->hTruck->bManureLoader, 1) << "not a tractor";
  Engine.DeleteObject(loader);
  // The object must be marked unused by the deletion; a fork missed there would stay in the scene
  // with no vehicle left to move or remove it.
  EXPECT_FALSE(fork->bUsed);
}
