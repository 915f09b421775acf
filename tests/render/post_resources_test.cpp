// The post-processing resources as the device's record shows them: every
// target's size, format, views and flags, the buffers, samplers and effects,
// the reduced set of fast render, the failures with their lines and where
// they stop the set-up, re-creation for another back buffer, release leaving
// nothing behind, and the tone-map parameters with their script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "platform/ssao/ssao.h"
#include "render/d3dmain.h"
#include "render/post_process.h"
#include "render/shader_effects.h"
#include "tests/render/scene_fixture.h"

namespace {

using gpu::Format;
using gpu::ObjectKind;

// Set-up counts the device's live objects and then runs Init, so Held can tell what the
// post-processing itself created. The tests look at that first set-up or use Recreate to go
// through release and Init again, with a fault if wanted. Base set-up comes before the count and
// base teardown after the release, which keeps the scene's own objects out of the difference.
class PostResources : public render_testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The counts are taken before Init and in the order of kResourceKinds, the order in which Held
    // subtracts them.
    for (ObjectKind kind : kResourceKinds) before.push_back(gpu::GetRecord().Live(kind));
    PostProcess.Init("scripts\\ToneMap.txt");
  }
  void TearDown() override {
    PostProcess.Release();
    SceneTest::TearDown();
  }
  // Released and made again as the engine's release and start-up do, with
  // the n-th creation of a kind failing when one is given.
  void Recreate(gpu::Fault fault = gpu::Fault::Buffer, int nth = 0) {
    // The effects are released and created again too, so that Init registers its own into a fresh
    // table.
    PostProcess.Release();
    ReleaseEffects();
    CreateEffects();
    // The fault is armed after CreateEffects, so nth counts the creations made by Init alone. With
    // nth at 0 nothing fails and the fault argument has no effect.
    if (nth) gpu::FailNth(fault, nth);
    PostProcess.Init("scripts\\ToneMap.txt");
    // A fault that was not reached must not hit a creation made later in the test.
    gpu::ClearFaults();
  }
  // Reads the description from the live texture, so the target must have one; check the pointer
  // first.
  static gpu::Texture2DDesc Desc(const PostTarget& target) {
    gpu::Texture2DDesc desc;
    target.texture->GetDesc(&desc);
    return desc;
  }
  // What the post-processing holds on the device, kind by kind, against
  // what was there before it was set up.
  std::vector<uint32_t> Held() const {
    std::vector<uint32_t> held;
    // The counts are unsigned: if fewer objects live than before the set-up, the difference wraps
    // to a huge number and fails the comparison instead of passing as zero.
    for (size_t i = 0; i < std::size(kResourceKinds); ++i)
      held.push_back(gpu::GetRecord().Live(kResourceKinds[i]) - before[i]);
    return held;
  }

  // The expected lists of Held are written in this order: buffers, textures, shader resource
  // views, render target views, samplers, input layouts. A kind added or moved here changes each
  // of those lists. Shaders are not among them.
  static constexpr ObjectKind kResourceKinds[] = {
      ObjectKind::Buffer, ObjectKind::Texture2D, ObjectKind::ShaderResourceView, ObjectKind::RenderTargetView,
      ObjectKind::SamplerState, ObjectKind::InputLayout};
  std::vector<uint32_t> before;
};

// The target is a pointer into the global PostProcess, so a case shows the state at the time it is
// read, also after a release.
struct TargetCase {
  const char* what;
  const PostTarget* target;
  uint32_t width, height;
  Format format;
};

