// At the wheel, on a vehicle record of its own (no world, no bodies): the
// steering keys and their return, reverse by the brake at a standstill,
// the torque curve's engine force, the automatic and manual speed limits,
// the steering value's speed-dependent approach, the engine start's brake,
// the engine level and the fuel it burns.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/player.h"
#include "tests/support/hud_messages.h"

namespace {

constexpr int kKeyW = 17, kKeyS = 31, kKeyA = 30, kKeyD = 32;

class Cab : public testing::Test {
 protected:
  void SetUp() override {
    CommandMgr.SetDefaultBindings();
    vehicle.bUsed = true;
    vehicle.hTruck = &truck;
    truck.pDsc = &dsc;
    truck.bEngineOn = 1;
    truck.fFuel = 50.0f;
    dsc.BHP = 100.0f;
    Engine.m_bWorldLoaded = true;
    MainGame.m_nFrame = 100;
    Player.m_hObject = &vehicle;
    Player.m_bDrive = true;
    Player.m_fEnterProgress = Player.m_fTimeSinceEntry = 5.0f;
    Player.m_fFrameTime = 0.1f;
    Player.m_fSpeed = 0.0f;
  }
  void TearDown() override {
    for (int key : {kKeyW, kKeyS, kKeyA, kKeyD}) CommandMgr.SetKeyState(key, false);
    Player.m_hObject = nullptr;
    Player.m_bDrive = false;
    Engine.m_bWorldLoaded = false;
  }
  static void Hold(int key, bool down) { CommandMgr.SetKeyState(key, down); }

