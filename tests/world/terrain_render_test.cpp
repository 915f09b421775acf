// The terrain's texture array from DDS files made in the test, and the
// coverage stamps drawn into the deformation target, on a record-only device
// with the start-up effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "tests/render/texture_fixture.h"
#include "world/terrain.h"

namespace {

// Four surfaces, each followed by its normal map. Together with the 14 files of the seven layers
// they give the 22 slices the array tests expect.
constexpr const char* kFields[8] = {"field_fallow",     "field_fallow_normal",     "field_plowed",
                                    "field_plowed_normal", "field_cultivated", "field_cultivated_normal",
                                    "field_sown",       "field_sown_normal"};

// The terrain and the renderer are globals, so a test prepares them in a fixed order: write the
// DDS files and row names with Files, alter or remove single files, call Start, then read the
// array.
class TerrainTextureArray : public render_testing::TextureTest {
 protected:
  // Both globals outlive the test. The array is released and the row names are emptied before the
  // base fixture tears down, so the next test begins without either.
  void TearDown() override {
    Terrain.ReleaseTextureArray();
    for (TerrainTextureRow& row : Renderer.m_TerrainTextures.rows) row.baseName[0] = 0;
    TextureTest::TearDown();
  }
  // Seven layers "layer<i>" with their "_normal" companions and the eight
  // field textures, all of one size and level count.
  void Files(uint32_t side, uint32_t mips, gpu::Format format = gpu::Format::R8G8B8A8_UNORM) {
    // Index i ties the file names to row i of the table, so a test that damages layer3 damages row
    // 3. Layer 0 also serves as the base whose size the other slices must match.
    for (int i = 0; i < 7; ++i) {
      const std::string name = "layer" + std::to_string(i);
      Dds("textures/terrain/" + name + ".dds", side, side, mips, format);
      Dds("textures/terrain/" + name + "_normal.dds", side, side, mips, format);
      // The row names a .tga although the file on disk is a .dds. The tests rely on the terrain
      // finding the DDS file by the same stem, while its log messages keep the .tga name.
      std::snprintf(Renderer.m_TerrainTextures.rows[i].baseName, 256, "%s.tga", name.c_str());
    }
    for (const char* field : kFields) Dds(std::string("textures/terrain/") + field + ".dds", side, side, mips, format);
  }
  // Gives the index of the first log entry equal to the whole line, or the log's size when there
  // is none. A caller must therefore compare with Log().size() before taking the result as a
  // position.
  size_t LineOf(const std::string& line) const {
    const auto log = Log();
    return static_cast<size_t>(std::find(log.begin(), log.end(), line) - log.begin());
  }
  // Needs texturesBefore_ taken after Start and before the read. An equal live count then shows
  // that the refused read left neither its base texture nor a staging copy behind.
  void ExpectNoArray() {
    EXPECT_EQ(Terrain.m_pTextureArray, nullptr);
    EXPECT_EQ(Terrain.m_pTextureArraySRV, nullptr);
    EXPECT_TRUE(Logged("FAILED to create ETerrain def target texture2D ")) << "the mended refusal";
    EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Texture2D), texturesBefore_) << "the staging copies are released";
  }
  uint32_t texturesBefore_ = 0;
};

