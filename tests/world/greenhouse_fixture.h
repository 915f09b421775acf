#pragma once
// A farm greenhouse for the greenhouse tests: a 10 x 10 building named
// "farm_greenhouse" round the origin, the planter bowl with its two
// sockets, the plant script's meshes, and rows of planters placed in it as
// the world file would place them.
#include <string>

#include "engine/command_mgr.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "player/action.h"
#include "player/player.h"
#include "render/camera.h"
#include "tests/world/world_objects_fixture.h"
#include "world/env.h"
#include "world/greenhouse.h"

namespace world_testing {

// A flat quad from -hx to hx and -hz to hz with one corner raised by h:
// a mesh whose local box is known.
inline std::string QuadX(float hx, float h, float hz) {
  auto v = [](float x, float y, float z) {
    return std::to_string(x) + ";" + std::to_string(y) + ";" + std::to_string(z) + ";";
  };
  return "xof 0303txt 0032\nMaterial Plain {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n"
         " TextureFilename {\n  \"plain.dds\";\n }\n}\nMesh Quad {\n 4;\n " +
         v(-hx, 0, -hz) + ",\n " + v(hx, 0, -hz) + ",\n " + v(hx, h, hz) + ",\n " + v(-hx, 0, hz) +
         ";\n 2;\n 3;0,2,1;,\n 3;0,3,2;;\n MeshMaterialList {\n  1;\n  2;\n  0,\n  0;\n  { Plain }\n }\n}\n";
}

inline constexpr const char* kBuildingMesh = "meshes\\greenhouse_nocenter.x";
inline constexpr const char* kRowMesh = "meshes\\row_nocenter.x";  // 2.0 long along x
inline constexpr const char* kBowlMesh = "prefabs\\objects\\tools\\tool_greenhouse_bowl_nocenter.X";
inline const math::Float3 kSocketX1{-0.2f, 0.1f, 0.0f};
inline const math::Float3 kSocketX2{0.2f, 0.1f, 0.0f};

class GreenhouseTest : public WorldObjectsTest {
 protected:
  void SetUp() override {
    WorldObjectsTest::SetUp();
    game.Write("meshes/greenhouse_nocenter.x", QuadX(5.0f, 3.0f, 5.0f));
    game.Write("meshes/row_nocenter.x", QuadX(1.0f, 0.2f, 0.1f));
    SocketMesh(kBowlMesh, {{"x1", kSocketX1}, {"x2", kSocketX2}});
    for (const char* plant : {"seedling", "small", "grown", "red1", "red2", "red3", "green1", "green2", "green3"})
      game.Write(std::string("prefabs/Greenhouse_plants/") + plant + ".x", testing_support::kTriangleX);
    MainGame.m_nFrame = 100;
    Env.m_dwDayOfYear = 50;
    Player.m_bDrive = false;
    Player.m_iHandMode = -1;
    Player.m_iSelectedSeedling = -1;
    Player.m_Inventory = InventoryBlock{};
    Player.m_vPosition = {0.0f, 1.0f, 0.0f};
    Action.m_bFarmBuildingDone[FB_GREENHOUSE] = false;
    CommandMgr.SetDefaultBindings();
  }
  void TearDown() override {
    for (int command : {kPlant, kTake}) Key(command, false);
    Greenhouse.OnLeaveWorld();
    Greenhouse.m_dwLoadedPlanters = 0;
    SaveMgr.m_bFromSave = false;
    MainGame.m_nFrame = 0;
    WorldObjectsTest::TearDown();
  }

  static constexpr int kPlant = 12, kTake = 18;
  static void Key(int command, bool down) { CommandMgr.SetKeyState(CommandMgr.GetBinding(command), down); }

  // The tomato script: kind 0 "zucchini" with no meshes, kind 1 "tomato".
  static std::string TomatoScript() {
    return "tree zucchini\n"
           "tree tomato\nprice 12\nseedling_name Tomato seedling\nseedling seedling.x\nsmall_tree small.x\n"
           "grown_tree grown.x\nfruits red1.x\nfruits red2.x\nfruits red3.x\n"
           "fruits_green green1.x\nfruits_green green2.x\nfruits_green green3.x\n";
  }
  void Script(const std::string& text) { GameData("scripts\\greenhouse.txt", text); }
  // A world-placed object of the mesh.
  static HOBJECT WorldObject(const char* mesh, const math::Float3& at, const char* name) {
    HOBJECT o = Place(mesh, at, name);
    if (o) o->bFromWorldFile = true;
    return o;
  }
  // The building, one row at the point, then the world entry and the first
  // frame that finds and builds them.
  void Enter(const std::string& script, const math::Float3& row = {0.0f, 1.0f, 0.0f}) {
    Script(script);
    WorldObject(kBuildingMesh, {0.0f, 0.0f, 0.0f}, "farm_greenhouse");
    WorldObject(kRowMesh, row, "grh_row1");
    Greenhouse.OnEnterWorld();
    Greenhouse.Update();
  }
  // Aims the camera 1.4 units short of the planter along +z.
  static void AimAt(const GrhousePlanter& p) {
    Camera.m_vForward = {0.0f, 0.0f, 1.0f};
    Camera.PublishPosition(p.vPosition - math::Float3{0.0f, 0.0f, 1.4f});
  }
  static GrhousePlanter& Planter(uint32_t i) { return Greenhouse.m_pPlanters[i]; }
};

}  // namespace world_testing
