// The deferred lighting's inputs: the 32 point lights nearest the camera
// and which lights take part, the light parameters as uploaded, the
// camera-inside marks of lights and projectors, and the easing of the sun
// rays inside buildings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "platform/gpu/faults.h"
#include "player/buildings.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/gpu_objects.h"
#include "render/post_process.h"
#include "render/render_states.h"
#include "render/shader_effects.h"
#include "render/sky_projector.h"
#include "tests/render/scene_fixture.h"
#include "tests/render/texture_fixture.h"
#include "ui/menu.h"
#include "world/env.h"
#include "world/grass.h"

namespace {

// Sets up the lighting with an empty range of light slots and the camera at the origin at noon, so
// that night-only lights are off and the night factor is 0 unless a test changes the hour. The
// teardown releases things in the reverse order of their creation.
class DeferredLights : public render_testing::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    render_testing::CopyGameShaders(game);
    Start();
    // Light slots run from FIRST_LIGHT_SLOT up to g_nEndLights, so setting the end to the start
    // leaves no lights.
    g_nEndLights = FIRST_LIGHT_SLOT;
    CreateSharedConstantBuffers();
    PostProcess.Init("scripts\\ToneMap.txt");
    Camera.SetPosition({0, 0, 0});
    Env.m_fHour = 12.0f;
  }
  void TearDown() override {
    PostProcess.Release();
    ReleaseSharedConstantBuffers();
    TextureTest::TearDown();
  }
  // A shining light in the next light slot.
  StrObject& Light(const math::Float3& position, float power = 1.0f) {
    // Takes the slot at the end of the range and moves the end past it. The caller gets a
    // reference into the engine's array, so changes made afterwards are seen by the next
    // UpdateLights.
    StrObject& o = Engine.m_Objects[g_nEndLights++];
    o.bUsed = true;
    o.type = OBJ_LIGHT;
    o.flags = FLAG_VISIBLE;
    o.bLightOn = true;
    o.fPower = power;
    o.fRadius = 5.0f;
    o.position = position;
    o.colour = {1.0f, 0.5f, 0.25f};
    return o;
  }
  std::vector<DeferredLight> UploadedLights() {
    // The buffer holds 32 lights in 1024 bytes, 32 bytes for each. Entries past m_nDeferredLights
    // mean nothing to a test.
    const std::vector<uint8_t> bytes = ReadBuffer(PostProcess.m_pDeferredLights, 1024);
    std::vector<DeferredLight> lights(32);
    std::memcpy(lights.data(), bytes.data(), 1024);
    return lights;
  }
  std::vector<float> UploadedParams() {
    const std::vector<uint8_t> bytes = ReadBuffer(g_pCBLightParams, 176);
    // 176 bytes are 44 floats, or 11 shader registers of four. The indices in the tests count
    // floats, so p[24] is the first component of register 6.
    std::vector<float> params(44);
    std::memcpy(params.data(), bytes.data(), 176);
    return params;
  }
};

TEST_F(DeferredLights, TheThirtyTwoNearestLightsGoNearestFirst) {
  // 40 lights at distances 40, 39, ... 1 with one shuffled in the middle.
  for (int i = 0; i < 40; ++i) Light({static_cast<float>(40 - i), 0, 0}, 0.5f + i);
  // This light is added last but must come third, between those at 2 and 3, which shows that the
  // order follows the distance and not the slot.
  Light({2.5f, 0, 0}).fRadius = 7.0f;
  PostProcess.UpdateLights();
  EXPECT_EQ(PostProcess.m_nDeferredLights, 32);
  const std::vector<DeferredLight> lights = UploadedLights();
  const float expected[] = {1, 2, 2.5f, 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lights[i].position[0], expected[i]) << i;
  // The extra light pushes the others back by one place: index 3 holds distance 3, and so index 31
  // holds 31. The nine lights farther away are left out.
  EXPECT_EQ(lights[31].position[0], 31.0f);
  EXPECT_EQ(lights[2].range, 7.0f);
  // The nearest light was made last, at i = 39 with a power of 39.5, and the upload multiplies the
  // power by 4, giving 158.
  EXPECT_EQ(lights[0].power, 4.0f * 39.5f);
  EXPECT_EQ(lights[0].colour[1], 0.5f);
  EXPECT_EQ(UploadedParams()[10], 32.0f);
}

