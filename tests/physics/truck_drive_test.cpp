// Driving inputs and truck removal: the force split by speed band, the
// brakes, the steering, taking and releasing control, a tractor driven on
// the ground, the table of vehicles and removing a vehicle whole.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "engine/main_game.h"
#include "physics/body_transform.h"
#include "player/player.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::VehicleTest;

constexpr float kInput = 1000.0f;

// The world keeps its actions (the raycast vehicles) to itself; a pointer
// to the member, taken in a derived class, reads their count.
struct WorldActions : btDiscreteDynamicsWorld {
  // Naming the member through WorldActions satisfies the protected access, yet the pointer's type
  // belongs to the base class, so it can be applied to a plain world. No WorldActions object is
  // ever made and no cast is needed.
  static int Count(const btDiscreteDynamicsWorld& world) { return (world.*&WorldActions::m_actions).size(); }
};

}  // namespace

// The helpers write the inputs straight into the vehicle's record, run the wheel update and read
// the result for each wheel. Most tests do this in the air, where no contact with the ground
// disturbs the figures.
class TruckDrive : public VehicleTest {
 protected:
  // A built tractor in the air (no wheel touches anything), unlocked.
  HOBJECT AirborneTractor() {
    DefineTractor();
    HOBJECT tractor = AddTractor({0, 50, 0});
    // EXPECT is used because ASSERT returns without a value, which a function returning a handle
    // can't do.
    EXPECT_TRUE(tractor && Build(tractor));
    // A vehicle is built with locked wheels; they are unlocked here so that the brakes read later
    // come from the inputs under test.
    Raycast(tractor).UnlockWheels();
    return tractor;
  }
  // The library's vehicle measures the speed along its chassis, or (where
  // no velocity gives it exactly) the fastest below it.
  static void SetSpeedKmh(HOBJECT vehicle, float kmh) {
    btRaycastVehicle* v = Raycast(vehicle).m_vehicle;
    btRigidBody* chassis = vehicle->hTruck->m_carChassis;
    // Column 2 of the basis is the chassis's forward axis in the world; a negative speed turns it
    // round, and the search below then works with sizes only.
    const btVector3 forward = chassis->getWorldTransform().getBasis().getColumn(2) * (kmh < 0.0f ? -1.0f : 1.0f);
    const float target = std::fabs(kmh);
    // Each measurement sets the velocity afresh and clears the spin, then has the library compute
    // its speed in a step of zero time. The sign is dropped so that driving backwards compares
    // with the same target.
    auto measure = [&](float speed) {
      chassis->setLinearVelocity(forward * speed);
      chassis->setAngularVelocity(btVector3(0, 0, 0));
      v->updateVehicle(0.0f);
      return std::fabs(v->getCurrentSpeedKmHour());
    };
    float speed = target / 3.6f;
    // 10 / 3.6 may read back slightly above 10, which would put the vehicle in the next band. This
    // loop steps down one float at a time until the reading is no longer above the target; 16
    // steps bound the search.
    for (int i = 0; i < 16 && speed > 0.0f && measure(speed) > target; ++i) speed = std::nextafter(speed, 0.0f);
    // Now upwards, as long as the next float still does not pass the target. The result is the
    // fastest speed that reads at or below it. A target of 0 skips both loops.
    for (int i = 0; i < 16 && speed > 0.0f && measure(std::nextafter(speed, 1e9f)) <= target; ++i)
      speed = std::nextafter(speed, 1e9f);
    // More than a check: the loop above may have left the chassis at the next speed up, and this
    // last measurement sets it back to the speed found.
    EXPECT_NEAR(measure(speed), target, 1e-5f);
  }
  // Force and Brake read the engine's own wheel records; LibraryWheel is used where a test wants
  // the value that Bullet's wheel holds.
  static float Force(HOBJECT vehicle, int wheel) { return Raycast(vehicle).m_wheels[wheel].fEngineForce; }
  static float Brake(HOBJECT vehicle, int wheel) { return Raycast(vehicle).m_wheels[wheel].fBrake; }
  // The limit 1 passes the steering on unscaled. The update uses up force and steering, so driving
  // over several frames takes one call for each frame.
  static void Drive(HOBJECT vehicle, float force, float steering = 0.0f, float brake = 0.0f) {
    HTRUCK& t = *vehicle->hTruck;
    t.fEngineForceInput = force;
    t.fSteeringInput = steering;
    t.fSteeringLimit = 1.0f;
    t.fBrakeInput = brake;
    DriveTruckWheels(vehicle);
  }
  // The angle about the vertical in radians: 0 along +z, growing towards +x, between -pi and pi.
  static float Heading(HOBJECT vehicle) {
    const btVector3 f = vehicle->hTruck->m_carChassis->getWorldTransform().getBasis().getColumn(2);
    return std::atan2(f.x(), f.z());
  }
  static btVector3 ChassisAt(HOBJECT vehicle) { return vehicle->hTruck->m_carChassis->getWorldTransform().getOrigin(); }
};

