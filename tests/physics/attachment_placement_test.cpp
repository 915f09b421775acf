// Attachment placement: prop legs, the turning rules on each vehicle's own
// state, folding that stops a sprayer, the combine's pipe and its unloading,
// the cutting line a header gives its combine, and a slot whose socket is
// missing.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/console.h"

#include "engine/engine.h"
#include "physics/attachment_placement.h"
#include "physics/implement_cmds.h"
#include "physics/truck_features.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::BoxMeshX;
using physics_testing::VehicleTest;

constexpr const char* kToolMesh = "vehicles\\tool.x";
// Mesh names use backslashes here, while SetUp writes the same file to the game's files as
// vehicles/part.x. The two spellings have to go on naming one file, or the slots lose their part.
constexpr const char* kPartMesh = "vehicles\\part.x";
constexpr float kTwoPi = 6.2831853f;

// Compares whole lines over the console's kept lines, so the wanted line need not be the newest,
// but a prefix or a different number in it does not match.
bool Logged(const std::string& line) {
  for (int i = 0; i < EConsole::kLines; ++i)
    if (line == Console.GetLine(i)) return true;
  return false;
}

}  // namespace

class AttachmentPlacement : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    game.Write("vehicles/part.x", BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
  }
  // Hands back a reference so that a test can go on editing the definition. Do those edits before
  // Add, because the vehicle's parts are made there from the definition. Tests for combines and
  // headers set przyczepa back to 0.
  VehicleDsc& DefineTool(const char* mesh = kToolMesh) {
    VehicleDsc& d = Define(mesh);
    d.przyczepa = 1;
    return d;
  }
  // The next slot of the definition: the small part at the socket.
  static AttachmentSlot AddSlot(VehicleDsc& d, const char* socket) {
    // The post-increment gives the new slot the old count as its index, so the first call fills
    // slot 0 and leaves a count of 1. The slot comes back by value, yet callers keep setting its
    // fields, so it has to act as a view onto the definition's entry.
    AttachmentSlot slot = d.Attachment(d.dwAttachments++);
    std::strcpy(slot.szMesh, kPartMesh);
    std::strcpy(slot.szSocket, socket);
    return slot;
  }
  // A value-returning function cannot use ASSERT_TRUE, so a failed creation is reported and the
  // handle is still returned. Tests that go on to dereference it rely on the creation having
  // worked.
  HOBJECT Add(const char* mesh, const math::Float3& at) {
    HOBJECT o = AddVehicle(mesh, at, {-1.0f, -0.5f, -1.0f}, {1.0f, 0.5f, 1.0f});
    EXPECT_TRUE(o && o->hTruck);
    return o;
  }
  // Placements of `dt` seconds each.
  static void Place(HOBJECT vehicle, int times, float dt) {
    // Runs the attachment update directly with no simulation step between, so the vehicle stays
    // where it was put and expected positions can be written as plain numbers. The frame time
    // stays set in the global Physics afterwards.
    Physics.m_fPhysicsFrameTime = dt;
    for (int i = 0; i < times; ++i) UpdateTruckAttachments(vehicle);
  }
};