TEST_F(TerrainTextureArray, TheFastFormMakesOneArrayOf22SlicesAnd8Levels) {
  Files(256, 8);
  Start(1024);
  // Created only grows, while Live falls again on release. The test needs both: one counts the
  // temporary textures, the other shows that they are gone.
  const uint32_t created = gpu::GetRecord().Created(gpu::ObjectKind::Texture2D);
  texturesBefore_ = gpu::GetRecord().Live(gpu::ObjectKind::Texture2D);
  Terrain.ReadTAFastRender();
  ASSERT_NE(Terrain.m_pTextureArray, nullptr);
  gpu::Texture2DDesc desc;
  Terrain.m_pTextureArray->GetDesc(&desc);
  EXPECT_EQ(desc.arraySize, 22u);
  EXPECT_EQ(desc.mipLevels, 8u);
  EXPECT_EQ(desc.width, 256u);
  EXPECT_EQ(desc.format, gpu::Format::R8G8B8A8_UNORM);
  // The base, the 22 staging copies and the array; only the array stays.
  EXPECT_EQ(gpu::GetRecord().Created(gpu::ObjectKind::Texture2D) - created, 24u);
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Texture2D), texturesBefore_ + 1);
  gpu::ShaderResourceViewDesc view;
  Terrain.m_pTextureArraySRV->GetDesc(&view);
  EXPECT_EQ(view.viewDimension, gpu::ViewDimension::Texture2DArray);
  EXPECT_EQ(view.arraySize, 22u);
  // A missing line yields the log's size, so enter < exit < size holds only if both lines were
  // logged, and in that order.
  const size_t enter = LineOf("ETerrain::ReadTAFastRender"), exit = LineOf("exit ETerrain::ReadTAFastRender");
  EXPECT_LT(enter, exit);
  EXPECT_LT(exit, Log().size());
  EXPECT_LT(LineOf("Width: 256"), exit);
  // The format is logged in hexadecimal: 1c is 28, the DXGI number of R8G8B8A8_UNORM.
  EXPECT_TRUE(Logged("Texture format: 1c"));
  EXPECT_FALSE(Logged("FAILED to create ETerrain def target texture2D "));
}

TEST_F(TerrainTextureArray, TheFullFormTakes2048SquareSlicesWithTenLevels) {
  // Ten levels from 2048 end at 2048 >> 9 = 4 texels, which is exactly one BC1 block.
  Files(2048, 10, gpu::Format::BC1_UNORM);
  Start(2048);
  Terrain.ReadTA();
  ASSERT_NE(Terrain.m_pTextureArray, nullptr);
  gpu::Texture2DDesc desc;
  Terrain.m_pTextureArray->GetDesc(&desc);
  EXPECT_EQ(desc.width, 2048u);
  EXPECT_EQ(desc.height, 2048u);
  EXPECT_EQ(desc.mipLevels, 10u);
  EXPECT_EQ(desc.arraySize, 22u);
  EXPECT_FALSE(Logged("ETerrain::ReadTAFastRender"));
}

TEST_F(TerrainTextureArray, TheFullFormRefusesSlicesSmallerThan2048) {
  // The level count and format are those of the accepted case, so the size of 1024 is the only
  // reason left for the refusal.
  Files(1024, 10, gpu::Format::BC1_UNORM);
  Start(2048);
  texturesBefore_ = gpu::GetRecord().Live(gpu::ObjectKind::Texture2D);
  Terrain.ReadTA();
  ExpectNoArray();
}

TEST_F(TerrainTextureArray, ALayerWithoutANormalMapLeavesTheTerrainUntextured) {
  Files(256, 8);
  // The file is removed after Files has filled the rows, so row 3 still names layer3 and only its
  // companion is missing.
  std::remove((game / "textures/terrain/layer3_normal.dds").c_str());
  Start(1024);
  texturesBefore_ = gpu::GetRecord().Live(gpu::ObjectKind::Texture2D);
  Terrain.ReadTAFastRender();
  EXPECT_TRUE(Logged("CANNOT find terrain texture normal layer3_normal.tga for layer3.tga"));
  ExpectNoArray();
  EXPECT_FALSE(Logged("exit ETerrain::ReadTAFastRender"));
}

TEST_F(TerrainTextureArray, ASliceOfAnotherSizeIsLoggedToBothLogsAndNoArrayIsMade) {
  Files(256, 8);
  // Overwrites one file with a smaller one. 128 texels still allow eight levels (128 >> 7 = 1), so
  // the width is the only mismatch.
  Dds("textures/terrain/field_sown.dds", 128, 128, 8);
  Start(1024);
  texturesBefore_ = gpu::GetRecord().Live(gpu::ObjectKind::Texture2D);
  Terrain.ReadTAFastRender();
  const std::string line = "Terrain texture width 128 not equal base 256 for texture .\\textures\\terrain\\field_sown.dds";
  EXPECT_TRUE(Logged(line));
  EXPECT_TRUE(InErrorFile(line));
  ExpectNoArray();
}

