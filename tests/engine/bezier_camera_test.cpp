// The bezier camera command: its hidden markers, the mouse state kept while
// it is active and given back on a stop, the creation failures, a second
// start and leaving the world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/bezier_movers.h"
#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/mouse.h"
#include "render/bezier_camera.h"
#include "tests/engine/game_frame_fixture.h"
#include "tests/engine/world_file_fixture.h"

namespace {

// SetUp writes a triangle mesh to this path so that a camera start can create its markers. A start
// keeps the mouse state and creates the camera marker, then a target marker if a second path is
// named. A stop deletes them and puts the mouse state back.
constexpr const char* kMarker = "prefabs/special/marker.x";

// Sends the command through the console and observes the result from outside: markers by object
// name, leaks by counting used mesh slots, and the saved mouse state through
// BezierCamera.keptMouse.
class BezierCameraCommand : public WorldFile {
 protected:
  void SetUp() override {
    WorldFile::SetUp();
    game.Write(kMarker, kTriangleX);
    // A recognisable yaw: it differs from the 0 of a kept state that was never written and from
    // the 2.0 and 3.0 the tests set later.
    Mouse.m_State.yaw = 1.0;
  }
  static void Command(const char* value) { Console.ProcessCommand("BezierCamera", value, false); }
  static HOBJECT CameraMarker() { return Engine.FindObject("Bezier camera"); }
  static HOBJECT TargetMarker() { return Engine.FindObject("Bezier target"); }
  static int UsedMeshSlots() {
    int n = 0;
    // Counts slots rather than names, so a marker left behind by a second start is noticed even
    // though its successor has the same name.
    for (int32_t slot = FIRST_MESH_SLOT; slot < FIRST_SKINNED_SLOT; ++slot) n += Engine.m_Objects[slot].bUsed ? 1 : 0;
    return n;
  }
  static void ExpectHiddenMarker(HOBJECT marker) {
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->type, OBJ_MESH);
    EXPECT_NE(Engine.GetObjectFlags(marker) & 0x80u, 0u);
    EXPECT_EQ(Engine.GetObjectFlags(marker) & FLAG_VISIBLE, 0u);
  }
};

// Spaces and tabs both separate the paths. Trailing blanks make no second path, and a third word
// is ignored.
TEST_F(BezierCameraCommand, OneWordMakesOnlyTheCameraMarkerTwoWordsBoth) {
  struct Case {
    const char* line;
    bool target;
  } cases[] = {{"lane", false}, {"lane  ", false}, {"lane view", true}, {"lane\tview far", true}};
  // The camera is deliberately not stopped between the rows. Going from "lane view" to the last
  // row must leave two used slots, not four.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Command(c.line);
    EXPECT_EQ(BezierCamera.bActive, 1);
    ExpectHiddenMarker(CameraMarker());
    EXPECT_EQ(BezierCamera.hCamera, CameraMarker());
    if (c.target) {
      ExpectHiddenMarker(TargetMarker());
      EXPECT_EQ(BezierCamera.hTarget, TargetMarker());
    } else {
      EXPECT_EQ(TargetMarker(), nullptr);
      EXPECT_EQ(BezierCamera.hTarget, nullptr);
    }
    EXPECT_EQ(UsedMeshSlots(), c.target ? 2 : 1) << "a start while active deletes the old markers first";
  }
}

// The two console routes split a line differently, so the same text gives two markers from a
// script and one when typed. The scripted camera still runs when the typed line arrives, so its
// target must also be gone afterwards.
TEST_F(BezierCameraCommand, AScriptLineGivesBothPathsATypedLineTheFirst) {
  game.Write("flight.txt", "BezierCamera lane view\n");
  Console.RunScript("flight.txt");
  EXPECT_NE(TargetMarker(), nullptr) << "a script passes the rest of its line";
  std::strcpy(Console.m_szInput, "BezierCamera road view");
  Console.Interpret();
  EXPECT_EQ(BezierCamera.bActive, 1);
  EXPECT_NE(CameraMarker(), nullptr);
  EXPECT_EQ(TargetMarker(), nullptr) << "the console line passes its second word alone";
}

// The second start first stops the running camera, which puts yaw back from 2 to 1, and then keeps
// the state again.
TEST_F(BezierCameraCommand, TheMouseStateIsKeptAndGivenBackOnceBetweenTwoStarts) {
  Command("lane view");
  Mouse.m_State.yaw = 2.0;
  Mouse.m_State.buttons[0] = 1;
  Command("road");
  EXPECT_EQ(Mouse.m_State.yaw, 1.0) << "the first start's state is given back by the second";
  EXPECT_EQ(Mouse.m_State.buttons[0], 0);
  // Were the state kept before the old one was given back, this would be 2 and the player's own
  // view would be lost.
  EXPECT_EQ(BezierCamera.keptMouse.yaw, 1.0);
  Mouse.m_State.yaw = 3.0;
  StopBezierCamera();
  EXPECT_EQ(Mouse.m_State.yaw, 1.0);
  // Compares every byte, so buttons and the remaining members are covered as well as yaw.
  EXPECT_EQ(std::memcmp(&Mouse.m_State, &BezierCamera.keptMouse, sizeof(MouseState)), 0);
  EXPECT_EQ(BezierCamera.bActive, 0);
  EXPECT_EQ(UsedMeshSlots(), 0);
  EXPECT_EQ(BezierCamera.hCamera, nullptr);
  EXPECT_EQ(BezierCamera.hTarget, nullptr);
}