TEST_F(DeferredLights, WhichLightsTakePart) {
  struct Case {
    const char* what;
    float hour;
    // A lambda without captures converts to this plain function pointer, so each row can carry its
    // own change to the light.
    void (*mark)(StrObject&);
    bool shines;
  } cases[] = {
      {"plain", 12.0f, [](StrObject&) {}, true},
      {"night-only by night", 22.0f, [](StrObject& o) { o.flags |= 0x800; }, true},
      {"night-only at noon", 12.0f, [](StrObject& o) { o.flags |= 0x800; }, false},
      {"night-only at 5", 5.0f, [](StrObject& o) { o.flags |= 0x800; }, false},
      {"night-only at 4.9", 4.9f, [](StrObject& o) { o.flags |= 0x800; }, true},
      {"switched off", 12.0f, [](StrObject& o) { o.bLightOn = false; }, false},
      {"hidden", 12.0f, [](StrObject& o) { o.flags = 0; }, false},
      {"dark", 12.0f, [](StrObject& o) { o.fPower = 0.01f; }, false},
      {"free slot", 12.0f, [](StrObject& o) { o.bUsed = false; }, false},
  };
  for (const Case& c : cases) {
    // Going back to the start makes each case use the same first slot, so at most one light exists
    // at a time.
    g_nEndLights = FIRST_LIGHT_SLOT;
    Env.m_fHour = c.hour;
    c.mark(Light({3, 0, 0}));
    PostProcess.UpdateLights();
    EXPECT_EQ(PostProcess.m_nDeferredLights, c.shines ? 1 : 0) << c.what;
    // The slot is wiped so that one row's changes, such as the flag 0x800, do not reach the next.
    Engine.m_Objects[FIRST_LIGHT_SLOT] = StrObject{};
  }
  g_nEndLights = FIRST_LIGHT_SLOT;
  Light({3, 0, 0});
  // The light itself would shine, so the zero count comes from the setting alone. The uploaded
  // count has to drop to 0 too, as that is what the shader sees.
  g_Settings.DrawLights = 0;
  PostProcess.UpdateLights();
  EXPECT_EQ(PostProcess.m_nDeferredLights, 0);
  EXPECT_EQ(UploadedParams()[10], 0.0f);
}

