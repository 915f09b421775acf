// The test driver in the sample tractor on flat ground: it drives along its
// heading at its rest height, steers, brakes, its wheel objects follow, and
// a freeze and thaw leave its chassis as built. With the player seated by
// his own entry the driver steers the player's vehicle and the player's
// values follow it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/file_mgr.h"
#include "engine/engine_object.h"
#include "physics/body_transform.h"
#include "physics/vehicle_lamps.h"
#include "render/fx.h"
#include "platform/os/files.h"
#include "player/player.h"
#include "render/mesh_sockets.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/player_seat.h"
#include "tests/support/truck_driver.h"

namespace {

using physics_testing::ExpectNear;

constexpr const char* kSampleTractor = "prefabs\\vehicles\\tractor.x";
constexpr float kFrame = 1.0f / 60.0f;

float Yaw(HOBJECT o) { return std::atan2(o->orientation.forward.x, o->orientation.forward.z); }

}  // namespace

class SampleTractorDriving : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : {"prefabs", "scripts"})
      fs::copy(source / folder, fs::path(game.path()) / folder, fs::copy_options::recursive);
    os::CreateDirectory("data");
    FileMgr.DeleteContainer("GameData");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
    ReadMeshSockets();
    Physics.LoadVehicleDefinitions();
    Ground();
    const math::Float3 at{0, 2.5f, 0};
    tractor = Engine.CreateObject(OBJ_MESH, kSampleTractor, 13, 0, &at, nullptr, nullptr);
    EngineObject.SetupObject(tractor);
    ASSERT_TRUE(tractor && tractor->hTruck && Build(tractor));
    Frames(180);  // settled on its wheels
  }
  void TearDown() override {
    driver.Exit();
    testing_support::UnseatPlayer();
    VehicleTest::TearDown();
  }
  void Drive(int frames) {
    for (int i = 0; i < frames; ++i) {
      driver.Frame(kFrame);
      if (Player.m_bDrive) testing_support::FollowVehicle();
    }
  }
  static float ChassisMass(const HTRUCK& t) { return 1.0f / t.m_carChassis->getInvMass(); }

  HOBJECT tractor = nullptr;
  testing_support::TruckDriver driver;
};

TEST_F(SampleTractorDriving, FiveSecondsOfThrottleMoveItAlongItsHeadingAtItsRestHeight) {
  const math::Float3 start = tractor->position;
  const math::Float3 heading = tractor->orientation.forward;
  driver.Enter(tractor);
  EXPECT_TRUE(tractor->hTruck->bControlled) << "the wheels the driver's";
  EXPECT_TRUE(tractor->hTruck->bEngineOn);
  EXPECT_NE(Player.m_hObject, tractor) << "the driver is not the player";
  driver.SetThrottle(1.0f);
  Drive(300);
  const math::Float3 moved = tractor->position - start;
  EXPECT_GE(moved.x * heading.x + moved.z * heading.z, 5.0f);
  EXPECT_NEAR(tractor->position.y, start.y, 0.1f) << "on its wheels all the way";
  EXPECT_GT(GetTruckSpeed(tractor), 0.5f);
  // Full throttle on the wheels: each pushes ahead, together with at least
  // the driver's full force.
  const btRaycastVehicle& wheels = *tractor->hTruck->pVehicle->m_vehicle;
  float pushed = 0.0f;
  for (int i = 0; i < wheels.getNumWheels(); ++i) {
    EXPECT_GT(wheels.getWheelInfo(i).m_engineForce, 0.0f) << "wheel " << i;
    pushed += wheels.getWheelInfo(i).m_engineForce;
  }
  EXPECT_GE(pushed, testing_support::TruckDriver::kFullForce);
}

// Seated by his own entry, the player sits in the tractor the driver steers:
// his speed and place follow each physics frame, and his own leave takes
// him out of it and leaves it parked with its engine off.
TEST_F(SampleTractorDriving, ThePlayerSeatedInItFollowsTheDriveAndGetsOutOfItParked) {
  ASSERT_TRUE(testing_support::SeatPlayer(tractor));
  EXPECT_TRUE(Player.m_bDrive);
  driver.Enter(tractor);
  driver.SetThrottle(1.0f);
  Drive(300);
  EXPECT_GT(Player.m_fSpeed, 0.5f) << "the player's speed follows";
  EXPECT_NEAR(Player.m_fSpeed, GetTruckSpeed(tractor), 1e-4);
  ExpectNear(Player.m_vPosition, tractor->position, 1e-4f, "the player rides at the tractor");

  driver.SetThrottle(0.0f);
  driver.SetBrake(1.0f);
  Drive(300);
  EXPECT_LT(std::fabs(Player.m_fSpeed), 0.1f);
  driver.Exit();
  testing_support::UnseatPlayer();
  EXPECT_NE(Player.m_hObject, tractor);
  EXPECT_FALSE(Player.m_bDrive);
  EXPECT_FALSE(tractor->hTruck->bEngineOn);
  EXPECT_TRUE(tractor->hTruck->bParked);
}