TEST_F(BezierCameraCommand, AnEmptyLineOnlyStopsAnActiveCamera) {
  // The cast gives both list elements the type const char*; a bare nullptr beside a literal would
  // leave the list's type undeducible.
  for (const char* line : {"", static_cast<const char*>(nullptr)}) {
    StartBezierCamera(line);
    EXPECT_EQ(BezierCamera.bActive, 0);
    EXPECT_EQ(Mouse.m_State.yaw, 1.0);
    EXPECT_EQ(BezierCamera.keptMouse.yaw, 0.0) << "nothing kept";
  }
  Command("lane view");
  Mouse.m_State.yaw = 2.0;
  StartBezierCamera("");
  EXPECT_EQ(BezierCamera.bActive, 0);
  EXPECT_EQ(UsedMeshSlots(), 0);
  EXPECT_EQ(Mouse.m_State.yaw, 1.0);
}

// The marker carries mover blocks of its own here, and stopping the camera must still free its
// mesh slot.
TEST_F(BezierCameraCommand, AMovingMarkerIsStoppedAndDeleted) {
  Command("lane");
  StrBezierMovingParameter params;
  params.bMove = 1;
  ASSERT_NE(Engine.SetBezierMoving(BezierCamera.hCamera, &params), nullptr);
  StopBezierCamera();
  EXPECT_EQ(UsedMeshSlots(), 0);
}

class BezierCameraFull : public BezierCameraCommand {
 protected:
  // Fills the mesh range but for `free` slots.
  static void FillMeshSlots(int32_t free) {
    // One object is created for each slot, so the mesh range has to be empty on entry. With free =
    // 1 the loop leaves just the last slot open.
    for (int32_t slot = FIRST_MESH_SLOT; slot < FIRST_SKINNED_SLOT - free; ++slot)
      ASSERT_NE(Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 0, 0, nullptr, nullptr, nullptr), nullptr);
  }
};

// Failing to create a marker does not cancel the start. The mouse state has been kept by then, so
// the camera counts as active and a later stop must cope with null handles and still restore yaw
// to 1.
TEST_F(BezierCameraFull, WithoutRoomForTheCameraItIsActiveWithoutMarkers) {
  FillMeshSlots(0);
  Command("lane view");
  EXPECT_TRUE(Logged("Camera mesh not created!"));
  EXPECT_FALSE(Logged("Target mesh not created!")) << "the target is not tried after the camera failed";
  EXPECT_EQ(BezierCamera.bActive, 1);
  EXPECT_EQ(BezierCamera.hCamera, nullptr);
  Mouse.m_State.yaw = 2.0;
  StopBezierCamera();
  EXPECT_EQ(Mouse.m_State.yaw, 1.0);
  // The slot bound doubles as the count of a full range, which holds as long as the mesh range
  // begins at slot 0.
  EXPECT_EQ(UsedMeshSlots(), FIRST_SKINNED_SLOT);
}

TEST_F(BezierCameraFull, WithRoomForOneMarkerTheTargetIsLeftOut) {
  FillMeshSlots(1);
  Command("lane view");
  EXPECT_FALSE(Logged("Camera mesh not created!"));
  EXPECT_TRUE(Logged("Target mesh not created!"));
  EXPECT_EQ(BezierCamera.bActive, 1);
  ASSERT_NE(CameraMarker(), nullptr);
  StopBezierCamera();
  EXPECT_EQ(CameraMarker(), nullptr);
  EXPECT_EQ(UsedMeshSlots(), FIRST_SKINNED_SLOT - 1) << "only the marker is deleted";
}

class BezierCameraWorld : public GameFrame {};

// Leaving the world has to do the full work of a stop: clear both handles, delete the marker and
// return the mouse state. The frames run first so that there is a world to leave.
TEST_F(BezierCameraWorld, LeavingTheWorldStopsTheCamera) {
  game.Write(kMarker, testing_support::kTriangleX);
  RunUntilGameFrame(3);
  Mouse.m_State.yaw = 1.0;
  StartBezierCamera("lane view");
  ASSERT_NE(BezierCamera.hTarget, nullptr);
  Mouse.m_State.yaw = 2.0;
  Engine.LeaveWorld();
  EXPECT_EQ(BezierCamera.bActive, 0);
  EXPECT_EQ(BezierCamera.hCamera, nullptr);
  EXPECT_EQ(BezierCamera.hTarget, nullptr);
  EXPECT_EQ(Mouse.m_State.yaw, 1.0);
  EXPECT_EQ(Engine.FindObject("Bezier camera"), nullptr);
}

}  // namespace
