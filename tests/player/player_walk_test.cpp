// The walk limit by the movement flags and its ramp, the free look's
// smoothing and the driver's eyes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/truck.h"
#include "player/player.h"
#include "render/camera.h"

namespace {

struct LimitCase {
  const char* name;
  bool sprint, crouched, swimming;
  float expected;
};

class WalkLimit : public testing::TestWithParam<LimitCase> {};

// A long walk at full speed in one direction: the velocity stops at the limit.
TEST_P(WalkLimit, HoldsTheFlagsLimitAfterTwoSecondsOfWalking) {
  const LimitCase& c = GetParam();
  CPlayer& p = Player;
  // Long after any jump and on the ground, so that only the three flags decide the limit.
  p.m_fTimeSinceJump = 10.0f;
  p.m_bOnGround = p.m_bWasOnGround = true;
  p.m_bSprint = c.sprint;
  p.m_bCrouched = c.crouched;
  p.m_bSwimming = c.swimming;
  // Two seconds is the full ramp; with less, the limit would still be on its way up and no case
  // would reach its value.
  p.m_fWalkRamp = 2.0f;
  p.m_bMovedThisFrame = true;
  // Starts far above the highest limit, 0.14, so a single update has to cut the speed down to
  // exactly the limit.
  p.m_vWalkVelocity = {1.0f, 0.0f, 0.0f};
  p.UpdateWalk();
  EXPECT_FLOAT_EQ(p.m_fWalkLimit, c.expected);
  EXPECT_FLOAT_EQ(p.m_vWalkVelocity.x, c.expected);
}

// The combined cases fix which flag wins: crouching holds 0.025 even with sprint set, and swimming
// brings a sprint back to the walking 0.08.
INSTANTIATE_TEST_SUITE_P(Player, WalkLimit,
                         testing::Values(LimitCase{"Walk", false, false, false, 0.08f},
                                         LimitCase{"Sprint", true, false, false, 0.14f},
                                         LimitCase{"Crouched", false, true, false, 0.025f},
                                         LimitCase{"CrouchedSprint", true, true, false, 0.025f},
                                         LimitCase{"Swimming", true, false, true, 0.08f}),
                         [](const testing::TestParamInfo<LimitCase>& c) { return c.param.name; });

TEST(WalkRamp, TheLimitRampsFrom002OverTwoSeconds) {
  CPlayer& p = Player;
  p.m_fTimeSinceJump = 10.0f;
  p.m_bOnGround = true;
  // The limit grows in a straight line from 0.02 to 0.08: after one second it is 0.02 + 0.06 x 1 /
  // 2 = 0.05, and past two seconds it stays at 0.08.
  for (const auto& [ramp, limit] : std::vector<std::pair<float, float>>{{0.0f, 0.02f}, {1.0f, 0.05f}, {3.0f, 0.08f}}) {
    p.m_fWalkRamp = ramp;
    // Set again before each update, since a frame without movement puts the ramp back to zero.
    p.m_bMovedThisFrame = true;
    p.UpdateWalk();
    EXPECT_FLOAT_EQ(p.m_fWalkLimit, limit) << ramp;
  }
  p.m_fWalkRamp = 1.5f;
  p.m_bMovedThisFrame = false;
  p.UpdateWalk();
  EXPECT_EQ(p.m_fWalkRamp, 0.0f) << "a frame without input starts the ramp again";
}

TEST(WalkInput, ShiftWithAConditionBelow03DoesNotSprint) {
  // Scan codes mean nothing without bindings, so these come before the keys are pressed.
  CommandMgr.SetDefaultBindings();
  MainGame.m_nFrame = 100;
  Engine.m_fFrameTime = 1.0f / 60.0f;
  constexpr int kKeyW = 17, kKeyLeftShift = 42;
  CommandMgr.SetKeyState(kKeyW, true);
  CommandMgr.SetKeyState(kKeyLeftShift, true);
  // The values lie just below and just above 0.3, with the same keys held, so the condition alone
  // decides.
  for (const auto& [condition, sprint] : std::vector<std::pair<float, bool>>{{0.29f, false}, {0.31f, true}}) {
    g_PlayerData.condition = condition;
    Player.m_bOnGround = true;
    Player.m_fTimeSinceJump = 10.0f;
    Player.m_fWalkRamp = 2.0f;
    // Reading the input sets the sprint flag and UpdateWalk turns it into a limit, so the order of
    // the two calls matters.
    Player.ReadOnFootInput();
    EXPECT_EQ(Player.m_bSprint, sprint) << condition;
    Player.UpdateWalk();
    EXPECT_FLOAT_EQ(Player.m_fWalkLimit, sprint ? 0.14f : 0.08f) << condition;
  }
}

// At smoothing 1 the blend does not drop to zero, or the view would never follow the mouse: it
// keeps a small step, 0.024 at a frame time of 0.016.
TEST(FreeLook, FullSmoothingBlendsByItsLeastStep) {
  Player.SetCameraSmoothing(1.0f);
  Player.m_fFrameTime = 0.016f;
  EXPECT_FLOAT_EQ(Player.FreeLookBlend(), 0.024f);
  Player.SetCameraSmoothing(0.5f);
  Player.m_fFrameTime = 0.5f;
  EXPECT_FLOAT_EQ(Player.FreeLookBlend(), 0.25f);
  Player.SetCameraSmoothing(0.0f);
  // With the player's own smoothing and this setting both at zero, the default blend applies.
  g_KeySettings.MSmoothness = 0.0f;
  EXPECT_FLOAT_EQ(Player.FreeLookBlend(), 0.65f) << "the default";
}

TEST(DriversEyes, StopAtYaw29AndLookLessHighSideways) {
  StrObject vehicle;
  HTRUCK truck;
  vehicle.bUsed = true;
  vehicle.hTruck = &truck;
  Player.m_hObject = &vehicle;
  Player.m_bDrive = true;
  Player.m_iCameraMode = 0;
  // Both angles start beyond their limits. The yaw is cut from 5.0 to 2.9, and that far to the
  // side the pitch may reach only 0.18.
  Player.m_fLookYaw = 5.0f;
  Player.m_fLookPitch = 1.0f;
  Player.UpdateVehicleCamera();
  EXPECT_EQ(Player.m_iCameraMode, 1) << "mode 0 becomes 1";
  EXPECT_FLOAT_EQ(Player.m_fLookYaw, 2.9f);
  EXPECT_NEAR(Player.m_fLookPitch, 0.18f, 1e-6f);
  Player.m_fLookYaw = 0.0f;
  // Raised again because the first update has already lowered it; looking ahead, the same 1.0 is
  // cut only to 0.8.
  Player.m_fLookPitch = 1.0f;
  Player.UpdateVehicleCamera();
  EXPECT_FLOAT_EQ(Player.m_fLookPitch, 0.8f) << "looking ahead";
  // The vehicle and its truck are locals, so the global player must not keep pointing to them.
  Player.m_hObject = nullptr;
  Player.m_bDrive = false;
}

TEST(CameraTarget, AModeBeyondTheHitchedChainWrapsToTheDrivenVehicle) {
  StrObject tractor, trailer;
  HTRUCK tractorTruck, trailerTruck;
  tractor.hTruck = &tractorTruck;
  trailer.hTruck = &trailerTruck;
  // Makes a chain of two, the tractor with the trailer behind it. Mode 4 picks the trailer, and
  // mode 6 lies past the end, so it falls back to the tractor and the stored mode is set to 0 as
  // well.
  tractorTruck.hRearPartner = &trailer;
  Player.m_hObject = &tractor;
  Player.m_iCameraMode = 6;
  EXPECT_EQ(Player.GetCameraTargetVehicle(true, false), &tractor);
  EXPECT_EQ(Player.m_iCameraMode, 0);
  Player.m_iCameraMode = 4;
  EXPECT_EQ(Player.GetCameraTargetVehicle(true, false), &trailer) << "the first hitched vehicle";
  Player.m_iCameraMode = 3;
  EXPECT_EQ(Player.GetCameraTargetVehicle(false, true), &tractor) << "quick: the driven vehicle";
  Player.m_hObject = nullptr;
}

}  // namespace
