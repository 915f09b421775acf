// The sky dome's draw on the renderer tests' device: what one draw binds,
// the two parameter buffers as uploaded, the effects of the scene, the fast
// render mode and the probe, the caller's matrix, and what is missing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "platform/gpu/faults.h"
#include "platform/math/matrix.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/lens_flare.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/shader_slots.h"
#include "tests/render/scene_fixture.h"
#include "world/env.h"

namespace {

using gpu::Stage;

// The fixture puts a one-texture dome and both parameter buffers into the global Env, and each
// test then changes Env, the camera or the settings and records a frame. What is checked is either
// the recorded draw call, for bindings and shader entry points, or the buffers' bytes read back
// after the frame.
class SkyDraw : public render_testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Assigning a new EEnv drops the weather, hour, presets and cloud offset left by an earlier
    // test. It has to come before the mesh and the buffers are set, or it would wipe them too.
    Env = EEnv();
    Env.m_hSkyMesh = Object(Mesh({"wood.dds"}));
    Env.CreateRenderParams();
    g_bWorldEntered = true;
    Camera.m_vPosition = {10.0f, 2.0f, -4.0f};
    // RenderSky sizes the dome by this distance: 2400 x 0.0028 = 6.72. The tests that pass 600
    // themselves get 1.68, so the two sources can be told apart.
    Camera.m_fFar = 2400.0f;
  }
  void TearDown() override {
    g_bWorldEntered = false;
    Env.ReleaseRenderParams();
    Env.m_hSkyMesh = nullptr;
    // Env outlives the test, so its pointers to the scene's textures are cleared before the base
    // class tears the scene down.
    for (PoraRec& preset : Env.m_Pory) preset.pSkyTexture = nullptr;
    for (strTexture*& texture : Env.m_pSkyTextures) texture = nullptr;
    SceneTest::TearDown();
  }
  // Returns only the draws of the "RenderSky" pass. The pointers lead into the recorded frame and
  // are not copies, so take what is needed from a draw before recording the next frame.
  std::vector<const gpu::DrawCall*> SkyFrame() {
    BeginFrame();
    Env.RenderSky(g_D3DMain.g_pImmediateContext);
    return Draws(EndFrame(), "RenderSky");
  }
  // A failed or short read gives a zeroed T, so the trouble shows up as a wrong value in the
  // caller's expectation and memcpy never reads past the end.
  template <typename T>
  T Read(gpu::Buffer* buffer) {
    const std::vector<uint8_t> bytes = ReadBuffer(buffer, sizeof(T));
    T out{};
    if (bytes.size() == sizeof(T)) std::memcpy(&out, bytes.data(), sizeof(T));
    return out;
  }
  static void ExpectMatrix(const math::Matrix& actual, const math::Matrix& expected) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-4f) << r << "," << c;
  }
};

// Every texture is a different file, so two swapped slots give a wrong view id. The order in Env
// differs from the shader's: m_pSkyTextures[0], glass, goes to slot 3, [1] to 4, [2] to 2, [3] to
// 5 and [4] to 7, while [5] is in none of the eight slots.
TEST_F(SkyDraw, OneDrawWithBothBuffersTheSamplersAndTheEightTextures) {
  Env.m_Pory[10].pSkyTexture = Renderer.LoadTexture("rock.dds", false);
  Env.m_Pory[14].pSkyTexture = Renderer.LoadTexture("leaf.dds", false);
  Env.m_dwPora = 10;
  Env.m_dwPoraNext = 14;
  const char* const skyTextures[EEnv::kSkyTextures] = {"glass.dds", "board.dds", "paint.dds",
                                                       "metal.dds", "ghost.dds", "system_white.dds"};
  for (int i = 0; i < EEnv::kSkyTextures; ++i) Env.m_pSkyTextures[i] = Renderer.LoadTexture(skyTextures[i], false);
  LensFlare.m_hSunTexture = Renderer.AddTexture("lamp.dds", false);
  const auto sky = SkyFrame();
  ASSERT_EQ(sky.size(), 1u);
  const gpu::DrawCall& d = *sky[0];
  EXPECT_EQ(d.StageOf(Stage::Vertex).entry, "VS");
  EXPECT_EQ(d.StageOf(Stage::Pixel).entry, "PS");
  EXPECT_EQ(d.Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0), BufferId(Env.m_pRenderParamsVS));
  EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::ConstantBuffer, 1), BufferId(Env.m_pRenderParamsPS));
  EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::Sampler, 0), g_D3DMain.GetSampler(Sampler::Linear)->Id());
  EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::Sampler, 1), g_D3DMain.GetSampler(Sampler::Anisotropic)->Id());
  // The current and next presets' skies, stars, cloudy, cloudy night,
  // clouds, the sun's sprite and cirrus.
  const char* const slots[8] = {"rock.dds",  "leaf.dds",  "paint.dds", "glass.dds",
                                "board.dds", "metal.dds", "lamp.dds",  "ghost.dds"};
  for (uint32_t slot = 0; slot < 8; ++slot) {
    const uint32_t view = IdOf(Renderer.FindTexture(slots[slot]));
    // A zero id means the texture was not found, and comparing a slot with it would prove nothing.
    ASSERT_NE(view, 0u) << slots[slot];
    EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::Resource, slot), view) << slot;
  }
  // The sun's sprite belongs to LensFlare, which TearDown does not touch, so the test clears it
  // here.
  LensFlare.m_hSunTexture = 0;
}

