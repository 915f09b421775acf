// Truck transform and pistons: pistons spanning their sockets, the loose
// offset of uncoupled implements and the ground under a wheel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "physics/truck.h"
#include "render/camera.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::ExpectNear;
using physics_testing::VehicleTest;

constexpr const char* kTractor = "vehicles\\tractor.x";

bool LoggedEnding(const char* tail) {
  // Only the tail is compared, so a caller can leave out what a message begins with. The length is
  // tested first because line.size() - n is unsigned and would wrap for a shorter line, making
  // compare throw.
  const size_t n = std::strlen(tail);
  for (int i = 0; i < 6; ++i) {
    const std::string line = Console.GetLine(i);
    if (line.size() >= n && line.compare(line.size() - n, n, tail) == 0) return true;
  }
  return false;
}

}  // namespace

class TruckPistons : public VehicleTest {
 protected:
  // A tractor at (0, 50, 0) with one piston from socket "pa" of the source
  // to socket "pb" of the target (0: the tractor itself).
  HOBJECT TractorWithPiston(const math::Float3& a, const math::Float3& b, int32_t source = 0, int32_t target = 0,
                            int32_t mode = 0) {
    // The definition and sockets are complete before AddTractor, because the piston object already
    // exists when that call returns, without a Build.
    VehicleDsc& d = DefineTractor();
    // The box runs from 0 to 1 along z, so the mesh origin is the end that sits at the source
    // socket and z is the direction it points.
    game.Write("vehicles/piston.x", physics_testing::BoxMeshX({-0.05f, -0.05f, 0}, {0.05f, 0.05f, 1}));
    std::strcpy(d.szPistonMesh[0], "vehicles\\piston.x");
    std::strcpy(d.szPistonSourceSocket[0], "pa");
    std::strcpy(d.szPistonTargetSocket[0], "pb");
    d.iPistonSource[0] = source;
    d.iPistonTarget[0] = target;
    d.iPistonAxis[0] = mode;
    d.dwPistons = 1;
    Socket(kTractor, "pa", a);
    Socket(kTractor, "pb", b);
    // Near enough for the piston to be shown; the test of the far piston moves the camera away.
    Camera.m_vPosition = {0, 50, 10};
    HOBJECT tractor = AddTractor({0, 50, 0});
    EXPECT_TRUE(tractor && tractor->hTruck && tractor->hTruck->hPistons[0]);
    return tractor;
  }
  static HOBJECT Piston(HOBJECT vehicle) { return vehicle->hTruck->hPistons[0]; }
};

TEST_F(TruckPistons, APistonSitsAtItsSourceLookingAtItsTarget) {
  HOBJECT tractor = TractorWithPiston({0, 0.5f, 1}, {0, 1.5f, 2});
  UpdateTruckPistons(tractor);
  HOBJECT piston = Piston(tractor);
  ExpectNear(piston->position, {0, 50.5f, 1}, 1e-4f, "at the source socket");
  // The sockets differ by (0, 1, 1), whose length is the square root of 2, so each component of
  // the unit direction is about 0.707.
  const float s = 1.0f / std::sqrt(2.0f);
  ExpectNear(piston->orientation.forward, {0, s, s}, 1e-4f, "along the sockets");
  EXPECT_TRUE(piston->flags & FLAG_VISIBLE);
}

TEST_F(TruckPistons, TheModeSetsThePistonsUpFromTheVehiclesAxes) {
  // The sockets lie along z, at right angles to the tractor's right axis, so the up vector can
  // match that axis exactly while forward still follows the sockets.
  HOBJECT tractor = TractorWithPiston({0, 0, 0}, {0, 0, 1}, 0, 0, 1);
  UpdateTruckPistons(tractor);
  ExpectNear(Piston(tractor)->orientation.up, tractor->orientation.right, 1e-4f, "mode 1: up along the right");
  ExpectNear(Piston(tractor)->orientation.forward, {0, 0, 1}, 1e-4f, "mode 1: along the sockets");
}

