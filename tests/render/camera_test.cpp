// The camera: the field of view of each situation and the zoom, the near
// plane of the vehicle cameras, the projection, the matrix buffer every
// shader reads, the facing factor and the listener's rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/dialog.h"
#include "tests/support/hero_dialog_scene.h"
#include "physics/physics.h"
#include "platform/sound/device.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/gpu_objects.h"
#include "render/sky_projector.h"
#include "render/d3dmain.h"
#include "render/render_states.h"
#include "render/shader_slots.h"
#include "tests/render/texture_fixture.h"
#include "tests/support/wave_files.h"
#include "ui/menu.h"

namespace {

// The situation the field of view is chosen for; the defaults are a player
// on foot past the first frames of a world.
struct Situation {
  const char* name;
  // Radian-free units: the projection tests below turn a value of 1.0 into a vertical angle of 45
  // degrees.
  float expected;
  bool menu = false;
  bool heroDialog = false;
  bool drive = false;
  // Counts only while driving: mode 2 on foot expects 1.0, but the same mode with drive set
  // expects 1.01.
  int32_t cameraMode = 2;
  // On foot the setting shifts the base view of 1.0 by up to 0.2 either way: 0 gives 0.8, 0.5
  // gives 1.0 and 1 gives 1.2.
  float fieldOfViewSetting = 0.5f;
  // Taken off whatever view the situation gives: a full 1.0 costs 0.15, so 1.0 on foot becomes
  // 0.85 and 1.35 in the cab becomes 1.2.
  float narrowing = 0.0f;  // the status record's float
};
// GoogleTest finds this overload by argument lookup and prints a failing case by its name instead
// of as raw bytes.
void PrintTo(const Situation& s, std::ostream* out) { *out << s.name; }

class FieldOfView : public testing::TestWithParam<Situation> {};

// The camera, menu, player and settings are globals shared by the tests, so each case writes every
// input of its row, defaults included, before the one call that computes the view.
TEST_P(FieldOfView, FollowsTheSituation) {
  const Situation& s = GetParam();
  // Past the first frames of a world, in which the zoom would start again from the base view.
  MainGame.m_nFrame = 100;
  Camera.m_fFieldOfView = 0.7f;  // what an earlier frame left
  Menu.m_bActive = s.menu;
  testing_support::SetHeroDialogRunning(s.heroDialog);
  Player.m_bDrive = s.drive;
  Player.m_iCameraMode = s.cameraMode;
  g_KeySettings.FieldOfView = s.fieldOfViewSetting;
  g_PlayerData.highlight = s.narrowing;
  Camera.ComputeFieldOfView();
  EXPECT_NEAR(Camera.m_fFieldOfView, s.expected, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, FieldOfView,
    testing::Values(Situation{.name = "OnFoot", .expected = 1.0f}, Situation{.name = "OnFootWidest", .expected = 1.2f, .fieldOfViewSetting = 1.0f},
                    Situation{.name = "OnFootNarrowest", .expected = 0.8f, .fieldOfViewSetting = 0.0f},
                    Situation{.name = "Menu", .expected = 1.3f, .menu = true}, Situation{.name = "MenuOverDialog", .expected = 1.3f, .menu = true, .heroDialog = true},
                    Situation{.name = "HeroDialog", .expected = 0.56f, .heroDialog = true},
                    Situation{.name = "CabCamera", .expected = 1.35f, .drive = true, .cameraMode = 0},
                    Situation{.name = "NearCamera", .expected = 1.35f, .drive = true, .cameraMode = 1},
                    Situation{.name = "FarCamera", .expected = 1.01f, .drive = true, .cameraMode = 2},
                    Situation{.name = "FarthestCamera", .expected = 0.9f, .drive = true, .cameraMode = 3},
                    Situation{.name = "UnknownCameraTakesTheBaseView", .expected = 1.0f, .drive = true, .cameraMode = 7},
                    // The player's setting counts on foot only.
                    Situation{.name = "DrivingIgnoresTheSetting", .expected = 1.01f, .drive = true, .fieldOfViewSetting = 1.0f},
                    Situation{.name = "StatusNarrowsTheView", .expected = 0.85f, .narrowing = 1.0f},
                    Situation{.name = "StatusNarrowsTheCab", .expected = 1.2f, .drive = true, .cameraMode = 0, .narrowing = 1.0f}),
    [](const testing::TestParamInfo<Situation>& p) { return p.param.name; });

// A zoom eases at 0.9 units per second and stops at its limit; the first
// frames of a world start it from the base view.
TEST(Zoom, WidensToItsLimitAndNarrowsBackToTheBaseView) {
  Player.m_bZoom = true;
  Player.m_bZoomWiden = true;
  Engine.m_fFrameTime = 0.01f;
  // Frame 0 makes the call discard the 0.5 set below: the view restarts at 1.0 and widens by 0.9 *
  // 0.01 = 0.009.
  MainGame.m_nFrame = 0;
  Camera.m_fFieldOfView = 0.5f;
  Camera.ComputeFieldOfView();
  EXPECT_NEAR(Camera.m_fFieldOfView, 1.009f, 1e-5f) << "reset to FOV, then one step";

  // Far enough into the world that the view is no longer reset, so the steps add up from call to
  // call.
  MainGame.m_nFrame = 30;
  // Starts at 1 because the call on frame 0 already made one step.
  int frames = 1;
  // The cap of 1000 ends the loop if the view never reaches the limit; the check below then fails
  // instead of the test hanging.
  while (Camera.m_fFieldOfView < 1.35f && frames < 1000) {
    Camera.ComputeFieldOfView();
    ++frames;
  }
  // From 1.0 to 1.35 at 0.9 a second takes 0.389 s, which is 39 steps of 0.01 s; the tolerance
  // allows about one step.
  EXPECT_NEAR(frames * 0.01f, 0.35f / 0.9f, 0.011f);
  Camera.ComputeFieldOfView();
  EXPECT_FLOAT_EQ(Camera.m_fFieldOfView, 1.35f);

  Player.m_bZoomWiden = false;
  // 100 steps could narrow the view by 0.9, well over the 0.35 needed, so it is the stop at the
  // base view that is tested.
  for (int i = 0; i < 100; ++i) Camera.ComputeFieldOfView();
  EXPECT_FLOAT_EQ(Camera.m_fFieldOfView, 1.0f);
  Camera.m_fFieldOfView = 0.8f;  // already below the base view: left alone
  Camera.ComputeFieldOfView();
  EXPECT_FLOAT_EQ(Camera.m_fFieldOfView, 0.8f);
}

struct NearCase {
  const char* name;
  bool drive;
  int32_t mode;
  bool hasVehicle;
  // True keeps the ordinary cab distance of 0.2 and false brings the plane in to 0.09. It matters
  // only in camera modes 0 and 1 while driving; the far camera expects 0.17 with it false.
  bool cabFlag;
  float expected;
};

class NearPlane : public testing::TestWithParam<NearCase> {};

TEST_P(NearPlane, FollowsTheVehicleCamera) {
  const NearCase& c = GetParam();
  HTRUCK truck;
  truck.bCabNearPlane = c.cabFlag;
  Player.m_bDrive = c.drive;
  Player.m_iCameraMode = c.mode;
  StrObject vehicle;
  vehicle.hTruck = &truck;
  Player.m_hObject = c.hasVehicle ? &vehicle : nullptr;
  Camera.m_fFar = 1024.0f;
  Camera.BuildProjection();
  EXPECT_FLOAT_EQ(Camera.m_fNear, c.expected);
  // The global player would otherwise keep a pointer to the local vehicle, and through it to the
  // local truck, after both are gone.
  Player.m_hObject = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cameras, NearPlane,
                         testing::Values(NearCase{"OnFoot", false, 0, false, true, 0.17f},
                                         NearCase{"Cab", true, 1, true, true, 0.2f},
                                         NearCase{"CabOfAFlaggedVehicle", true, 1, true, false, 0.09f},
                                         NearCase{"CabWithoutVehicleRecord", true, 0, false, false, 0.2f},
                                         NearCase{"FarCamera", true, 2, true, false, 0.17f}),
                         [](const testing::TestParamInfo<NearCase>& p) { return p.param.name; });

TEST(Projection, IsTheLeftHandedPerspectiveOfTheFieldOfView) {
  g_D3DMain.ScreenWidth = 1280;
  g_D3DMain.ScreenHeight = 720;
  Camera.m_fFar = 1024.0f;
  Camera.m_fFieldOfView = 1.0f;
  Camera.BuildProjection();
  const math::Matrix& p = Camera.m_mProjection;
  // The scale is 1 / tan(view * 0.3926991), half of 45 degrees for a view of 1.0: 1 / tan(22.5
  // degrees) = 2.4142. The horizontal scale divides that by the aspect: 2.4142 * 720 / 1280 =
  // 1.3580.
  EXPECT_NEAR(p.m[1][1], 2.4142f, 1e-4f);
  EXPECT_NEAR(p.m[0][0], 1.3580f, 1e-4f);
  EXPECT_FLOAT_EQ(p.m[2][2], 1024.0f / (1024.0f - 0.17f));
  EXPECT_FLOAT_EQ(p.m[3][2], -0.17f * 1024.0f / (1024.0f - 0.17f));
  // With row vectors this copies the view depth into w for the perspective divide; the zero in the
  // last corner keeps anything else out of it.
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.m[3][3], 0.0f);
  EXPECT_EQ(std::memcmp(&Camera.m_mProjectionCopy, &p, sizeof p), 0);

  // Without the lower limit a negative view would flip the picture and a zero one would divide by
  // tan 0. At 0.01 the scale is about 254.6, hence the wide tolerance.
  Camera.m_fFieldOfView = -3.0f;  // raised to 0.01
  Camera.BuildProjection();
  EXPECT_NEAR(Camera.m_mProjection.m[1][1], 1.0f / std::tan(0.01f * 0.3926991f), 1.0f);
  EXPECT_TRUE(std::isfinite(Camera.m_mProjection.m[1][1]));
}

TEST(View, LooksAlongTheOrientationFromThePosition) {
  Camera.m_fFar = 100.0f;
  Camera.SetPosition({1, 2, 3});
  Camera.SetTransform(Orientation::LookAlong({1, 0, 0}));
  EXPECT_NEAR(Camera.m_vForward.x, 1.0f, 1e-6f);
  EXPECT_NEAR(Camera.m_vUp.y, 1.0f, 1e-6f);
  // A point ahead lies on the view axis at its distance.
  const math::Float3 ahead = math::TransformCoord({6, 2, 3}, Camera.m_mView);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.z, 5.0f, 1e-5f);

