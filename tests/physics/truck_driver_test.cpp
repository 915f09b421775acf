// The test driver in the sample tractor on flat ground: it drives along its
// heading at its rest height, steers, brakes, its wheel objects follow, and
// a freeze and thaw leave its chassis as built.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/file_mgr.h"
#include "engine/engine_object.h"
#include "physics/body_transform.h"
#include "platform/os/files.h"
#include "player/player.h"
#include "render/mesh_sockets.h"
#include "tests/physics/vehicle_fixture.h"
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
    VehicleTest::TearDown();
  }
  void Drive(int frames) {
    for (int i = 0; i < frames; ++i) driver.Frame(kFrame);
  }
  static float ChassisMass(const HTRUCK& t) { return 1.0f / t.m_carChassis->getInvMass(); }

  HOBJECT tractor = nullptr;
  testing_support::TruckDriver driver;
};

TEST_F(SampleTractorDriving, FiveSecondsOfThrottleMoveItAlongItsHeadingAtItsRestHeight) {
  const math::Float3 start = tractor->position;
  const math::Float3 heading = tractor->orientation.forward;
  driver.Enter(tractor);
  EXPECT_EQ(Player.m_hObject, tractor);
  EXPECT_TRUE(Player.m_bDrive);
  EXPECT_TRUE(tractor->hTruck->bEngineOn);
  driver.SetThrottle(1.0f);
  Drive(300);
  const math::Float3 moved = tractor->position - start;
  EXPECT_GE(moved.x * heading.x + moved.z * heading.z, 5.0f);
  EXPECT_NEAR(tractor->position.y, start.y, 0.1f) << "on its wheels all the way";
  EXPECT_GT(Player.m_fSpeed, 0.5f) << "the driving values follow";
  EXPECT_FLOAT_EQ(Player.m_fEngineLoad, 1.0f);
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
  EXPECT_EQ(Player.m_hObject, nullptr);
  EXPECT_FALSE(Player.m_bDrive);
}
