// The player's frame, hand modes, teleports, start and world entry in a
// small world under the real frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/mouse.h"
#include "engine/save_mgr.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "render/camera.h"
#include "render/mesh_sockets.h"
#include "tests/player/player_fixture.h"
#include "tests/support/wave_files.h"
#include "world/env.h"

namespace {

// Float precision is enough here, since the yaw is compared within 1e-4.
constexpr float kPi = 3.14159265f;

TEST_F(PlayerWorld, AnOnFootFrameUnderDebugLogsItsStepsInOrder) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 60);
  // Debug is on for this one direct update only, so the log holds the labels of a single pass and
  // not those of the 60 frames before it.
  g_Settings.Debug = 1;
  Player.Update();
  g_Settings.Debug = 0;
  std::vector<std::string> labels;
  // Keeps what follows "Update ", which is 7 characters long. The labels are compared as a whole
  // list, so a step that is added, dropped or moved fails the test.
  for (const std::string& line : LogLines("  CPlayer::Update ")) labels.push_back(line.substr(line.find("Update ") + 7));
  EXPECT_EQ(labels, (std::vector<std::string>{"10", "20", "30", "31", "32", "40", "50", "60", "70", "701", "702",
                                              "703", "704", "705", "706", "706", "80", "90", "exit"}));
}

TEST_F(PlayerWorld, HandModesAboveFiveSelectEmptyHands) {
  Enter("", 2);
  // The order of the cases matters: a valid mode other than 0 comes before each invalid one, 1
  // before 6 and 5 before -1, so the 0 cannot be left over from the case before.
  for (const auto& [mode, expected] : std::vector<std::pair<int, int>>{{1, 1}, {6, 0}, {5, 5}, {-1, 0}, {3, 3}}) {
    Player.SetHandMode(mode);
    EXPECT_EQ(Player.m_iHandMode, expected) << "mode " << mode;
  }
}

TEST_F(PlayerWorld, ATeleportHoldsTheCameraAtThePointForFourSecondsAndIgnoresInput) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 90);
  // The point is 3 above the flat ground, so the player falls away from it while the camera has to
  // stay.
  const math::Float3 p{5.0f, 3.0f, -7.0f};
  Player.TeleportTo(p);
  EXPECT_EQ(Player.m_fFallStartY, kNoFall) << "no fall sound on the landing";
  HoldKey(kKeyW, true);
  // At 60 frames a second four seconds are 240 frames. This loop stops 5 short of that and the
  // next one ends 5 past it, so the test does not depend on the exact frame of the release.
  for (int frame = 0; frame < 235; ++frame) {
    Frame();
    ASSERT_FLOAT_EQ(Camera.m_vPosition.x, p.x) << frame;
    ASSERT_FLOAT_EQ(Camera.m_vPosition.y, p.y) << frame;
    ASSERT_FLOAT_EQ(Camera.m_vPosition.z, p.z) << frame;
    ASSERT_EQ(Player.m_vWalkVelocity.x, 0.0f) << "input is ignored while the camera is held";
  }
  for (int frame = 0; frame < 10; ++frame) Frame();
  EXPECT_LE(Player.m_fCameraHold, 0.0f);
  // The camera has left the fixed point and is above the player's position again.
  EXPECT_GT(Camera.m_vPosition.y, Player.m_vPosition.y) << "the eyes again";
}

TEST_F(PlayerWorld, ANewGameSetsTheClockAtGameFrame41AndALoadedOneKeepsIt) {
  Enter("", 40);
  // Set one frame before the clock is, so day 122 below can only come from game frame 41.
  Env.SetDay(3);
  EXPECT_EQ(Env.m_dwDayOfYear, 3u);
  RunUntilGameFrame(41);
  EXPECT_EQ(Env.m_dwDayOfYear, 122u);
  EXPECT_EQ(static_cast<int>(Env.m_fHour), 10);
  EXPECT_FLOAT_EQ(Env.m_fWeather, 0.26f);
  // The target equals the current weather, so a new game does not start with the weather already
  // changing.
  EXPECT_FLOAT_EQ(Env.m_fWeatherTarget, 0.26f);
  EXPECT_FLOAT_EQ(g_PlayerData.weather[0], 0.26f);
}

TEST_F(PlayerWorld, ALoadedGameKeepsItsClockAtGameFrame41) {
  Enter("", 40);
  // Has to be set before game frame 41, where the choice between a new and a loaded game is made.
  SaveMgr.m_bFromSave = true;
  Env.SetDay(3);
  RunUntilGameFrame(42);
  // SaveMgr is global, so the flag is taken back before later tests start a new game.
  SaveMgr.m_bFromSave = false;
  EXPECT_EQ(Env.m_dwDayOfYear, 3u);
}

// The name becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores.
struct FacingCase {
  const char* name;
  float yawDegrees;  // of the start point
  double expected;   // the view's yaw
};

