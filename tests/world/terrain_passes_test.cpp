// The terrain's passes on a record-only device with the game's effects: the
// meshes the scene pass draws at each terrain detail level with their
// shaders, the simple, probe and shadow passes on the environment mesh, and
// the console variables and the fast-render mode that hide them; on a
// 385 x 385 grid whose player stands in sector (2, 2), and the map screen's
// view of the sample game's own terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "platform/gpu/record.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/sky_projector.h"
#include "tests/render/render_fixture.h"
#include "tests/world/terrain_mesh_fixture.h"
#include "world/env.h"
#include "world/terrain.h"

namespace {

// On a 385-wide grid x = 128 is vertex 128 + 192 = 320, and with 128 vertices to a sector 320 /
// 128 rounds down to sector 2.
constexpr math::Float3 kInSector22{128.0f, 0.0f, 128.0f};

// What a scene test compares of one recorded draw. A stage with no shader bound is expected to
// show an empty entry name.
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
    EnterTerrain();
    Frame(44);
    Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext);
  }
  void TearDown() override {
    g_D3DMain.m_VideoSettings.TerrainDetail = detail_;
    g_Settings.DrawTerrain = g_Settings.DrawZTerrain = 1;
    ReleaseEffects();
    TerrainMeshTest::TearDown();
  }
  // The draws `pass` recorded into the back buffer, then a draw of the
  // state it left.
  static std::vector<gpu::DrawCall> Recorded(const std::function<void(gpu::DeviceContext*)>& pass) {
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
    const gpu::Viewport screen{0, 0, 640, 480, 0, 1};
    context->RSSetViewports(1, &screen);
    const size_t before = gpu::GetRecord().frame.draws.size();
    pass(context);
    const auto& draws = gpu::GetRecord().frame.draws;
    std::vector<gpu::DrawCall> out(draws.begin() + static_cast<std::ptrdiff_t>(before), draws.end());
    for (const gpu::DrawCall& d : out) EXPECT_TRUE(d.drawn) << d.refusal;
    context->Draw(3, 0);
    left_ = gpu::GetRecord().frame.draws.back();
    return out;
  }
  // The draws of one scene pass.
  static std::vector<PassDraw> Scene() {
    std::vector<PassDraw> out;
    for (const gpu::DrawCall& d : Recorded([](gpu::DeviceContext* context) { Terrain.Render(context); }))
      out.push_back({d.count, d.topology, d.StageOf(gpu::Stage::Vertex).entry, d.StageOf(gpu::Stage::Hull).entry,
                     d.StageOf(gpu::Stage::Domain).entry, d.StageOf(gpu::Stage::Pixel).entry});
    return out;
  }
  // The terrain the passes draw, with the player and the camera on it.
  virtual void EnterTerrain() { EnterFlatAt(kInSector22, 385); }
  static uint32_t IdOf(const gpu::Object* object) { return object ? object->Id() : 0; }
  static const RenderStates& States() { return g_EffectTable.m_States; }

  static inline gpu::DrawCall left_;
  // Read when the fixture is constructed, before SetUp or the test body can change the level, so
  // TearDown restores the value found.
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
  // An empty Z mesh would leave the fourth draw with nothing to show.
  ASSERT_GT(Terrain.m_ZMesh.Render.dwElements, 0u);
  g_D3DMain.m_VideoSettings.TerrainDetail = c.level;
  const std::vector<PassDraw> draws = Scene();
  ASSERT_EQ(draws.size(), 4u);
  // The far mesh counts triangles in dwElements and the other three count indices. A far quad adds
  // 2 elements and is drawn with 6 indices, while an inner cell adds 24 elements and is drawn with
  // 24.
  EXPECT_EQ(draws[0].indices, Terrain.m_FarMesh.Render.dwElements * 3);
  EXPECT_EQ(draws[1].indices, Terrain.m_DetailMesh.Render.dwElements);
  EXPECT_EQ(draws[2].indices, Terrain.m_InnerMesh.Render.dwElements);
  EXPECT_EQ(draws[3].indices, Terrain.m_ZMesh.Render.dwElements);
  for (int near : {1, 2}) {
    SCOPED_TRACE(near);
    // The empty hull name of level -1 stands for plain triangles with VS and PS. Levels 0 and 1
    // share VST, DST and PST and differ only in the hull shader.
    const bool tessellated = c.hull[0] != 0;
    EXPECT_EQ(draws[near].topology, tessellated ? gpu::Topology::PatchList3 : gpu::Topology::TriangleList);
    EXPECT_EQ(draws[near].vertex, tessellated ? "VST" : "VS");
    EXPECT_EQ(draws[near].hull, c.hull);
    EXPECT_EQ(draws[near].domain, tessellated ? "DST" : "");
    EXPECT_EQ(draws[near].pixel, tessellated ? "PST" : "PS");
  }
  // The Z mesh is drawn after the two near ones, so this also shows that the patch topology and
  // the hull shader are taken off again before it.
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
  // The third draw is still the inner mesh, so it is the Z mesh that went missing and the order of
  // the others holds.
  EXPECT_EQ(draws[2].indices, Terrain.m_InnerMesh.Render.dwElements);
  g_Settings.DrawZTerrain = 1;
  g_Settings.DrawTerrain = 0;
  EXPECT_TRUE(Scene().empty());
}

