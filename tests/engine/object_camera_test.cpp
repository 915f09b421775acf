// The object camera: the camera at one object looking at another, the
// object hidden while it holds the camera; the engine's camera update in
// each frame (tied objects first, then the pair, the game layer's camera
// move, a quest's field of view, the view and the listener); the
// skeletons drawn within 50 of the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/quests.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/mesh_sockets.h"
#include "render/skin_mesh.h"
#include "tests/engine/object_fixture.h"
#include "ui/panel.h"

namespace {

class ObjectCamera : public ObjectTable {
 protected:
  void SetUp() override {
    ObjectTable::SetUp();
    g_D3DMain.ScreenWidth = 1280;
    g_D3DMain.ScreenHeight = 720;
    Camera.m_fFar = 1024.0f;
    Console.SetVariable("FOV", 0.8f);
  }
  HOBJECT Mesh(const char* name, const math::Float3& position) {
    HOBJECT o = Add(OBJ_MESH);
    Engine.SetObjectName(o, name);
    Engine.SetObjectPosition(o, position, false);
    return o;
  }
  static void ExpectAt(const math::Float3& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
  }
};

TEST_F(ObjectCamera, ASecondCameraObjectGivesTheFirstItsFlagsBackAndIsHidden) {
  HOBJECT first = Mesh("first", {1, 2, 3});
  HOBJECT second = Mesh("second", {4, 5, 6});
  Engine.SetObjectFlags(second, 0x25, ~0u);
  const uint32_t firstFlags = first->flags;

  Engine.SetCameraObject(first, nullptr);
  EXPECT_EQ(first->flags, 128u) << "hidden while it holds the camera";
  ExpectAt(Camera.m_vPosition, 1, 2, 3);
  EXPECT_FLOAT_EQ(Camera.m_fFieldOfView, 0.8f) << "the field of view starts from FOV";

  Engine.SetCameraObject(second, first);
  EXPECT_EQ(first->flags, firstFlags);
  EXPECT_EQ(second->flags, 128u);
  EXPECT_EQ(Engine.m_nCameraObjectFlags, 0x25u);
  EXPECT_EQ(Engine.m_hCameraLookAt, first);
  ExpectAt(Camera.m_vPosition, 4, 5, 6);

  Engine.SetCameraObject(nullptr, nullptr);
  EXPECT_EQ(second->flags, 0x25u);
  EXPECT_EQ(Engine.m_hCameraObject, nullptr);
}

TEST_F(ObjectCamera, WithoutALookAtObjectTheCameraIsPlacedOnceAndNotDriven) {
  HOBJECT eye = Mesh("eye", {1, 2, 3});
  Engine.SetCameraObject(eye, nullptr);
  Engine.SetObjectPosition(eye, {7, 8, 9}, false);
  Engine.UpdateCamera();
  ExpectAt(Camera.m_vPosition, 1, 2, 3);
  EXPECT_FALSE(Engine.m_bCameraTiedToObject);
  EXPECT_FALSE(Panel.m_bCameraTied);
}

// The camera object rides on a tractor's socket: the ties are carried
// along before the camera takes the object's place, so the camera is where
// the socket is in the same frame; the view and the listener follow.
TEST_F(ObjectCamera, ThePairDrivesTheCameraEachFrameAfterTheTiedObjectsMoved) {
  StrSocketFile& file = MeshSockets.m_Files[0];
  std::strcpy(file.szMeshFileName, "meshes\\box.x");
  file.sockets[0] = {"Cab", 0.0f, 2.0f, 1.0f};  // local (0, 1, 2)
  file.dwSockets = 1;
  MeshSockets.m_nFiles = 1;
  MeshSocketsChanged();  // edited in place
  HOBJECT tractor = Mesh("tractor", {0, 0, 30});
  tractor->bDrawn = true;
  HOBJECT eye = Mesh("eye", {0, 0, 0});
  eye->bTied = true;
  std::strcpy(eye->szTieTarget, "tractor");
  std::strcpy(eye->szTieSocket, "Cab");
  HOBJECT barn = Mesh("barn", {0, 1, 100});
  barn->fActionTime = 0.5f;
  g_KeySettings.SoundOn = true;
  g_Settings.Debug = 3;
  Engine.SetCameraObject(eye, barn);

  for (const float x : {0.0f, 5.0f, 12.5f}) {
    Engine.SetObjectPosition(tractor, {x, 0, 30}, false);
    Engine.UpdateCamera();
    ExpectAt(Camera.m_vPosition, x, 1, 32);
    const math::Float3 toBarn = math::Normalize(barn->position - Camera.m_vPosition);
    ExpectAt(Camera.m_vForward, toBarn.x, toBarn.y, toBarn.z);
    EXPECT_TRUE(Engine.m_bCameraTiedToObject);
    EXPECT_TRUE(Panel.m_bCameraTied);
  }
  EXPECT_NEAR(Camera.m_mView.m[3][2], -math::Dot(Camera.m_vPosition, Camera.m_vForward), 1e-3f);
  ExpectAt(SoundMgr.m_vListenerPosition, 0, 1, 32);  // placed in the first frame, then every 0.125 s or more
  EXPECT_STREQ(Console.GetLine(0), "eye->barn: 0.500000");

  Engine.SetCameraObject(nullptr, nullptr);
  Engine.UpdateCamera();
  EXPECT_FALSE(Engine.m_bCameraTiedToObject);
  EXPECT_FALSE(Panel.m_bCameraTied);
}

TEST_F(ObjectCamera, TheGameLayersCameraMoveTiesTheCameraButNotTheHudsTwin) {
  MainGame.m_bCameraMove = true;
  Engine.UpdateCamera();
  EXPECT_TRUE(Engine.m_bCameraTiedToObject);
  EXPECT_FALSE(Panel.m_bCameraTied);
  MainGame.m_bCameraMove = false;
  Engine.UpdateCamera();
  EXPECT_FALSE(Engine.m_bCameraTiedToObject);
}

TEST_F(ObjectCamera, AQuestsFieldOfViewHoldsTheCamera) {
  QuestSystem.m_bFovOverride = true;
  QuestSystem.m_fFovOverride = 0.5f;
  Engine.UpdateCamera();
  EXPECT_FLOAT_EQ(Camera.m_fFieldOfView, 0.5f);
  const float a = 0.5f * 0.3926991f;
  EXPECT_NEAR(Camera.m_mProjection.m[1][1], std::cos(a) / std::sin(a), 1e-4f);
}

// Without a device the skeleton has no line buffer: each skeleton asked
// for says so in the log.
TEST_F(ObjectCamera, SkeletonsAreDrawnWithin50OfTheCamera) {
  const struct {
    float distance;
    bool drawn;
    bool asked;
  } cases[] = {{50.0f, true, true}, {50.01f, true, false}, {10.0f, false, false}};
  for (const auto& c : cases) {
    HOBJECT o = Add(OBJ_SKINNED);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->pSkinMesh, nullptr);
    o->fCameraDistance = c.distance;
    o->bDrawn = c.drawn;
    Console.Print("-");
    Engine.DrawSkeletons(nullptr);
    EXPECT_STREQ(Console.GetLine(0), c.asked ? "!m_pSkeletonBuffer dla models\\farmer.x" : "-") << c.distance;
    Engine.DeleteObject(o);
  }
}

}  // namespace