TEST_F(TerrainTextureArray, ASliceWithTooFewLevelsIsRefusedAtTheFirstMissingOne) {
  Files(256, 8);
  // Six levels are numbered 0 to 5, so the first one that cannot be mapped is #6, although the
  // base has eight.
  Dds("textures/terrain/layer5.dds", 256, 256, 6);
  Start(1024);
  texturesBefore_ = gpu::GetRecord().Live(gpu::ObjectKind::Texture2D);
  Terrain.ReadTAFastRender();
  EXPECT_TRUE(Logged("Failed to map mipmap #6"));
  ExpectNoArray();
}

TEST_F(TerrainTextureArray, AMissingBaseStopsBeforeAnySliceIsLoaded) {
  Files(256, 8);
  std::remove((game / "textures/terrain/layer0.dds").c_str());
  Start(1024);
  // Created is compared here rather than Live, because a texture made and released again would
  // leave the live count unchanged.
  const uint32_t created = gpu::GetRecord().Created(gpu::ObjectKind::Texture2D);
  Terrain.ReadTAFastRender();
  EXPECT_TRUE(Logged("FAILED to find texture path layer0.tga"));
  EXPECT_EQ(gpu::GetRecord().Created(gpu::ObjectKind::Texture2D), created);
  EXPECT_EQ(Terrain.m_pTextureArray, nullptr);
}

// --- coverage stamps ---

class CoverageStamps : public render_testing::TextureTest {
 protected:
  // Shaders and textures are written before Start and CreateEffects, which need them on disk. The
  // window centre lies away from the origin, so a stamp that ignored it would land in the wrong
  // place.
  void SetUp() override {
    TextureTest::SetUp();
    render_testing::CopyGameShaders(game);
    for (const char* kind : {"fallow", "plowed_field", "plough", "sow", "cultivate", "ridge", "tire", "tire_big",
                             "meadow", "path", "bump"})
      Dds(std::string("textures/system_modterrain_") + kind + ".dds", 4, 4);
    Start();
    CreateEffects();
    // A sector table is all the stamps ask of the terrain.
    Terrain.m_pTerrainPhysics = std::make_unique<TerrainSector[]>(1);
    Terrain.m_dwTerrainPhysics = 1;
    Terrain.m_vTargetWindowCentre = {100.0f, 0.0f, -50.0f};
    Terrain.CreateStamps();
    Terrain.CreateDeformationTarget();
  }
  void TearDown() override {
    Terrain.ReleaseStampBuffer();
    Terrain.ReleaseNearBuffers();
    Terrain.m_pTerrainPhysics.reset();
    Terrain.m_dwTerrainPhysics = 0;
    Terrain.m_vTargetWindowCentre = {};
    TextureTest::TearDown();
  }
  // Picks the draws whose first render target is the deformation target. The pointers lead into
  // the record's own list, so use them before recording another draw. The target must exist, since
  // its view is dereferenced.
  static std::vector<const gpu::DrawCall*> StampDraws() {
    std::vector<const gpu::DrawCall*> out;
    for (const gpu::DrawCall& d : gpu::GetRecord().frame.draws)
      if (!d.renderTargets.empty() && d.renderTargets[0] == Terrain.m_pDefTargetRTV->Id()) out.push_back(&d);
    return out;
  }
  // The stamp buffer's six vertices as the last stamp left them.
  std::vector<AR_VERTEX> StampVertices() {
    // Six vertices of 56 bytes make 336. A read of another size leaves the vertices zeroed, and
    // the caller's comparisons fail instead of reading past the bytes.
    const std::vector<uint8_t> bytes = ReadBuffer(Terrain.m_pStampVB, 336);
    std::vector<AR_VERTEX> out(6);
    if (bytes.size() == 336) std::memcpy(out.data(), bytes.data(), 336);
    return out;
  }
};