TEST_F(AttachmentPlacement, APropLegExtendsWhenParkedAndRetractsWhenCoupledAtTwoPerSecond) {
  VehicleDsc& d = DefineTool();
  AttachmentSlot leg = AddSlot(d, "stand");
  leg.bStand = 1;
  leg.fStandValue3 = 0.3f;  // parked
  leg.fStandValue4 = 0.0f;  // coupled
  Socket(kToolMesh, "stand", {0.0f, -0.2f, 1.0f});
  HOBJECT tool = Add(kToolMesh, {0, 10, 0});
  HTRUCK& t = *tool->hTruck;
  HOBJECT part = t.hAttachments[0];
  ASSERT_TRUE(part);

  // At 2 per second, 0.05 s adds 0.1. The socket is 0.2 below a vehicle at height 10, so the part
  // stands at 9.8 plus the extension.
  Place(tool, 1, 0.05f);
  EXPECT_NEAR(t.fStandValue[0], 0.1f, 1e-6f);
  EXPECT_EQ(t.bAdded, 1) << "moving";
  physics_testing::ExpectNear(part->position, {0.0f, 9.8f + 0.1f, 1.0f}, 1e-5f, "raised by the extension");
  // Three more steps would bring the leg to 0.4, so a result of 0.3 shows the clamp and not just
  // the right number of steps.
  Place(tool, 3, 0.05f);
  EXPECT_FLOAT_EQ(t.fStandValue[0], 0.3f) << "it stops at its first value";
  physics_testing::ExpectNear(part->position, {0.0f, 10.1f, 1.0f}, 1e-5f, "extended");

  Define("vehicles\\tug.x").traktor = 1;
  HOBJECT tug = Add("vehicles\\tug.x", {0, 10, 4});
  // Setting the partner handle is enough for the leg to count as coupled; no joint is needed. The
  // target becomes fStandValue4, and one step goes from 0.3 to 0.2.
  t.hRearPartner = tug;  // towed
  Place(tool, 1, 0.05f);
  EXPECT_NEAR(t.fStandValue[0], 0.2f, 1e-6f);
  Place(tool, 3, 0.05f);
  EXPECT_FLOAT_EQ(t.fStandValue[0], 0.0f) << "coupled, it retracts to its second value";
  physics_testing::ExpectNear(part->position, {0.0f, 9.8f, 1.0f}, 1e-5f, "at its socket");
}

TEST_F(AttachmentPlacement, TwoVehiclesOfOneDefinitionTurnTheirPartsByTheirOwnSpeeds) {
  Ground();
  VehicleDsc& d = DefineTractor();
  AttachmentSlot fan = AddSlot(d, "fan");
  fan.rotate.bEnabled = 1;
  fan.rotate.condition = 2;  // speed
  fan.rotate.axis = 1;       // right
  fan.rotate.rate = 0.1f;    // radians per metre
  Socket("vehicles\\tractor.x", "fan", {0.0f, 0.5f, 1.5f});
  HOBJECT driven = AddTractor({0.0f, 1.7f, 0.0f});
  HOBJECT standing = AddTractor({10.0f, 1.7f, 0.0f});
  ASSERT_TRUE(Build(driven) && Build(standing));
  // Both tractors settle first and then get the same unlocking and engine start, so the driving
  // loop below is the one thing that differs between them.
  Frames(60);
  for (HOBJECT v : {driven, standing}) {
    Raycast(v).UnlockWheels();
    StartTruckEngine(v);
  }
  Frames(30);
  const float standingBefore = standing->hTruck->fRotateAngle[0];
  const math::Float3 start = driven->position;
  for (int i = 0; i < 240; ++i) {
    // The controls are given again before each frame, for the driven tractor alone. Nothing in the
    // loop touches the standing one.
    SetTruckControls(800.0f, 0.0f, driven, 1.0f);
    SetTruckBrake(0.0f, driven);
    DriveTruckWheels(driven);
    Frames(1);
  }
  const float metres = math::Length(driven->position - start);
  ASSERT_GT(metres, 2.0f) << "it drove";
  // An angle that wraps at a full turn could no longer be compared with 0.1 times the distance.
  // The bound keeps the run below about 62.8 m, where both agree.
  ASSERT_LT(metres * 0.1f, 6.28f) << "within one turn";
  EXPECT_NEAR(driven->hTruck->fRotateAngle[0], 0.1f * metres, 0.05f * 0.1f * metres) << "a tenth of a radian a metre";
  EXPECT_NEAR(standing->hTruck->fRotateAngle[0], standingBefore, 1e-3f) << "the standing one keeps its angle";
}