struct Band {
  const char* name;
  float kmh;
  // Shares of the input given to each single wheel of the group, not to the group as a whole.
  float steered, others;
};
void PrintTo(const Band& c, std::ostream* os) { *os << c.name; }

class ForceBands : public TruckDrive, public testing::WithParamInterface<Band> {};

// Steered wheels (the front pair) and the others share the force by speed;
// each band's lower edge belongs to the band below.
TEST_P(ForceBands, SplitTheForceBetweenSteeredAndOtherWheels) {
  HOBJECT tractor = AirborneTractor();
  SetSpeedKmh(tractor, GetParam().kmh);
  Drive(tractor, kInput);
  EXPECT_FLOAT_EQ(Force(tractor, 0), kInput * GetParam().steered);
  EXPECT_FLOAT_EQ(Force(tractor, 1), kInput * GetParam().steered);
  EXPECT_FLOAT_EQ(Force(tractor, 2), kInput * GetParam().others);
  EXPECT_FLOAT_EQ(Force(tractor, 3), kInput * GetParam().others);
}

// At 40 an input of 1000 gives each front wheel 150 and each rear wheel 850. Exactly 10 shares its
// split with 7 and not with 12, and exactly 5 shares its split with standing. Going backwards at
// 20 equals going forwards at 20: the size of the speed picks the band.
INSTANTIATE_TEST_SUITE_P(Speeds, ForceBands,
                         testing::Values(Band{"at40", 40, 0.15f, 0.85f}, Band{"at30", 30, 0.2f, 0.8f},
                                         Band{"at20", 20, 0.2f, 0.8f}, Band{"at15", 15, 0.25f, 0.75f},
                                         Band{"at12", 12, 0.25f, 0.75f}, Band{"exactly10", 10, 0.4f, 0.6f},
                                         Band{"at7", 7, 0.4f, 0.6f}, Band{"exactly5", 5, 0.45f, 0.75f},
                                         Band{"backwardsAt20", -20, 0.2f, 0.8f}, Band{"standing", 0, 0.45f, 0.75f}),
                         [](const testing::TestParamInfo<Band>& p) { return std::string(p.param.name); });

TEST_F(TruckDrive, ReversingAndCombinesHaveSharesOfTheirOwnAtAnySpeed) {
  HOBJECT tractor = AirborneTractor();
  HTRUCK& t = *tractor->hTruck;
  // The bands would give the front wheels 0.45 at 3 km/h and 0.15 at 40, so equal forces at both
  // speeds prove that the bands are left out.
  for (float kmh : {3.0f, 40.0f}) {
    SetSpeedKmh(tractor, kmh);
    t.bReverseGear = 1;
    Drive(tractor, kInput);
    EXPECT_FLOAT_EQ(Force(tractor, 0), kInput * 0.05f) << kmh;
    EXPECT_FLOAT_EQ(Force(tractor, 2), kInput * 0.75f) << kmh;
    // Each flag is cleared before the other is set, so neither case can borrow the other's shares.
    t.bReverseGear = 0;
    t.bKombajn = 1;
    Drive(tractor, kInput);
    EXPECT_FLOAT_EQ(Force(tractor, 0), kInput * 0.55f) << kmh;
    EXPECT_FLOAT_EQ(Force(tractor, 2), kInput * 0.55f) << kmh;
    t.bKombajn = 0;
  }
}

