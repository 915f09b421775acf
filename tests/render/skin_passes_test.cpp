// Skinned models through the renderer's passes: the scene's opaque pass
// draws their triangles with the bone palette, the sun-shadow pass draws
// them into the cascade each is in with that cascade's light matrix, and
// the mirror pass draws those within 200 of the camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/skin_mesh.h"
#include "render/sky_projector.h"
#include "tests/render/scene_fixture.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"

namespace {

using gpu::Stage;

class SkinPasses : public render_testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The test model with an opaque texture of the fixture.
    std::string model(testing_support::kSkinnedModelX);
    model.replace(model.find("skin.dds"), 8, "wood.dds");
    game.Write("models/farmer.x", model);
  }
  void TearDown() override {
    for (HOBJECT o : m_Skinned) Engine.DeleteObject(o);
    SkinMeshMgr.FreeAll();
    SceneTest::TearDown();
  }
  // A drawn, visible skinned object at the camera distance, posed once.
  HOBJECT Farmer(float distance) {
    HOBJECT o = Engine.CreateObject(OBJ_SKINNED, "models\\farmer.x", FLAG_VISIBLE, 0, nullptr, nullptr, nullptr);
    EXPECT_NE(o, nullptr);
    o->bDrawn = true;
    o->fCameraDistance = distance;
    Engine.m_fFrameTime = 0.0f;
    o->pSkinMesh->Animate();
    m_Skinned.push_back(o);
    return o;
  }
  static uint32_t PaletteOf(HOBJECT o) { return BufferId(o->pSkinMesh->GetBoneBuffer()); }
  // The draws of one pass that used the object's palette.
  static size_t DrawsOf(const std::vector<const gpu::DrawCall*>& draws, HOBJECT o) {
    size_t n = 0;
    for (const gpu::DrawCall* d : draws) n += d->Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 3) == PaletteOf(o);
    return n;
  }

  std::vector<HOBJECT> m_Skinned;
};

TEST_F(SkinPasses, TheScenesOpaquePassDrawsTheModelsTriangles) {
  HOBJECT farmer = Farmer(10.0f);
  Renderer.m_bSkinDrawn = true;
  Debug.ResetFrameCounters();
  const gpu::FrameRecord& frame = RenderFrame();
  const auto draws = Draws(frame, "RenderSkinMeshesOpaque", "wood.dds");
  ASSERT_EQ(draws.size(), 1u);
  const gpu::DrawCall& d = *draws[0];
  EXPECT_EQ(d.count, 6u) << "the quad's two triangles";
  EXPECT_EQ(d.Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 3), PaletteOf(farmer));
  EXPECT_EQ(d.Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 4), BufferId(CBWorld));
  EXPECT_EQ(d.vertexBuffers[0].stride, 88u);
  EXPECT_EQ(Debug.m_nMeshPolygons, 2u);
}