// The floats a constant buffer holds.
std::vector<float> FloatsOf(gpu::Buffer* buffer, uint32_t bytes) {
  const std::vector<uint8_t> raw = render_testing::ReadBackBuffer(buffer, bytes);
  std::vector<float> out(raw.size() / 4);
  // An empty read-back skips the copy and gives an empty vector, which the callers' size
  // assertions catch before they index it.
  if (!out.empty()) std::memcpy(out.data(), raw.data(), out.size() * 4);
  return out;
}

// Adds the sky's constant buffers, which the shadow pass uploads into, for the passes that draw
// the environment mesh.
class TerrainOtherPasses : public TerrainPasses {
 protected:
  void SetUp() override {
    TerrainPasses::SetUp();
    Env.CreateRenderParams();
  }
  // Clears the modes a test may have switched on, then releases the sky's buffers while the device
  // still exists, ahead of the base class's count of live objects.
  void TearDown() override {
    g_D3DMain.FastRender = false;
    Terrain.m_bDrawingMap = false;
    Env.ReleaseRenderParams();
    TerrainPasses::TearDown();
  }
  // The environment mesh with its buffers and the terrain's input layout,
  // depth test and write and opaque blending.
  static void ExpectEnvironmentMesh(const gpu::DrawCall& d) {
    EXPECT_EQ(d.kind, gpu::DrawKind::DrawIndexed);
    // The environment mesh counts triangles like the far mesh, hence the factor of 3.
    EXPECT_EQ(d.count, Terrain.m_EnvMesh.Render.dwElements * 3);
    EXPECT_EQ(d.topology, gpu::Topology::TriangleList);
    // A failed assertion here returns only from this helper; the calling test carries on with its
    // own checks.
    ASSERT_EQ(d.vertexBuffers.size(), 1u);
    EXPECT_EQ(d.vertexBuffers[0].buffer, IdOf(Terrain.m_pVertexBufferE));
    EXPECT_EQ(d.vertexBuffers[0].stride, 84u);
    EXPECT_EQ(d.indexBuffer, IdOf(Terrain.m_pIndexBufferE));
    EXPECT_EQ(d.indexFormat, gpu::Format::R32_UINT);
    EXPECT_EQ(d.depthStencil, IdOf(States().testAndWrite));
    EXPECT_EQ(d.blend, IdOf(States().opaque));
  }
  static std::vector<gpu::DrawCall> Simple(const math::Matrix& view, const math::Matrix& projection) {
    // Capturing by reference is enough, because Recorded runs the pass before it returns.
    return Recorded([&](gpu::DeviceContext* context) { Terrain.RenderSimple(context, view, projection); });
  }
  static std::vector<gpu::DrawCall> Probe() {
    return Recorded([](gpu::DeviceContext* context) { Terrain.RenderEnvProbe(context); });
  }
  static std::vector<gpu::DrawCall> Shadow(int cascade) {
    return Recorded([cascade](gpu::DeviceContext* context) { Terrain.RenderShadow(context, cascade); });
  }
};

