// Drawing the sprite effects as the device's record shows it: one draw per
// texture and pass kind, the six vertices of a sprite, its colour over its
// life and its atlas cell, the batch limits, light glows drawn without
// depth, "DrawFX" off, the water-normal and distortion targets and their
// release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "platform/gpu/context.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/fx_fixture.h"
#include "tests/render/render_fixture.h"

using gpu::SlotKind;
using gpu::Stage;

namespace {

constexpr float kDt = 0.25f;

strFXDef Sprite(const char* texture) {
  strFXDef def;
  std::strcpy(def.szName, texture);
  def.dwType = FX_SPRITE;
  std::strcpy(def.Filename[0], texture);
  def.dwFiles = 1;
  def.Life_Time = -1;
  return def;
}

class FxRender : public render_testing::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    render_testing::CopyGameShaders(game);
    Dds("textures/system_white.dds", 4, 4);
    for (const char* name : {"smoke.dds", "fire.dds", "leaf.dds", "glow.dds"})
      Dds(std::string("textures/fx/") + name, 8, 8);
    Start();
    CreateEffects();
    Load();
    FX.OnEnterWorld();
    Engine.m_fFrameTime = kDt;
    Camera.SetPosition({});
    Camera.SetTransform(Orientation{});
    Camera.m_fFar = 1000.0f;
  }
  static strFXInstance* Create(const strFXDef& def, const math::Float3& at = {0, 0, 10}) {
    return FX.CreateEffectFromDefinition(&def, &at, nullptr);
  }
  // One frame of the effects: the update, the preparation and the scene pass.
  static const gpu::FrameRecord& Frame() {
    FX.Update();
    FX.PrepareSprites();
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
    const gpu::Viewport screen{0, 0, 1280, 720, 0, 1};
    context->RSSetViewports(1, &screen);
    context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
    FX.Render(context);
    g_D3DMain.g_pSwapChain->Present(0, 0);
    return gpu::GetRecord().lastFrame;
  }
  // The first vertices of a batch's buffer, read back whole.
  std::vector<FXSpriteVertex> Vertices(int32_t texture, uint32_t count) {
    const uint32_t whole = (FX.m_dwMaxInstances + 6) * 6 * sizeof(FXSpriteVertex);
    const std::vector<uint8_t> bytes = ReadBuffer(FX.m_Batches[texture].pVB, whole);
    std::vector<FXSpriteVertex> out(count);
    if (bytes.size() == whole) std::memcpy(out.data(), bytes.data(), count * sizeof(FXSpriteVertex));
    return out;
  }
  static const RenderStates& States() { return g_EffectTable.m_States; }
};

// Sprites are drawn texture by texture with one call each: alpha-blended
// ones first, then additive ones, then those with an alpha threshold.
TEST_F(FxRender, OneDrawPerTextureAndPassKind) {
  strFXDef fire = Sprite("fire.dds");
  fire.Additive = true;
  strFXDef leaf = Sprite("leaf.dds");
  leaf.Transparent_As_Treshold = true;
  Create(leaf);
  Create(fire);
  for (int i = 0; i < 3; ++i) Create(Sprite("smoke.dds"));
  const auto& draws = Frame().draws;
  ASSERT_EQ(draws.size(), 3u);
  const struct {
    const char* texture;
    const char* entry;
    uint32_t blend, vertices;
  } expected[] = {{"smoke.dds", "PS", States().alpha2->Id(), 18},
                  {"fire.dds", "PSAdditive", States().additive->Id(), 6},
                  {"leaf.dds", "PSTreshold", States().alpha2->Id(), 6}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const gpu::DrawCall& d = draws[i];
    EXPECT_TRUE(d.drawn) << d.refusal;
    EXPECT_EQ(d.count, expected[i].vertices);
    EXPECT_EQ(d.StageOf(Stage::Pixel).entry, expected[i].entry);
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, kTextureSlotDiffuse),
              IdOf(Renderer.FindTexture(expected[i].texture)));
    EXPECT_EQ(d.blend, expected[i].blend);
    EXPECT_EQ(d.depthStencil, States().testOnly->Id());
    EXPECT_EQ(d.rasterizer, States().cullNoneBiased->Id());
    EXPECT_EQ(d.inputLayout, g_pArFXVertexLayout->Id());
    EXPECT_EQ(d.Bound(Stage::Vertex, SlotKind::ConstantBuffer, kSlotCBMatrices), CBMatrices->Id());
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, kSlotCBLightParams), g_pCBLightParams->Id());
    ASSERT_EQ(d.vertexBuffers.size(), 1u);
    EXPECT_EQ(d.vertexBuffers[0].stride, 76u);
  }
  EXPECT_EQ(FX.m_nFXRendered, 5u);
}