  StrObject vehicle;
  HTRUCK truck;
  VehicleDsc dsc;
};

TEST_F(Cab, SteeringKeysTurnAt132RadiansASecondUpToTheWheelsAngleAndReturnAt110) {
  struct Case {
    bool tight;
    float limit;
  };
  for (const Case c : {Case{false, 0.628319f}, Case{true, 0.942478f}}) {
    dsc.tight_wheel_turn = c.tight;
    Player.m_fSteeringInput = 0.0f;
    Hold(kKeyD, true);
    Player.ReadDrivingInput();
    EXPECT_NEAR(Player.m_fSteeringInput, 0.131947f, 1e-6f) << "one tenth of a second right";
    for (int i = 0; i < 10; ++i) Player.ReadDrivingInput();
    EXPECT_FLOAT_EQ(Player.m_fSteeringInput, c.limit) << "held on, up to the wheel's angle";
    Hold(kKeyA, true);
    Player.ReadDrivingInput();
    EXPECT_FLOAT_EQ(Player.m_fSteeringInput, c.limit) << "both keys held change nothing";
    Hold(kKeyA, false);
    Hold(kKeyD, false);
    Player.ReadDrivingInput();
    EXPECT_NEAR(Player.m_fSteeringInput, c.limit - 0.109956f, 1e-6f) << "released, it returns";
    for (int i = 0; i < 20; ++i) Player.ReadDrivingInput();
    EXPECT_EQ(Player.m_fSteeringInput, 0.0f) << "to the centre, not past it";
    Hold(kKeyA, true);
    for (int i = 0; i < 20; ++i) Player.ReadDrivingInput();
    EXPECT_FLOAT_EQ(Player.m_fSteeringInput, -c.limit) << "and as far left";
    Hold(kKeyA, false);
  }
}

TEST_F(Cab, TheBrakeAtAStandstillEngagesReverseAndSwapsThePedals) {
  Hold(kKeyS, true);
  Player.ReadDrivingInput();
  EXPECT_EQ(truck.bReverseGear, 1);
  EXPECT_EQ(Player.m_fThrottle, 1.0f) << "the brake key drives backwards";
  EXPECT_EQ(Player.m_fBrake, 0.0f);
  Hold(kKeyS, false);
  Hold(kKeyW, true);
  Player.m_fSpeed = -2.0f;
  Player.ReadDrivingInput();
  EXPECT_EQ(truck.bReverseGear, 1) << "still rolling back at 2 m/s";
  EXPECT_EQ(Player.m_fBrake, 1.0f) << "the accelerator brakes";
  EXPECT_EQ(Player.m_fThrottle, 0.0f);
  Player.m_fSpeed = -1.0f;
  Player.ReadDrivingInput();
  EXPECT_EQ(truck.bReverseGear, 0) << "slower than 1.2 the accelerator takes it forward";
  EXPECT_EQ(Player.m_fThrottle, 1.0f);
}

TEST_F(Cab, NoFuelNoStartedEngineGivesNoPedals) {
  for (const auto& [fuel, engine] : std::vector<std::pair<float, uint8_t>>{{0.005f, 1}, {50.0f, 0}}) {
    truck.fFuel = fuel;
    truck.bEngineOn = engine;
    Hold(kKeyW, true);
    Player.ReadDrivingInput();
    EXPECT_EQ(Player.m_fThrottle, 0.0f) << fuel << " " << int{engine};
    EXPECT_FALSE(Player.m_bPedal);
  }
}

// The manual curve at BHP 140, 2 m/s: M = 0.85 x 1.5 below 11 km/h, the
// engine at its floor of 900, between the points at 500 and 1000.
TEST_F(Cab, AManualEngineOf140BhpAtTwoMetresASecondGivesTheCurvesForce) {
  dsc.BHP = 140.0f;
  Player.m_fThrottle = 1.0f;
  Player.m_bCruise = false;
  Player.m_fSpeed = 2.0f;
  Player.UpdateEngine();
  EXPECT_FLOAT_EQ(Player.m_fEngineRpm, 900.0f);
  EXPECT_NEAR(Player.m_fEngineForce, 10.0f * 39.860527f * (1402.5f + 0.8f * 255.0f), 0.5f);
  EXPECT_FLOAT_EQ(Player.m_fTorqueShown, Player.m_fTorque);
  Player.m_fThrottle = 0.0f;
  Player.UpdateEngine();
  EXPECT_EQ(Player.m_fEngineForce, 0.0f) << "no throttle, no torque";
}

TEST_F(Cab, AnAutomaticGoingBackwardsIsLimitedTo20KmH) {
  dsc.automatic = 1;
  dsc.max_vel = 50.0f;
  Player.m_bMovingForward = true;
  Player.m_fThrottle = 1.0f;
  Player.DriveAutomatic();
  EXPECT_NEAR(Player.m_fKindLimit, 50.0f / 3.6f, 1e-4f);
  Player.m_bMovingForward = false;
  Player.DriveAutomatic();
  EXPECT_FLOAT_EQ(Player.m_fKindLimit, 5.555556f);
  dsc.max_vel = 0.0f;
  Player.m_bMovingForward = true;
  Player.DriveAutomatic();
  EXPECT_FLOAT_EQ(Player.m_fKindLimit, 27.777779f) << "100 km/h without max_vel";
}

// An automatic without `max_vel` at a standstill: its gear tops come from
// 100 km/h, not 0 (5.4 / 0 x 0 is no number).
TEST_F(Cab, AnAutomaticWithoutTopSpeedKeepsANumberForItsLevelAndFuel) {
  dsc.automatic = 1;
  dsc.max_vel = 0.0f;
  Player.m_fEngineLoad = 0.0f;
  for (float speed : {0.0f, 3.0f}) {
    Player.m_fSpeed = speed;
    Player.UpdateEngineLoad();
    EXPECT_FALSE(std::isnan(Player.m_fEngineLoad)) << speed;
    EXPECT_FALSE(std::isnan(truck.fFuel)) << speed;
  }
  EXPECT_GT(Player.m_fEngineLoad, 0.0f);
}

TEST_F(Cab, FuelFallsByTheLevelTimesFourThousandthsDoubledWhileBuilding) {
  for (const auto& [building, factor] : std::vector<std::pair<uint32_t, float>>{{0, 1.0f}, {3, 2.0f}}) {
    truck.dwBuildStep = building;
    truck.fFuel = 50.0f;
    Player.m_fPullLoad = 8.0f;  // a target above the cap: the level stays at 2.6
    Player.m_fEngineLoad = 2.6f;
    Player.UpdateEngineLoad();
    ASSERT_FLOAT_EQ(Player.m_fEngineLoad, 2.6f);
    EXPECT_NEAR(50.0f - truck.fFuel, 0.004f * 2.6f * 0.1f * factor, 1e-5f) << building;
  }
}

struct SteerCase {
  float speed, input, value, frame;
  float expected;  // after one frame
  const char* what;
};

class SteeringValue : public Cab, public testing::WithParamInterface<SteerCase> {};

// At a standstill d = 0.75: the target 0.9 of the input, approached at
// 0.75 x 1.6 = 1.2 a second, through zero at 0.75 x 29 = 21.75; at 12.5 m/s
// against the reference 16.666668, d = 0.25 and the target 0.3 of the input.
TEST_P(SteeringValue, ApproachesItsTargetAtTheSpeedsRate) {
  const SteerCase& c = GetParam();
  Player.m_fSpeed = c.speed;
  Player.m_fSteeringInput = c.input;
  Player.m_fSteeringSmoothed = c.value;
  Player.m_fFrameTime = c.frame;
  Player.UpdateSteering();
  EXPECT_NEAR(Player.m_fSteeringSmoothed, c.expected, 1e-5f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cab, SteeringValue,
                         testing::Values(SteerCase{0.0f, 0.5f, 0.0f, 0.1f, 0.12f, "rising at 1.2/s"},
                                         SteerCase{0.0f, 0.5f, 0.4f, 0.1f, 0.45f, "stops at 0.9 x input"},
                                         SteerCase{0.0f, -0.5f, 0.5f, 0.01f, 0.2825f, "back through 0 at 21.75/s"},
                                         SteerCase{0.0f, -0.5f, 0.0f, 0.01f, -0.012f, "then at 1.2/s again"},
                                         SteerCase{12.5f, 1.0f, 0.25f, 0.1f, 0.29f, "0.4/s at 12.5 m/s"},
                                         SteerCase{12.5f, 1.0f, 0.29f, 0.1f, 0.3f, "stops at 0.3 x input"}));

TEST_F(Cab, AVehicleNotStartedIsHeldByTheBrakeWithItsWarningEveryFrame) {
  truck.fStartState = 1.0f;
  testing_support::LoadSampleTexts();
  testing_support::ClearHudMessages();
  for (int frame = 0; frame < 3; ++frame) {
    Player.m_fThrottle = 1.0f;
    Player.DriveVehicle();
    EXPECT_EQ(truck.fBrakeInput, 200000.0f);
    EXPECT_EQ(truck.fEngineForceInput, 0.0f);
    EXPECT_EQ(Player.m_fThrottle, 0.0f);
  }
  // Asked for every frame, the warning is shown once: the HUD holds back
  // the same warning for 30 s.
  EXPECT_EQ(testing_support::QueuedWarnings(), std::vector<int32_t>{27});
}

TEST_F(Cab, ACombineUnderCruiseIsLimitedTo125KmHLoweredAnd245Raised) {
  dsc.kombajn = 1;
  truck.bKombajn = 1;
  Player.m_bCruise = true;
  Player.m_fThrottle = 1.0f;
  for (const auto& [lowered, limit] : std::vector<std::pair<uint8_t, float>>{{1, 3.4722235f}, {0, 6.805557f}}) {
    truck.bCmd3 = lowered;
    Player.DriveManual();
    EXPECT_FLOAT_EQ(Player.m_fShownLimit, limit) << int{lowered};
  }
}

// The tractor's limit of 44 km/h times BHP x 0.005 (0.9 at 100), and with
// max_vel the definition's own.
TEST_F(Cab, ATractorsKindLimitFollowsItsPower) {
  Player.m_bCruise = false;
  Player.m_fThrottle = 1.0f;
  Player.DriveManual();
  EXPECT_FLOAT_EQ(Player.m_fKindLimit, 12.222222f * 0.9f);
  EXPECT_FLOAT_EQ(Player.m_fShownLimit, 12.222222f * 0.9f);
  Player.m_fThrottle = 0.5f;
  Player.DriveManual();
  EXPECT_FLOAT_EQ(Player.m_fShownLimit, 12.222222f * 0.9f * 0.5f) << "shown at the throttle's share";
}

}  // namespace