// Moved by (1, 2, 3), then doubled: the product a row vector meets, stored
// transposed, has the doubled move in its fourth column.
TEST_F(TerrainOtherPasses, TheSimplePassDrawsTheEnvironmentMeshWithTheCallersViewAndProjection) {
  ASSERT_GT(Terrain.m_EnvMesh.Render.dwElements, 0u);
  // Layer scales 4, 0 and -2, then 8: a scale of 0 or below gives 1.
  const TerrainTextures kept = Renderer.m_TerrainTextures;
  const float scales[7] = {4.0f, 0.0f, -2.0f, 8.0f, 8.0f, 8.0f, 8.0f};
  for (int i = 0; i < 7; ++i) Renderer.m_TerrainTextures.rows[i].base1 = scales[i];
  const std::vector<gpu::DrawCall> draws =
      Simple(math::MatrixTranslation(1.0f, 2.0f, 3.0f), math::MatrixScaling(2.0f, 2.0f, 2.0f));
  // Put back straight after the pass and before the first assertion, which could leave the test
  // early and pass the altered scales on to later tests.
  Renderer.m_TerrainTextures = kept;
  ASSERT_EQ(draws.size(), 1u);
  const gpu::DrawCall& d = draws[0];
  ExpectEnvironmentMesh(d);
  EXPECT_EQ(d.StageOf(gpu::Stage::Vertex).entry, "SimpleVS");
  EXPECT_EQ(d.StageOf(gpu::Stage::Pixel).entry, "SimplePS");
  EXPECT_EQ(d.rasterizer, IdOf(States().cullBack));
  for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel})
    EXPECT_EQ(d.Bound(stage, gpu::SlotKind::ConstantBuffer, 0), IdOf(Terrain.m_pRenderParams));
  EXPECT_EQ(d.Bound(gpu::Stage::Pixel, gpu::SlotKind::ConstantBuffer, 1), IdOf(SharedSceneBuffer()));
  EXPECT_EQ(d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 0), IdOf(g_D3DMain.GetSampler(Sampler::Linear)));
  EXPECT_EQ(d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 1),
            IdOf(g_D3DMain.GetSampler(Sampler::Anisotropic)));
  EXPECT_EQ(d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 3),
            IdOf(g_D3DMain.GetSampler(Sampler::ShadowComparison)));
  // 96 bytes are 24 floats: 16 of the matrix, 7 layer values and a last one that is not compared.
  const std::vector<float> params = FloatsOf(Terrain.m_pRenderParams, 96);
  ASSERT_EQ(params.size(), 24u);
  // View comes before projection: a point is moved by (1, 2, 3) and then doubled, giving a move of
  // (2, 4, 6). Multiplied the other way round, the move would stay (1, 2, 3).
  const float expected[16] = {2, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(params[i], expected[i]) << i;
  // The buffer holds reciprocals, 1 / 4 = 0.25 and 1 / 8 = 0.125, and the scales 0 and -2 take the
  // fallback of 1.
  const float inverse[7] = {0.25f, 1.0f, 1.0f, 0.125f, 0.125f, 0.125f, 0.125f};
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(params[16 + i], inverse[i]) << "layer " << i;
}

TEST_F(TerrainOtherPasses, TheMapScreenDrawsTheGroundWithThePadShader) {
  // The flag changes only the pixel shader here, from SimplePS to SimplePadPS. TearDown clears it.
  Terrain.m_bDrawingMap = true;
  const std::vector<gpu::DrawCall> draws = Simple(math::MatrixIdentity(), math::MatrixIdentity());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].StageOf(gpu::Stage::Vertex).entry, "SimpleVS");
  EXPECT_EQ(draws[0].StageOf(gpu::Stage::Pixel).entry, "SimplePadPS");
}