// Expected values for a back buffer of 1280 by 720. The sun rays use half of each side; bloom and
// bright pass use a sixth of the width and a quarter of the height in whole numbers, 1280 / 6 =
// 213 and 720 / 4 = 180.
std::vector<TargetCase> AllTargets() {
  const EPostProcess& p = PostProcess;
  std::vector<TargetCase> cases = {
      {"scene colour", &p.m_SceneTargets[0], 1280, 720, Format::R8G8B8A8_UNORM},
      {"scene data", &p.m_SceneTargets[1], 1280, 720, Format::R8G8B8A8_UNORM},
      {"HDR", &p.m_HDRTarget, 1280, 720, Format::R16G16B16A16_FLOAT},
      {"post", &p.m_PostTarget, 1280, 720, Format::R8G8B8A8_UNORM},
      {"occlusion", &p.m_AOTarget, 1280, 720, Format::R8_UNORM},
      {"post colour", &p.m_PostColourTarget, 1280, 720, Format::R8G8B8A8_UNORM},
      {"sun rays 0", &p.m_SunRaysTargets[0], 640, 360, Format::R8G8B8A8_UNORM},
      {"sun rays 1", &p.m_SunRaysTargets[1], 640, 360, Format::R8G8B8A8_UNORM},
      {"bloom 0", &p.g_apTexBloom11[0], 213, 180, Format::R8G8B8A8_UNORM},
      {"bloom 1", &p.g_apTexBloom11[1], 213, 180, Format::R8G8B8A8_UNORM},
      {"bright pass", &p.g_pTexBrightPass11, 213, 180, Format::R8G8B8A8_UNORM},
  };
  // The luminance chain is stored from small to large: index 0 is 1 by 1, then 3, 9, 27 and 81.
  // These sides do not depend on the screen.
  uint32_t side = 1;
  for (const PostTarget& t : p.g_apTexToneMap11) {
    cases.push_back({"luminance", &t, side, side, Format::R32_FLOAT});
    side *= 3;
  }
  return cases;
}

TEST_F(PostResources, EveryTargetHasItsSizeFormatAndBothViews) {
  ASSERT_TRUE(PostProcess.m_bSetupComplete);
  for (const TargetCase& c : AllTargets()) {
    SCOPED_TRACE(c.what);
    // Desc reads through the texture pointer, so a missing target has to end the test here.
    ASSERT_TRUE(c.target->texture && c.target->rtv && c.target->srv);
    const gpu::Texture2DDesc desc = Desc(*c.target);
    EXPECT_EQ(desc.width, c.width);
    EXPECT_EQ(desc.height, c.height);
    EXPECT_EQ(desc.format, c.format);
    EXPECT_EQ(desc.mipLevels, 1u);
    EXPECT_EQ(desc.arraySize, 1u);
    EXPECT_EQ(desc.sampleDesc.count, 1u);
    EXPECT_EQ(desc.usage, gpu::Usage::Default);
    // Both flags are needed because a pass draws into the target and a later one samples it.
    EXPECT_EQ(desc.bindFlags, gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE);
  }
  EXPECT_EQ(PostProcess.m_HDRTargetDesc.width, 1280u);
  EXPECT_EQ(PostProcess.m_HDRTargetDesc.format, Format::R16G16B16A16_FLOAT);
}