// A billboard faces the camera: its corners from the camera's axes, the
// normal turned towards the viewer, the colour from its keys.
TEST_F(FxRender, TheSixVerticesOfABillboard) {
  strFXDef def = Sprite("smoke.dds");
  def.Scale = {2, 4, 1};
  def.Color[0] = {255, 0, 51};
  def.dwAlpha = 1;
  def.Alpha[0] = 204;
  strFXInstance* fx = Create(def);
  Frame();
  const std::vector<FXSpriteVertex> v = Vertices(fx->m_hTexture, 6);
  const math::Float3 corners[6] = {{-1, 2, 10}, {1, 2, 10}, {1, -2, 10}, {1, -2, 10}, {-1, -2, 10}, {-1, 2, 10}};
  const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(v[i].position.x, corners[i].x, 1e-5f);
    EXPECT_NEAR(v[i].position.y, corners[i].y, 1e-5f);
    EXPECT_NEAR(v[i].position.z, corners[i].z, 1e-5f);
    EXPECT_FLOAT_EQ(v[i].u, uv[i][0]);
    EXPECT_FLOAT_EQ(v[i].v, uv[i][1]);
    EXPECT_NEAR(v[i].normal.z, -2.0f, 1e-5f) << "towards the camera";
    EXPECT_NEAR(v[i].tangent.x, 1.0f, 1e-5f);
    EXPECT_NEAR(v[i].binormal.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(v[i].r, 1.0f);
    EXPECT_FLOAT_EQ(v[i].b, 0.2f);
    EXPECT_FLOAT_EQ(v[i].a, 0.8f);
  }
}

// Keys by age: two are blended by the age alone, more by their times; a
// blood drop keeps the colour of its creation.
TEST_F(FxRender, ColourAndAlphaFollowTheKeys) {
  strFXInstance fx{};
  fx.dwColor = 2;
  fx.Color[0] = {0, 0, 0};
  fx.Color[1] = {200, 100, 0};
  fx.dwAlpha = 3;
  fx.Alpha[0] = 0;
  fx.Alpha[1] = 255;
  fx.Alpha[2] = 55;
  fx.Alpha_Time[1] = 0.5f;
  fx.Alpha_Time[2] = 1.0f;
  fx.dwAlphaT = 1;
  fx.AlphaT[0] = 51;
  const struct {
    float lifeLeft;
    uint32_t color;
  } cases[] = {{1.0f, 0x00000000u}, {0.75f, 0x7F321900u}, {0.5f, 0xFF643200u}, {0.0f, 0x37C86400u}};
  for (const auto& c : cases) {
    fx.m_fLifeFraction = c.lifeLeft;
    EXPECT_EQ(CFX::GetSpriteColor(&fx), c.color) << c.lifeLeft;
  }
  EXPECT_FLOAT_EQ(CFX::GetAlphaThreshold(&fx), 0.2f);

  strFXDef drop = Sprite("smoke.dds");
  drop.dwType = FX_BLOOD_DROP;
  drop.Color[0] = {10, 20, 30};
  drop.dwAlpha = 2;
  drop.Alpha[0] = drop.Alpha[1] = 0;
  strFXInstance* d = Create(drop);
  Frame();
  EXPECT_EQ(d->m_dwColor, 0xFF0A141Eu);
}