// Each cascade takes the models in its reach (the near one everything it
// is given, the far one 40 to 600 away); 600 is the shadows' limit, and an
// invisible or undrawn model casts none.
TEST_F(SkinPasses, ModelsCastShadowsIntoTheCascadeTheyAreIn) {
  struct Case {
    const char* what;
    float distance;
    bool visible, drawn;
    bool nearCascade, farCascade;
  } cases[] = {{"near", 10, true, true, true, false},   {"between", 45, true, true, true, true},
               {"far", 300, true, true, true, true},    {"beyond the shadows", 650, true, true, false, false},
               {"hidden", 10, false, true, false, false}, {"not drawn", 10, true, false, false, false}};
  std::vector<HOBJECT> farmers;
  for (const Case& c : cases) {
    HOBJECT o = Farmer(c.distance);
    if (!c.visible) o->flags = 0;
    o->bDrawn = c.drawn;
    farmers.push_back(o);
  }
  Camera.SetPosition({0, 0, 0});
  Env.m_vSkyLightDir = {0.0f, -1.0f, 0.0f};
  BeginFrame();
  SkyProjector.Update();  // the far cascade is due after the world entry
  Debug.ResetFrameCounters();
  SkyProjector.RenderShadows(g_D3DMain.g_pImmediateContext);
  const gpu::FrameRecord& frame = EndFrame();
  const auto draws = Draws(frame, "RenderSkinMeshesShadow");
  std::vector<const gpu::DrawCall*> inCascade[2];
  for (const gpu::DrawCall* d : draws) {
    EXPECT_EQ(d->StageOf(Stage::Vertex).entry, "VSShadow");
    EXPECT_EQ(d->Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0), BufferId(m_pCBSkyShadowWorldView));
    for (int c = 0; c < 2; ++c)
      if (d->depthTarget == SkyProjector.m_pZView[c]->Id()) inCascade[c].push_back(d);
  }
  size_t expected = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(DrawsOf(inCascade[0], farmers[i]), cases[i].nearCascade ? 1u : 0u) << cases[i].what;
    EXPECT_EQ(DrawsOf(inCascade[1], farmers[i]), cases[i].farCascade ? 1u : 0u) << cases[i].what;
    expected += cases[i].nearCascade + cases[i].farCascade;
  }
  EXPECT_EQ(Debug.m_nSwitchedShadowSubsets, expected) << "shadow statistics";
  EXPECT_EQ(Debug.m_nShadowPolygons, 2 * expected);
}

// The palette is in world space: what takes a model into a map is the
// cascade's light matrix alone.
TEST_F(SkinPasses, AModelsShadowMatrixIsTheCascadesLightMatrix) {
  HOBJECT farmer = Farmer(45.0f);
  Engine.SetObjectPosition(farmer, {5.0f, 0.0f, 5.0f}, false);
  SkyProjector.Update();
  for (int c = 0; c < 2; ++c) {
    ASSERT_TRUE(SkyProjector.SetObjectShadowWorld(farmer, c));
    const std::vector<uint8_t> bytes = ReadBuffer(m_pCBSkyShadowWorldView, sizeof(math::Matrix));
    math::Matrix uploaded;
    std::memcpy(&uploaded, bytes.data(), sizeof uploaded);
    const math::Matrix expected = math::MatrixTranspose(SkyProjector.m_Cascades[c].light);
    EXPECT_EQ(std::memcmp(&uploaded, &expected, sizeof uploaded), 0) << c;
  }
}

TEST_F(SkinPasses, TheMirrorShowsModelsWithin200) {
  struct Case {
    float distance;
    bool visible, drawn, shown;
  } cases[] = {{200.0f, true, true, true}, {200.5f, true, true, false}, {20.0f, true, false, true},
               {20.0f, false, true, false}};
  std::vector<HOBJECT> farmers;
  for (const Case& c : cases) {
    HOBJECT o = Farmer(c.distance);
    if (!c.visible) o->flags = 0;
    farmers.push_back(o);
  }
  BeginFrame();
  for (size_t i = 0; i < std::size(cases); ++i) farmers[i]->bDrawn = cases[i].drawn;
  Renderer.RenderSkinMeshesMirror();
  const gpu::FrameRecord& frame = EndFrame();
  const auto draws = Draws(frame, "RenderSkinMeshesMirror", "wood.dds");
  size_t shown = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(DrawsOf(draws, farmers[i]), cases[i].shown ? 1u : 0u) << cases[i].distance;
    shown += cases[i].shown;
  }
  for (const gpu::DrawCall* d : draws) {
    EXPECT_EQ(d->StageOf(Stage::Pixel).entry, "PSMirror");
    EXPECT_EQ(d->Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0), BufferId(CBMatricesSimple));
  }
  float published = 0.0f;
  EXPECT_TRUE(Console.GetVariable("NumRenderedSubsets", published));
  EXPECT_EQ(published, static_cast<float>(shown));
}

}  // namespace