TEST_F(AttachmentPlacement, BoomsThatMoveSwitchTheSprayerOffAndFoldByTheirProgress) {
  VehicleDsc& d = DefineTool();
  d.sprayer = 1;
  d.bRotateCmd4Given = 1;
  AttachmentSlot boom = AddSlot(d, "boom");
  boom.rotate_cmd4_first = 1.5f;   // the fold angle
  boom.rotate_cmd4_second = 0.5f;  // progress per second
  boom.rotate_cmd4_axis = 1;       // up
  Socket(kToolMesh, "boom", {1.0f, 0.0f, 0.0f});
  HOBJECT sprayer = Add(kToolMesh, {0, 10, 0});
  HTRUCK& t = *sprayer->hTruck;
  // Command 4 keeps a progress from 0 to 1 here, not an angle: the boom's turn is the progress
  // times rotate_cmd4_first. At 0.5 per second a placement of 0.1 s adds 0.05.
  t.fCmd4Value[0] = 0.0f;
  t.dSupply = 50.0;
  t.iFoldState = 2;  // unfolded
  t.bCmd3 = 1;
  Place(sprayer, 1, 0.1f);
  EXPECT_EQ(t.bCmd3, 1) << "booms at rest";
  // Supply and command 3 are the same as in the check before, so the fold state is what clears
  // bCmd3.
  t.iFoldState = 1;  // unfolding
  Place(sprayer, 1, 0.1f);
  EXPECT_EQ(t.bCmd3, 0) << "moving booms switch the sprayer off";
  EXPECT_NEAR(t.fCmd4Value[0], 0.05f, 1e-6f);
  Place(sprayer, 9, 0.1f);
  EXPECT_NEAR(t.fCmd4Value[0], 0.5f, 1e-5f);
  // Half way: turned by 0.5 x 1.5 about its up axis, so its forward axis
  // points 0.75 rad round.
  const math::Float3 forward = t.hAttachments[0]->orientation.forward;
  // The absolute value leaves the direction of the turn open; the check is on its size alone.
  EXPECT_NEAR(std::fabs(std::atan2(forward.x, forward.z)), 0.75f, 1e-4f);
  t.iFoldState = 3;
  // Twenty placements could take away 1.0 while only 0.5 is left, so the value has to be held at 0
  // and not run negative.
  Place(sprayer, 20, 0.1f);
  EXPECT_FLOAT_EQ(t.fCmd4Value[0], 0.0f) << "folding stops at 0";
}

TEST_F(AttachmentPlacement, APipeNotYetThreeQuartersOutStopsTheUnloadingAndAnOutPipeEmptiesTheTank) {
  VehicleDsc& d = DefineTool("vehicles\\combine.x");
  d.przyczepa = 0;
  d.kombajn = 1;
  d.grain_capacity = 1000.0;
  AttachmentSlot pipe = AddSlot(d, "pipe");
  pipe.rotate_cmd1_first = 1.2f;
  Socket("vehicles\\combine.x", "pipe", {1.0f, 0.5f, 0.0f});
  // The outlet is a socket of the pipe's own mesh, not of the combine, so its place follows from
  // where the pipe is.
  Socket(kPartMesh, "dump", {0.0f, 0.0f, 2.0f});
  HOBJECT combine = Add("vehicles\\combine.x", {0, 10, 0});
  HTRUCK& t = *combine->hTruck;
  t.dCargo = 500.0;
  t.dFill = 0.5;
  t.bCmd1 = t.bCmd2 = 1;
  // One placement brings the pipe to 0.0038, far below the 0.9 that is three quarters of 1.2. The
  // unloading command is therefore cleared before any grain leaves.
  Place(combine, 1, 0.02f);
  EXPECT_NEAR(t.fCmd1Value[0], 0.19f * 0.02f, 1e-7f) << "swinging out at 0.19 per second";
  EXPECT_EQ(t.bCmd2, 0) << "not three quarters out";
  EXPECT_DOUBLE_EQ(t.dCargo, 500.0);

  // The pipe is put at its end position by hand, as swinging there at 0.19 per second would take
  // over 6 s, or more than 300 placements.
  t.fCmd1Value[0] = 1.2f;
  t.bCmd2 = 1;
  Place(combine, 30, 0.02f);
  // Every third placement of 0.02 s passes 0.05 s and pours 10.
  EXPECT_EQ(t.bCmd2, 1);
  // Thirty placements make ten pours of 10, so 100 leaves the tank. The fill follows the cargo:
  // 400 of a capacity of 1000 is 0.4.
  EXPECT_DOUBLE_EQ(t.dCargo, 400.0);
  EXPECT_DOUBLE_EQ(t.dFill, 0.4);
}