// Runs a whole draw and checks the uploaded bytes, so it covers the filling of the parameters,
// their layout and the upload together.
TEST_F(SkyDraw, TheBuffersHoldTheDomeAtTheCameraAndThePixelParameters) {
  Env.m_fWeather = 0.5f;
  Env.m_fHour = 20.5f;
  Env.m_vSkyLightColor = {2.0f, 0.0f, 0.0f};
  Env.m_fSkyLightPower = 0.5f;
  // Its length is 5, so the expected direction (0, -0.6, 0.8) appears only if the vector is
  // normalised on the way to the buffer.
  Env.m_vSkyLightDir = {0.0f, -3.0f, 4.0f};
  Env.m_vFogColor = {0.5f, 0.5f, 0.5f};
  Env.m_fSkyFogHeight = 0.2f;
  Env.m_fSkyFogCoef = 0.7f;
  Env.m_fPoraFraction = 1.25f;
  Env.m_fSunU = 0.25f;
  Env.m_fSunV = 0.75f;
  Env.m_vWindDir = {1.0f, 0.0f, 0.0f};
  g_Settings.SunObjectMultiplier = 2.0f;
  g_Settings.SkyDesaturate = 0.3f;
  g_Settings.SkyBrightness = 1.0f;
  Engine.m_fFrameTime = 2.0f;
  ASSERT_EQ(SkyFrame().size(), 1u);
  // Two seconds at 0.00045 give 0.0009, and a wind along x leaves z alone. Byte 128 below holds
  // the same 0.0009, so the scroll has to happen before the pixel parameters are filled.
  EXPECT_FLOAT_EQ(Env.m_fCloudOffset[0], 2.0f * 0.00045f) << "each draw scrolls the clouds with the wind";
  EXPECT_EQ(Env.m_fCloudOffset[1], 0.0f);

  const auto vertex = Read<CBSkyVSData>(Env.m_pRenderParamsVS);
  const float s = 2400.0f * 0.0028f;
  // Scaling comes first, so the dome is sized about its own origin and then moved to the eye. The
  // other order would scale the translation as well, taking x from 10 to 67.2.
  const math::Matrix world =
      math::MatrixMultiply(math::MatrixScaling(s, s, s), math::MatrixTranslation(10.0f, 2.0f, -4.0f));
  ExpectMatrix(vertex.world, math::MatrixTranspose(world));
  ExpectMatrix(vertex.worldViewProjection, math::MatrixTranspose(math::MatrixMultiply(
                                               math::MatrixMultiply(world, Camera.m_mView), Camera.m_mProjection)));

  // The 176 bytes as eleven rows of four floats, worked out by hand for
  // weather 0.5 at 20:30: k = (1 - 0.96 x 0.5) x 0.5 = 0.26; the light
  // colour normalised is (1, 0, 0), so v = (0.26, 0, 0) and its grey level
  // 0.3333 x 0.26; each channel moves 0.85 x 0.5 of the way there.
  const std::vector<uint8_t> bytes = ReadBuffer(Env.m_pRenderParamsPS, 176);
  ASSERT_EQ(bytes.size(), 176u);
  const auto at = [&](size_t offset) {
    float f = 0.0f;
    std::memcpy(&f, &bytes[offset], 4);
    return f;
  };
  // In numbers, grey is 0.0867, dx 0.1863 and dy 0.0368. The sky tint multiplies by k again,
  // giving 0.0484 in red, while the sun tint starts from the undimmed 0.5 and goes a tenth of the
  // way to dx, giving 0.4686.
  const float grey = 0.3333f * 0.26f, dx = 0.26f + (grey - 0.26f) * 0.425f, dy = grey * 0.425f;
  // The fog colour is not normalised: its length 0.866 times 0.19998 gives a grey of 0.1732, and
  // 0.425 of the way there from 0.5 is 0.3611.
  const float fogGrey = 0.19998f * std::sqrt(0.75f);
  const float sunset[3] = {240.0f / 255.0f, 90.0f / 255.0f, 2.0f / 255.0f};
  // Offsets are written out in bytes instead of being taken from CBSkyPSData, so a field that
  // moves within the struct fails here even if the C++ code still agrees with itself.
  const struct {
    size_t offset;
    float value;
    const char* what;
  } rows[] = {
      {0, dx * 0.26f, "sky tint"}, {4, dy * 0.26f, "sky tint"}, {8, dy * 0.26f, "sky tint"}, {12, 1.0f, "sky tint"},
      {16, 0.5f + (dx - 0.5f) * 0.1f, "sun tint"}, {20, dy * 0.1f, "sun tint"}, {28, 1.0f, "sun tint"},
      {32, 0.0f, "sun direction"}, {36, -0.6f, "sun direction"}, {40, 0.8f, "sun direction"}, {44, 1.0f, "sun"},
      {48, 0.5f + (fogGrey - 0.5f) * 0.425f, "fog tint"}, {60, 0.0f, "fog tint"},
      {64, 10.0f, "camera"}, {68, 2.0f, "camera"}, {72, -4.0f, "camera"}, {76, 0.0f, "camera"},
      {80, 200.0f, "sky fog height x 1000"}, {84, 0.7f, "sky fog coefficient"},
      {88, (1.0f - 0.78f) * 2.0f, "sun disc"}, {92, 0.5f, "night: between 20 and 21"},
      {96, 0.25f, "the blend fraction's fraction"}, {100, std::pow(0.5f, 1.2f), "weather^1.2"},
      {104, std::pow(8.5f / 12.0f, 1.6f), "low sun after noon"}, {108, 0.0f, "subset"},
      {112, 0.3f, "desaturate"}, {116, 1.0f, "brightness"}, {120, 0.25f, "sun u"}, {124, 0.75f, "sun v"},
      {128, 0.0009f, "clouds x"}, {132, 0.0f, "clouds z"}, {136, 0.0f, "zero"}, {140, 0.0f, "zero"},
      {144, sunset[0], "sunset"}, {148, sunset[1], "sunset"}, {152, sunset[2], "sunset"}, {156, 0.0f, "sunset"},
      {160, 1.0f, "white"}, {164, 1.0f, "white"}, {168, 1.0f, "white"}, {172, 0.0f, "white"},
  };
  for (const auto& r : rows) EXPECT_NEAR(at(r.offset), r.value, 1e-5f) << r.what << " at byte " << r.offset;
  // These globals are not reset by TearDown. A frame time left at 2 would go on scrolling the
  // clouds in later draws.
  g_Settings.SunObjectMultiplier = 0.0f;
  Engine.m_fFrameTime = 0.0f;
}