// The byte widths are the sizes the shaders' constant blocks have to match, and each is a multiple
// of 16 as Direct3D 11 asks of constant buffers. The 480 of the bloom buffer are 15 taps with a
// 16-byte offset and a 16-byte weight each.
TEST_F(PostResources, ConstantBuffersGeometryAndSamplers) {
  struct Case {
    gpu::Buffer* buffer;
    uint32_t bytes;
  } constants[] = {{PostProcess.m_pSunFlare, 64},   {PostProcess.m_pProjMatrices, 128},
                   {PostProcess.g_pcbBloom, 480},   {PostProcess.g_pcbInvView, 112},
                   {PostProcess.m_pDeferredLights, 1024}, {PostProcess.m_pcbFXAA, 16}};
  for (const Case& c : constants) {
    ASSERT_NE(c.buffer, nullptr) << c.bytes;
    gpu::BufferDesc desc;
    c.buffer->GetDesc(&desc);
    EXPECT_EQ(desc.byteWidth, c.bytes);
    // Dynamic usage with CPU write access is what allows the buffer to be mapped and rewritten
    // between draws.
    EXPECT_EQ(desc.usage, gpu::Usage::Dynamic);
    EXPECT_EQ(desc.bindFlags, gpu::BIND_CONSTANT_BUFFER);
    EXPECT_EQ(desc.cpuAccessFlags, gpu::CPU_ACCESS_WRITE);
  }

  // 96 bytes are four vertices of six floats: a position of four and a texture coordinate of two.
  // The order is top left, top right, bottom left, bottom right, a triangle strip over the whole
  // of clip space, with v growing downwards.
  const std::vector<uint8_t> quad = ReadBuffer(PostProcess.m_pQuadVB, 96);
  const float expected[24] = {-1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, -1, -1, 0, 1, 0, 1, 1, -1, 0, 1, 1, 1};
  // The sizes must agree before the memcmp, or a short read would be compared past its end.
  ASSERT_EQ(quad.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(quad.data(), expected, sizeof expected), 0);
  gpu::BufferDesc cube;
  PostProcess.m_pCubeVB->GetDesc(&cube);
  EXPECT_EQ(cube.byteWidth, 864u);
  EXPECT_EQ(cube.bindFlags, gpu::BIND_VERTEX_BUFFER);
  EXPECT_NE(PostProcess.m_pQuadLayout, nullptr);

  const gpu::SamplerDesc linear = PostProcess.m_pSamplerLinear->desc();
  const gpu::SamplerDesc point = PostProcess.m_pSamplerPoint->desc();
  EXPECT_EQ(linear.filter, gpu::Filter::MinMagMipLinear);
  EXPECT_EQ(point.filter, gpu::Filter::MinMagMipPoint);
  // With clamping, a blur tap beyond the edge repeats the border texel instead of bringing in the
  // opposite side of the picture.
  for (const gpu::SamplerDesc& s : {linear, point})
    for (gpu::AddressMode mode : {s.addressU, s.addressV, s.addressW}) EXPECT_EQ(mode, gpu::AddressMode::Clamp);
}

// The names stand in the order of the effect constants, since the loop index serves both as the
// place in this list and as the index into m_nEffects.
TEST_F(PostResources, TheThirteenEffectsInTheirOrder) {
  const char* names[kPostEffects] = {
      "DownScale2x2_Lum", "DownScale3x3", "Copy",       "FinalCombine",         "DownScale3x3_BrightPass",
      "Bloom",            "SunFlarePS",   "SunRaysPS",  "DeferredPS",           "DeferredPSFastRender",
      "DeferredNNPS",     "HDRPS",        "QuadVS"};
  for (int i = 0; i < kPostEffects; ++i) {
    ASSERT_NE(PostProcess.m_nEffects[i], kNoEffect) << names[i];
    // The effects are registered one after another without gaps, so each index is the first one
    // plus its position.
    EXPECT_EQ(PostProcess.m_nEffects[i], PostProcess.m_nEffects[0] + i);
    const ShaderEffect& e = g_EffectTable.m_Effects[PostProcess.m_nEffects[i]];
    EXPECT_STREQ(e.name, names[i]);
    // QuadVS is the one effect with a vertex shader and no pixel shader; the other twelve are the
    // reverse.
    if (i == FX_QuadVS)
      EXPECT_TRUE(e.vertexShader && !e.pixelShader);
    else
      EXPECT_TRUE(e.pixelShader && !e.vertexShader) << names[i];
  }
}

TEST_F(PostResources, ReleaseLeavesNothingAndAnotherBackBufferGivesOtherSizes) {
  // The 8 buffers are the six constant buffers, the quad and the cube. The 16 textures are the
  // eleven screen targets and five luminance steps, each with one view of both kinds. Two samplers
  // and the quad's layout complete the list.
  EXPECT_EQ(Held(), (std::vector<uint32_t>{8, 16, 16, 16, 2, 1}));
  PostProcess.Release();
  EXPECT_EQ(Held(), (std::vector<uint32_t>(6, 0)));
  EXPECT_FALSE(PostProcess.m_bSetupComplete);
  EXPECT_EQ(PostProcess.m_HDRTarget.texture, nullptr);
  EXPECT_EQ(PostProcess.g_apTexToneMap11[4].srv, nullptr);

  g_D3DMain.ScreenWidth = 1920;
  g_D3DMain.ScreenHeight = 1080;
  // Recreate releases once more after the explicit Release above, so releasing twice in a row has
  // to work.
  Recreate();
  ASSERT_TRUE(PostProcess.m_bSetupComplete);
  EXPECT_EQ(Desc(PostProcess.m_HDRTarget).width, 1920u);
  EXPECT_EQ(Desc(PostProcess.m_SunRaysTargets[1]).height, 540u);
  EXPECT_EQ(Desc(PostProcess.g_pTexBrightPass11).width, 320u);
  EXPECT_EQ(Desc(PostProcess.g_apTexBloom11[0]).height, 270u);
  // The luminance step keeps its 81 while the others follow the new screen: 1080 / 2 = 540, 1920 /
  // 6 = 320 and 1080 / 4 = 270.
  EXPECT_EQ(Desc(PostProcess.g_apTexToneMap11[4]).width, 81u);
}