// An animated sprite steps through the 8 x 8 atlas; past cell 63 it wraps
// to row 0 at cell 1.
TEST_F(FxRender, AnimatedSpritesStepThroughTheAtlas) {
  strFXDef def = Sprite("smoke.dds");
  def.Animated_Sprite_Texture = true;
  def.Animated_Sprite_FPS = 4;  // one cell per frame of 0.25 s
  def.Animated_Sprite_First_Frame = 60;
  def.Animated_Sprite_Num_Frames = 8;
  strFXInstance* fx = Create(def);
  const int cells[] = {61, 62, 63, 1, 2, 3, 4, 5, 61};
  for (int cell : cells) {
    Frame();
    const FXSpriteVertex first = Vertices(fx->m_hTexture, 1)[0];
    EXPECT_FLOAT_EQ(first.u, static_cast<float>(cell % 8) / 8) << cell;
    EXPECT_FLOAT_EQ(first.v, static_cast<float>(cell / 8) / 8) << cell;
  }
}

TEST_F(FxRender, ABatchListsAllButOneAndWritesAllButSeven) {
  const strFXDef def = Sprite("smoke.dds");
  for (int i = 0; i < 900; ++i) Create(def);
  const auto& draws = Frame().draws;
  const FXSpriteBatch& batch = FX.m_Batches[FX.m_Instances[1].m_hTexture];
  EXPECT_EQ(batch.dwListed, 819u);
  EXPECT_EQ(batch.dwQuads, 813u);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 813u * 6);
  EXPECT_EQ(batch.apInstances[0], &FX.m_Instances[819]) << "listed from the highest slot";
}

// Each frame lists its sprites anew, with the update on or off: none is
// listed twice, in any of the batches that held one.
TEST_F(FxRender, TheNextUpdateEmptiesEveryBatchThatListedSprites) {
  const int32_t smoke = Create(Sprite("smoke.dds"))->m_hTexture;
  const int32_t dust = Create(Sprite("dust.dds"))->m_hTexture;
  ASSERT_NE(smoke, dust);
  for (bool update : {true, false}) {
    SCOPED_TRACE(update);
    g_Settings.UpdateFX = update ? 1 : 0;
    Frame();
    EXPECT_EQ(FX.m_Batches[smoke].dwListed, 1u);
    EXPECT_EQ(FX.m_Batches[dust].dwListed, 1u);
    FX.Update();
    EXPECT_EQ(FX.m_Batches[smoke].dwListed, 0u);
    EXPECT_EQ(FX.m_Batches[dust].dwListed, 0u);
  }
  g_Settings.UpdateFX = 1;
}

// Glows are not hidden by geometry: their batch is drawn without depth, and
// the next batch tests depth again.
TEST_F(FxRender, LightGlowsAreDrawnWithoutDepth) {
  strFXDef glow = Sprite("glow.dds");
  glow.Light_Sprite = true;
  glow.Disappear_Distance = 100;
  Create(glow);
  Create(Sprite("smoke.dds"));
  const auto& draws = Frame().draws;
  ASSERT_EQ(draws.size(), 2u);
  const uint32_t glowTexture = IdOf(Renderer.FindTexture("glow.dds"));
  for (const gpu::DrawCall& d : draws) {
    const bool isGlow = d.Bound(Stage::Pixel, SlotKind::Resource, kTextureSlotDiffuse) == glowTexture;
    EXPECT_EQ(d.depthStencil, isGlow ? States().off->Id() : States().testOnly->Id()) << isGlow;
  }

  glow.Disappear_Distance = 0;  // never visible
  FX.DeleteAllInstances();
  Create(glow);
  Frame();
  EXPECT_TRUE(Frame().draws.empty());
  EXPECT_EQ(FX.m_nFXRendered, 0u);
}