TEST_F(SkyDraw, TheFastRenderModeAndTheProbeHaveTheirOwnEffects) {
  g_D3DMain.FastRender = true;
  auto sky = SkyFrame();
  ASSERT_EQ(sky.size(), 1u);
  EXPECT_EQ(sky[0]->StageOf(Stage::Pixel).entry, "PSFastRender");
  g_D3DMain.FastRender = false;

  BeginFrame();
  // The probe is drawn by calling RenderSkyMesh directly, so the test looks at all draws of the
  // frame and not at the "RenderSky" pass. The true argument selects the cube effect with its
  // geometry stage.
  Env.RenderSkyMesh(g_D3DMain.g_pImmediateContext, 600.0f, true, nullptr);
  const gpu::FrameRecord& frame = EndFrame();
  ASSERT_EQ(frame.draws.size(), 1u);
  const gpu::DrawCall& d = frame.draws[0];
  EXPECT_EQ(d.StageOf(Stage::Vertex).entry, "VS_Cube");
  EXPECT_EQ(d.StageOf(Stage::Geometry).entry, "GS_Cube");
  EXPECT_EQ(d.StageOf(Stage::Pixel).entry, "BrightPS");
  // Each shader stage has its own constant buffer slots, so the cube matrices must be bound to
  // both.
  for (Stage stage : {Stage::Vertex, Stage::Geometry})
    EXPECT_EQ(d.Bound(stage, gpu::SlotKind::ConstantBuffer, 2), BufferId(CBMatricesCube));
}

