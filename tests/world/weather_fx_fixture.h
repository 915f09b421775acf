#pragma once
// The rain's and the dust's world: a device with the start-up effects and
// their textures, a physics world of static box meshes, the camera, the
// player on foot in the open and the clock and weather, each reset, with
// the rain and the dust managers fresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/mesh_mgr.h"
#include "tests/physics/physics_fixture.h"
#include "tests/world/world_draw_fixture.h"
#include "world/dust.h"
#include "world/env.h"
#include "world/rain.h"

namespace world_testing {

class WeatherFxTest : public WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    for (const char* name : {"system_raindrop.dds", "system_raindrop_billboard.dds", "system_raindrop_normal.dds",
                             "system_raindrops_glass_normal.dds", "system_flying_dust.dds"})
      Dds(std::string("textures/") + name, 4, 4);
    Env = EEnv();
    Env.m_vWindDir = {0.0f, 0.0f, 0.0f};
    g_PlayerData = PlayerData{};
    g_D3DMain.m_VideoSettings.DetailedRain = true;
    g_D3DMain.m_VideoSettings.DrawDust = true;
    g_D3DMain.FastRender = false;
    Player.m_bDrive = false;
    Player.m_iCameraMode = 2;
    Player.m_bSheltered = false;
    Player.m_hObject = nullptr;
    Camera.SetPosition({0.0f, 2.0f, 0.0f});
    Camera.SetTransform(Orientation());
    Camera.m_vForward = {0.0f, 0.0f, 1.0f};
    std::strcpy(Engine.m_szCurrentWorld, "maps\\map1.map");
    game.Write("maps/map1.map", "");
    MainGame.m_nFrame = kRainFromWorldFrame;
    Physics.OnEnterWorld();
    Opady = COpady();
    Dust = CDust();
  }
  void TearDown() override {
    Opady.Release();
    Dust.OnLeaveWorld();
    Engine.DeleteAllObjects();
    Physics.OnLeaveWorld();
    MainGame.m_nFrame = 0;
    Engine.m_fFrameTime = 0.0f;
    WorldDrawTest::TearDown();
  }

  // A mesh object of a box of the half-extents centred on the position
  // (meshes are centred on their bounds), with a static triangle body
  // unless told otherwise.
  HOBJECT Box(const char* file, const math::Float3& centre, const math::Float3& half, bool body = true) {
    std::string host = file;
    std::replace(host.begin(), host.end(), '\\', '/');
    game.Write(host, physics_testing::BoxMeshX(-half, half));
    StrAddObjectParams params;
    std::strcpy(params.szFileName, file);
    params.position = centre;
    HOBJECT object = Engine.AddObject(&params);
    EXPECT_NE(object, nullptr) << file;
    if (!object) return nullptr;
    if (object->pStrMesh && object->pStrMesh->pPhysVertices.empty()) CreateVerticesAndIndices(object->pStrMesh);
    if (body) Physics.AddStaticMeshBody(object, nullptr);
    return object;
  }
  // Flat ground, 400 x 400, with its top at the height; a terrain mesh.
  HOBJECT Ground(float top = 0.0f) {
    HOBJECT ground = Box("terrain\\ground.x", {0.0f, top - 0.5f, 0.0f}, {200.0f, 0.5f, 200.0f});
    if (ground) ground->bTerrainMesh = true;
    return ground;
  }
  // Frames of the rain with `seconds` of frame time each.
  static void RainFrames(int frames, float seconds) {
    Engine.m_fFrameTime = seconds;
    for (int i = 0; i < frames; ++i) Opady.Update();
  }
};

}  // namespace world_testing