TEST_F(FxRender, DrawFXOffDrawsNothingWhileEffectsRun) {
  strFXDef def = Sprite("smoke.dds");
  def.Move = true;
  def.Vel = {1, 0, 0};
  strFXInstance* fx = Create(def);
  g_Settings.DrawFX = 0;
  EXPECT_TRUE(Frame().draws.empty());
  EXPECT_FLOAT_EQ(fx->m_vPos.x, 0.25f);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  FX.RenderNormalTargets(context);
  FX.RenderSpriteBatches(context, false, false);
  g_D3DMain.g_pSwapChain->Present(0, 0);
  EXPECT_TRUE(gpu::GetRecord().lastFrame.draws.empty());
  EXPECT_TRUE(gpu::GetRecord().lastFrame.clears.empty());
  g_Settings.DrawFX = 1;
}

// Water-normal sprites go into the half-size target, no depth, over a flat
// normal; once none is left the target is cleared one more time and then
// left alone. The scene pass does not draw them.
TEST_F(FxRender, TheWaterNormalTargetIsDrawnAndClearedOnce) {
  strFXDef def = Sprite("smoke.dds");
  def.Water_Normal = true;
  strFXInstance* fx = Create(def);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  const auto offScreen = [&] {
    FX.Update();
    FX.PrepareSprites();
    context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
    FX.RenderNormalTargets(context);
    g_D3DMain.g_pSwapChain->Present(0, 0);
    return gpu::GetRecord().lastFrame;
  };
  const uint32_t water = FX.m_WaterTarget.pRTV->Id(), distortion = FX.m_DistortionTarget.pRTV->Id();
  gpu::FrameRecord frame = offScreen();
  ASSERT_EQ(frame.draws.size(), 1u);
  const gpu::DrawCall& d = frame.draws[0];
  EXPECT_EQ(d.renderTargets, std::vector<uint32_t>{water});
  EXPECT_EQ(d.depthTarget, 0u);
  EXPECT_EQ(d.viewport.width, 640.0f);
  EXPECT_EQ(d.depthStencil, States().off->Id());
  EXPECT_EQ(d.StageOf(Stage::Pixel).entry, "PSWaterNormals");
  ASSERT_EQ(frame.clears.size(), 2u) << "both targets, the distortion one for the last time";
  EXPECT_EQ(frame.clears[0].view, water);
  EXPECT_EQ(frame.clears[0].color, (std::array<float, 4>{0.5f, 0.5f, 1.0f, 1.0f}));
  EXPECT_EQ(frame.clears[1].view, distortion);
  EXPECT_FALSE(FX.m_bWaterTargetClear);
  EXPECT_TRUE(FX.m_bDistortionTargetClear);

  EXPECT_TRUE(Frame().draws.empty()) << "not in the scene pass";

  FX.DeleteInstance(fx);
  frame = offScreen();
  EXPECT_TRUE(frame.draws.empty());
  ASSERT_EQ(frame.clears.size(), 1u);
  EXPECT_EQ(frame.clears[0].view, water);
  EXPECT_TRUE(offScreen().clears.empty());

  // The previous targets and viewport are bound again.
  gpu::RenderTargetView* bound = nullptr;
  gpu::DepthStencilView* depth = nullptr;
  context->OMGetRenderTargets(1, &bound, &depth);
  EXPECT_EQ(bound, g_D3DMain.g_pRenderTargetView);
  EXPECT_EQ(depth, g_D3DMain.g_pDepthStencilView);
  SafeRelease(&bound);
  SafeRelease(&depth);
}

TEST_F(FxRender, DistortionSpritesGoIntoTheFullSizeTargetWithTheDepthBuffer) {
  strFXDef def = Sprite("smoke.dds");
  def.Distortion_Normal = true;
  Create(def);
  FX.Update();
  FX.PrepareSprites();
  FX.RenderNormalTargets(g_D3DMain.g_pImmediateContext);
  g_D3DMain.g_pSwapChain->Present(0, 0);
  const auto& draws = gpu::GetRecord().lastFrame.draws;
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].renderTargets, std::vector<uint32_t>{FX.m_DistortionTarget.pRTV->Id()});
  EXPECT_EQ(draws[0].depthTarget, g_D3DMain.g_pDepthStencilView->Id());
  EXPECT_EQ(draws[0].viewport.width, 1280.0f);
  EXPECT_EQ(draws[0].depthStencil, States().testOnly->Id());
  EXPECT_EQ(draws[0].StageOf(Stage::Pixel).entry, "PSWaterNormals");
}

