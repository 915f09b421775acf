// The sample map under the real frames with a terrain of the sample's size
// (641 x 641 vertices; the generated file itself is not part of the
// sources): 36 sector bodies, the nine around the player detailed from
// world frame 44, and the layer softness of its texture description.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "physics/physics.h"
#include "render/renderer.h"
#include "tests/engine/game_frame_fixture.h"
#include "tests/world/terrain_fixture.h"
#include "world/terrain.h"

class SampleMapTerrain : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : {"maps", "prefabs"})
      fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(game / "data/terrain");
    fs::copy_file(source / "data/terrain/map1.txt", game / "data/terrain/map1.txt");
    const auto grid = terrain_testing::TerrainGrid::Centred(641, 641, [](uint32_t, uint32_t) { return 0.0f; });
    game.Write("data/terrain/map1.bin", grid.Bytes());
    FileMgr.DeleteContainer("GameTerrain");
    FileMgr.PackDirectory("GameTerrain", "data\\terrain", "txt", true);
    Engine.SetWorldToStart("maps\\map1.map");
  }
  static int SectorBodies() {
    int bodies = 0;
    const btCollisionObjectArray& objects = Physics.m_dynamicsWorld->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) bodies += objects[i]->getUserPointer() == Terrain.m_hTerrainObject;
    return bodies;
  }
};

TEST_F(SampleMapTerrain, HasThirtySixSectorBodiesAndNineDetailedAfterWorldFrame44) {
  RunUntilGameFrame(44);
  EXPECT_STREQ(Terrain.m_szName, "map1");
  ASSERT_EQ(Terrain.m_dwWidth, 641u);
  ASSERT_EQ(Terrain.m_dwTerrainPhysics, 36u);
  ASSERT_NE(Terrain.m_hTerrainObject, nullptr);
  EXPECT_EQ(SectorBodies(), 36);
  uint32_t detailed = 0;
  for (uint32_t i = 0; i < 36; ++i) detailed += Terrain.m_pTerrainPhysics[i].bDetailed;
  EXPECT_EQ(detailed, 0u) << "nothing is detailed before world frame 44";

  RunUntilGameFrame(46);
  std::vector<uint32_t> detailedSectors;
  for (uint32_t i = 0; i < 36; ++i)
    if (Terrain.m_pTerrainPhysics[i].bDetailed) detailedSectors.push_back(i);
  // Around the player, who stands at the sample map's start point (-1, -14),
  // in sector 14 (column 2, row 2), whose vertices 256..383 hold the origin.
  EXPECT_EQ(detailedSectors, (std::vector<uint32_t>{7, 8, 9, 13, 14, 15, 19, 20, 21})) << "around the player";
  EXPECT_EQ(SectorBodies(), 36);
  EXPECT_EQ(game.Read("!ConsoleLog.txt").find("Failed to load terrain"), std::string::npos);
}

TEST_F(SampleMapTerrain, ReadsTheLayerSoftnessOfItsTextureDescription) {
  RunUntilGameFrame(46);
  for (int layer = 0; layer < kTerrainBaseRows; ++layer)
    EXPECT_GT(Renderer.m_TerrainTextures.rows[layer].base2, 0.0f) << "layer " << layer;
  bool onTerrain = false, inField = true, onObject = true;
  int32_t field = -1, layer = -1;
  float top = 0.0f;
  // Beyond the yard's ground mesh, over the flat grid's base layer.
  const float softness = Terrain.GetSurfaceSoftness({60.0f, 1.0f, 60.0f}, &onTerrain, &inField, &field, &onObject,
                                                    &layer, &top);
  EXPECT_TRUE(onTerrain);
  EXPECT_EQ(layer, 0);
  EXPECT_FLOAT_EQ(softness, Renderer.m_TerrainTextures.rows[0].base2 * 0.01f);
}