  // Only the orientation comes back on restore. The axis vectors still hold the last SetTransform,
  // so code that restores must call SetTransform again before it reads them.
  Camera.SaveState();
  Camera.SetTransform(Orientation::LookAlong({0, 0, -1}));
  Camera.RestoreState();
  EXPECT_NEAR(Camera.m_Orientation.forward.x, 1.0f, 1e-6f);
  EXPECT_NEAR(Camera.m_vForward.z, -1.0f, 1e-6f) << "the axes follow only at the next SetTransform";
}

TEST(WorkerPosition, IsWhereTheLastMovePutTheCamera) {
  // Compared exactly, since the position is handed over unchanged and not computed.
  const auto expectAt = [](const math::Float3& seen, const math::Float3& at) {
    EXPECT_EQ(seen.x, at.x);
    EXPECT_EQ(seen.y, at.y);
    EXPECT_EQ(seen.z, at.z);
  };
  Camera.SetPosition({1, 2, 3});
  expectAt(Camera.WorkerPosition(), {1, 2, 3});
  // PublishPosition moves the camera's own position as well as the one workers read.
  Camera.PublishPosition({-4, 5, 6});
  expectAt(Camera.WorkerPosition(), {-4, 5, 6});
  expectAt(Camera.m_vPosition, {-4, 5, 6});
}