TEST_F(TruckPistons, CoincidentSocketsAreLoggedAndThePistonStillPlaced) {
  // With both ends at one point there is no direction to look along, so only the position can be
  // checked. The three messages of one update all fit in the six lines LoggedEnding searches.
  HOBJECT tractor = TractorWithPiston({0.2f, 0.5f, 1}, {0.2f, 0.5f, 1});
  UpdateTruckPistons(tractor);
  EXPECT_TRUE(LoggedEnding(" - piston source and target TOO CLOSE for piston #1"));
  EXPECT_TRUE(LoggedEnding("Source: vehicles\\tractor.x socket pa"));
  EXPECT_TRUE(LoggedEnding("Target: vehicles\\tractor.x socket pb"));
  ExpectNear(Piston(tractor)->position, {0.2f, 50.5f, 1}, 1e-4f, "at the source socket");
}

TEST_F(TruckPistons, AFarPistonIsHiddenAndABadEndLogged) {
  HOBJECT tractor = TractorWithPiston({0, 0.5f, 1}, {0, 1.5f, 2});
  // Now 121 from the tractor and about 120 from the piston, against 10 and 9 before.
  Camera.m_vPosition = {0, 50, 121};
  UpdateTruckPistons(tractor);
  EXPECT_FALSE(Piston(tractor)->flags & FLAG_VISIBLE);

  Camera.m_vPosition = {0, 50, 10};
  VehicleDsc& d = *tractor->hTruck->pDsc;
  // The definition is edited in place and read again at each update. Each bad value is put right
  // before the next is set, so every message has its own cause. 32 is out of range as an index,
  // while 3 below is a valid index with no attachment behind it, and the two are logged
  // differently.
  d.iPistonSource[0] = 32;
  UpdateTruckPistons(tractor);
  EXPECT_TRUE(LoggedEnding(" wrong source attachment number for piston #1"));
  d.iPistonSource[0] = 0;
  d.iPistonTarget[0] = 3;  // the tractor has no attachment 3
  UpdateTruckPistons(tractor);
  EXPECT_TRUE(LoggedEnding(" - no target attachment for piston #1"));
  d.iPistonTarget[0] = 0;
  std::strcpy(d.szPistonTargetSocket[0], "nowhere");
  UpdateTruckPistons(tractor);
  EXPECT_TRUE(LoggedEnding(" FAILED to read tgt socket \"nowhere\" from \"vehicles\\tractor.x\" for piston #1"));
}

class TruckLooseOffset : public VehicleTest {};

TEST_F(TruckLooseOffset, AnUncoupledImplementRisesToItsOffsetAndDropsBackWhenHitched) {
  DefineTrailer().add_when_loose = 0.3f;
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0, 50, 0}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  ASSERT_TRUE(trailer && trailer->hTruck);
  HTRUCK& t = *trailer->hTruck;
  // The offset moves by 1 per second, so each update changes it by 0.1: two give 0.2, and a fourth
  // would give 0.4 if it did not stop at 0.3.
  Physics.m_fPhysicsFrameTime = 0.1f;
  UpdateTruckLooseOffset(trailer);
  UpdateTruckLooseOffset(trailer);
  EXPECT_NEAR(t.fLooseOffset, 0.2f, 1e-5f);
  UpdateTruckLooseOffset(trailer);
  UpdateTruckLooseOffset(trailer);
  EXPECT_FLOAT_EQ(t.fLooseOffset, 0.3f);  // stopped at the offset

  HOBJECT tractor = AddTractor({0, 50, 6});
  t.hRearPartner = tractor;  // a trailer's rear partner is what pulls it
  UpdateTruckLooseOffset(trailer);
  EXPECT_NEAR(t.fLooseOffset, 0.2f, 1e-5f);
  // Two steps cover the remaining 0.2; the third checks that the offset rests near 0 and does not
  // run on to -0.1.
  for (int i = 0; i < 3; ++i) UpdateTruckLooseOffset(trailer);
  EXPECT_NEAR(t.fLooseOffset, 0.0f, 0.01f);  // within 0.01 of 0 it rests
  t.hRearPartner = nullptr;
}

