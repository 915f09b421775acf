// The post-processing chain as one frame's GPU record shows it: the passes
// in their order, at their targets' sizes, and the reduced path of fast
// render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "player/buildings.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/post_process.h"
#include "render/shader_slots.h"
#include "tests/render/scene_fixture.h"
#include "ui/menu.h"

namespace {

using gpu::Stage;

// A pass of the chain: its pixel shader and its viewport's size.
struct Step {
  std::string shader;
  float width, height;
  bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
  return out << s.shader << " " << s.width << "x" << s.height;
}

class Chain : public render_testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    PostProcess.Init("scripts\\ToneMap.txt");
    ASSERT_TRUE(PostProcess.m_bSetupComplete);
    Camera.SetPosition({0, 0, 0});
    VideoSettings& v = g_D3DMain.m_VideoSettings;
    v.SunRays = v.DepthOfField = v.DrawBlooms = v.FxaaEnable = true;
    g_Settings.DrawPostprocess = 1;
    g_Settings.DrawNormals = 0;
    Menu.m_bActive = Player.m_bCursorMode = Player.m_bSleeping = BuildingMgr.m_bInside = false;
  }
  void TearDown() override {
    g_D3DMain.FastRender = false;
    PostProcess.Release();
    SceneTest::TearDown();
  }
  // The chain's own passes of one frame (the projectors' light volumes,
  // drawn when a projector shines, left out).
  std::vector<Step> RenderChain(std::vector<gpu::DrawCall>* draws = nullptr) {
    BeginFrame();
    PostProcess.Render(g_D3DMain.g_pImmediateContext);
    const gpu::FrameRecord& frame = EndFrame();
    std::vector<Step> steps;
    for (const gpu::DrawCall& d : frame.draws) {
      if (!InTheChain(d.pass) || d.StageOf(Stage::Pixel).entry == "ProjectorPS") continue;
      steps.push_back({d.StageOf(Stage::Pixel).entry, d.viewport.width, d.viewport.height});
      if (draws) draws->push_back(d);
    }
    return steps;
  }
  static float W() { return static_cast<float>(g_D3DMain.ScreenWidth); }
  static float H() { return static_cast<float>(g_D3DMain.ScreenHeight); }
};

TEST_F(Chain, WithEveryOptionOnThePassesRunInTheirOrderAtTheirSizes) {
  const float w = W(), h = H();
  const std::vector<Step> expected = {
      {"DeferredPS", w, h},
      {"SunFlarePS", w / 2, h / 2},
      {"Bloom", w / 2, h / 2},
      {"Bloom", w / 2, h / 2},
      {"DownScale2x2_Lum", 81, 81},
      {"DownScale3x3", 27, 27},
      {"DownScale3x3", 9, 9},
      {"DownScale3x3", 3, 3},
      {"DownScale3x3", 1, 1},
      {"HDRPS", w, h},
      {"Copy", w, h},
      {"Copy", w, h},
      {"Bloom", w, h},
      {"Bloom", w, h},
      {"DownScale3x3_BrightPass", static_cast<float>(static_cast<uint32_t>(w) / 6),
       static_cast<float>(static_cast<uint32_t>(h) / 4)},
  };
  std::vector<gpu::DrawCall> draws;
  const std::vector<Step> steps = RenderChain(&draws);
  ASSERT_GE(steps.size(), expected.size() + 5);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(steps[i], expected[i]) << i;
  for (size_t i = expected.size(); i < expected.size() + 3; ++i) EXPECT_EQ(steps[i].shader, "Bloom") << i;
  ASSERT_EQ(steps.size(), expected.size() + 5);
  EXPECT_EQ(steps[expected.size() + 3].shader, "FinalCombine");
  // The anti-aliasing pass writes the back buffer from the post target.
  EXPECT_EQ(draws.back().renderTargets, std::vector<uint32_t>{g_D3DMain.g_pRenderTargetView->Id()});
  EXPECT_NE(draws[draws.size() - 2].renderTargets, std::vector<uint32_t>{g_D3DMain.g_pRenderTargetView->Id()});
}