// The numbers follow Init's order of creation, so a resource added or moved there shifts the cases
// after it. Each target takes one texture and two views, render target first: target k has views
// 2k - 1 and 2k. View 26 is thus the shader view of the 13th target, luminance step 4, and view 27
// the render target view of the 14th, bloom 0.
TEST_F(PostResources, FailuresAreLoggedAndStopTheSetUpWhereTheChainNeedsThem) {
  struct Case {
    gpu::Fault fault;
    int nth;
    const char* line;
    bool complete;  // only logged: the set-up goes on
  } cases[] = {
      {gpu::Fault::Buffer, 1, "FAILED to create PostProcess::m_pSunFlare", true},
      {gpu::Fault::Buffer, 2, "FAILED to create PostProcess::m_pProjMatrices", true},
      {gpu::Fault::InputLayout, 1, "FAILED to create PostProcess Quad layout", false},
      {gpu::Fault::State, 1, "FAILED to create HDR sampler linear", false},
      {gpu::Fault::State, 2, "FAILED to create HDR sampler point", false},
      {gpu::Fault::Buffer, 3, "FAILED to create HDR g_pcbBloom", false},
      {gpu::Fault::Buffer, 4, "FAILED to create HDR g_pcbInvView", false},
      {gpu::Fault::Buffer, 6, "FAILED to create PostProcess m_pcbFXAA", false},
      {gpu::Fault::Buffer, 7, "FAILED to create HDR Screen Quad", true},
      {gpu::Fault::Buffer, 8, "FAILED to create HDR g_pCubeVB", true},
      {gpu::Fault::View, 6, "FAILED to create HDR target RV texture2D!", false},
      {gpu::Fault::Texture, 4, "FAILED to create PostProcess target texture2D!", false},
      {gpu::Fault::View, 9, "FAILED to create PostProcess target RTV texture2D!", false},
      {gpu::Fault::Texture, 6, "FAILED to create PostProcess color texture2D 0!", false},
      {gpu::Fault::View, 16, "FAILED to create PostProcess color RV texture2D!", false},
      {gpu::Fault::Texture, 9, "Failed to create g_apTexToneMap11 0", false},
      {gpu::Fault::View, 26, "Failed to create g_apTexToneMapRV11 4", false},
      {gpu::Fault::Texture, 15, "Failed to create g_apTexBloom11 1", false},
      {gpu::Fault::View, 27, "Failed to create g_apTexBloomRTV11 0", false},
      {gpu::Fault::Texture, 16, "Failed to create g_pTexBrightPass11", false},
      {gpu::Fault::View, 32, "Failed to create g_pTexBrightPassRV11", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Recreate(c.fault, c.nth);
    // No two cases expect the same line, so one logged by an earlier case cannot satisfy a later
    // one.
    EXPECT_TRUE(Logged(c.line));
    EXPECT_EQ(PostProcess.m_bSetupComplete, c.complete);
    PostProcess.Release();
    // Release also has to clean up a set-up that stopped halfway, whatever had been created up to
    // the fault.
    EXPECT_EQ(Held(), (std::vector<uint32_t>(6, 0)));
  }
}

// The effects come before the layout and the targets. When one fails, Init stops there: QuadVS,
// the last of them, is not registered, and neither the layout nor the first scene target is made.
TEST_F(PostResources, AFailedEffectStopsTheSetUp) {
  PostProcess.Release();
  ReleaseEffects();
  CreateEffects();
  // Armed after CreateEffects, so that the shaders created there do not count towards the five.
  gpu::FailNth(gpu::Fault::Shader, 5);
  PostProcess.Init("scripts\\ToneMap.txt");
  EXPECT_FALSE(PostProcess.m_bSetupComplete);
  EXPECT_EQ(PostProcess.m_nEffects[FX_QuadVS], kNoEffect);
  EXPECT_EQ(PostProcess.m_pQuadLayout, nullptr);
  EXPECT_EQ(PostProcess.m_SceneTargets[0].texture, nullptr);
}

// Reuses the counting and the helpers of PostResources but goes past its SetUp and that of
// SceneTest straight to TextureTest, because the device has to be started with little memory. What
// SceneTest would have prepared, the shaders and the effects, is therefore done here, and TearDown
// releases it in the reverse order.
class FastRenderResources : public PostResources {
 protected:
  void SetUp() override {
    render_testing::TextureTest::SetUp();
    render_testing::CopyGameShaders(game);
    Start(512);  // below the memory that the full path needs
    CreateEffects();
    // Counted after Start and CreateEffects, so that their objects are not taken for the
    // post-processing's.
    for (ObjectKind kind : kResourceKinds) before.push_back(gpu::GetRecord().Live(kind));
    PostProcess.Init("scripts\\ToneMap.txt");
  }
  void TearDown() override {
    PostProcess.Release();
    ReleaseEffects();
    render_testing::TextureTest::TearDown();
  }
};

TEST_F(FastRenderResources, OnlyTheSceneTargetsAreMade) {
  ASSERT_TRUE(g_D3DMain.FastRender);
  EXPECT_TRUE(PostProcess.m_bSetupComplete);
  EXPECT_NE(PostProcess.m_SceneTargets[1].srv, nullptr);
  // Buffers, samplers and layout are the same as on the full path; of the 16 targets only the two
  // scene targets remain, with their views.
  EXPECT_EQ(Held(), (std::vector<uint32_t>{8, 2, 2, 2, 2, 1}));
  // A search with rfind from position 0 can match only at the start, so this picks the targets
  // whose label does not begin with "scene".
  for (const TargetCase& c : AllTargets())
    if (std::string(c.what).rfind("scene", 0) != 0) {
      EXPECT_EQ(c.target->texture, nullptr) << c.what;
    }
}

// The tone-map script and the start values of the look.
class ToneMap : public render_testing::TextureTest {};

// Neither Init nor ReadToneMap has run in this test, so these are the values that hold without a
// script.
TEST_F(ToneMap, TheLookStartsAtItsValues) {
  const EngineSettings& s = g_Settings;
  const float values[] = {s.CinematicFilter, s.CineA, s.CineB,   s.CineC,          s.CineD,
                          s.CineE,           s.CineF, s.CineLinearWhite, s.AOPower, s.desaturate,
                          s.SunObjectMultiplier, s.SunFlareMultiplier};
  const float expected[] = {1.0f, 0.35f, 0.1f, 0.4f, 0.35f, 0.01f, 0.3f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  // Both lists are matched by position and have to keep the same order and length.
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_FLOAT_EQ(values[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(PostProcess.m_fBlurDeviation, 2.0f);
  EXPECT_FLOAT_EQ(PostProcess.m_fSunRayDensity, 0.4f);
  EXPECT_EQ(PostProcess.m_nBloomSlot, 3u);
}

// The second script shows the reading rules. Names match in any case, text after the value is
// ignored, and a name without a value or a line behind slashes changes nothing, so CineA stays at
// 0.35. The CinematicFilter line leaves the filter at 1.
TEST_F(ToneMap, TheScriptSetsOnlyTheParametersItNames) {
  struct Case {
    const char* text;
    float a, f, white, filter;
  } cases[] = {
      {"CineA 0.22\n", 0.22f, 0.3f, 1.0f, 1.0f},
      {"cinelinearwhite 2.5\nCineF 0.5 extra\nCinematicFilter 0\nCineA\n// CineA 9\n", 0.35f, 0.5f, 2.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // ReadToneMap writes only what the script names, so without this reset the 0.22 of the first
    // case would still be there in the second.
    g_Settings = EngineSettings{};
    Script("ToneMap.txt", c.text);
    PostProcess.ReadToneMap("scripts\\ToneMap.txt");
    EXPECT_FLOAT_EQ(g_Settings.CineA, c.a);
    EXPECT_FLOAT_EQ(g_Settings.CineB, 0.1f);
    EXPECT_FLOAT_EQ(g_Settings.CineF, c.f);
    EXPECT_FLOAT_EQ(g_Settings.CineLinearWhite, c.white);
    EXPECT_FLOAT_EQ(g_Settings.CinematicFilter, c.filter);
  }
}

TEST_F(ToneMap, AMissingScriptLeavesTheStartValues) {
  // The folder holds another script with a CineA of 5; a reader that took it instead of the named
  // file would show here.
  Script("Other.txt", "CineA 5\n");
  PostProcess.ReadToneMap("scripts\\ToneMap.txt");
  EXPECT_FLOAT_EQ(g_Settings.CineA, 0.35f);
  EXPECT_FLOAT_EQ(g_Settings.CineLinearWhite, 1.0f);
}

}  // namespace

namespace {

class WorldTextures : public render_testing::TextureTest {};

// The textures are compared by pointer with a lookup by bare file name, so the stored handles must
// lead to the registered entries themselves. Leaving the world sets both handles back to 0.
TEST_F(WorldTextures, EnteringAWorldMakesTheOcclusionContextAndRegistersTheTexturesLeavingUndoesIt) {
  Dds("textures/misc/system_black.dds", 4, 4);
  Dds("textures/misc/hud_vignette.dds", 8, 8);
  Start();
  PostProcess.OnEnterWorld();
  const strTexture* black = Renderer.GetTexture(PostProcess.m_nBlackTexture);
  const strTexture* vignette = Renderer.GetTexture(PostProcess.m_nVignetteTexture);
  ASSERT_TRUE(black && vignette);
  EXPECT_EQ(black, Renderer.FindTexture("system_black.dds"));
  EXPECT_EQ(vignette, Renderer.FindTexture("hud_vignette.dds"));
  ASSERT_NE(PostProcess.m_pAOContext, nullptr);
  EXPECT_EQ(PostProcess.m_pAOContext->device(), g_D3DMain.g_pd3dDevice);
  // The library's own count is checked besides the pointer, because a pointer set to null would
  // not reveal a context that was never released.
  EXPECT_EQ(ssao::LiveContexts(), 1);
  PostProcess.OnLeaveWorld();
  EXPECT_EQ(ssao::LiveContexts(), 0);
  EXPECT_EQ(PostProcess.m_pAOContext, nullptr);
  EXPECT_EQ(PostProcess.m_nBlackTexture, 0);
  EXPECT_EQ(PostProcess.m_nVignetteTexture, 0);
}

// Both ways end without a context, and OnLeaveWorld has to cope with the null pointer. The texture
// files are not written here, so entering the world also has to get by without them.
TEST_F(WorldTextures, InFastRenderOrWhenTheLibraryFailsThereIsNoOcclusionContext) {
  Start(512);
  ASSERT_TRUE(g_D3DMain.FastRender);
  PostProcess.OnEnterWorld();
  EXPECT_EQ(PostProcess.m_pAOContext, nullptr);
  PostProcess.OnLeaveWorld();
  // Fast render is switched off so that the second OnEnterWorld really asks the library for a
  // context; otherwise the prepared failure would go unused.
  g_D3DMain.FastRender = false;
  ssao::FailNextContext();
  PostProcess.OnEnterWorld();
  EXPECT_EQ(PostProcess.m_pAOContext, nullptr);
  EXPECT_EQ(ssao::LiveContexts(), 0);
  PostProcess.OnLeaveWorld();
}

}  // namespace