TEST_F(AttachmentPlacement, AHeaderGivesItsCuttingLineToItsCombine) {
  VehicleDsc& h = DefineTool("vehicles\\header.x");
  h.przyczepa = 0;
  h.heder = 1;
  Socket("vehicles\\header.x", "s0", {-3.0f, 0.0f, 1.0f});
  Socket("vehicles\\header.x", "s1", {3.0f, 0.0f, 1.0f});
  HOBJECT header = Add("vehicles\\header.x", {0, 10, 0});
  VehicleDsc& c = DefineTool("vehicles\\combine.x");
  c.przyczepa = 0;
  c.kombajn = 1;
  HOBJECT combine = Add("vehicles\\combine.x", {0, 10, -5});
  // The header finds its combine through this link. The line is stored in the combine's record but
  // in world coordinates from the header's sockets: s0 at -3 and 1 from a header at the origin
  // gives x -3 and z 1, whatever the combine's place.
  header->hTruck->hFrontPartner = combine;
  Place(header, 1, 0.02f);
  physics_testing::ExpectNear(combine->hTruck->vCutStart, {-3.0f, 10.0f, 1.0f}, 1e-5f, "start");
  physics_testing::ExpectNear(combine->hTruck->vCutEnd, {3.0f, 10.0f, 1.0f}, 1e-5f, "end");

  // A trailer without the sockets cuts 6 wide, a metre ahead of its centre.
  DefineTool();
  HOBJECT tool = Add(kToolMesh, {20, 10, 0});
  // With no partner set, the line lands in the tool's own record: 20 minus and plus 3 gives 17 and
  // 23.
  Place(tool, 1, 0.02f);
  physics_testing::ExpectNear(tool->hTruck->vCutStart, {17.0f, 10.0f, 1.0f}, 1e-5f, "default start");
  physics_testing::ExpectNear(tool->hTruck->vCutEnd, {23.0f, 10.0f, 1.0f}, 1e-5f, "default end");
}

TEST_F(AttachmentPlacement, ASlotWhoseSocketCannotBeReadKeepsItsOwnLastPlacement) {
  VehicleDsc& d = DefineTool();
  AddSlot(d, "first");
  AddSlot(d, "second");
  Socket(kToolMesh, "first", {0.5f, 0.0f, 0.5f});
  Socket(kToolMesh, "second", {-0.5f, 0.0f, -0.5f});
  HOBJECT tool = Add(kToolMesh, {0, 10, 0});
  HTRUCK& t = *tool->hTruck;
  Place(tool, 1, 0.02f);
  physics_testing::ExpectNear(t.hAttachments[1]->position, {-0.5f, 10.0f, -0.5f}, 1e-5f, "at its socket");
  // The vehicle holds its own copy of the socket names, so this breaks the lookup for this vehicle
  // after a good placement and leaves the definition as it was.
  std::strcpy(t.szAttachmentSockets[1], "gone");
  Place(tool, 1, 0.02f);
  physics_testing::ExpectNear(t.hAttachments[1]->position, {-0.5f, 10.0f, -0.5f}, 1e-5f,
                              "kept, not moved to the first slot's socket");
}