TEST_F(TerrainOtherPasses, TheProbeDrawsTheEnvironmentMeshIntoTheCubeFacesMatrices) {
  const std::vector<gpu::DrawCall> draws = Probe();
  // One draw is expected for the whole cube, not one for each face.
  ASSERT_EQ(draws.size(), 1u);
  const gpu::DrawCall& d = draws[0];
  ExpectEnvironmentMesh(d);
  EXPECT_EQ(d.StageOf(gpu::Stage::Vertex).entry, "CubeVS");
  EXPECT_EQ(d.StageOf(gpu::Stage::Geometry).entry, "CubeGS");
  EXPECT_EQ(d.StageOf(gpu::Stage::Pixel).entry, "EnvProbePS");
  // The vertex and geometry stages both get the cube matrices in slot 2, apart from the scene
  // buffer the pixel stage has in slot 1.
  for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Geometry})
    EXPECT_EQ(d.Bound(stage, gpu::SlotKind::ConstantBuffer, 2), IdOf(CBMatricesCube));
  EXPECT_EQ(d.Bound(gpu::Stage::Pixel, gpu::SlotKind::ConstantBuffer, 1), IdOf(SharedSceneBuffer()));
}

// Each cascade's view and projection, transposed, in the sky's 128-byte
// buffer; drawn without culling, which the pass takes back afterwards.
TEST_F(TerrainOtherPasses, TheShadowPassUploadsTheCascadesMatricesIntoTheSkysBufferAndDrawsWithoutCulling) {
  for (int cascade = 0; cascade < kShadowCascades; ++cascade) {
    SCOPED_TRACE(cascade);
    ShadowCascade& c = SkyProjector.m_Cascades[cascade];
    // The move differs for each cascade, 5 for the first and 6 for the second, so uploading
    // another cascade's matrices would show up in the view's fourth value.
    const float move = 5.0f + static_cast<float>(cascade);
    c.view = math::MatrixTranslation(move, 6.0f, 7.0f);
    c.projection = math::MatrixScaling(0.5f, 0.25f, 0.125f);
    // The test writes the cascade directly, so it also has to fill the transposed copies to keep
    // them in step with the plain matrices.
    c.viewTransposed = math::MatrixTranspose(c.view);
    c.projectionTransposed = math::MatrixTranspose(c.projection);
    const std::vector<gpu::DrawCall> draws = Shadow(cascade);
    ASSERT_EQ(draws.size(), 1u);
    const gpu::DrawCall& d = draws[0];
    ExpectEnvironmentMesh(d);
    EXPECT_EQ(d.StageOf(gpu::Stage::Vertex).entry, "ShadowMapTerrainVS");
    EXPECT_EQ(d.StageOf(gpu::Stage::Pixel).entry, "ShadowMapPS");
    EXPECT_EQ(d.rasterizer, IdOf(States().cullNone));
    // `left_` is the draw Recorded made once the pass had returned, so it shows the rasterizer
    // state that later passes inherit.
    EXPECT_EQ(left_.rasterizer, IdOf(States().cullBack)) << "back-face culling afterwards";
    EXPECT_EQ(d.Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0), IdOf(Env.m_pRenderParamsVS));
    EXPECT_EQ(d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 0), IdOf(g_D3DMain.GetSampler(Sampler::Linear)));
    EXPECT_EQ(d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 3),
              IdOf(g_D3DMain.GetSampler(Sampler::ShadowComparison)));
    // Two matrices of 64 bytes each: floats 0 to 15 are the view and 16 to 31 the projection.
    const std::vector<float> m = FloatsOf(Env.m_pRenderParamsVS, 128);
    ASSERT_EQ(m.size(), 32u);
    const float view[16] = {1, 0, 0, move, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    const float projection[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
      EXPECT_FLOAT_EQ(m[i], view[i]) << i;
      EXPECT_FLOAT_EQ(m[16 + i], projection[i]) << i;
    }
  }
  // Valid indices end at kShadowCascades - 1, so this first one past them has to draw nothing.
  EXPECT_TRUE(Shadow(kShadowCascades).empty()) << "a cascade the projector does not have";
}

struct HiddenCase {
  const char* name;
  bool drawTerrain, fastRender;
  size_t simple, probe, shadow;  // draws of each pass
};

class TerrainPassesHidden : public TerrainOtherPasses, public testing::WithParamInterface<HiddenCase> {};

