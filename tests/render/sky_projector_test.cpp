// The sun shadows: the light cameras of the two cascades from the camera
// and the sun (snapped, quantised, and when the far one follows), the maps
// and their creation failures with the quality stepping down, and which
// objects each cascade draws and which it leaves out.
#include "render/sky_projector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/debug.h"
#include "engine/engine.h"
#include "platform/gpu/faults.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "tests/render/scene_fixture.h"
#include "ui/menu.h"
#include "world/env.h"

namespace {

using gpu::Stage;

// The light boxes of the two cascades: 100 wide and 600 deep near the
// camera, 600 wide and 1200 deep farther out.
constexpr float kBoxWidth[kShadowCascades] = {100.0f, 600.0f};
constexpr float kBoxDepth[kShadowCascades] = {600.0f, 1200.0f};
// The side of the square maps for shadow qualities 1, 2 and 3.
constexpr uint32_t kMapSide[4] = {0, 712, 1536, 4000};

class SkyShadows : public render_testing::SceneTest {
 protected:
  // The opaque draws of a frame's shadow work into one cascade's map.
  std::vector<const gpu::DrawCall*> CascadeDraws(const gpu::FrameRecord& frame, int cascade) {
    std::vector<const gpu::DrawCall*> out;
    for (const gpu::DrawCall& d : frame.draws)
      if (d.depthTarget == SkyProjector.m_pZView[cascade]->Id()) out.push_back(&d);
    return out;
  }
  // One frame of the shadow work after the update of the light cameras.
  const gpu::FrameRecord& ShadowFrame() {
    g_nEndMeshes = m_nObjects;
    BeginFrame();
    SkyProjector.Update();
    SkyProjector.RenderShadows(g_D3DMain.g_pImmediateContext);
    return EndFrame();
  }
  // An object of the fixture whose subsets know their textures' flags, as
  // the registration of a loaded mesh sets them.
  HOBJECT ShadowObject(const std::vector<std::string>& textures, float distance) {
    HOBJECT o = Object(Mesh(textures), distance);
    for (int s = 0; s < o->pStrMesh->dwSubsets; ++s) {
      const strTexture* texture = Renderer.GetTexture(o->pStrMesh->hSubsetTexture[s]);
      o->pStrMesh->bTransparent[s] = texture->flags.transparent;
      o->pStrMesh->bTranslucent[s] = texture->flags.translucent;
    }
    return o;
  }
  // A new quality as the menu or the console sets it: the next update
  // makes the maps.
  void SetQuality(uint8_t quality) {
    g_D3DMain.m_VideoSettings.DrawShadows = quality;
    SkyProjector.Update();
  }
};

TEST_F(SkyShadows, TheLightCamerasSnapToTheGridAndLookAlongTheQuantisedSun) {
  Camera.SetPosition({10.7f, 3.0f, -5.2f});
  Env.m_vSkyLightDir = {0.36f, -0.93f, 0.0f};  // tenths: (0.3, -0.9, 0)
  EXPECT_TRUE(SkyProjector.Update());
  const float length = std::sqrt(0.3f * 0.3f + 0.9f * 0.9f);
  const math::Float3 sun{0.3f / length, -0.9f / length, 0.0f};
  for (int c = 0; c < kShadowCascades; ++c) {
    const ShadowCascade& cascade = SkyProjector.m_Cascades[c];
    const float depth = kBoxDepth[c];
    // The camera snaps to (8, 0, -4).
    EXPECT_NEAR(cascade.eye.x, 8.0f - sun.x * depth / 2, 1e-3f) << c;
    EXPECT_NEAR(cascade.eye.y, 0.0f - sun.y * depth / 2, 1e-3f) << c;
    EXPECT_NEAR(cascade.eye.z, -4.0f, 1e-3f) << c;
    EXPECT_FLOAT_EQ(cascade.projection.m[0][0], 2.0f / kBoxWidth[c]);
    EXPECT_FLOAT_EQ(cascade.projection.m[1][1], 2.0f / kBoxWidth[c]);
    EXPECT_FLOAT_EQ(cascade.projection.m[2][2], 1.0f / (depth - 0.1f));
    EXPECT_FLOAT_EQ(cascade.projection.m[3][2], -0.1f / (depth - 0.1f));
    // The eye lies on the near plane; the camera's snapped point halfway in.
    const math::Float3 eye = math::TransformCoord(cascade.eye, cascade.light);
    const math::Float3 middle = math::TransformCoord({8.0f, 0.0f, -4.0f}, cascade.light);
    EXPECT_NEAR(eye.z, -0.1f / (depth - 0.1f), 1e-4f);
    EXPECT_NEAR(middle.x, 0.0f, 1e-3f);
    EXPECT_NEAR(middle.y, 0.0f, 1e-3f);
    EXPECT_NEAR(middle.z, (depth / 2 - 0.1f) / (depth - 0.1f), 1e-3f);
    EXPECT_FLOAT_EQ(cascade.viewTransposed.m[3][0], cascade.view.m[0][3]);
  }
  // Less than a tenth on each component and a small step on the grid
  // change nothing.
  const math::Matrix before = SkyProjector.m_Cascades[0].light;
  Env.m_vSkyLightDir = {0.39f, -0.99f, 0.09f};
  Camera.SetPosition({10.9f, 3.1f, -5.0f});
  EXPECT_FALSE(SkyProjector.Update());
  EXPECT_EQ(std::memcmp(&before, &SkyProjector.m_Cascades[0].light, sizeof before), 0);
}

TEST_F(SkyShadows, TheFarCascadeFollowsOnlyAfterEightUnits) {
  Object(Mesh({"wood.dds"}), 60.0f);  // in the far cascade only
  Camera.SetPosition({0, 0, 0});
  Env.m_vSkyLightDir = {0.0f, -1.0f, 0.0f};
  EXPECT_EQ(CascadeDraws(ShadowFrame(), 1).size(), 1u);  // due since the world entry
  EXPECT_EQ(CascadeDraws(ShadowFrame(), 1).size(), 0u);
  const math::Float3 farEye = SkyProjector.m_Cascades[1].eye;
  Camera.SetPosition({5, 0, 0});
  EXPECT_EQ(CascadeDraws(ShadowFrame(), 1).size(), 0u);
  EXPECT_EQ(SkyProjector.m_Cascades[1].eye.x, farEye.x);
  EXPECT_NE(SkyProjector.m_Cascades[0].eye.x, farEye.x);  // the near one moved on the grid
  Camera.SetPosition({9, 0, 0});
  EXPECT_EQ(CascadeDraws(ShadowFrame(), 1).size(), 1u);
  EXPECT_EQ(CascadeDraws(ShadowFrame(), 1).size(), 0u);
  // The menu's scene and a sleeping player redraw it every frame.
  Menu.m_bActive = Menu.m_bMenuScene = true;
  EXPECT_EQ(CascadeDraws(ShadowFrame(), 1).size(), 1u);
  EXPECT_EQ(CascadeDraws(ShadowFrame(), 1).size(), 1u);
  Menu.m_bActive = Menu.m_bMenuScene = false;
  Player.m_bSleeping = true;
  EXPECT_EQ(CascadeDraws(ShadowFrame(), 1).size(), 1u);
}

TEST_F(SkyShadows, ACascadeDrawsDepthOnlyIntoItsMapAndRestoresTheTargets) {
  ShadowObject({"wood.dds", "leaf.dds", "glass.dds"}, 10.0f);
  Debug.ResetFrameCounters();
  const gpu::FrameRecord& frame = ShadowFrame();
  const auto near = CascadeDraws(frame, 0);
  ASSERT_EQ(near.size(), 1u);  // the transparent and translucent subsets are left out
  const gpu::DrawCall& d = *near[0];
  EXPECT_EQ(d.StageOf(Stage::Vertex).entry, "ShadowMapVS");
  EXPECT_EQ(d.StageOf(Stage::Pixel).shader, 0u);
  EXPECT_TRUE(d.renderTargets.empty());
  EXPECT_EQ(d.viewport.width, 712.0f);
  EXPECT_EQ(d.Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0), BufferId(m_pCBSkyShadowWorldView));
  bool cleared = false;
  for (const gpu::ClearCall& c : frame.clears)
    cleared |= c.view == SkyProjector.m_pZView[0]->Id() && c.depthStencil && c.depth == 1.0f;
  EXPECT_TRUE(cleared);
  EXPECT_EQ(Debug.m_nSwitchedShadowSubsets, 1u);
  EXPECT_EQ(Debug.m_nShadowPolygons, 1u);
  // The scene's targets and viewport are bound again.
  gpu::RenderTargetView* target = nullptr;
  gpu::DepthStencilView* depth = nullptr;
  g_D3DMain.g_pImmediateContext->OMGetRenderTargets(1, &target, &depth);
  EXPECT_EQ(target, g_D3DMain.g_pRenderTargetView);
  EXPECT_EQ(depth, g_D3DMain.g_pDepthStencilView);
  gpu::ReleaseAndNull(target);
  gpu::ReleaseAndNull(depth);
  uint32_t count = 1;
  gpu::Viewport viewport;
  g_D3DMain.g_pImmediateContext->RSGetViewports(&count, &viewport);
  EXPECT_EQ(viewport.width, 1280.0f);
}