TEST_F(TruckDrive, TheBrakeIsSixTenthsOfTheInputAndMoreOnTheOtherWheels) {
  HOBJECT tractor = AirborneTractor();
  SetSpeedKmh(tractor, 20);
  Drive(tractor, 0.0f, 0.0f, 100.0f);
  // 100 * 0.6 = 60 for the steered wheels and 60 * 1.25 = 75 for the others; the factor 0.0095
  // then turns them into the wheel's brake, 0.57 and 0.7125.
  EXPECT_FLOAT_EQ(Brake(tractor, 0), 60.0f * 0.0095f);
  EXPECT_FLOAT_EQ(Brake(tractor, 2), 75.0f * 0.0095f);
  tractor->hTruck->pDsc->soften_suspension1 = 1;
  Drive(tractor, 0.0f, 0.0f, 100.0f);
  // With this flag the steered wheels keep a quarter of their brake: 60 / 4 = 15.
  EXPECT_FLOAT_EQ(Brake(tractor, 0), 15.0f * 0.0095f);
}

// The holding brake 20 is the brake the steered wheels get; the other
// wheels get their usual 1.25 times it.
TEST_F(TruckDrive, ThePlayersStandingVehicleHoldsWithoutThrottle) {
  HOBJECT tractor = AirborneTractor();
  Player.m_hObject = tractor;
  SetSpeedKmh(tractor, 0.5f);
  // A force of 0.1 still counts as no throttle, while the 1.0 further down releases the brake. The
  // brake input is 0 throughout, so what the wheels show is the holding brake alone.
  Drive(tractor, 0.1f);
  EXPECT_FLOAT_EQ(Brake(tractor, 0), 20.0f * 0.0095f);
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 1).m_brake, 20.0f * 0.0095f);
  EXPECT_FLOAT_EQ(Brake(tractor, 3), 25.0f * 0.0095f);
  Drive(tractor, 1.0f);
  EXPECT_EQ(Brake(tractor, 0), 0.0f) << "with throttle the holding brake lets go";
  // Speed and force are as in the first call; only the ownership differs. This also leaves no
  // handle to this tractor in the global Player.
  Player.m_hObject = nullptr;
  Drive(tractor, 0.1f);
  EXPECT_EQ(Brake(tractor, 0), 0.0f) << "only the player's vehicle holds";
}

TEST_F(TruckDrive, SteeredWheelsFollowTheInputAndTheSmoothedSteeringFollowsAtFourPerSecond) {
  HOBJECT tractor = AirborneTractor();
  HTRUCK& t = *tractor->hTruck;
  // The smoothing moves by 4 times the frame time, so the frame time is fixed here: 4 * 0.05 = 0.2
  // for each update.
  Engine.m_fFrameTime = 0.05f;
  t.fEngineForceInput = 0.0f;
  t.fSteeringInput = 0.5f;
  t.fSteeringLimit = 0.6f;
  DriveTruckWheels(tractor);
  EXPECT_FLOAT_EQ(Raycast(tractor).m_wheels[0].fSteering, 0.5f);
  // The engine's wheel keeps the raw 0.5, while the library's wheel gets it times the limit: 0.5 *
  // 0.6 = 0.3.
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 1).m_steering, 0.3f);
  EXPECT_EQ(LibraryWheel(tractor, 2).m_steering, 0.0f);
  EXPECT_FLOAT_EQ(t.fSteeringSmoothed, 0.2f);
  EXPECT_EQ(t.fSteeringInput, 0.0f) << "the inputs are used up";
  EXPECT_EQ(t.fSteeringLimit, 0.6f) << "the limit stays";
  // The input is set again in each pass because the update clears it. The smoothed value goes 0.2,
  // 0.4, then 0.5 where a full step would reach 0.6, and stays there.
  for (int frame = 0; frame < 3; ++frame) {
    t.fSteeringInput = 0.5f;
    DriveTruckWheels(tractor);
  }
  EXPECT_FLOAT_EQ(t.fSteeringSmoothed, 0.5f) << "never past the input";
  t.bReverseWheels = 1;
  // Without this flag the rear wheels stood straight, as checked above; with it they turn by the
  // same angle against the front ones.
  t.pDsc->tight_wheel_turn = 1;
  t.fSteeringInput = 0.5f;
  t.fSteeringLimit = 1.0f;
  DriveTruckWheels(tractor);
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 0).m_steering, -0.5f) << "reversed wheels";
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 2).m_steering, 0.5f) << "tight turning: the other way";
}