TEST_F(SampleTractorDriving, SteeringTurnsItAndBrakingStopsIt) {
  driver.Enter(tractor);
  driver.SetThrottle(1.0f);
  Drive(120);
  const float before = Yaw(tractor);
  driver.SetSteering(1.0f);
  Drive(180);
  float turned = std::fabs(Yaw(tractor) - before);
  if (turned > 3.14159265f) turned = 6.2831853f - turned;
  EXPECT_GE(turned, 10.0f * 3.14159265f / 180.0f);
  EXPECT_NE(tractor->hTruck->fSteeringSmoothed, 0.0f);
  EXPECT_FLOAT_EQ(tractor->hTruck->fLastSteering, testing_support::TruckDriver::kFullSteering);

  driver.SetSteering(0.0f);
  driver.SetThrottle(0.0f);
  driver.SetBrake(1.0f);
  Drive(300);
  EXPECT_LT(std::fabs(tractor->hTruck->pVehicle->GetSpeedKmh()), 0.5f);
}

TEST_F(SampleTractorDriving, TheWheelObjectsFollowTheRaycastWheelsWhileDriving) {
  driver.Enter(tractor);
  driver.SetThrottle(1.0f);
  driver.SetSteering(0.5f);
  Drive(90);
  const HTRUCK& t = *tractor->hTruck;
  ASSERT_EQ(t.pVehicle->GetNumWheels(), 4);
  for (int i = 0; i < 4; ++i) {
    math::Float3 at;
    Orientation o;
    MatrixToPosOrientation(t.pVehicle->m_wheels[i].mTransform, &at, &o);
    ExpectNear(t.hWheels[i]->position, at, 1e-4f, "wheel at its raycast wheel");
  }
}

TEST_F(SampleTractorDriving, AFreezeAndThawLeaveTheChassisAsBuilt) {
  HTRUCK& t = *tractor->hTruck;
  const float mass = ChassisMass(t);
  EXPECT_FLOAT_EQ(mass, t.pDsc->Mass);
  const btVector3 inertia = t.m_carChassis->getLocalInertia();
  Physics.FreezeTruckChain(tractor);
  ASSERT_TRUE(t.bFrozen);
  driver.Enter(tractor);  // the engine start thaws it
  EXPECT_FALSE(t.bFrozen);
  EXPECT_FLOAT_EQ(ChassisMass(t), mass);
  ExpectNear(t.m_carChassis->getLocalInertia(), inertia, 1e-3f, "the build's inertia");
  driver.SetThrottle(1.0f);
  Drive(60);
  EXPECT_GT(t.pVehicle->GetSpeedKmh(), 0.5f) << "and it drives";
}

TEST_F(SampleTractorDriving, LeavingStopsTheEngineAndParksIt) {
  driver.Enter(tractor);
  driver.Exit();
  EXPECT_FALSE(tractor->hTruck->bEngineOn);
  EXPECT_TRUE(tractor->hTruck->bParked);
  EXPECT_FALSE(tractor->hTruck->bControlled) << "the wheels given back";
}

// The sample tractor's lamps, switched on by the driver, ride at their
// sockets while it drives (the headlights and rear lights at the first
// press, its two work lights behind the cab at the second); its odometer
// counts the distance driven.
TEST_F(SampleTractorDriving, ItsLampsFollowTheirSocketsAndItsOdometerCountsTheDistance) {
  driver.Enter(tractor);
  driver.ToggleLights();
  driver.ToggleLights();
  HTRUCK& t = *tractor->hTruck;
  const VehicleDsc& d = *t.pDsc;
  ASSERT_EQ(d.dwFrontLights, 4u);
  ASSERT_EQ(d.dwRearLights, 2u);
  EXPECT_EQ(t.dwForwardLightStage, 2u);
  EXPECT_EQ(t.bRearLightsOn, 1);
  EXPECT_EQ(t.bLightFacesBack[0] + t.bLightFacesBack[1], 0) << "the headlights face ahead";
  EXPECT_EQ(t.bLightFacesBack[2] + t.bLightFacesBack[3], 2) << "the work lights face back";
  const math::Float3 start = tractor->position;
  driver.SetThrottle(1.0f);
  driver.SetSteering(0.3f);
  for (int i = 0; i < 240; ++i) {
    driver.Frame(kFrame);
    FX.Update();  // the game frame's effects, after the player's update
  }
  const float driven = math::Length(tractor->position - start);
  ASSERT_GT(driven, 5.0f);
  for (uint32_t i = 0; i < d.dwFrontLights; ++i) {
    const strFXInstance* lamp = t.hForwardLightFx[i];
    ASSERT_TRUE(lamp && lamp->m_bUsed) << d.szFrontLightSocket[i];
    math::Float3 at;
    ASSERT_TRUE(Engine.GetObjectSocket(tractor, d.szFrontLightSocket[i], &at, nullptr));
    ExpectNear(lamp->m_vWorldPos, at, 0.2f, d.szFrontLightSocket[i]);
  }
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(t.hLightProjectors[i]) << "the headlights' projectors";
    math::Float3 at;
    ASSERT_TRUE(Engine.GetObjectSocket(tractor, d.szFrontLightSocket[i], &at, nullptr));
    ExpectNear(t.hLightProjectors[i]->position, at, 0.05f, "a projector at its socket");
  }
  // The path curves, so the odometer's kilometres exceed the straight line.
  EXPECT_GT(t.dOdometer * 1000.0, 0.95 * driven);
  EXPECT_LT(t.dOdometer * 1000.0, 1.5 * driven);
}