TEST_F(SkyShadows, WhichObjectsEachCascadeDraws) {
  struct Case {
    const char* what;
    float distance, radius;
    void (*mark)(StrObject&);
    bool nearCascade, farCascade;
  } cases[] = {
      {"near", 10, 1, [](StrObject&) {}, true, false},
      {"between", 45, 1, [](StrObject&) {}, true, true},
      {"far", 60, 1, [](StrObject&) {}, false, true},  // quality 1: beyond 46 without detailed shadows
      {"detailed", 60, 1, [](StrObject& o) { o.bDetailedShadow = true; }, true, true},
      {"too far", 700, 1, [](StrObject&) {}, false, false},
      {"cut", 10, 1, [](StrObject& o) { o.bCut = true; }, false, false},
      {"not casting", 10, 1, [](StrObject& o) { o.flags |= 0x10000000u; }, false, false},
      {"no own shadow", 10, 1, [](StrObject& o) { o.flags2 |= 0x10000000u; }, false, false},
      {"editor marker", 10, 1, [](StrObject& o) { o.nEditorRadius = 3; }, false, false},
      {"merged building", 10, 1, [](StrObject& o) { o.bPodmienionyNaDuzyBuildingMesh = true; }, false, false},
      {"hidden", 10, 1, [](StrObject& o) { o.flags = 0; }, false, false},
      {"small", 10, 0.5f, [](StrObject&) {}, false, false},
      {"small vehicle part", 10, 0.5f, [](StrObject& o) { o.bVehicle = true; }, true, false},
      {"small of a kind", 10, 0.5f, [](StrObject& o) { o.flags3 = 0x800; }, true, false},
  };
  for (const Case& c : cases) {
    HOBJECT o = Object(Mesh({"wood.dds"}), c.distance);
    o->fRadius = c.radius;
    c.mark(*o);
    SkyProjector.m_bUpdateFar = true;
    const gpu::FrameRecord& frame = ShadowFrame();
    EXPECT_EQ(CascadeDraws(frame, 0).size(), c.nearCascade ? 1u : 0u) << c.what;
    EXPECT_EQ(CascadeDraws(frame, 1).size(), c.farCascade ? 1u : 0u) << c.what;
    o->bUsed = false;
  }
}