TEST_F(TruckDrive, AVehicleNotControlledBrakesWithTenAndATrailerKeepsItsBrakes) {
  HOBJECT tractor = AirborneTractor();
  ReleaseTruckControl(tractor);
  EXPECT_EQ(tractor->hTruck->bControlled, 0);
  // The force is given but does not arrive: without control every wheel gets force 0 and the same
  // brake, without the 1.25 for the rear wheels.
  Drive(tractor, kInput);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(Brake(tractor, i), 10.0f * 0.0095f) << i;
    EXPECT_EQ(Force(tractor, i), 0.0f) << i;
  }
  TakeTruckControl(tractor);
  EXPECT_EQ(tractor->hTruck->bControlled, 1);
  // No update has run since control was taken, so this brake, 400 * 0.0095 = 3.8, comes from
  // TakeTruckControl itself.
  EXPECT_FLOAT_EQ(Brake(tractor, 0), 400.0f * 0.0095f) << "taking control brakes every wheel";

  DefineTrailer();
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {10, 50, 0}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  ASSERT_TRUE(Build(trailer));
  Raycast(trailer).UnlockWheels();
  // 40 differs from the 10 that a released tractor gets, so finding it again after the update
  // shows that the trailer's brake was not overwritten.
  Raycast(trailer).SetBrakeAll(40.0f);
  ReleaseTruckControl(trailer);
  DriveTruckWheels(trailer);
  EXPECT_FLOAT_EQ(Brake(trailer, 0), 40.0f * 0.0095f);
  // The second argument is the driving vehicle: null takes control away, another vehicle gives it.
  SetTruckControlled(trailer, nullptr);
  EXPECT_EQ(trailer->hTruck->bControlled, 0) << "no driver";
  SetTruckControlled(trailer, tractor);
  EXPECT_EQ(trailer->hTruck->bControlled, 1);
}

// The tractor on flat ground: at rest on its four wheels with the chassis
// clear of the ground; driven, it moves along its heading, turns when
// steered and stops when braked.
TEST_F(TruckDrive, TheTractorRestsOnItsWheelsDrivesSteersAndBrakesOnTheGround) {
  Ground();
  DefineTractor();
  HOBJECT tractor = AddTractor({0, 1.7f, 0});
  ASSERT_TRUE(Build(tractor));
  Frames(180);  // it settles and falls asleep
  btRaycastVehicle* v = Raycast(tractor).m_vehicle;
  // The transform sync's wheel update clears the library's contact marks;
  // a step of no time casts the wheels' rays again and pushes nothing.
  v->updateVehicle(0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(v->getWheelInfo(i).m_raycastInfo.m_isInContact) << "wheel " << i;
  const HTRUCK& t = *tractor->hTruck;
  btVector3 boxMin, boxMax;
  // The box is taken in world coordinates, so its lowest y is the height of the chassis's
  // underside.
  t.m_carChassis->getCollisionShape()->getAabb(t.m_carChassis->getWorldTransform(), boxMin, boxMax);
  EXPECT_GT(boxMin.y(), 0.2f) << "the chassis stands clear of the ground";
  EXPECT_LT(t.m_carChassis->getLinearVelocity().length(), 0.05f) << "at rest";

  StartTruckEngine(tractor);  // parked since its build: in use from now on
  const btVector3 start = ChassisAt(tractor);
  const btVector3 heading = t.m_carChassis->getWorldTransform().getBasis().getColumn(2);
  for (int frame = 0; frame < 300; ++frame) {
    Drive(tractor, 800.0f);
    Frames(1);
  }
  // The way is projected on the heading at the start, so sliding sideways adds nothing and rolling
  // backwards counts as negative.
  const float along = (ChassisAt(tractor) - start).dot(heading);
  EXPECT_GE(along, 5.0f) << "5 s of engine force";
  EXPECT_GT(Raycast(tractor).GetSpeedKmh(), 1.0f);

  const float before = Heading(tractor);
  // Two seconds at the rate of 60 frames a second; the turn asked for, 0.1 radians, is about 6
  // degrees.
  for (int frame = 0; frame < 120; ++frame) {
    Drive(tractor, 800.0f, 0.4f);
    Frames(1);
  }
  EXPECT_GT(std::fabs(Heading(tractor) - before), 0.1f) << "steering turns it";

  // The brake is given again in each frame together with zero force, five seconds in all. The
  // speed is compared by size, so rolling backwards would fail too.
  for (int frame = 0; frame < 300; ++frame) {
    Drive(tractor, 0.0f, 0.0f, 1000.0f);
    Frames(1);
  }
  EXPECT_LT(std::fabs(Raycast(tractor).GetSpeedKmh()), 0.5f) << "braking stops it";
}

TEST_F(TruckDrive, DeletingTheTractorLeavesNothingOfItInTheWorld) {
  Ground();
  Frames(1);  // the tree proxies are made on the first frame
  // Both counts are taken once the ground and the proxies exist, so after the deletion they must
  // come back to exactly these numbers.
  const int bodies = Physics.m_dynamicsWorld->getNumCollisionObjects();
  const int actions = WorldActions::Count(*Physics.m_dynamicsWorld);
  DefineTractor();
  HOBJECT tractor = AddTractor({0, 1.7f, 0});
  ASSERT_TRUE(Build(tractor));
  EXPECT_EQ(WorldActions::Count(*Physics.m_dynamicsWorld), actions + 1) << "its raycast vehicle";
  // The wheel and the chassis are noted now because the truck record that leads to them goes with
  // the tractor.
  HOBJECT wheel = tractor->hTruck->hWheels[0];
  ASSERT_TRUE(wheel && wheel->bUsed);
  btRigidBody* chassis = tractor->hTruck->m_carChassis;
  Engine.DeleteObject(tractor);
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), bodies);
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumConstraints(), 0);
  EXPECT_EQ(WorldActions::Count(*Physics.m_dynamicsWorld), actions);
  const auto& objects = Physics.m_dynamicsWorld->getCollisionObjectArray();
  // findLinearSearch answers the array's size when it finds nothing. The old chassis pointer is
  // only compared here, never followed.
  EXPECT_EQ(objects.findLinearSearch(chassis), objects.size());
  EXPECT_FALSE(wheel->bUsed) << "the wheel objects go with it";
  EXPECT_EQ(Physics.m_dwTrucks, 0u);
  // The raycast vehicle was an action of the world: stepped after it was
  // freed, the address sanitizer would stop the test here.
  Frames(30);
}