TEST_F(DeferredLights, TheLightParametersAsUploaded) {
  Env.m_vSkyLightDir = {0, -2, 0};
  Env.m_vSkyLightColor = {0.5f, 0.5f, 0.5f};
  Env.m_vFogColor = {0.2f, 0.4f, 0.6f};
  Env.m_fFogNear = 100;
  Env.m_fFogFar = 600;
  Env.m_fFogMaxOverlay = 0.8f;
  Env.m_fFogCone = 0.3f;
  Env.m_fWeather = 0.0f;
  Env.m_fSkyBrightness = 1.25f;
  Env.m_fEnvColours[3] = 0.7f;
  PGrsMgr.m_nDensityWidth = 512;
  g_PlayerData.humidity = 0.35f;
  Camera.SetPosition({1, 2, 3});
  g_D3DMain.ScreenWidth = 1280;
  const uint32_t maps = g_D3DMain.NumMapAndCopyThisFrame;
  PostProcess.UpdateLights();
  // One map is for the array of lights and one for the parameters.
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, maps + 2);
  const std::vector<float> p = UploadedParams();
  EXPECT_FLOAT_EQ(p[1], -1.0f);               // the sun, normalised
  // The colour 0.5, 0.5, 0.5 has the unit vector 0.577 in each channel, and 1.7 times that is
  // 0.9815. The brightness of the input colour cancels out here.
  EXPECT_NEAR(p[4], 1.7f / std::sqrt(3.0f), 1e-5f);  // a clear sky at its height
  EXPECT_FLOAT_EQ(p[8], 0.9765625f / 512);
  EXPECT_FLOAT_EQ(p[9], 1.0f);  // no height: 1
  EXPECT_FLOAT_EQ(p[12], 0.2f);  // clear weather keeps the fog's colour
  EXPECT_FLOAT_EQ(p[16], 1.0f);
  // The camera's position starts at p[16], so its z of 3 is at p[18]. Its forward axis has z at
  // p[22].
  EXPECT_FLOAT_EQ(p[18], 3.0f);
  EXPECT_FLOAT_EQ(p[22], 1.0f);  // the camera looks along z
  EXPECT_FLOAT_EQ(p[24], 100.0f);
  // The shader gets the reciprocal of the fog's depth, 600 - 100, so that it can multiply instead
  // of divide.
  EXPECT_FLOAT_EQ(p[25], 1.0f / 500);
  EXPECT_FLOAT_EQ(p[26], 0.8f);
  EXPECT_FLOAT_EQ(p[27], 0.3f);
  EXPECT_FLOAT_EQ(p[30], 1.0f);
  EXPECT_FLOAT_EQ(p[33], 0.0f);
  EXPECT_FLOAT_EQ(p[34], 1.25f);
  EXPECT_FLOAT_EQ(p[41], 0.7f);
  EXPECT_FLOAT_EQ(p[43], 0.35f);

  // Bad weather greys the fog and wets the ground; a sun below the
  // horizon leaves no sky light; behind the menu without a world there is
  // no fog.
  Env.m_fWeather = 1.0f;
  // The vector is the direction in which the light travels, so a positive y means that it shines
  // upwards from below the horizon.
  Env.m_vSkyLightDir = {0, 1, 0};
  Menu.m_bActive = true;
  PostProcess.UpdateLights();
  const std::vector<float> q = UploadedParams();
  EXPECT_FLOAT_EQ(q[4], 0.0f);
  // The grey is 0.29997 times the length of the fog colour, where 0.56 = 0.04 + 0.16 + 0.36. That
  // is 0.22448, and full bad weather moves the red channel 85 percent of the way from 0.2 to it,
  // giving 0.2208.
  EXPECT_NEAR(q[12], 0.2f + (0.29997f * std::sqrt(0.56f) - 0.2f) * 0.85f, 1e-6f);
  EXPECT_FLOAT_EQ(q[33], 0.72f);
  EXPECT_FLOAT_EQ(q[35], 1.0f);
  EXPECT_FLOAT_EQ(q[24], 10000.0f);
  // With the fog starting at 10000, this reciprocal stands for a further 5000. The overlay of 0
  // below removes the fog entirely, whatever the distance.
  EXPECT_FLOAT_EQ(q[25], 0.0002f);
  EXPECT_FLOAT_EQ(q[26], 0.0f);
}

TEST_F(DeferredLights, ShadowConstantsAndTheNightFactor) {
  struct Shadows {
    uint8_t quality;
    float softness, bias;
  } shadows[] = {{1, 1.0f, 0.0014044944f}, {2, 0.45f, 0.00065104f}, {3, 0.16f, 0.00025f}};
  // The quality is read again on each UpdateLights, so the same PostProcess can go through all
  // three levels without a new Init.
  for (const Shadows& s : shadows) {
    g_D3DMain.m_VideoSettings.DrawShadows = s.quality;
    PostProcess.UpdateLights();
    const std::vector<float> p = UploadedParams();
    EXPECT_FLOAT_EQ(p[11], s.softness) << int{s.quality};
    EXPECT_FLOAT_EQ(p[32], s.bias) << int{s.quality};
  }
  // Each pair is an hour and the expected factor. In the morning it falls from 1 at 5:00 to 0 at
  // 6:00, so 5.25 gives 0.75. In the evening 19.5 is halfway, and by 22 it is full night.
  const float hours[][2] = {{19.5f, 0.5f}, {5.25f, 0.75f}, {12.0f, 0.0f}, {22.0f, 1.0f}, {5.0f, 1.0f}, {6.0f, 0.0f}};
  for (const auto& h : hours) {
    Env.m_fHour = h[0];
    PostProcess.UpdateLights();
    EXPECT_FLOAT_EQ(UploadedParams()[36], h[1]) << h[0];
  }
}