class StartFacing : public PlayerWorld, public testing::WithParamInterface<FacingCase> {};

TEST_P(StartFacing, TheViewTakesTheStartPointsHeading) {
  // Enters with the default of one game frame, so the view and the position are read as the start
  // point left them. The height is not compared.
  Enter(Marker("game_start_point", {2.0f, 1.0f, 3.0f}, GetParam().yawDegrees));
  EXPECT_NEAR(Mouse.m_State.yaw, GetParam().expected, 1e-4);
  EXPECT_EQ(Mouse.m_State.pitch, 0.0);
  EXPECT_FLOAT_EQ(Player.m_vPosition.x, 2.0f);
  EXPECT_FLOAT_EQ(Player.m_vPosition.z, 3.0f);
}

// Degrees of the marker become radians of the view with the same sign: 90 gives about 1.5708, and
// -90 the negative of it.
INSTANTIATE_TEST_SUITE_P(Player, StartFacing,
                         testing::Values(FacingCase{"PlusZ", 0.0f, 0.0}, FacingCase{"MinusX", -90.0f, -kPi / 2},
                                         FacingCase{"PlusX", 90.0f, kPi / 2}),
                         [](const testing::TestParamInfo<FacingCase>& c) { return c.param.name; });

// A world with no kitchen must not stop the entry halfway: the gap is logged once, and the steps
// after it still make the hero and reach the spawning of the vehicles.
TEST_F(PlayerWorld, WithoutTheKitchenTheEntryIsLoggedAndCompletes) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 20);
  EXPECT_EQ(LogLines("FAILED to find player_kitchen").size(), 1u);
  EXPECT_EQ(LogLines("NO PLAYER HOME").size(), 1u);
  ASSERT_NE(Player.m_hObject, nullptr);
  EXPECT_STREQ(Player.m_hObject->szName, "hero");
  EXPECT_EQ(Player.m_hObject->flags3, 128u);
  EXPECT_EQ(Player.m_hPanPot, nullptr);
  EXPECT_TRUE(Player.m_bVehiclesSpawned);
}

TEST_F(PlayerWorld, AStartVehicleFoundInTheWorldIsNamedForItsMarkerAndNotCopied) {
  const char* mesh = "prefabs\\vehicles\\tractor_L94\\tractor_L94_nocenter.X";
  // A plain triangle is enough for the mesh, as the vehicle is recognised by its file name.
  game.Write("prefabs/vehicles/tractor_L94/tractor_L94_nocenter.X", testing_support::kTriangleX);
  // The marker is at x = 10 and the tractor at x = 20. The position found below therefore tells
  // the world's own object from a copy made at the marker.
  Enter(Marker("spawn_tractor_l94", {10.0f, 1.0f, 0.0f}) + Object(mesh, "saved_tractor", {20.0f, 1.0f, 0.0f}), 20);
  // The object entered as "saved_tractor" now carries the marker's name with "_001" behind it.
  HOBJECT found = Engine.FindObject("spawn_tractor_l94_001");
  ASSERT_NE(found, nullptr);
  EXPECT_FLOAT_EQ(found->position.x, 20.0f) << "the object of the world, where it was";
  EXPECT_EQ(LogLines(std::string(mesh) + " found in the world, clear!").size(), 1u);
  int copies = 0;
  // Counts used slots only, since the object table also holds free ones.
  for (StrObject& o : Engine.m_Objects) copies += o.bUsed && o.szFileName == std::string(mesh);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(LogLines("FAILED to find old_pickup spawn point").size(), 1u);
}

TEST_F(PlayerWorld, TheJumpLeavesTheGroundTwoFramesAfterSpace) {
  // The 120 frames give the player time to drop from the start point and settle; a jump needs
  // ground under the feet.
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 120);
  ASSERT_TRUE(Player.m_bOnGround) << "standing on the ground";
  const float standing = Player.m_vPosition.y;
  HoldKey(kKeySpace, true);
  Frame();
  EXPECT_EQ(Player.m_iJumpCooldown, 2) << "set to 3 by the key, counted down at the frame's end";
  EXPECT_FLOAT_EQ(Player.m_vPosition.y, standing);
  Frame();
  EXPECT_FLOAT_EQ(Player.m_vPosition.y, standing) << "one frame after the key: still on the ground";
  Frame();
  EXPECT_GT(Player.m_vPosition.y, standing + 0.02f) << "two frames after the key: in the air";
  // The key state is global and would stay pressed for the next test.
  HoldKey(kKeySpace, false);
}

struct FallCase {
  const char* name;
  float drop;
  bool heard;
};

class FallSound : public PlayerWorld, public testing::WithParamInterface<FallCase> {
 protected:
  // Walks the linked list of sound records and compares the full name, folder included. A wave
  // counts as playing for as long as its record is in the list.
  static bool Playing(const char* wave) {
    for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext)
      if (std::string(s->szName) == wave) return true;
    return false;
  }
};

