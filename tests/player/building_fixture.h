#pragma once
// Buildings in a small game folder: box meshes of a chosen radius, a marker
// mesh, building-part scripts packed into GameData, markers made as the
// world entry makes them and parts registered as the object set-up does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "platform/os/files.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "tests/player/action_fixture.h"

namespace building_testing {

constexpr const char* kMarkerMesh = "prefabs\\special\\building.x";
constexpr const char* kStaticMarkerMesh = "prefabs\\special\\building_static.x";

// A mesh of one triangle whose corners span the cube of half side `half`
// about the origin, so its bounding radius is half x sqrt(3).
inline std::string BoxX(float half) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "xof 0303txt 0032\nMaterial Plain {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n"
                " TextureFilename {\n  \"plain.dds\";\n }\n}\nMesh Box {\n 3;\n %f;%f;%f;,\n %f;%f;%f;,\n %f;%f;%f;;\n"
                " 1;\n 3;0,2,1;;\n MeshMaterialList {\n  1;\n  1;\n  0;\n  { Plain }\n }\n}\n",
                -half, -half, -half, half, half, half, half, -half, half);
  return text;
}

class BuildingTest : public action_testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // Unit cubes: a marker's box reaches its scale each way.
    Mesh(kMarkerMesh, std::sqrt(3.0f));
    Mesh(kStaticMarkerMesh, std::sqrt(3.0f));
    Mesh("prefabs\\special\\marker.x", 0.5f);
    g_PlayerData.condition = 1.0f;
    g_Settings.ForceHit = 0;
  }
  void TearDown() override {
    Materials.OnLeaveWorld();
    ActionTest::TearDown();
  }
  // A box mesh of the bounding radius.
  void Mesh(const std::string& file, float radius) {
    std::string host = file;
    std::replace(host.begin(), host.end(), '\\', '/');
    game.Write(host, BoxX(radius / std::sqrt(3.0f)));
  }
  // "scripts\buildings\<name>.txt", packed, and every script read.
  void Script(const std::string& name, const std::string& text) {
    GameData("scripts\\buildings\\" + name + ".txt", text);
    Materials.ReadBuildingScripts();
  }
  // A marker object of the world, its box reaching `half` from its centre.
  static HOBJECT MarkerObject(const char* name, const math::Float3& at, float half, bool isStatic = false) {
    const math::Float3 scale{half, half, half};
    HOBJECT o = Engine.CreateObject(OBJ_MESH, isStatic ? kStaticMarkerMesh : kMarkerMesh, 13, 0, &at, &scale, nullptr);
    EXPECT_NE(o, nullptr);
    if (o) Engine.SetObjectName(o, name);
    return o;
  }
  // A mesh of the world as the object set-up offers it to the buildings.
  static HOBJECT WorldPart(const std::string& file, const math::Float3& at, const char* name) {
    HOBJECT o = Place(file, at, name);
    if (!o) return nullptr;
    o->bFromWorldFile = o->bStatic = true;
    Materials.AssignBuildingPart(o);
    BuildingMgr.RegisterPart(o);
    return o;
  }
  // The worker may run and the file counts as read.
  static void StartWorker() {
    MainGame.m_nFrame = 50;
    BuildingMgr.m_bLoaded = true;
  }
  static void CameraAt(const math::Float3& at) { Camera.SetPosition(at); }
  // One frame of the render's part change, `seconds` long.
  static void ChangeFrame(float seconds) {
    Engine.m_fFrameTime = seconds;
    Materials.UpdateHeldObjects();
  }
  // The part repaired at once ("ForceHit").
  static void RepairNow(HOBJECT part) {
    g_Settings.ForceHit = 1;
    Materials.StartPartChange(part, kNoMaterial);
    ChangeFrame(0.5f);
    g_Settings.ForceHit = 0;
  }
  // A slot of the per-user folder, the slot file's header naming `world`.
  void SaveSlot(int slot, const char* world) {
    g_UserFolder = "user";
    os::CreateDirectory("user");
    os::CreateDirectory("user\\save");
    SaveMgr.m_nCurrentSlot = slot;
    auto stream = SaveStream::Open(SaveMgr.GetSavPath(), "wb");
    WriteInt(stream.get(), CSaveMgr::kVersion);
    WriteString(stream.get(), world);
    WriteString(stream.get(), "title");
    WriteInt(stream.get(), 0);
    WriteInt(stream.get(), 0);
    WriteByte(stream.get(), 0);
    os::SystemTime time{};
    WriteBytes(stream.get(), &time, sizeof time);
    WritePlayerData(stream.get(), g_PlayerData);
  }
  std::vector<uint8_t> FileBytes(const std::string& path) const {
    std::vector<uint8_t> bytes;
    CSaveMgr::ReadWholeFile(path, &bytes);
    return bytes;
  }
  static std::string SlotBld() {
    std::string path = SaveMgr.GetSavPath();
    return path.replace(path.size() - 3, 3, "bld");
  }
};

}  // namespace building_testing
