#pragma once
// A game folder for the vegetation: a tuft, a wheat and a stubble mesh, the
// scripts packed into GameData as a test writes them, a grass file of the
// world "maps\meadow.map", the camera over its 30 x 30 cells on day 50 at
// the high detail level, and a per-user folder for the cut-grass file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/program.h"
#include "engine/main_game.h"
#include "platform/os/files.h"
#include "render/camera.h"
#include "tests/support/x_meshes.h"
#include "tests/world/world_draw_fixture.h"
#include "world/env.h"
#include "world/grass.h"
#include "world/plants.h"

namespace vegetation_testing {

constexpr const char* kWorld = "maps\\meadow.map";
constexpr const char* kTuft = "meshes\\tuft.x";

// A grass file: version, the 44-byte header, then the records as given.
struct PgrFile {
  int32_t version = 2;
  float minX = 0, maxX = 30, minZ = 0, maxZ = 30;
  uint32_t columns = 30, rows = 30;
  uint32_t count = 0;  // 0: the number of records
  std::vector<PgrRecord> records;
  std::string Bytes() const {
    std::string out;
    auto put = [&out](const void* data, size_t n) { out.append(static_cast<const char*>(data), n); };
    const float unused = 0, height = 5;
    const uint32_t n = count ? count : static_cast<uint32_t>(records.size()), ignored = 0;
    put(&version, 4);
    for (const float* f : {&unused, &height, &unused, &minX, &maxX, &minZ, &maxZ}) put(f, 4);
    for (const uint32_t* u : {&columns, &rows, &n, &ignored}) put(u, 4);
    for (const PgrRecord& r : records) put(&r, sizeof r);
    return out;
  }
};

inline PgrRecord Grass(uint8_t kind) {
  PgrRecord r;
  r.kind = kind;
  r.rgb[0] = r.rgb[1] = r.rgb[2] = 255;
  return r;
}

class Vegetation : public world_testing::WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    game.Write("meshes/tuft.x", testing_support::kTriangleX);
    game.Write("meshes/wheat.x", testing_support::kTriangleX);
    game.Write("meshes/stubble.x", testing_support::kTriangleX);
    std::strcpy(Engine.m_szCurrentWorld, kWorld);
    Camera.PublishPosition({15.0f, 0.0f, 15.0f});
    MainGame.m_nFrame = 100;
    Env.m_dwDayOfYear = 50;
    g_D3DMain.m_VideoSettings.VegetationDetail = 2;
    g_D3DMain.FastRender = false;
    os::CreateDirectory("data");
    os::CreateDirectory("user");
    os::CreateDirectory("user\\save");
    g_UserFolder = "user";
  }
  void TearDown() override {
    PGrsMgr.OnLeaveWorld();
    PlantDsc.OnLeaveWorld();
    PGrsMgr.m_bGrassFileRead = false;
    PGrsMgr.m_pCutDays.reset();
    PGrsMgr.m_dwCutDays = 0;
    for (CropDsc& crop : PGrsMgr.m_Crops)
      for (CropPrefabGroup& group : crop.groups) {
        group = CropPrefabGroup{};
        for (PlDsc*& dsc : group.pDsc) dsc = &PlantDsc.m_Dsc[0];
      }
    PlantDsc.m_dwCount = 1;
    MainGame.m_nFrame = 0;
    g_UserFolder.clear();
    WorldDrawTest::TearDown();
  }
  // A text file of GameData, packed with the others written.
  void GameData(const std::string& path, const std::string& text) {
    std::string host = path;
    for (char& c : host)
      if (c == '\\') c = '/';
    game.Write(host, text);
    if (std::find(m_Packed.begin(), m_Packed.end(), path) == m_Packed.end()) m_Packed.push_back(path);
    EFileMgr::DeleteContainer("GameData");
    for (const std::string& file : m_Packed) EFileMgr::AddFile("GameData", file.c_str(), true);
  }
  void Plants(const std::string& text) {
    GameData("scripts\\plants.txt", text);
    PlantDsc.ReadPlDsc();
  }
  void Crops(const std::string& text) {
    GameData("scripts\\crops.txt", text);
    PGrsMgr.ReadCropDefs();
  }
  // The world's grass definitions: one texture with `prefabs` tuft lines.
  void GrassDefs(int prefabs) {
    std::string text = std::string("world ") + kWorld + "\ntexture grass.dds\n";
    for (int i = 0; i < prefabs; ++i) text += std::string("prefab ") + kTuft + "\n";
    GameData("scripts\\grass_meadow.txt", text);
  }
  void WritePgr(const PgrFile& file) { game.Write("maps/meadow.map.pgr", file.Bytes()); }
  // A 30 x 30 meadow of kind 1 in every cell.
  static PgrFile Meadow() {
    PgrFile file;
    file.records.assign(900, Grass(1));
    return file;
  }
  void Enter() {
    PlantDsc.OnEnterWorld();
    PGrsMgr.OnEnterWorld();
  }
  static uint32_t UsedTables() {
    uint32_t n = 0;
    for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) n += PGrsMgr.m_pTables[t].dwWorkerCount > 0;
    return n;
  }
  static uint32_t Instances() {
    uint32_t n = 0;
    for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) n += PGrsMgr.m_pTables[t].dwWorkerCount;
    return n;
  }
  // A worker tick that must rebuild.
  static void Rebuild() {
    PGrsMgr.m_bReady = false;
    PGrsMgr.InvalidateRebuildPosition();
    PGrsMgr.ThreadUpdate();
  }

  std::vector<std::string> m_Packed;
};

}  // namespace vegetation_testing