TEST_F(TruckDrive, LeavingTheWorldRemovesEveryVehicleBeforeTheWorldGoes) {
  DefineTractor();
  HOBJECT tractor = AddTractor({0, 50, 0});
  ASSERT_TRUE(Build(tractor));
  // Fetched beforehand, because hTruck is null once the world has been left.
  HOBJECT wheel = tractor->hTruck->hWheels[2];
  Physics.OnLeaveWorld();
  EXPECT_EQ(tractor->hTruck, nullptr);
  EXPECT_EQ(tractor->pbtMotionState, nullptr);
  EXPECT_FALSE(wheel->bUsed);
  EXPECT_TRUE(tractor->bUsed) << "the engine object itself is the engine's";
}

TEST_F(TruckDrive, TheTableOfVehiclesIsRebuiltEveryCallEarlyAndOnItsTimerLater) {
  DefineTractor();
  HOBJECT first = AddTractor({0, 50, 0});
  HOBJECT second = AddTractor({10, 50, 0});
  EXPECT_EQ(Physics.m_dwTrucks, 2u) << "in the first 50 frames every call rebuilds it";
  EXPECT_EQ(Physics.m_hTrucks[0], first);
  EXPECT_EQ(Physics.m_hTrucks[1], second);
  while (MainGame.m_nFrame < 50) Frames(1);
  Frames(1);
  EXPECT_GE(Physics.m_fTruckListTimer, 0.0f);
  EXPECT_LT(Physics.m_fTruckListTimer, 1.0f);
  HOBJECT third = AddTractor({20, 50, 0});
  EXPECT_EQ(Physics.m_dwTrucks, 2u) << "a vehicle added later waits for the timer";
  // 70 frames are a little over a second, longer than the timer's full run, so the third vehicle
  // must appear within them. The loop ends as soon as it does.
  for (int i = 0; i < 70 && Physics.m_dwTrucks < 3; ++i) Frames(1);
  EXPECT_EQ(Physics.m_dwTrucks, 3u);
  Engine.DeleteObject(first);
  EXPECT_EQ(Physics.m_dwTrucks, 2u) << "a removed vehicle leaves the table at once";
  // The table closes up and keeps its order: the second vehicle moves to the first place, with no
  // gap left behind.
  EXPECT_EQ(Physics.m_hTrucks[0], second);
  EXPECT_EQ(Physics.m_hTrucks[1], third);
}
