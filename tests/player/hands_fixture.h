#pragma once
// The player's hands in a small world of the game frame: scripts packed
// into GameData, box meshes of a chosen size, the keys of the default
// bindings, and frames with the steps the frame render runs for the player
// (the game frame has no device here, so its render stops at once).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "player/items.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/mesh_sockets.h"
#include "tests/player/player_fixture.h"
#include "tests/support/hud_messages.h"
#include "tests/support/mesh_socket_table.h"

// Scan codes: the use key (command 18), the crane key (25), the cursor
// mode key (93); the click key (12) is the left mouse button.
constexpr int kKeyE = 18, kKeyEnter = 28, kKeyTab = 15;

class HandsWorld : public PlayerWorld {
 protected:
  // A text file of GameData, packed with those written before.
  void GameData(const std::string& path, const std::string& text) {
    std::string host = path;
    std::replace(host.begin(), host.end(), '\\', '/');
    game.Write(host, text);
    std::filesystem::create_directories(std::filesystem::path(game.path()) / "data");  // the containers' folder
    if (std::find(m_Packed.begin(), m_Packed.end(), path) == m_Packed.end()) m_Packed.push_back(path);
    EFileMgr::DeleteContainer("GameData");
    for (const std::string& file : m_Packed) EFileMgr::AddFile("GameData", file.c_str(), true);
  }
  void Items(const std::string& script) {
    GameData("scripts\\items.txt", script);
    ItemMgr.Load();
  }
  void MaterialDefs(const std::string& script) {
    GameData("scripts\\material_defs.txt", script);
    Materials.ReadMaterialDefs();
  }
  // A box mesh reaching `half` from its centre each way.
  void BoxMesh(const std::string& file, float half) {
    std::string host = file;
    std::replace(host.begin(), host.end(), '\\', '/');
    char text[1024];
    std::snprintf(text, sizeof text,
                  "xof 0303txt 0032\nMaterial Plain {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n"
                  " TextureFilename {\n  \"plain.dds\";\n }\n}\nMesh Box {\n 3;\n %f;%f;%f;,\n %f;%f;%f;,\n"
                  " %f;%f;%f;;\n 1;\n 3;0,2,1;;\n MeshMaterialList {\n  1;\n  1;\n  0;\n  { Plain }\n }\n}\n",
                  -half, -half, -half, half, half, half, half, -half, half);
    game.Write(host, text);
  }
  // A mesh object of the file at the point; with a static box body when asked.
  static HOBJECT Place(const char* file, const math::Float3& at, bool body = false) {
    const math::Float3 one{1.0f, 1.0f, 1.0f};
    HOBJECT o = Engine.CreateObject(OBJ_MESH, file, 13, 0, &at, &one, nullptr);
    EXPECT_NE(o, nullptr) << file;
    if (o && body) Physics.AddBoxBody(o, 0.0f);
    return o;
  }
  static int CountObjects(const char* file) {
    int n = 0;
    for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
      n += CompareNoCase(o.szFileName, file) == 0;
    return n;
  }
  // The point `ahead` along the camera's forward axis.
  static math::Float3 Ahead(float ahead) { return Camera.m_vPosition + Camera.m_Orientation.forward * ahead; }
  // What the frame render runs for the player each frame, in its order:
  // the render hook and the held objects, the effects pass's crane, then
  // the game's overlay with the tab panel.
  static void RenderSide() {
    Player.RenderHook();
    Materials.UpdateHeldObjects();
    Player.UpdateCrane();
    Player.Render();
  }
  void Step() {
    Frame();
    RenderSide();
  }
  void Steps(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }
  // One press of a key: down for a frame, then up for a frame.
  void Press(int scanCode) {
    HoldKey(scanCode, true);
    Step();
    HoldKey(scanCode, false);
    Step();
  }
  static std::vector<std::string> Messages() { return testing_support::QueuedMessages(); }

  std::vector<std::string> m_Packed;
};
