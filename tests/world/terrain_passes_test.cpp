// The terrain's scene pass on a record-only device with the game's effects:
// the meshes it draws at each terrain detail level with their shaders, and
// the console variables that hide them; on a 385 x 385 grid whose player
// stands in sector (2, 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "platform/gpu/record.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/shader_effects.h"
#include "tests/render/render_fixture.h"
#include "tests/world/terrain_mesh_fixture.h"
#include "world/terrain.h"

namespace {

constexpr math::Float3 kInSector22{128.0f, 0.0f, 128.0f};

struct PassDraw {
  uint32_t indices;
  gpu::Topology topology;
  std::string vertex, hull, domain, pixel;
};

class TerrainPasses : public terrain_testing::TerrainMeshTest {
 protected:
  void SetUp() override {
    TerrainMeshTest::SetUp();
    render_testing::CopyGameShaders(game);
    CreateEffects();
    Player.m_vPosition = Camera.m_vPosition = kInSector22;
    Camera.m_fFar = 600.0f;
    Enter(Flat(385));
    Frame(44);
    Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext);
  }
  void TearDown() override {
    g_D3DMain.m_VideoSettings.TerrainDetail = detail_;
    g_Settings.DrawTerrain = g_Settings.DrawZTerrain = 1;
    ReleaseEffects();
    TerrainMeshTest::TearDown();
  }
  // The draws of one scene pass into the back buffer.
  static std::vector<PassDraw> Scene() {
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
    const gpu::Viewport screen{0, 0, 640, 480, 0, 1};
    context->RSSetViewports(1, &screen);
    const size_t before = gpu::GetRecord().frame.draws.size();
    Terrain.Render(context);
    std::vector<PassDraw> out;
    const auto& draws = gpu::GetRecord().frame.draws;
    for (size_t i = before; i < draws.size(); ++i) {
      const gpu::DrawCall& d = draws[i];
      EXPECT_TRUE(d.drawn) << d.refusal;
      out.push_back({d.count, d.topology, d.StageOf(gpu::Stage::Vertex).entry, d.StageOf(gpu::Stage::Hull).entry,
                     d.StageOf(gpu::Stage::Domain).entry, d.StageOf(gpu::Stage::Pixel).entry});
    }
    return out;
  }

  const int32_t detail_ = g_D3DMain.m_VideoSettings.TerrainDetail;
};

struct DetailCase {
  const char* name;
  int32_t level;
  const char* hull;  // of the near meshes; empty without tessellation
};

class TerrainDetailLevels : public TerrainPasses, public testing::WithParamInterface<DetailCase> {};

// Far, detail and inner meshes, then the Z mesh; only the near two are
// tessellated, with the hull shader of the level.
TEST_P(TerrainDetailLevels, TheSceneDrawsTheFourMeshesWithTheLevelsShaders) {
  const DetailCase& c = GetParam();
  ASSERT_GT(Terrain.m_ZMesh.Render.dwElements, 0u);
  g_D3DMain.m_VideoSettings.TerrainDetail = c.level;
  const std::vector<PassDraw> draws = Scene();
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].indices, Terrain.m_FarMesh.Render.dwElements * 3);
  EXPECT_EQ(draws[1].indices, Terrain.m_DetailMesh.Render.dwElements);
  EXPECT_EQ(draws[2].indices, Terrain.m_InnerMesh.Render.dwElements);
  EXPECT_EQ(draws[3].indices, Terrain.m_ZMesh.Render.dwElements);
  for (int near : {1, 2}) {
    SCOPED_TRACE(near);
    const bool tessellated = c.hull[0] != 0;
    EXPECT_EQ(draws[near].topology, tessellated ? gpu::Topology::PatchList3 : gpu::Topology::TriangleList);
    EXPECT_EQ(draws[near].vertex, tessellated ? "VST" : "VS");
    EXPECT_EQ(draws[near].hull, c.hull);
    EXPECT_EQ(draws[near].domain, tessellated ? "DST" : "");
    EXPECT_EQ(draws[near].pixel, tessellated ? "PST" : "PS");
  }
  for (int flat : {0, 3}) {
    SCOPED_TRACE(flat);
    EXPECT_EQ(draws[flat].topology, gpu::Topology::TriangleList);
    EXPECT_EQ(draws[flat].vertex, "VS");
    EXPECT_EQ(draws[flat].hull, "");
    EXPECT_EQ(draws[flat].pixel, "PS");
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, TerrainDetailLevels,
                         testing::Values(DetailCase{"BelowZeroWithoutTessellation", -1, ""},
                                         DetailCase{"ZeroWithoutTheDistanceRule", 0, "HSTND"},
                                         DetailCase{"OneWithIt", 1, "HST"}),
                         [](const testing::TestParamInfo<DetailCase>& param) { return std::string(param.param.name); });

TEST_F(TerrainPasses, DrawZTerrainHidesOnlyTheZMeshAndDrawTerrainTheWholeScene) {
  g_Settings.DrawZTerrain = 0;
  std::vector<PassDraw> draws = Scene();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[2].indices, Terrain.m_InnerMesh.Render.dwElements);
  g_Settings.DrawZTerrain = 1;
  g_Settings.DrawTerrain = 0;
  EXPECT_TRUE(Scene().empty());
}

}  // namespace