// The targets are made on entering a world and go with the sprite batches'
// buffers on leaving it.
TEST_F(FxRender, TargetsAndBuffersAreReleasedOnLeavingTheWorld) {
  gpu::Texture2DDesc desc;
  FX.m_WaterTarget.pTexture->GetDesc(&desc);
  EXPECT_EQ(desc.width, 640u);
  EXPECT_EQ(desc.height, 360u);
  EXPECT_EQ(desc.format, gpu::Format::R8G8B8A8_UNORM);
  EXPECT_EQ(desc.bindFlags, gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE);
  FX.m_DistortionTarget.pTexture->GetDesc(&desc);
  EXPECT_EQ(desc.width, 1280u);
  ASSERT_NE(FX.m_DistortionTarget.pSRV, nullptr);

  strFXInstance* fx = Create(Sprite("smoke.dds"));
  Frame();
  FXSpriteBatch& batch = FX.m_Batches[fx->m_hTexture];
  ASSERT_NE(batch.pVB, nullptr);
  const uint32_t ids[] = {batch.pVB->Id(), FX.m_WaterTarget.pTexture->Id(), FX.m_WaterTarget.pRTV->Id(),
                          FX.m_DistortionTarget.pSRV->Id()};
  g_D3DMain.g_pImmediateContext->ClearState();  // the context's own references
  FX.OnLeaveWorld();
  for (uint32_t id : ids) EXPECT_EQ(gpu::GetRecord().live.count(id), 0u) << id;
  EXPECT_EQ(batch.pVertices, nullptr);
  EXPECT_EQ(batch.dwPass, kFXPassNone);
  EXPECT_EQ(FX.m_WaterTarget.pRTV, nullptr);
}

// The first object that cannot be made is logged and the later ones are
// not tried; the passes then draw into no target.
TEST_F(FxRender, ATargetThatCannotBeMadeIsLoggedAndTheRestSkipped) {
  const struct {
    gpu::Fault fault;
    int n;
    const char* line;
    bool water;  // the water target is whole
  } cases[] = {{gpu::Fault::Texture, 1, "FAILED to create CFX target texture2D!", false},
               {gpu::Fault::View, 1, "FAILED to create CFX target RTV texture2D!", false},
               {gpu::Fault::View, 2, "FAILED to create CFX target RV texture2D!", false},
               {gpu::Fault::Texture, 2, "FAILED to create CFX target texture2D!", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const int before = CountLogged(c.line);
    gpu::FailNth(c.fault, c.n);
    FX.CreateRenderTargets();
    gpu::ClearFaults();
    EXPECT_EQ(CountLogged(c.line), before + 1);
    EXPECT_EQ(FX.m_WaterTarget.pSRV != nullptr, c.water);
    EXPECT_EQ(FX.m_DistortionTarget.pTexture, nullptr);
  }
  strFXDef def = Sprite("smoke.dds");
  def.Distortion_Normal = true;
  Create(def);
  FX.Update();
  FX.PrepareSprites();
  FX.RenderNormalTargets(g_D3DMain.g_pImmediateContext);
  g_D3DMain.g_pSwapChain->Present(0, 0);
  const auto& draws = gpu::GetRecord().lastFrame.draws;
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(draws[0].renderTargets.empty()) << "into nothing";
}

// A batch whose buffer cannot be made is skipped with its message and made
// in the next frame.
TEST_F(FxRender, ABatchWithoutItsBufferIsSkippedAndTriedAgain) {
  strFXInstance* fx = Create(Sprite("smoke.dds"));
  gpu::FailNth(gpu::Fault::Buffer, 1);
  EXPECT_TRUE(Frame().draws.empty());
  EXPECT_EQ(CountLogged("Failed to create FX sprite pVB " + std::to_string(fx->m_hTexture)), 1);
  EXPECT_EQ(Frame().draws.size(), 1u);
}

}  // namespace