TEST_F(SkyShadows, TreesCutOutOfTheirTextureCastShadowsAtTheHigherQualities) {
  HOBJECT tree = ShadowObject({"leaf.dds"}, 60.0f);
  tree->bTree = true;
  tree->corners[1].y = 5.0f;
  // Quality 1 leaves transparent subsets out.
  EXPECT_TRUE(ShadowFrame().draws.empty());
  SetQuality(2);
  const gpu::FrameRecord& frame = ShadowFrame();
  EXPECT_EQ(CascadeDraws(frame, 0).size(), 1u);
  const auto far = CascadeDraws(frame, 1);
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0]->StageOf(Stage::Vertex).entry, "ShadowMapTreeVS");
  EXPECT_EQ(far[0]->StageOf(Stage::Pixel).entry, "ShadowMapTreePS");
  EXPECT_EQ(far[0]->Bound(Stage::Pixel, gpu::SlotKind::Resource, 0), IdOf(Renderer.FindTexture("leaf.dds")));
  EXPECT_EQ(far[0]->Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 2), BufferId(g_pCBMovementParams));
  EXPECT_EQ(far[0]->viewport.width, 1536.0f);
  // Closer than 40 it is left to the near cascade; lower than 1 it casts none.
  tree->fCameraDistance = 30.0f;
  SkyProjector.m_bUpdateFar = true;
  EXPECT_TRUE(CascadeDraws(ShadowFrame(), 1).empty());
  tree->corners[1].y = 0.5f;
  EXPECT_TRUE(CascadeDraws(ShadowFrame(), 0).empty());
}

TEST_F(SkyShadows, TheObjectsShadowMatrixIsItsWorldTimesTheLightTransposed) {
  HOBJECT o = Object(Mesh({"wood.dds"}), 10.0f);
  o->world = math::MatrixTranslation(1, 2, 3);
  SkyProjector.m_Cascades[1].light = math::MatrixScaling(2, 2, 2);
  ASSERT_TRUE(SkyProjector.SetObjectShadowWorld(o, 5));  // above 1 counts as 1
  const std::vector<uint8_t> bytes = ReadBuffer(m_pCBSkyShadowWorldView, 64);
  math::Matrix uploaded;
  std::memcpy(&uploaded, bytes.data(), 64);
  EXPECT_EQ(uploaded.m[0][0], 2.0f);
  EXPECT_EQ(uploaded.m[0][3], 2.0f);  // translation 1 scaled by 2, transposed
  EXPECT_EQ(uploaded.m[2][3], 6.0f);
  o->fCameraDistance = 601.0f;
  EXPECT_FALSE(SkyProjector.SetObjectShadowWorld(o, 0));
  EXPECT_FALSE(SkyProjector.SetObjectShadowWorld(nullptr, 0));
}