TEST_F(Chain, WithoutAntiAliasingTheFinalCombineWritesTheBackBuffer) {
  g_D3DMain.m_VideoSettings.FxaaEnable = false;
  std::vector<gpu::DrawCall> draws;
  const std::vector<Step> steps = RenderChain(&draws);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().shader, "FinalCombine");
  EXPECT_EQ(draws.back().renderTargets, std::vector<uint32_t>{g_D3DMain.g_pRenderTargetView->Id()});
}

TEST_F(Chain, FastRenderRunsOnlyTheReducedPath) {
  g_D3DMain.FastRender = true;
  std::vector<gpu::DrawCall> draws;
  const std::vector<Step> steps = RenderChain(&draws);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0], (Step{"DeferredPSFastRender", W(), H()}));
  EXPECT_EQ(draws[0].renderTargets, std::vector<uint32_t>{g_D3DMain.g_pRenderTargetView->Id()});
}

// With the menu open the picture behind it is blurred (deviation 5) and
// bloomed though the depth of field and the blooms are off.
TEST_F(Chain, BehindTheOpenMenuThePictureIsBlurredAndBloomed) {
  VideoSettings& v = g_D3DMain.m_VideoSettings;
  v.DepthOfField = v.DrawBlooms = false;
  const std::vector<Step> quiet = RenderChain();
  Menu.m_bActive = true;
  const std::vector<Step> overlay = RenderChain();
  Menu.m_bActive = false;
  auto count = [](const std::vector<Step>& steps, const char* shader) {
    int n = 0;
    for (const Step& s : steps) n += s.shader == shader;
    return n;
  };
  EXPECT_EQ(count(quiet, "DownScale3x3_BrightPass"), 0);
  EXPECT_EQ(count(quiet, "Bloom"), 2);  // the sun rays' two blurs
  EXPECT_EQ(count(overlay, "DownScale3x3_BrightPass"), 1);
  EXPECT_EQ(count(overlay, "Bloom"), 2 + 2 + 3);
  EXPECT_EQ(count(overlay, "Copy"), count(quiet, "Copy") + 1);
  EXPECT_EQ(PostProcess.m_fBlurDeviation, 5.0f);
}