TEST_F(DeferredLights, TheSunRaysEaseInsideBuildings) {
  Engine.m_fFrameTime = 0.1f;
  g_Settings.SunFlareMultiplier = 0.0f;
  PostProcess.UpdateLights();
  // Each update of 0.1 seconds moves the density by 0.02, a rate of 0.2 per second.
  EXPECT_FLOAT_EQ(PostProcess.m_fSunRayDensity, 0.42f);
  EXPECT_FLOAT_EQ(g_Settings.SunFlareMultiplier, 0.4f);
  // Two of these steps bring 0.42 to 0.46. The others must leave it there, which shows the upper
  // limit outdoors.
  for (int i = 0; i < 10; ++i) PostProcess.UpdateLights();
  EXPECT_FLOAT_EQ(PostProcess.m_fSunRayDensity, 0.46f);
  BuildingMgr.m_bInside = true;
  PostProcess.UpdateLights();
  // Entering a building does not switch the rays at once: the density turns round and goes down by
  // one step from 0.46.
  EXPECT_FLOAT_EQ(PostProcess.m_fSunRayDensity, 0.44f);
  EXPECT_FLOAT_EQ(g_Settings.SunFlareMultiplier, 0.47f);
  // The eased value goes up with the parameters of the same update, not one frame later.
  EXPECT_FLOAT_EQ(UploadedParams()[42], 0.44f);
}

// The camera at the origin looks along +z through unit matrices, so a
// point's screen place is (0.5 + 0.5 x, 0.5 - 0.5 y).
TEST_F(DeferredLights, TheSunFlareHoldsTheSunsScreenPlaceAndTheFlareConstants) {
  Camera.m_mView = Camera.m_mProjection = math::MatrixIdentity();
  Camera.m_vForward = {0, 0, 1};
  Env.m_vSkyLightColor = {0.9f, 0.8f, 0.7f};
  Env.m_fWeather = 0.25f;
  g_Settings.SunFlareMultiplier = 0.4f;
  g_Settings.gamma = 0.5f;
  auto uploaded = [this] {
    // The buffer is read back as 16 floats, 64 bytes in all, in the order of the expected list
    // below.
    const std::vector<uint8_t> bytes = ReadBuffer(PostProcess.m_pSunFlare, 64);
    std::vector<float> flare(16);
    std::memcpy(flare.data(), bytes.data(), 64);
    return flare;
  };
  Env.m_vSkyLightDir = {-0.5f, -0.5f, -1.0f};  // the sun ahead, up and to the right
  PostProcess.UpdateSunFlare();
  // The sun stands opposite to its light, at (0.5, 0.5, 1), so its place is 0.5 + 0.25 across and
  // 0.5 - 0.25 down. In the strength 0.4 * 0.75 the second factor is 1 minus the weather of 0.25,
  // so worse weather dims the flare.
  const std::vector<float> expected = {0.75f, 0.25f, 0, 1,     0.9f,  0.8f,         0.7f,   0,
                                       30,    1,     4700,     0.986f, 0.009f, 0.4f * 0.75f, 1 / 30.0f, 1.0f};
  const std::vector<float> flare = uploaded();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(flare[i], expected[i]) << i;
  Env.m_vSkyLightDir = {0, -0.2f, 1.0f};  // behind the camera
  PostProcess.UpdateSunFlare();
  // A point behind the camera would still project to some place on the screen. The place 10, 10
  // lies far outside the range 0 to 1, so no flare shows up there.
  EXPECT_FLOAT_EQ(uploaded()[0], 10.0f);
  EXPECT_FLOAT_EQ(uploaded()[1], 10.0f);
}

TEST_F(DeferredLights, TheCameraInsideMarksOfLightsAndProjectors) {
  StrObject& light = Light({0, 0, 0});
  light.fRadius = 2.0f;
  StrObject& projector = Engine.m_Objects[FIRST_PROJECTOR_SLOT];
  projector.bUsed = true;
  projector.type = OBJ_PROJECTOR;
  projector.position = {10, 0, 0};
  projector.fRadius = 3.0f;
  // Inside is judged for each axis as in a box, not by distance: this point is 2.69 from the
  // light, more than its radius of 2, yet each coordinate is within 1.9.
  Camera.SetPosition({1.9f, -1.9f, 0});
  PostProcess.UpdateLights();
  EXPECT_TRUE(light.bCameraInside);
  EXPECT_FALSE(projector.bCameraInside);
  // The x offset is 10 - 7 = 3, equal to the radius, and equality does not count as inside. The
  // light's mark from before must be cleared as well.
  Camera.SetPosition({7.0f, 0, 0});  // on the projector's face: not inside
  PostProcess.UpdateLights();
  EXPECT_FALSE(light.bCameraInside);
  EXPECT_FALSE(projector.bCameraInside);
  // The offsets are 2.5, 2.9 and 2.9, each below 3, although the distance itself is about 4.8.
  Camera.SetPosition({7.5f, 2.9f, -2.9f});
  PostProcess.UpdateLights();
  EXPECT_TRUE(projector.bCameraInside);
}