TEST_P(TerrainPassesHidden, LeaveOutThePassesTheirSettingHides) {
  const HiddenCase& c = GetParam();
  g_Settings.DrawTerrain = c.drawTerrain ? 1 : 0;
  g_D3DMain.FastRender = c.fastRender;
  // Recorded counts only its own pass, so the three sizes are independent although they share one
  // frame.
  EXPECT_EQ(Simple(math::MatrixIdentity(), math::MatrixIdentity()).size(), c.simple);
  EXPECT_EQ(Probe().size(), c.probe);
  EXPECT_EQ(Shadow(0).size(), c.shadow);
}

// The first case shows that the probe and the shadow ignore DrawTerrain. The second leaves
// DrawTerrain on, so fast rendering alone accounts for the three empty passes.
INSTANTIATE_TEST_SUITE_P(Settings, TerrainPassesHidden,
                         testing::Values(HiddenCase{"DrawTerrainOffHidesOnlyTheSimplePass", false, false, 0, 1, 1},
                                         HiddenCase{"FastRenderHidesAllThree", true, true, 0, 0, 0}),
                         [](const testing::TestParamInfo<HiddenCase>& param) { return std::string(param.param.name); });

// The sample game's own terrain (the file the build generates) with the
// player and the camera at the sample map's "game_start_point", as a new
// game begins there.
class SampleTerrainPasses : public TerrainOtherPasses {
 protected:
  void EnterTerrain() override {
    const std::filesystem::path game = std::filesystem::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    Player.m_vPosition = Camera.m_vPosition = StartPoint(game / "maps/map1.map");
    Camera.m_fFar = 600.0f;
    std::ifstream file(game / "data/terrain/map1.bin", std::ios::binary);
    ASSERT_TRUE(file) << "the sample's terrain is generated by the build";
    ASSERT_TRUE(LoadBytes(std::string(std::istreambuf_iterator<char>(file), {}), "map1"));
    Terrain.CreateBuffers();
    Terrain.CreateNearBuffers();
  }
  // The position of the world file's object "game_start_point".
  static math::Float3 StartPoint(const std::filesystem::path& world) {
    std::ifstream file(world);
    math::Float3 at;
    bool start = false;
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("name ", 0) == 0) start = line == "name game_start_point";
      if (!start) continue;
      for (auto [key, value] : {std::pair{"xpos ", &at.x}, {"ypos ", &at.y}, {"zpos ", &at.z}})
        if (line.rfind(key, 0) == 0) *value = std::stof(line.substr(5));
    }
    return at;
  }
};

// The map page opens at zoom 2.5 on the start point: 1638 world units
// across, more than the whole terrain (640), so the ground it shows is all
// of the environment mesh's, which must reach out from the start point to
// the terrain's rim on every side (its rings keep 15 vertices and one last
// 32-vertex step from the edges).
TEST_F(SampleTerrainPasses, TheMapScreensSimpleDrawCoversTheGroundAroundTheStartPoint) {
  ASSERT_GT(Terrain.m_dwWidth, 0u);
  Terrain.m_bDrawingMap = true;
  const std::vector<gpu::DrawCall> draws = Simple(math::MatrixIdentity(), math::MatrixIdentity());
  ASSERT_EQ(draws.size(), 1u) << "the map screen draws no terrain";
  ExpectEnvironmentMesh(draws[0]);
  EXPECT_EQ(draws[0].StageOf(gpu::Stage::Pixel).entry, "SimplePadPS");

  const TerrainMesh& mesh = Terrain.m_EnvMesh;
  ASSERT_GT(mesh.Render.dwVertices, 0u);
  math::Float3 min = mesh.pVertices[0].vPos, max = min;
  for (uint32_t i = 1; i < mesh.Render.dwVertices; ++i) {
    const math::Float3& p = mesh.pVertices[i].vPos;
    min = {std::min(min.x, p.x), 0.0f, std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), 0.0f, std::max(max.z, p.z)};
  }
  const math::Float3 &first = Terrain.m_vPos[0],
                     &last = Terrain.m_vPos[uint64_t{Terrain.m_dwWidth} * Terrain.m_dwLength - 1];
  constexpr float kRim = 15.0f + 32.0f;
  EXPECT_LE(min.x, first.x + kRim);
  EXPECT_LE(min.z, first.z + kRim);
  EXPECT_GE(max.x, last.x - kRim);
  EXPECT_GE(max.z, last.z - kRim);
}

}  // namespace