// A caller's matrix is uploaded exactly as given, neither transposed nor multiplied by the dome's
// world matrix, so the caller must pass it finished. The world matrix is still the dome's own,
// scaled by the distance passed in (600 x 0.0028 = 1.68) and not by the camera's 2400.
TEST_F(SkyDraw, AMirrorsMatrixTakesTheDomeToItsView) {
  const math::Matrix mirror = math::MatrixTranslation(1.0f, 2.0f, 3.0f);
  BeginFrame();
  Env.RenderSkyMesh(g_D3DMain.g_pImmediateContext, 600.0f, false, &mirror);
  ASSERT_EQ(EndFrame().draws.size(), 1u);
  const auto vertex = Read<CBSkyVSData>(Env.m_pRenderParamsVS);
  ExpectMatrix(vertex.worldViewProjection, mirror);
  const math::Matrix world =
      math::MatrixMultiply(math::MatrixScaling(1.68f, 1.68f, 1.68f), math::MatrixTranslation(10.0f, 2.0f, -4.0f));
  ExpectMatrix(vertex.world, math::MatrixTranspose(world));
}

TEST_F(SkyDraw, ATransparentSkyTextureIsBlended) {
  // The wood dome gives the blend state to compare with. The value is copied out at once because
  // the next SkyFrame records a new frame.
  const uint32_t opaque = SkyFrame().at(0)->blend;
  Env.m_hSkyMesh = Object(Mesh({"leaf.dds"}));
  RegisterSubsetTextures(Env.m_hSkyMesh);  // as a new object's set-up does: the subset is transparent
  ASSERT_TRUE(Env.m_hSkyMesh->pStrMesh->bTransparent[0]);
  const uint32_t blended = SkyFrame().at(0)->blend;
  EXPECT_NE(blended, opaque);
}

// Takes away one condition at a time and puts it back before the next, so each empty frame has a
// single cause.
TEST_F(SkyDraw, NothingIsDrawnOutsideAWorldWithTheSkyOffOrWithAPieceMissing) {
  g_bWorldEntered = false;
  EXPECT_TRUE(SkyFrame().empty());
  g_bWorldEntered = true;
  g_Settings.DrawSky = 0;
  EXPECT_TRUE(SkyFrame().empty());
  g_Settings.DrawSky = 1;

  HOBJECT dome = Env.m_hSkyMesh;
  Env.m_hSkyMesh = nullptr;
  EXPECT_TRUE(SkyFrame().empty());
  EXPECT_TRUE(SkyFrame().empty());
  EXPECT_EQ(CountLogged("No sky mesh"), 2) << "at every draw";
  // The pointer is still set here, but an object no longer in use counts as a missing dome and
  // logs the same message.
  dome->bUsed = false;  // deleted by someone else
  Env.m_hSkyMesh = dome;
  EXPECT_TRUE(SkyFrame().empty());
  EXPECT_EQ(CountLogged("No sky mesh"), 3);
  dome->bUsed = true;
  strMesh* mesh = dome->pStrMesh;
  dome->pStrMesh = nullptr;
  EXPECT_TRUE(SkyFrame().empty());
  EXPECT_TRUE(Logged("!m_hSkyMesh->pStrMesh"));
  dome->pStrMesh = mesh;
  // TearDown calls ReleaseRenderParams again after this, so releasing buffers that are already
  // gone must stay harmless.
  Env.ReleaseRenderParams();
  EXPECT_TRUE(SkyFrame().empty());
  EXPECT_TRUE(Logged("!m_pRenderParamsPS"));
}

TEST_F(SkyDraw, FailedBuffersAreLoggedAndTheSkyIsNotDrawn) {
  Env.ReleaseRenderParams();
  // Both buffer creations are made to fail. Both messages are expected, so CreateRenderParams has
  // to go on to the second buffer after the first fails.
  gpu::FailNth(gpu::Fault::Buffer, 1, 2);
  Env.CreateRenderParams();
  EXPECT_TRUE(Logged("FAILED  to create EEnv RenderParams PS buffer!"));
  EXPECT_TRUE(Logged("FAILED  to create EEnv RenderParams VS buffer!"));
  EXPECT_TRUE(SkyFrame().empty());
}

}  // namespace