TEST_F(DeferredLights, WithoutTheLightBufferTheParametersStillGo) {
  // SetUp has already run Init, so its buffers are released before Init runs again with the fault
  // armed.
  PostProcess.Release();
  gpu::FailNth(gpu::Fault::Buffer, 5);  // after the sun flare, projector, bloom and inverse view buffers
  PostProcess.Init("scripts\\ToneMap.txt");
  EXPECT_TRUE(Logged("FAILED to create HDR m_pDeferredLights"));
  EXPECT_EQ(PostProcess.m_pDeferredLights, nullptr);
  Light({3, 0, 0});
  const uint32_t maps = g_D3DMain.NumMapAndCopyThisFrame;
  PostProcess.UpdateLights();
  // Only the map for the parameters is left. The count below still says 1, so a count above 0 does
  // not prove that the light buffer exists.
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, maps + 1);
  EXPECT_EQ(UploadedParams()[10], 1.0f);
}

}  // namespace

namespace {

using gpu::SlotKind;
using gpu::Stage;

class Projectors : public render_testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    PostProcess.Init("scripts\\ToneMap.txt");
    Camera.SetPosition({0, 0, 0});
  }
  void TearDown() override {
    PostProcess.Release();
    SceneTest::TearDown();
  }
  // Fills a projector slot at a fixed index, so a test can choose the order and leave gaps.
  // Callers spoil single fields through the reference to make a projector that must not be drawn.
  StrObject& Projector(int index, const math::Float3& position) {
    StrObject& o = Engine.m_Objects[FIRST_PROJECTOR_SLOT + index];
    o.bUsed = o.bLightOn = o.bLightLike = true;
    o.type = OBJ_PROJECTOR;
    o.flags = FLAG_VISIBLE;
    o.fPower = 1.0f;
    o.fRadius = 4.0f;
    o.position = position;
    std::strcpy(o.szFileName, "lamp.dds");
    return o;
  }
  // UpdateLights has to run before RenderProjectors because it marks the volumes that hold the
  // camera, and those marks decide the depth and culling states of each draw.
  const gpu::FrameRecord& ProjectorFrame() {
    BeginFrame();
    PostProcess.UpdateLights();
    PostProcess.RenderProjectors(g_D3DMain.g_pImmediateContext);
    return EndFrame();
  }
};

TEST_F(Projectors, EachShiningProjectorIsALitVolume) {
  // The texture is loaded first so that the draw can find it by the name that Projector writes
  // into the slot.
  Renderer.LoadTexture("lamp.dds", false);
  Projector(3, {1, 0, 0});     // holds the camera
  Projector(7, {20, 0, 0});    // seen from outside
  Projector(9, {30, 0, 0}).bLightOn = false;
  const gpu::FrameRecord& frame = ProjectorFrame();
  ASSERT_EQ(frame.draws.size(), 2u);
  const RenderStates& states = g_EffectTable.m_States;
  // The first entry is for the volume around the camera, the second for the one seen from outside.
  // From inside only the back faces are in view, so culling them would make the light vanish as
  // the camera enters it.
  const uint32_t depth[] = {states.writeOnly->Id(), states.testOnly->Id()};
  const uint32_t culling[] = {states.cullNone->Id(), states.cullBack->Id()};
  for (int i = 0; i < 2; ++i) {
    const gpu::DrawCall& d = frame.draws[i];
    // A box has 6 faces of 2 triangles, which makes 36 indices.
    EXPECT_EQ(d.count, 36u);
    EXPECT_EQ(d.StageOf(Stage::Vertex).entry, "LightVS");
    EXPECT_EQ(d.StageOf(Stage::Pixel).entry, "ProjectorPS");
    EXPECT_EQ(d.blend, states.additive->Id());
    EXPECT_EQ(d.depthStencil, depth[i]) << i;
    EXPECT_EQ(d.rasterizer, culling[i]) << i;
    ASSERT_EQ(d.vertexBuffers.size(), 1u);
    EXPECT_EQ(d.vertexBuffers[0].stride, 24u);
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, 6), BufferId(CBLWorld));
    EXPECT_EQ(d.Bound(Stage::Vertex, SlotKind::ConstantBuffer, 6), BufferId(CBLWorld));
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, 7), BufferId(PostProcess.m_pProjMatrices));
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, 4), BufferId(PostProcess.g_pcbInvView));
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, 2), IdOf(g_D3DMain.g_pSRView));
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, 3), IdOf(Renderer.FindTexture("lamp.dds")));
  }
  // The second volume's matrices are the last uploaded.
  const std::vector<uint8_t> bytes = ReadBuffer(PostProcess.m_pProjMatrices, 128);
  math::Matrix first;
  std::memcpy(&first, bytes.data(), 64);
  // The buffer is shared by the volumes and rewritten before each draw. Slots are drawn in order,
  // so after the frame it holds the matrix of slot 7, and the one switched off in slot 9 has left
  // no trace.
  EXPECT_EQ(std::memcmp(&first, &Engine.m_Objects[FIRST_PROJECTOR_SLOT + 7].viewProjectionTransposed, 64), 0);
}