// An implement on a front three-point hitch (`front3p`) is coupled through
// its front partner, not its rear one.
TEST_F(TruckLooseOffset, AFrontMountedImplementIsCoupledByItsFrontPartner) {
  VehicleDsc& d = DefineTrailer();
  d.add_when_loose = 0.3f;
  d.front3p = 1;
  HOBJECT implement = AddVehicle("vehicles\\trailer.x", {0, 50, 0}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  HOBJECT tractor = AddTractor({0, 50, -6});
  ASSERT_TRUE(implement && implement->hTruck && tractor);
  HTRUCK& t = *implement->hTruck;
  Physics.m_fPhysicsFrameTime = 0.1f;
  // The same link that lowers the trailer in the test above must not count here, so the offset
  // still rises by one step to 0.1. The front partner then takes that step back.
  t.hRearPartner = tractor;
  UpdateTruckLooseOffset(implement);
  EXPECT_NEAR(t.fLooseOffset, 0.1f, 1e-5f) << "a rear partner does not hold it";
  t.hRearPartner = nullptr;
  t.hFrontPartner = tractor;
  UpdateTruckLooseOffset(implement);
  EXPECT_NEAR(t.fLooseOffset, 0.0f, 1e-5f) << "its tractor in front holds it down";
  t.hFrontPartner = nullptr;
}

class WheelGroundHeight : public VehicleTest {};

TEST_F(WheelGroundHeight, IsTheGroundSurfaceWithinFourMetresWithItsWaterFlag) {
  HOBJECT ground = Ground();
  // 7 is neither of the flag's values, so it shows whether the call wrote the flag at all.
  uint8_t water = 7;
  EXPECT_NEAR(GetWheelGroundHeight({3, 1.5f, -2}, &water), 0.0f, 1e-4f);
  EXPECT_EQ(water, 0);
  ground->bWater = true;
  // The point is 3.5 below the surface, so this also checks that the search reaches upwards.
  EXPECT_NEAR(GetWheelGroundHeight({3, -3.5f, -2}, &water), 0.0f, 1e-4f);
  EXPECT_EQ(water, 1);
  water = 7;
  // 4.5 above the ground is beyond the four metres, so the result is 4.5 + 3.5 = 8 and the flag
  // must stay as it was.
  EXPECT_FLOAT_EQ(GetWheelGroundHeight({3, 4.5f, -2}, &water), 8.0f);  // out of reach: 3.5 above the point
  EXPECT_EQ(water, 7);
  // The flag is optional: a caller that does not need it passes null.
  EXPECT_NEAR(GetWheelGroundHeight({3, 2, -2}, nullptr), 0.0f, 1e-4f);
}

class TruckTransform : public VehicleTest {
 protected:
  // A built tractor at rest on the ground, asleep, released from its
  // keep-awake mark.
  HOBJECT SleepingTractor() {
    Ground();
    DefineTractor();
    HOBJECT tractor = AddTractor({0, 1.7f, 0});
    EXPECT_TRUE(tractor && Build(tractor));
    // Reset sets this mark, and it must be cleared before the frames run, or the chassis would be
    // kept from falling asleep.
    tractor->hTruck->bKeepAwake = 0;
    // Bullet puts a body to sleep only after it has been nearly still for a while, so the tractor
    // needs time to drop, settle and rest.
    Frames(180);
    EXPECT_FALSE(tractor->hTruck->m_carChassis->isActive());
    return tractor;
  }
};

TEST_F(TruckTransform, AParkedSleepingVehicleIsPassedOverUntilWoken) {
  HOBJECT tractor = SleepingTractor();
  HTRUCK& t = *tractor->hTruck;
  // Asleep, parked and not newly added, the tractor gives no reason for a sync. The steps below
  // supply one reason at a time: the added mark, the force argument, then a woken chassis.
  t.bParked = 1;
  t.bAdded = 0;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(UpdateTruckTransform(tractor, false, false)) << i;
  t.bAdded = 1;  // as a new coupling marks it: synced once
  EXPECT_TRUE(UpdateTruckTransform(tractor, false, false));
  EXPECT_FALSE(t.bAdded);
  // The sync used up the added mark, so the vehicle is passed over again.
  EXPECT_FALSE(UpdateTruckTransform(tractor, false, false));
  EXPECT_TRUE(UpdateTruckTransform(tractor, true, false));  // forced
  t.m_carChassis->activate(true);
  EXPECT_TRUE(UpdateTruckTransform(tractor, false, false));
  EXPECT_FALSE(UpdateTruckTransform(tractor, false, true)) << "not front-mounted: not in the front pass";
}

TEST_F(TruckTransform, TheObjectFollowsItsChassisRaisedByTheLooseOffset) {
  HOBJECT tractor = SleepingTractor();
  HTRUCK& t = *tractor->hTruck;
  btTransform moved = t.m_carChassis->getWorldTransform();
  moved.setOrigin(btVector3(3, 1.8f, -4));
  moved.setRotation(btQuaternion(btVector3(0, 1, 0), 0.5f));
  // Moves the body directly, without a physics step, so the chassis stays asleep and the update
  // below has to be forced.
  t.m_carChassis->setWorldTransform(moved);
  t.fLooseOffset = 0.25f;  // a tractor has no add_when_loose: it stays
  ASSERT_TRUE(UpdateTruckTransform(tractor, true, false));
  // The chassis height of 1.8 plus the loose offset of 0.25 makes 2.05; x and z are taken over
  // unchanged.
  ExpectNear(tractor->position, {3, 2.05f, -4}, 1e-4f, "the chassis position, raised");
  EXPECT_TRUE(tractor->bMoved);
  EXPECT_TRUE(t.bOrientationValid);
  // A quaternion holds the half angle, so a turn of 0.5 about y gives y = sin 0.25 and w = cos
  // 0.25. Absolute values are compared because a quaternion and its negative are the same
  // rotation. The forward vector further down uses the full angle.
  const float s = std::sin(0.25f), c = std::cos(0.25f);
  EXPECT_NEAR(std::fabs(t.qLastOrientation.y), s, 1e-5f);
  EXPECT_NEAR(std::fabs(t.qLastOrientation.w), c, 1e-5f);
  EXPECT_NEAR(tractor->orientation.forward.x, std::sin(0.5f), 1e-4f);
}

TEST_F(TruckTransform, TheKeepAwakeMarkForcesTheSyncForTwoSeconds) {
  HOBJECT tractor = SleepingTractor();
  HTRUCK& t = *tractor->hTruck;
  t.bKeepAwake = 1;
  // Still inside the two seconds, so the sync is forced and the mark stays.
  t.fHitchTime = 1.5f;
  EXPECT_TRUE(UpdateTruckTransform(tractor, false, false));
  EXPECT_TRUE(t.bKeepAwake);
  // Past the two seconds the call syncs one last time and clears the mark. The chassis is left in
  // WANTS_DEACTIVATION, the state from which Bullet may put it to sleep.
  t.fHitchTime = 2.1f;
  EXPECT_TRUE(UpdateTruckTransform(tractor, false, false));
  EXPECT_FALSE(t.bKeepAwake);
  EXPECT_EQ(t.m_carChassis->getActivationState(), WANTS_DEACTIVATION);
}

TEST_F(TruckTransform, AFrontMountedImplementMeetsItsTractorsSocketOnlyInTheFrontPass) {
  VehicleDsc& td = DefineTractor();
  td.zaczep_front3p = 1;
  std::strcpy(td.szZaczepFront3PSocket, "front3p");
  Socket(kTractor, "front3p", {0, -0.5f, 2.2f});
  VehicleDsc& id = DefineTrailer();
  id.zaczep_front3p = 1;
  std::strcpy(id.szZaczepFront3PSocket, "mount");
  Socket("vehicles\\trailer.x", "mount", {0, 0, -1});
  HOBJECT tractor = AddTractor({0, 50, 0});
  HOBJECT implement = AddVehicle("vehicles\\trailer.x", {0, 50, 5}, {-1, -0.5f, -1}, {1, 0.5f, 1});
  ASSERT_TRUE(tractor && implement && implement->hTruck->bPrzyczepa);
  tractor->hTruck->bTraktor = 1;
  tractor->hTruck->hFront3PAtt = tractor;  // the socket sits on the tractor's own mesh here
  implement->hTruck->hFrontPartner = tractor;

  // The ordinary pass leaves a front-mounted implement alone; it is placed in the front pass,
  // where its position comes from the tractor's socket.
  EXPECT_FALSE(UpdateTruckTransform(implement, false, false));
  ASSERT_TRUE(UpdateTruckTransform(implement, false, true));
  math::Float3 mount;
  ASSERT_TRUE(Engine.GetObjectSocket(implement, "mount", &mount, nullptr));
  // The tractor's socket lies at (0, 50 - 0.5, 2.2). The implement's own socket is 1 behind its
  // origin, so an unturned implement moves from z = 5 to z = 3.2 for the two to meet.
  ExpectNear(mount, {0, 49.5f, 2.2f}, 1e-4f, "the implement's socket on the tractor's");
  EXPECT_TRUE(implement->hTruck->bOrientationValid);
  implement->hTruck->hFrontPartner = nullptr;
}