// The last pass of a frame is the third bloom: horizontal over a sixth of
// the width, deviation 4, multiplier 1.5.
TEST_F(Chain, TheBloomPassesTapsAreTheGaussianOfTheirSize) {
  RenderChain();
  const std::vector<uint8_t> bytes = ReadBuffer(PostProcess.g_pcbBloom, sizeof(CBBloomData));
  ASSERT_EQ(bytes.size(), sizeof(CBBloomData));
  CBBloomData taps;
  std::memcpy(&taps, bytes.data(), sizeof taps);
  const float size = static_cast<float>(static_cast<uint32_t>(g_D3DMain.ScreenWidth) / 6);
  const double d = 4.0, m = 1.5;
  for (int tap = 0; tap < 15; ++tap) {
    SCOPED_TRACE(tap);
    const int i = tap <= 7 ? tap : -(tap - 7);
    const double weight = m * std::exp(-i * i / (2 * d * d)) / std::sqrt(2 * std::numbers::pi * d * d);
    EXPECT_NEAR(taps.vBloomOffsets[tap][0], i / size, 1e-6);
    EXPECT_EQ(taps.vBloomOffsets[tap][1], 0.0f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(taps.vBloomWeights[tap][c], weight, 1e-6);
    EXPECT_EQ(taps.vBloomWeights[tap][3], 1.0f);
  }
}

// The focus ray: a box straight ahead at the distance of the case.
struct FocusCase {
  const char* name;
  float distance;  // 0: nothing in the ray's 80 m
  float focus, range;
};

class Focus : public Chain, public testing::WithParamInterface<FocusCase> {
 protected:
  void SetUp() override {
    Chain::SetUp();
    Physics.OnEnterWorld();
    g_D3DMain.m_VideoSettings.DepthOfField = true;
    Engine.m_bWorldLoaded = true;
    MainGame.m_nFrame = 100;
    Engine.m_fFrameTime = 1.0f / 60.0f;
    Camera.m_vForward = {0, 0, 1};
    PostProcess.m_fFocusRayCountdown = 0.0f;  // a ray this frame
  }
  void TearDown() override {
    Physics.OnLeaveWorld();
    if (m_pBox) *m_pBox = StrObject{};
    Engine.m_bWorldLoaded = false;
    MainGame.m_nFrame = 0;
    Chain::TearDown();
  }
  void BoxAhead(float distance) {
    m_pBox = &Engine.m_Objects[0];
    m_pBox->bUsed = true;
    m_pBox->type = OBJ_MESH;
    m_pBox->position = {0, 0, distance + 1.0f};
    m_pBox->scale = {1, 1, 1};
    Engine.UpdateObjectMatrices(m_pBox, true);
    Physics.AddBoxBody(m_pBox, 0.0f);
  }
  StrObject* m_pBox = nullptr;
};

TEST_P(Focus, TheRaysHitSetsTheTargets) {
  const FocusCase& c = GetParam();
  if (c.distance > 0) BoxAhead(c.distance);
  PostProcess.DetermineFocalRange();
  EXPECT_NEAR(PostProcess.m_fTargetFocus, c.focus, 1e-3f);
  EXPECT_NEAR(PostProcess.m_fTargetRange, c.range, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Hits, Focus,
                         testing::Values(FocusCase{"At7Metres", 7.0f, 7.0f, 71.4f},
                                         FocusCase{"At2Metres", 2.0f, 2.0f, 50.0f},
                                         FocusCase{"At20Metres", 20.0f, 20.0f, 604.0f},
                                         FocusCase{"At40MetresTheRangeStopsAt2000", 40.0f, 40.0f, 2000.0f},
                                         FocusCase{"At60Metres", 60.0f, 5.0f, 2000.0f},
                                         FocusCase{"NoHit", 0.0f, 5.5f, 8000.0f}),
                         [](const testing::TestParamInfo<FocusCase>& p) { return std::string(p.param.name); });

// The easing moves towards the targets by its step and never past them; the
// next ray waits 0.35 s.
TEST_F(Focus, TheEasingNeverPassesItsTarget) {
  BoxAhead(7.0f);
  PostProcess.m_fFocus = 0.0f;
  PostProcess.m_fRange = 0.0f;
  PostProcess.DetermineFocalRange();
  // One frame's steps: the focus at least 4200 m/s, far past 7 m: it stops there.
  EXPECT_EQ(PostProcess.m_fFocus, 7.0f);
  // The range widens by 0.124 of max(71.4 x 1.6, 2600) / 60.
  EXPECT_NEAR(PostProcess.m_fRange, 0.124f * 2600.0f / 60.0f, 1e-3f);
  for (int frame = 0; frame < 200; ++frame) {
    PostProcess.DetermineFocalRange();
    ASSERT_LE(PostProcess.m_fRange, 71.4f + 1e-3f) << frame;
  }
  EXPECT_NEAR(PostProcess.m_fRange, 71.4f, 1e-3f);
  // From above, it narrows to the target and stops there too.
  PostProcess.m_fRange = 1000.0f;
  for (int frame = 0; frame < 60; ++frame) {
    PostProcess.DetermineFocalRange();
    ASSERT_GE(PostProcess.m_fRange, 71.4f - 1e-3f) << frame;
  }
  EXPECT_NEAR(PostProcess.m_fRange, 71.4f, 1e-3f);
}

}  // namespace