TEST(FacingFactor, IsTheCosineToThePoint) {
  Camera.SetPosition({0, 0, 0});
  Camera.SetTransform(Orientation{});
  const math::Float3 ahead{0, 0, 5}, behind{0, 0, -2}, aside{3, 0, 0}, here{0, 0, 0};
  EXPECT_FLOAT_EQ(Camera.FacingFactor(&ahead), 1.0f);
  EXPECT_FLOAT_EQ(Camera.FacingFactor(&behind), -1.0f);
  EXPECT_FLOAT_EQ(Camera.FacingFactor(&aside), 0.0f);
  // A point at the camera has no direction; it counts as sideways, 0, rather than dividing by a
  // zero length. A null point below counts as fully behind.
  EXPECT_FLOAT_EQ(Camera.FacingFactor(&here), 0.0f);
  EXPECT_FLOAT_EQ(Camera.FacingFactor(nullptr), -1.0f);
}

// The listener moves 4 to 8 times a second, never twice in a frame, and
// only while sound is on.
TEST(Listener, FollowsTheCameraFourToEightTimesASecond) {
  SoundMgr.Init(testing_support::CreateTestWindow("Listener"));
  // An assertion that stops the test, because the counting lambda below goes through this pointer.
  ASSERT_NE(SoundMgr.m_pDevice, nullptr);
  auto commits = [] { return SoundMgr.m_pDevice->Record().commits; };
  const uint32_t start = commits();
  Camera.SetPosition({4, 5, 6});
  Camera.m_vForward = {1, 0, 0};
  Engine.m_fFrameTime = 1.0f / 60.0f;
  // 600 frames of 1/60 s are 10 seconds, so 4 to 8 moves a second give 40 to 80 commits, with one
  // more allowed at the edge.
  for (int frame = 0; frame < 600; ++frame) Camera.UpdateListener();
  EXPECT_GE(commits() - start, 40u);
  EXPECT_LE(commits() - start, 81u);
  const sound::ListenerParams listener = SoundMgr.m_pDevice->Record().listener;
  EXPECT_FLOAT_EQ(listener.position.z, 6.0f);
  EXPECT_FLOAT_EQ(listener.front.x, 1.0f);
  EXPECT_FLOAT_EQ(listener.top.y, 1.0f);
  EXPECT_FLOAT_EQ(SoundMgr.m_vListenerPosition.y, 5.0f);

  Engine.m_fFrameTime = 2.0f;  // a long frame still moves it once
  const uint32_t before = commits();
  Camera.UpdateListener();
  EXPECT_EQ(commits(), before + 1);
  // The frame time is still 2 s, so both calls below would be due to move the listener if sound
  // were on.
  g_KeySettings.SoundOn = false;
  Camera.UpdateListener();
  Camera.UpdateListener();
  EXPECT_EQ(commits(), before + 1);
  SoundMgr.Release();
}

