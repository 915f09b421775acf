#pragma once
// The environment's fixture with what the small world objects need: scripts
// packed into GameData as the game packs its loose folders, one-triangle
// meshes with socket files, effects packed into GameFX, and counts of the
// objects and effects they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "platform/os/files.h"
#include "render/fx.h"
#include "render/mesh_sockets.h"
#include "tests/world/env_fixture.h"

namespace world_testing {

struct NamedSocket {
  const char* name;
  math::Float3 at;  // in the mesh's own space
};

class WorldObjectsTest : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    os::CreateDirectory("data");
    os::CreateDirectory("data\\fx");
  }

  // A text file of GameData (a game path), packed with the others written.
  void GameData(const std::string& path, const std::string& text) {
    game.Write(HostPath(path), text);
    if (std::find(m_GameData.begin(), m_GameData.end(), path) == m_GameData.end()) m_GameData.push_back(path);
    EFileMgr::DeleteContainer("GameData");
    for (const std::string& file : m_GameData) EFileMgr::AddFile("GameData", file.c_str(), true);
  }
  // A one-triangle mesh with its socket file, and every socket file read.
  void SocketMesh(const std::string& file, const std::vector<NamedSocket>& sockets) {
    game.Write(HostPath(file), testing_support::kTriangleX);
    // A socket line gives x, z, y.
    std::string text = "mesh_filename " + file + "\n";
    for (const NamedSocket& s : sockets)
      text += std::string("socket ") + s.name + " " + std::to_string(s.at.x) + " " + std::to_string(s.at.z) + " " +
              std::to_string(s.at.y) + "\n";
    GameData("scripts\\mesh_sockets\\socket" + std::to_string(++m_nSocketFiles) + ".txt", text);
    ReadMeshSockets();
  }
  // An effect definition "data\fx\<name>.fx", packed and read.
  void Effect(const std::string& name, const std::string& text) {
    game.Write("data/fx/" + name + ".fx", text);
    EFileMgr::DeleteContainer("GameFX");
    EFileMgr::PackDirectory("GameFX", "data\\fx", "fx", true);
    FX.LoadDefinitions();
  }
  // A mesh object of the file, visible, with its matrices.
  static HOBJECT Place(const std::string& file, const math::Float3& at, const char* name = nullptr) {
    HOBJECT object = Engine.CreateObject(OBJ_MESH, file.c_str(), 13, 0, &at, nullptr, nullptr);
    EXPECT_NE(object, nullptr) << file;
    if (object && name) Engine.SetObjectName(object, name);
    return object;
  }
  static int CountObjects(uint8_t type) {
    int n = 0;
    for (const StrObject& o : Engine.m_Objects) n += o.bUsed && o.type == type;
    return n;
  }
  static std::vector<HOBJECT> Objects(uint8_t type) {
    std::vector<HOBJECT> out;
    for (StrObject& o : Engine.m_Objects)
      if (o.bUsed && o.type == type) out.push_back(&o);
    return out;
  }
  static int RunningEffects(const char* name) {
    int n = 0;
    for (const strFXInstance& fx : FX.m_Instances) n += fx.m_bUsed && CompareNoCase(fx.szName, name) == 0;
    return n;
  }
  static bool Logged(const std::string& text) { return CountLogged(text) > 0; }

 private:
  static std::string HostPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }
  std::vector<std::string> m_GameData;
  int m_nSocketFiles = 0;
};

// Componentwise within the tolerance.
inline testing::AssertionResult Near(const math::Float3& got, const math::Float3& want, float tolerance = 1e-4f) {
  if (std::abs(got.x - want.x) <= tolerance && std::abs(got.y - want.y) <= tolerance &&
      std::abs(got.z - want.z) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                     << ", " << want.y << ", " << want.z << ")";
}

}  // namespace world_testing