TEST_F(Projectors, NothingIsDrawnWithoutAShiningProjector) {
  Projector(0, {20, 0, 0}).flags = 0;
  Projector(1, {20, 0, 0}).fPower = -1.0f;
  EXPECT_TRUE(ProjectorFrame().draws.empty());
  Projector(2, {20, 0, 0});
  // The projector in slot 2 is fit to be drawn, so only the setting can keep the frame empty.
  // Setting it back gives exactly one draw, as the hidden and the dark one stay out.
  g_Settings.DrawProjectors = 0;
  EXPECT_TRUE(ProjectorFrame().draws.empty());
  g_Settings.DrawProjectors = 1;
  EXPECT_EQ(ProjectorFrame().draws.size(), 1u);
}

}  // namespace

namespace {

using DeferredPass = Projectors;

TEST_F(DeferredPass, TheSceneTargetsAreLitIntoTheHDRTarget) {
  // Without these targets the light pass draws nothing, so the test stops here instead of failing
  // at each later check.
  ASSERT_TRUE(PostProcess.m_HDRTarget.rtv && PostProcess.m_SceneTargets[1].srv);
  gpu::Texture2DDesc desc;
  PostProcess.m_HDRTarget.texture->GetDesc(&desc);
  EXPECT_EQ(desc.format, gpu::Format::R16G16B16A16_FLOAT);
  EXPECT_EQ(desc.width, 1280u);
  // The setting picks the pixel shader on each frame, while the inputs and the target have to be
  // the same for both.
  for (uint8_t normals : {0, 1}) {
    g_Settings.DrawNormals = normals;
    BeginFrame();
    PostProcess.UpdateLights();
    PostProcess.RenderDeferred(g_D3DMain.g_pImmediateContext);
    const gpu::FrameRecord& frame = EndFrame();
    ASSERT_EQ(frame.draws.size(), 1u);
    const gpu::DrawCall& d = frame.draws[0];
    EXPECT_EQ(d.StageOf(Stage::Vertex).entry, "QuadVS");
    EXPECT_EQ(d.StageOf(Stage::Pixel).entry, normals ? "DeferredNNPS" : "DeferredPS");
    EXPECT_EQ(d.topology, gpu::Topology::TriangleStrip);
    EXPECT_EQ(d.count, 4u);
    EXPECT_EQ(d.renderTargets, std::vector<uint32_t>{PostProcess.m_HDRTarget.rtv->Id()});
    // No depth target may be bound during this draw: the pass reads the depth as a texture in slot
    // 2, and Direct3D does not allow one resource to be read and written at the same time.
    EXPECT_EQ(d.depthTarget, 0u);
    EXPECT_EQ(d.viewport.width, 1280.0f);
    // The occlusion target while ambient occlusion is on, the probe's cube
    // and the sky's clouds (white where the renderer has none).
    const uint32_t inputs[] = {IdOf(PostProcess.m_SceneTargets[0].srv), IdOf(PostProcess.m_SceneTargets[1].srv),
                               IdOf(g_D3DMain.g_pSRView), IdOf(PostProcess.m_AOTarget.srv),
                               IdOf(SkyProjector.m_pSRView[0]), IdOf(SkyProjector.m_pSRView[1]),
                               IdOf(EnvProbe.m_pRV),
                               Renderer.m_pSkyClouds ? IdOf(Renderer.m_pSkyClouds) : IdOf(Renderer.m_pWhite)};
    // The expected input of slot 3 is the occlusion target only while ambient occlusion is on, so
    // the default is asserted before the slots are compared.
    ASSERT_EQ(g_D3DMain.m_VideoSettings.AOEnable, 1);
    for (uint32_t slot = 0; slot < 8; ++slot)
      EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, slot), inputs[slot]) << slot;
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, 1), BufferId(g_pCBLightParams));
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, 8), BufferId(PostProcess.m_pDeferredLights));
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Sampler, 3),
              g_D3DMain.GetSampler(Sampler::ShadowComparison)->Id());
  }
  // The sky follows over the HDR target and the depth.
  gpu::RenderTargetView* target = nullptr;
  gpu::DepthStencilView* depth = nullptr;
  // This call adds a reference to each view it returns, so both are released below to keep their
  // counts balanced.
  g_D3DMain.g_pImmediateContext->OMGetRenderTargets(1, &target, &depth);
  EXPECT_EQ(target, PostProcess.m_HDRTarget.rtv);
  EXPECT_EQ(depth, g_D3DMain.g_pDepthStencilView);
  gpu::ReleaseAndNull(target);
  gpu::ReleaseAndNull(depth);
}