class CameraBuffer : public render_testing::TextureTest {
 protected:
  // Releases what the test body created with CreateSharedConstantBuffers, before the base fixture
  // takes down its own state, and does so even when an assertion ended the test early.
  void TearDown() override {
    ReleaseSharedConstantBuffers();
    TextureTest::TearDown();
  }
};

// The shaders get view x projection transposed, then the two shadow
// cascades (none yet), then the up axis and a zero.
TEST_F(CameraBuffer, HoldsTheTransposedViewProjectionAndTheUpAxis) {
  Start();
  CreateSharedConstantBuffers();
  Camera.m_fFar = 500.0f;
  Camera.SetPosition({0, 10, 0});
  Camera.SetTransform(Orientation::LookAlong({0, 0, 1}));
  // A translation and an unequal scaling make the two cascades distinguishable, and the
  // translation also shows whether the matrix was transposed.
  SkyProjector.m_Cascades[0].light = math::MatrixTranslation(1, 2, 3);
  SkyProjector.m_Cascades[1].light = math::MatrixScaling(4, 5, 6);
  const uint32_t before = g_D3DMain.NumMapAndCopyThisFrame;
  Camera.UploadCBMatrices();
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, before + 1);
  const std::vector<uint8_t> bytes = ReadBuffer(CBMatrices, sizeof(CBMatricesData));
  CBMatricesData data;
  std::memcpy(&data, bytes.data(), sizeof data);
  // Computed after the upload from the matrices the camera then holds, so the test does not depend
  // on which projection an earlier test left.
  const math::Matrix expected = math::MatrixMultiply(Camera.m_mView, Camera.m_mProjection);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(data.camera.m[r][c], expected.m[c][r]) << r << "," << c;
  // The translation sits in the last row, m[3][0] to m[3][2], and lands in the last column once
  // transposed: x = 1 at [0][3], z = 3 at [2][3].
  EXPECT_EQ(data.lightNear.m[0][3], 1.0f);  // the near cascade's translation, transposed
  EXPECT_EQ(data.lightNear.m[2][3], 3.0f);
  EXPECT_EQ(data.lightFar.m[1][1], 5.0f);
  EXPECT_FLOAT_EQ(data.up[1], 1.0f);
  EXPECT_EQ(data.zero, 0.0f);
}

}  // namespace