TEST_F(SkyShadows, MapsOfEachQualityAndTheirRelease) {
  for (uint8_t quality : {1, 2}) {
    SetQuality(quality);
    for (int c = 0; c < kShadowCascades; ++c) {
      ASSERT_TRUE(SkyProjector.m_pRTZ[c] && SkyProjector.m_pZView[c] && SkyProjector.m_pSRView[c]);
      gpu::Texture2DDesc desc;
      SkyProjector.m_pRTZ[c]->GetDesc(&desc);
      EXPECT_EQ(desc.width, kMapSide[quality]);
      EXPECT_EQ(desc.height, kMapSide[quality]);
      EXPECT_EQ(desc.format, gpu::Format::R32_TYPELESS);
      gpu::ShaderResourceViewDesc view;
      SkyProjector.m_pSRView[c]->GetDesc(&view);
      EXPECT_EQ(view.format, gpu::Format::R32_FLOAT);
    }
    EXPECT_EQ(SkyProjector.m_nQuality, quality);
  }
  EXPECT_EQ(ESkyProjector::MapSize(3), kMapSide[3]);
  // The fast render mode makes the smallest maps whatever is asked.
  g_D3DMain.FastRender = true;
  SkyProjector.CreateMapsWithFallback();
  EXPECT_EQ(g_D3DMain.m_VideoSettings.DrawShadows, 1);
  EXPECT_EQ(SkyProjector.m_nQuality, 1);
  SkyProjector.Release();
  for (int c = 0; c < kShadowCascades; ++c) EXPECT_FALSE(SkyProjector.m_pRTZ[c] || SkyProjector.m_pSRView[c]);
  // Without maps nothing is drawn.
  Object(Mesh({"wood.dds"}), 10.0f);
  EXPECT_TRUE(ShadowFrame().draws.empty());
}

TEST_F(SkyShadows, AChangedQualityMakesTheMapsAgainAtTheNextUpdate) {
  g_D3DMain.m_VideoSettings.DrawShadows = 2;
  SkyProjector.Update();
  EXPECT_EQ(SkyProjector.m_nQuality, 2);
  gpu::Texture2DDesc desc;
  SkyProjector.m_pRTZ[0]->GetDesc(&desc);
  EXPECT_EQ(desc.width, 1536u);
  EXPECT_TRUE(SkyProjector.m_bUpdateFar);
}

TEST_F(SkyShadows, MapsTooLargeForTheDeviceStepTheQualityDownAndAreSaved) {
  gpu::FailTexturesAbove(2000);
  SetQuality(3);
  EXPECT_EQ(g_D3DMain.m_VideoSettings.DrawShadows, 2);
  EXPECT_EQ(SkyProjector.m_nQuality, 2);
  gpu::Texture2DDesc desc;
  SkyProjector.m_pRTZ[1]->GetDesc(&desc);
  EXPECT_EQ(desc.width, 1536u);
  EXPECT_TRUE(Logged("Failed to create SkyProjector m_pRTZ 0"));
  g_D3DMain.m_VideoSettings.DrawShadows = 3;
  g_D3DMain.LoadVideoSettings();
  EXPECT_EQ(g_D3DMain.m_VideoSettings.DrawShadows, 2);
}

TEST_F(SkyShadows, WhenNoMapCanBeMadeShadowsAreOff) {
  struct Case {
    gpu::Fault fault;
    int nth;
    const char* line;
  } cases[] = {
      {gpu::Fault::Texture, 2, "Failed to create SkyProjector m_pRTZ 1"},
      {gpu::Fault::View, 1, "Failed to create SkyProjector m_pZView 0"},
      {gpu::Fault::View, 2, "Failed to create SkyProjector m_pSRView 0"},
  };
  for (const Case& c : cases) {
    gpu::FailNth(c.fault, c.nth, 100);
    SetQuality(2);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_EQ(g_D3DMain.m_VideoSettings.DrawShadows, 0);
    EXPECT_EQ(SkyProjector.m_nQuality, 0);
    EXPECT_FALSE(SkyProjector.m_pRTZ[0] || SkyProjector.m_pRTZ[1]);
    gpu::ClearFaults();
  }
  Object(Mesh({"wood.dds"}), 10.0f);
  EXPECT_FALSE(SkyProjector.Update());
  EXPECT_TRUE(ShadowFrame().draws.empty());
}

}  // namespace