// The player is lifted off the ground where he stands and lands again.
TEST_P(FallSound, PlaysOnLandingAfterADropOfMoreThanFourMetres) {
  namespace fs = std::filesystem;
  const fs::path sounds = fs::path(game.path()) / "sfx" / "hero";
  fs::create_directories(sounds);
  // Copies the files directly inside the folder but no subfolders. They have to be in place before
  // the landing asks for them.
  fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game" / "sfx" / "hero", sounds);
  SoundMgr.Init(testing_support::CreateTestWindow("FallSound"));
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 120);
  ASSERT_TRUE(Player.m_bOnGround);
  const float ground = Player.m_vPosition.y;
  Player.m_vPosition.y += GetParam().drop;
  // Changing the position alone would leave the physics controller on the ground; the pending warp
  // moves it up to the new feet.
  Player.m_bWarpPending = true;
  bool left = false, heard = false;
  // The ground flag is still set from before the lift, so landing counts only once the player has
  // been seen in the air. The limit of 180 frames ends the loop if he never lands.
  for (int frame = 0; frame < 180 && !(left && Player.m_bOnGround); ++frame) {
    Frame();
    left = left || !Player.m_bOnGround;
    // Asked in each frame, because a short sound could be gone from the list by the time the loop
    // ends.
    heard = heard || Playing("sfx\\hero\\fall.wav");
  }
  ASSERT_TRUE(left && Player.m_bOnGround) << "fell and landed";
  EXPECT_NEAR(Player.m_vPosition.y, ground, 0.05f);
  // One more frame, in case the sound starts only after the frame that reports the landing.
  Frame();
  heard = heard || Playing("sfx\\hero\\fall.wav");
  EXPECT_EQ(heard, GetParam().heard);
}

// The two drops lie close on either side of four metres, so a small shift of the limit fails one
// of them.
INSTANTIATE_TEST_SUITE_P(Player, FallSound,
                         testing::Values(FallCase{"FourAndAHalfMetres", 4.5f, true},
                                         FallCase{"ThreePointNineMetres", 3.9f, false}),
                         [](const testing::TestParamInfo<FallCase>& c) { return c.param.name; });

// Mode 2's outside camera stands on the driven vehicle's "kameraout1" socket
// when its mesh has one, and behind the vehicle otherwise.
TEST_F(PlayerWorld, AKameraout1SocketPlacesTheSecondOutsideCamera) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}) + Marker("pickup", {10.0f, 1.0f, 0.0f}), 60);
  HOBJECT vehicle = Engine.FindObject("pickup");
  ASSERT_NE(vehicle, nullptr);
  // Lives on the stack while the engine's object points to it, so the pointer has to be cleared
  // before the test returns.
  HTRUCK truck;
  vehicle->hTruck = &truck;
  Player.m_hObject = vehicle;
  Player.m_bDrive = true;
  Player.m_iCameraMode = 2;
  // The camera is updated directly and not through a frame, so the player's frame time is given by
  // hand.
  Player.m_fFrameTime = 1.0f / 60.0f;
  Player.UpdateVehicleCamera();
  const math::Float3 behind = Camera.m_vPosition;
  // Without a socket the camera must be clearly away from the point that the socket will give;
  // otherwise the match below would prove nothing.
  EXPECT_GT(math::Length(behind - math::Float3{10.0f, 4.0f, -9.0f}), 1.0f);

  StrSocketFile& file = MeshSockets.m_Files[MeshSockets.m_nFiles++];
  std::strcpy(file.szMeshFileName, vehicle->szFileName);
  // The numbers are stored as x, z, y. With the vehicle at (10, 1, 0) and not turned, local (0, 3,
  // -9) becomes (10, 4, -9) in the world.
  file.sockets[0] = {"kameraout1", 0.0f, -9.0f, 3.0f};  // local (0, 3, -9): above and behind
  file.dwSockets = 1;
  // The table was edited directly, so the change has to be announced before the camera looks for
  // the socket.
  MeshSocketsChanged();
  Player.UpdateVehicleCamera();
  EXPECT_NEAR(Camera.m_vPosition.x, 10.0f, 1e-4f);
  EXPECT_NEAR(Camera.m_vPosition.y, 4.0f, 1e-4f);
  EXPECT_NEAR(Camera.m_vPosition.z, -9.0f, 1e-4f);
  EXPECT_EQ(Player.m_iCameraMode, 2);

  Player.m_iCameraMode = 3;
  Player.UpdateVehicleCamera();
  EXPECT_GT(math::Length(Camera.m_vPosition - math::Float3{10.0f, 4.0f, -9.0f}), 1.0f) << "mode 3 has its own socket";
  // Player is global: left as it is, later tests would find him still driving a vehicle of this
  // world.
  Player.m_hObject = nullptr;
  Player.m_bDrive = false;
  vehicle->hTruck = nullptr;
}

}  // namespace