TEST_F(CoverageStamps, The97thStampOfAFrameIsDroppedAndTheOther96AreDrawn) {
  // The queue takes 96 stamps, so the one with i = 96 is refused and logged once. i % 11 runs
  // through kinds 0 to 10.
  for (int i = 0; i < 97; ++i) Terrain.AddCoverageStamp(0.5f, i % 11, {100.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 1.0f});
  EXPECT_EQ(CountLogged("MAX_POKRYCIE_KOLEJKA EXCEEDED for terrain!"), 1);
  // The screen's state is set to values the stamps do not use, 1280 against 6144 wide and with a
  // depth target, so that the check after the stamps can tell whether it was restored.
  const gpu::Viewport screen{0, 0, 1280, 720, 0, 1};
  g_D3DMain.g_pImmediateContext->RSSetViewports(1, &screen);
  g_D3DMain.g_pImmediateContext->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
  Terrain.RenderKolejkiPokrycia(g_D3DMain.g_pImmediateContext);
  const auto draws = StampDraws();
  ASSERT_EQ(draws.size(), 96u);
  for (const gpu::DrawCall* d : draws) {
    EXPECT_TRUE(d->drawn) << d->refusal;
    EXPECT_EQ(d->kind, gpu::DrawKind::Draw);
    EXPECT_EQ(d->count, 6u);
    EXPECT_EQ(d->viewport.width, 6144.0f);
    EXPECT_EQ(d->depthTarget, 0u);
    EXPECT_EQ(d->StageOf(gpu::Stage::Vertex).entry, "VSSimplestDepth");
    EXPECT_EQ(d->vertexBuffers.at(0).stride, 56u);
  }
  EXPECT_EQ(Terrain.m_dwCoverageCount, 0u);
  // The frame's own target and viewport are back.
  const gpu::DrawCall& after = [] () -> const gpu::DrawCall& {
    // A probe draw records whatever state is bound now. It comes after the loop over draws because
    // adding to the record may move the entries those pointers lead to.
    g_D3DMain.g_pImmediateContext->Draw(3, 0);
    return gpu::GetRecord().frame.draws.back();
  }();
  EXPECT_EQ(after.renderTargets.at(0), g_D3DMain.g_pRenderTargetView->Id());
  EXPECT_EQ(after.viewport.width, 1280.0f);
  EXPECT_NE(after.depthTarget, 0u);
}

TEST_F(CoverageStamps, AStampLandsWhereItsWindowPositionSaysAndFacesItsDirection) {
  // 192 units east of the window's centre: texel column 6144 (0.5 + 192/385),
  // 3072 + 6144 * 192 / 385 from the target's centre; a tyre print (kind 3)
  // is 1.2 x 4.2 texels to each side.
  Terrain.AddCoverageStamp(0.7f, 3, {100.0f + 192.0f, 5.0f, -50.0f}, {1.0f, 0.0f, 0.0f});
  Terrain.RenderKolejkiPokrycia(g_D3DMain.g_pImmediateContext);
  const std::vector<AR_VERTEX> v = StampVertices();
  // cx is about 3064.02 and h is 5.04, so the quad spans about 3058.98 to 3069.06 in x. In z it
  // spans -5.04 to 5.04, as the stamp shares the centre's z.
  const float cx = 6144.0f * 192.0f / 385.0f, h = 1.2f * 4.2f;
  float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
  for (const AR_VERTEX& vertex : v) {
    minX = std::min(minX, vertex.position.x), maxX = std::max(maxX, vertex.position.x);
    minZ = std::min(minZ, vertex.position.z), maxZ = std::max(maxZ, vertex.position.z);
    // The height 5 of the queued position is not used: stamps are drawn on the plane y = -10. The
    // first argument, 0.7, travels in normal.x.
    EXPECT_EQ(vertex.position.y, -10.0f);
    EXPECT_EQ(vertex.normal.x, 0.7f);
  }
  EXPECT_NEAR(minX, cx - h, 1e-3f);
  EXPECT_NEAR(maxX, cx + h, 1e-3f);
  EXPECT_NEAR(minZ, -h, 1e-3f);
  EXPECT_NEAR(maxZ, h, 1e-3f);
  // Facing +x: the first corner, forward minus right, lies ahead in x.
  EXPECT_NEAR(v[0].position.x, cx + h, 1e-3f);
  EXPECT_EQ(v[0].u, 0.0f);
  EXPECT_EQ(v[1].u, 1.0f);
  EXPECT_EQ(v[1].v, 1.0f);
}