TEST_F(DeferredPass, TheProjectorsFollowTheLightPass) {
  Projector(0, {20, 0, 0});
  BeginFrame();
  // The pass draws the projectors itself, after its own quad, and they have to go to the same HDR
  // target so that their light is added to the lit picture.
  PostProcess.RenderDeferred(g_D3DMain.g_pImmediateContext);
  const gpu::FrameRecord& frame = EndFrame();
  ASSERT_EQ(frame.draws.size(), 2u);
  EXPECT_EQ(frame.draws[1].StageOf(Stage::Pixel).entry, "ProjectorPS");
  EXPECT_EQ(frame.draws[1].renderTargets, std::vector<uint32_t>{PostProcess.m_HDRTarget.rtv->Id()});
  // The scene's first target stays bound in slot 0 for the projector's pixel shader.
  EXPECT_EQ(frame.draws[1].Bound(Stage::Pixel, SlotKind::Resource, 0), IdOf(PostProcess.m_SceneTargets[0].srv));
}

TEST_F(DeferredPass, TargetsThatCannotBeMadeAreLoggedAndTheLightPassIsSkipped) {
  // The faults are counted from the moment they are armed, so the numbers follow the order in
  // which Init creates things. A target's render view comes before its shader view, hence View 1
  // and View 2.
  struct Case {
    gpu::Fault fault;
    int nth;
    const char* line;
  } cases[] = {
      {gpu::Fault::Texture, 2, "FAILED to create PostProcess def target texture2D!"},
      {gpu::Fault::View, 1, "FAILED to create PostProcess def target RTV texture2D!"},
      {gpu::Fault::View, 2, "FAILED to create PostProcess def target RV texture2D!"},
      {gpu::Fault::Texture, 3, "FAILED to create HDR target texture2D!"},
  };
  for (const Case& c : cases) {
    PostProcess.Release();
    ReleaseEffects();  // as the engine's release does, so the table has room again
    CreateEffects();
    gpu::FailNth(c.fault, c.nth);
    PostProcess.Init("scripts\\ToneMap.txt");
    // A fault that Init did not use up would otherwise strike some later creation.
    gpu::ClearFaults();
    EXPECT_TRUE(Logged(c.line)) << c.line;
    // Whichever step fails, the HDR view ends up null, and the frame below, rendered in that
    // state, must have no draws at all and must not crash.
    EXPECT_EQ(PostProcess.m_HDRTarget.rtv, nullptr) << c.line;
    BeginFrame();
    PostProcess.RenderDeferred(g_D3DMain.g_pImmediateContext);
    EXPECT_TRUE(EndFrame().draws.empty());
  }
}

}  // namespace