TEST_F(AttachmentPlacement, ASpecialHeadersPickUpRisesLiftsItsSlotAndItsJointAndStopsTheCombine) {
  VehicleDsc& h = DefineTool("vehicles\\header.x");
  h.przyczepa = 0;
  h.heder = 1;
  h.special1 = 1;
  AttachmentSlot pickup = AddSlot(h, "pickup");
  pickup.rotate_cmd4_first = 0.5f;  // below 1: the lower range of the pick-up
  pickup.bPhysics = 1;
  Socket("vehicles\\header.x", "pickup", {0.0f, 0.0f, 1.0f});
  HOBJECT header = Add("vehicles\\header.x", {0, 10, 0});
  VehicleDsc& c = DefineTool("vehicles\\combine.x");
  c.przyczepa = 0;
  c.kombajn = 1;
  HOBJECT combine = Add("vehicles\\combine.x", {0, 10, -5});
  HTRUCK& t = *header->hTruck;
  // The limits are read through this joint further down, so the test stops here if the slot's
  // bPhysics made none.
  ASSERT_TRUE(t.pAttachmentJoints[0]);
  t.hFrontPartner = combine;
  combine->hTruck->hFrontPartner = header;
  combine->hTruck->bCmd3 = 1;
  t.iHeaderLiftState = 1;
  // Ten placements of 0.1 s make one second, short of the full lift, so the state has to stay at 1
  // while the combine's command 3 is already cleared.
  Place(header, 10, 0.1f);
  EXPECT_NEAR(t.fHeaderPickupLift, 0.12f, 1e-5f) << "0.12 per second";
  EXPECT_EQ(t.iHeaderLiftState, 1);
  EXPECT_EQ(combine->hTruck->bCmd3, 0) << "a moving pick-up stops the combine's work";
  const float value = 0.5f * 0.12f * 9.6f;
  EXPECT_NEAR(t.fCmd4Value[0], value, 1e-5f);
  btVector3 lower, upper;
  t.pAttachmentJoints[0]->getAngularLowerLimit(lower);
  t.pAttachmentJoints[0]->getAngularUpperLimit(upper);
  // Equal lower and upper limits hold the joint at one angle. With a value of 0.576 that angle is
  // -0.1728 about the third axis.
  physics_testing::ExpectNear(lower, btVector3(0, 0, value * -0.3f), 1e-5f, "lower");
  physics_testing::ExpectNear(upper, btVector3(0, 0, value * -0.3f), 1e-5f, "upper");
  // Eighty more placements would add 0.96 and pass 1, so the lift is clamped and the state moves
  // on to 2. The slot's value stops growing at half the lift, at 2.4.
  Place(header, 80, 0.1f);
  EXPECT_FLOAT_EQ(t.fHeaderPickupLift, 1.0f);
  EXPECT_EQ(t.iHeaderLiftState, 2) << "up";
  EXPECT_NEAR(t.fCmd4Value[0], 0.5f * 0.5f * 9.6f, 1e-5f) << "the lower range ends at half the lift";
}

TEST_F(AttachmentPlacement, AttachmentWheelsWorkingOnCommandThreeRollAndAMissingParentIsLogged) {
  DefineTractor();
  HOBJECT tractor = AddTractor({0.0f, 11.7f, 6.0f});
  ASSERT_TRUE(tractor && tractor->hTruck && tractor->hTruck->pVehicle);
  VehicleDsc& d = DefineTool();
  d.attachment_wheels_work_on_cmd3 = 1;
  d.dwAttachmentWheels = 2;
  for (int k = 0; k < 2; ++k) {
    std::strcpy(d.szAttachmentWheelMesh[k], kPartMesh);
    std::strcpy(d.szAttachmentWheelSocket[k], "roller");
  }
  d.fAttachmentWheelFifth[0] = 2.0f;
  // The bad parent index belongs to the second wheel alone, so the first can still be checked for
  // rolling and placement.
  d.iAttachmentWheelWheel[1] = 5;  // no such attachment
  Socket(kToolMesh, "roller", {0.0f, -0.4f, -1.0f});
  HOBJECT tool = Add(kToolMesh, {0, 10, 0});
  HTRUCK& t = *tool->hTruck;
  ASSERT_EQ(t.dwAttachmentWheels, 2u);
  t.hRearPartner = tractor;  // towed by a vehicle with a raycast vehicle
  // With command 3 off the angle has to stay at 0, so the later change comes from the command and
  // not from being towed.
  Place(tool, 1, 0.02f);
  EXPECT_FLOAT_EQ(t.fAttachmentWheelAngle[0], 0.0f) << "still while command 3 is off";
  t.bCmd3 = 1;
  Place(tool, 1, 0.02f);
  // Rolling back from 0 by 0.56 would be negative; adding a full turn gives about 5.723.
  EXPECT_NEAR(t.fAttachmentWheelAngle[0], kTwoPi - 2.0f * 0.28f, 1e-5f) << "0.28 times its rate back, wrapped";
  HOBJECT wheel = t.hAttachmentWheels[0];
  physics_testing::ExpectNear(wheel->position, {0.0f, 9.6f, -1.0f}, 1e-5f, "at its socket");
  // Turned about its right axis: its forward axis leaves the horizontal.
  EXPECT_NEAR(std::fabs(wheel->orientation.forward.y), std::fabs(std::sin(kTwoPi - 0.56f)), 1e-4f);
  EXPECT_TRUE(Logged(std::string(t.szDscName) + " cannot find attachment to attach to: 5"));
}