TEST_F(CoverageStamps, AStampWithoutADirectionFacesNorth) {
  Terrain.AddCoverageStamp(0.5f, 0, {100.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 0.0f});
  Terrain.RenderKolejkiPokrycia(g_D3DMain.g_pImmediateContext);
  const std::vector<AR_VERTEX> v = StampVertices();
  // The plough's half-width 4 x 4.2: the first corner is ahead along +z.
  EXPECT_NEAR(v[0].position.z, 16.8f, 1e-3f);
  // With forward +z and right +x, forward minus right is (-1, 1) in x and z, times 4 x 4.2 = 16.8.
  EXPECT_NEAR(v[0].position.x, -16.8f, 1e-3f);
}

TEST_F(CoverageStamps, AStampWhoseBufferCannotBeMappedIsNotDrawn) {
  Terrain.ReleaseStampBuffer();
  // A default-usage buffer refuses a write-discard map.
  ASSERT_EQ(g_D3DMain.CreateVertexBuffer(336, &Terrain.m_pStampVB, gpu::Usage::Default, 0), S_OK);
  Terrain.AddCoverageStamp(0.5f, 0, {100.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 1.0f});
  Terrain.RenderKolejkiPokrycia(g_D3DMain.g_pImmediateContext);
  EXPECT_TRUE(Logged("Failed to lock PAutoMap m_pVB!"));
  EXPECT_TRUE(StampDraws().empty());
  // The queue is emptied even though nothing was drawn, so a failed stamp does not come back in
  // the next frame.
  EXPECT_EQ(Terrain.m_dwCoverageCount, 0u);
}

TEST_F(CoverageStamps, WithoutATargetTheQueueIsDropped) {
  Terrain.ReleaseNearBuffers();
  Terrain.AddCoverageStamp(0.5f, 0, {}, {0.0f, 0.0f, 1.0f});
  // The whole record is counted because StampDraws would dereference the target's view, which has
  // just been released.
  const size_t draws = gpu::GetRecord().frame.draws.size();
  Terrain.RenderKolejkiPokrycia(g_D3DMain.g_pImmediateContext);
  EXPECT_EQ(Terrain.m_dwCoverageCount, 0u);
  EXPECT_EQ(gpu::GetRecord().frame.draws.size(), draws);
}

TEST_F(CoverageStamps, TheTargetStartsFlatAndTheStampMatricesMapTexels) {
  // Cleared to 128/255 once.
  const auto& clears = gpu::GetRecord().frame.clears;
  ASSERT_FALSE(clears.empty());
  EXPECT_EQ(clears.back().view, Terrain.m_pDefTargetRTV->Id());
  EXPECT_FLOAT_EQ(clears.back().color[0], 128.0f / 255.0f);
  // (x, -10, z) lands on texel column 3072 + x and row 3072 - z.
  const std::vector<uint8_t> bytes = ReadBuffer(Terrain.m_pStampMatrices, 208);
  ASSERT_EQ(bytes.size(), 208u);
  float m[16];
  std::memcpy(m, bytes.data(), sizeof m);  // transposed: row r is column r of the matrix
  // One row of the matrix product. There is no division by w, which suits an orthographic
  // projection where w stays 1.
  const auto clip = [&](float x, float y, float z, int axis) {
    return m[axis * 4 + 0] * x + m[axis * 4 + 1] * y + m[axis * 4 + 2] * z + m[axis * 4 + 3];
  };
  const float x = 1000.0f, z = -500.0f;
  // x = 1000 should give clip 4072 / 3072 - 1 = 0.3255 and so column 4072. Rows count downwards
  // while clip y points up, hence the flipped sign below: z = -500 gives row 3572.
  const float column = (clip(x, -10, z, 0) + 1.0f) * 0.5f * 6144.0f;
  const float row = (1.0f - clip(x, -10, z, 1)) * 0.5f * 6144.0f;
  EXPECT_NEAR(column, 3072.0f + x, 0.01f);
  EXPECT_NEAR(row, 3072.0f - z, 0.01f);
  // Outside 0 to 1 the rasterizer would clip the quads away, so the plane y = -10 has to lie
  // between the near and far planes.
  const float depth = clip(x, -10, z, 2);
  EXPECT_GT(depth, 0.0f);
  EXPECT_LT(depth, 1.0f);
}

}  // namespace
