// The environment probe: its cubes and views as the device holds them, their
// creation failures and release, when the cube is drawn again (movement,
// time steps, quality, the switch and the forced frame) and what one draw
// binds and leaves behind.
#include "render/env_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/main_game.h"
#include "platform/gpu/faults.h"
#include "platform/math/matrix.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/shader_slots.h"
#include "tests/render/scene_fixture.h"
#include "world/env.h"

namespace {

using gpu::Stage;

// Checks the environment probe through what the device and its frame record show, not through
// pictures. The probe, sky, camera, clock and settings are globals, so the fixture rebuilds the
// probe and sky for each test and the tests then set the camera, hour and quality they depend on.
// ProbeFrame renders one frame and reports whether the cube was drawn; Frames strings such frames
// into a pattern of R and dot. The remaining tests inspect descriptions, bindings or contents
// copied back from the device.
class EnvProbeTest : public render_testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // A fresh object drops the position and time step an earlier test left behind; with those
    // kept, the first render might not be due.
    EnvProbe = EEnvProbe();
    EnvProbe.CreateResources();
    Env.m_hSkyMesh = Object(Mesh({"wood.dds"}));
    Env.CreateRenderParams();
    g_bWorldEntered = true;  // the sky is drawn in a world only
    // At quality 2 camera movement alone can cause a redraw; at 0 it cannot. Tests that need the
    // other rule set it themselves.
    Quality() = 2;
  }
  // Undoes SetUp before the base class tears down, so the probe and the sky's parameter buffers go
  // while the scene they were made in still stands.
  void TearDown() override {
    g_bWorldEntered = false;
    Env.ReleaseRenderParams();
    Env.m_hSkyMesh = nullptr;
    EnvProbe.Release();
    SceneTest::TearDown();
  }
  // A buffer's contents, read back through a staging copy.
  template <typename T>
  static T Read(gpu::Buffer* buffer) {
    // A whole-resource copy needs equal sizes, so T must be exactly the structure the buffer was
    // created for.
    gpu::BufferDesc desc;
    desc.byteWidth = sizeof(T);
    desc.usage = gpu::Usage::Staging;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
    gpu::Buffer* staging = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function without a
    // value and this one returns T.
    EXPECT_EQ(g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, nullptr, &staging), S_OK);
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->CopyResource(staging, buffer);
    gpu::MappedSubresource mapped;
    T out{};
    EXPECT_EQ(context->Map(staging, 0, gpu::Map::Read, 0, &mapped), S_OK);
    // The mapped pointer is valid only until Unmap, so the bytes are copied out first.
    std::memcpy(&out, mapped.data, sizeof(T));
    context->Unmap(staging, 0);
    staging->Release();
    return out;
  }
  // Compares element by element with a tolerance of a few units in the last place, since the
  // expected matrices are computed separately. The trace names the row and column that differ.
  static void ExpectMatrix(const math::Matrix& actual, const math::Matrix& expected) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(actual.m[r][c], expected.m[r][c]) << r << "," << c;
  }
  // A reference, so a test can both set the quality and see a value that Render wrote back.
  static int32_t& Quality() { return g_D3DMain.m_VideoSettings.EnvProbeQuality; }
  // One frame's probe render; whether it drew the cube (its depth was cleared).
  bool ProbeFrame() {
    // The depth clear serves as the sign of a draw because the colour cube is not cleared. Without
    // a depth view the answer is false.
    BeginFrame();
    EnvProbe.Render();
    const gpu::FrameRecord& frame = EndFrame();
    for (const gpu::ClearCall& c : frame.clears)
      if (EnvProbe.m_pZView && c.view == EnvProbe.m_pZView->Id()) return true;
    return false;
  }
  // Renders over `frames` frames, moving the camera by `step` along x each
  // frame and advancing the clock by `time`; the frames that drew.
  std::string Frames(int frames, float step, float time) {
    // Each frame renders first and moves afterwards, so the first character reflects the starting
    // state and a change shows in the next character.
    std::string drawn;
    for (int i = 0; i < frames; ++i) {
      drawn += ProbeFrame() ? 'R' : '.';
      Camera.m_vPosition.x += step;
      Env.m_fHour += time;
    }
    return drawn;
  }
};

TEST_F(EnvProbeTest, TheCubesAndTheirViews) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast render" : "normal");
    g_D3DMain.FastRender = fast;
    // Runs over the cubes SetUp made, so this also covers creating them again at another size.
    EnvProbe.CreateResources();
    const uint32_t side = fast ? 64 : 256;
    ASSERT_TRUE(EnvProbe.m_pRT && EnvProbe.m_pRTTV && EnvProbe.m_pRV && EnvProbe.m_pRTZ && EnvProbe.m_pZView);

    gpu::Texture2DDesc colour;
    EnvProbe.m_pRT->GetDesc(&colour);
    EXPECT_EQ(colour.width, side);
    EXPECT_EQ(colour.height, side);
    EXPECT_EQ(colour.arraySize, 6u);
    // One level per halving down to a single texel: 256 is 2 to the 8th, giving 9 levels, and 64
    // is 2 to the 6th, giving 7.
    EXPECT_EQ(colour.mipLevels, fast ? 7u : 9u) << "the full chain";
    EXPECT_EQ(colour.format, gpu::Format::R8G8B8A8_UNORM);
    EXPECT_EQ(colour.bindFlags, gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE);
    EXPECT_EQ(colour.miscFlags, gpu::RESOURCE_MISC_GENERATE_MIPS | gpu::RESOURCE_MISC_TEXTURECUBE);
    gpu::RenderTargetViewDesc target;
    EnvProbe.m_pRTTV->GetDesc(&target);
    EXPECT_EQ(target.viewDimension, gpu::ViewDimension::Texture2DArray);
    EXPECT_EQ(target.mipSlice, 0u);
    EXPECT_EQ(target.firstArraySlice, 0u);
    // One view spans all six slices, which lets a single draw reach every face.
    EXPECT_EQ(target.arraySize, 6u);
    gpu::ShaderResourceViewDesc shader;
    EnvProbe.m_pRV->GetDesc(&shader);
    EXPECT_EQ(shader.viewDimension, gpu::ViewDimension::TextureCube);
    EXPECT_EQ(shader.mostDetailedMip, 0u);
    // Both spellings are accepted: the real count, or all bits set, which means every level from
    // the most detailed one.
    EXPECT_TRUE(shader.mipLevels == colour.mipLevels || shader.mipLevels == ~0u) << "every level";

    gpu::Texture2DDesc depth;
    EnvProbe.m_pRTZ->GetDesc(&depth);
    EXPECT_EQ(depth.width, side);
    EXPECT_EQ(depth.arraySize, 6u);
    EXPECT_EQ(depth.mipLevels, 1u);
    // The texture is typeless and the view supplies the depth format, checked below as D16_UNORM.
    EXPECT_EQ(depth.format, gpu::Format::R16_TYPELESS);
    EXPECT_EQ(depth.bindFlags, gpu::BIND_DEPTH_STENCIL);
    EXPECT_EQ(depth.miscFlags, gpu::RESOURCE_MISC_TEXTURECUBE);
    gpu::DepthStencilViewDesc depthView;
    EnvProbe.m_pZView->GetDesc(&depthView);
    EXPECT_EQ(depthView.format, gpu::Format::D16_UNORM);
    EXPECT_EQ(depthView.viewDimension, gpu::ViewDimension::Texture2DArray);
    EXPECT_EQ(depthView.arraySize, 6u);
  }
  const uint32_t live = gpu::GetRecord().LiveTotal();
  EnvProbe.Release();
  EXPECT_FALSE(EnvProbe.m_pRT || EnvProbe.m_pRTTV || EnvProbe.m_pRV || EnvProbe.m_pRTZ || EnvProbe.m_pZView);
  // Two textures and three views make the five objects that must go.
  EXPECT_EQ(gpu::GetRecord().LiveTotal(), live - 5);
}

TEST_F(EnvProbeTest, TheFirstFailedCreationIsLoggedAndLeavesTheRestUnmade) {
  // The nth counts separately for textures and views. Creation runs depth texture, depth view,
  // colour texture, target view, shader view, so the second view to fail is m_pRTTV, with three
  // resources already made.
  struct Case {
    gpu::Fault fault;
    int nth;
    const char* line;
    int made;  // resources made before the failure, in creation order
  } cases[] = {
      {gpu::Fault::Texture, 1, "Failed to create EEnvProbe m_pRTZ ", 0},
      {gpu::Fault::View, 1, "Failed to create EEnvProbe m_pZView ", 1},
      {gpu::Fault::Texture, 2, "FAILED to create EEnvProbe def target texture2D ", 2},
      {gpu::Fault::View, 2, "FAILED to create EEnvProbe def target RTTV texture2D ", 3},
      {gpu::Fault::View, 3, "FAILED to create EEnvProbe def target RV texture2D!", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EnvProbe.Release();  // the faults count from here
    gpu::FailNth(c.fault, c.nth);
    EnvProbe.CreateResources();
    gpu::ClearFaults();
    EXPECT_TRUE(Logged(c.line));
    // Listed in creation order, so the made ones must form a prefix: with made at 3, entries 0 to
    // 2 exist and 3 and 4 are null.
    const bool made[] = {EnvProbe.m_pRTZ != nullptr, EnvProbe.m_pZView != nullptr, EnvProbe.m_pRT != nullptr,
                         EnvProbe.m_pRTTV != nullptr, EnvProbe.m_pRV != nullptr};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(made[i], i < c.made) << "resource " << i;
    // The probe still renders, into nothing.
    Env.m_fHour += 1.0f;
    // The hour just added is 100 time steps, so a redraw is due by the clock. Nothing is asserted
    // here; the frame only has to complete with some resources null.
    BeginFrame();
    EnvProbe.Render();
    EndFrame();
  }
}

TEST_F(EnvProbeTest, OneRenderDrawsTheSkyIntoTheSixFacesAndRestoresTheTargets) {
  Camera.m_vPosition = {10.0f, 2.0f, -4.0f};
  Env.m_fHour = 0.5f;
  BeginFrame();
  EnvProbe.Render();
  const gpu::FrameRecord& frame = EndFrame();
  const auto sky = Draws(frame, "EnvProbe");
  // A single draw fills six faces, with a geometry stage bound between vertex and pixel.
  ASSERT_EQ(sky.size(), 1u);
  const gpu::DrawCall& d = *sky[0];
  EXPECT_EQ(d.StageOf(Stage::Vertex).entry, "VS_Cube");
  EXPECT_EQ(d.StageOf(Stage::Geometry).entry, "GS_Cube");
  EXPECT_EQ(d.StageOf(Stage::Pixel).entry, "BrightPS");
  ASSERT_EQ(d.renderTargets.size(), 1u);
  EXPECT_EQ(d.renderTargets[0], EnvProbe.m_pRTTV->Id());
  EXPECT_EQ(d.depthTarget, EnvProbe.m_pZView->Id());
  EXPECT_EQ(d.viewport.width, 256.0f);
  EXPECT_EQ(d.viewport.height, 256.0f);
  for (Stage stage : {Stage::Vertex, Stage::Geometry})
    EXPECT_EQ(d.Bound(stage, gpu::SlotKind::ConstantBuffer, 2), BufferId(CBMatricesCube));
  EXPECT_EQ(d.Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0), BufferId(Env.m_pRenderParamsVS));
  EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::ConstantBuffer, 1), BufferId(Env.m_pRenderParamsPS));
  EXPECT_TRUE(d.StageOf(Stage::Pixel).resources.empty()) << "pixel slots 0..15 unbound, and no sky textures here";
  int depthClears = 0, colourClears = 0;
  for (const gpu::ClearCall& c : frame.clears) {
    // The comparison adds 0 or 1, so only clears of the probe's own depth to the far value count.
    depthClears += c.view == EnvProbe.m_pZView->Id() && c.depth == 1.0f;
    colourClears += c.view == EnvProbe.m_pRTTV->Id();
  }
  EXPECT_EQ(depthClears, 1);
  EXPECT_EQ(colourClears, 0) << "the sky covers every pixel";
  // The time step is the hour times 100: 0.5 gives 50.
  EXPECT_EQ(EnvProbe.m_nTimeStep, 50);
  EXPECT_EQ(EnvProbe.m_vPosition.x, 10.0f);

  gpu::RenderTargetView* target = nullptr;
  gpu::DepthStencilView* depth = nullptr;
  // The getter adds a reference to each view it returns, hence the releases below.
  g_D3DMain.g_pImmediateContext->OMGetRenderTargets(1, &target, &depth);
  EXPECT_EQ(target, g_D3DMain.g_pRenderTargetView);
  EXPECT_EQ(depth, g_D3DMain.g_pDepthStencilView);
  gpu::ReleaseAndNull(target);
  gpu::ReleaseAndNull(depth);
  // The count goes in as the room available, here one viewport, and comes back as the number
  // written.
  uint32_t count = 1;
  gpu::Viewport viewport;
  g_D3DMain.g_pImmediateContext->RSGetViewports(&count, &viewport);
  // The main view's width, not the 256 of a cube face, so the viewport was put back too.
  EXPECT_EQ(viewport.width, 1280.0f);
}

TEST_F(EnvProbeTest, TheCubeMatricesLookAlongTheFacesAndTheSkyDomeSitsOnTheCamera) {
  const math::Float3 eye{10.0f, 2.0f, -4.0f};
  Camera.m_vPosition = eye;
  ASSERT_TRUE(ProbeFrame());
  const auto cube = Read<CBMatricesCubeData>(CBMatricesCube);
  // Faces in the standard cube order: +X, -X, +Y, -Y, +Z, -Z. This order must match the array
  // slices.
  const math::Float3 looks[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // For the two vertical faces the up vector lies along Z, because one parallel to the look
  // direction would give no valid view matrix.
  const math::Float3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    // The buffer holds transposed matrices, so the expected ones are transposed before comparing.
    ExpectMatrix(cube.faces[face], math::MatrixTranspose(math::MatrixLookAtLH(eye, eye + looks[face], ups[face])));
  }
  // A quarter-turn field of view (pi / 2) with aspect 1 makes the six views meet at their edges
  // without gap or overlap.
  ExpectMatrix(cube.projection, math::MatrixTranspose(math::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 0.1f, 600.0f)));
  // The dome for the probe's 600: 600 x 0.0028 on every axis. Its faces'
  // matrices do the rest, so both of the sky's matrices are the world's.
  const math::Matrix world = math::MatrixMultiply(math::MatrixScaling(1.68f, 1.68f, 1.68f),
                                                  math::MatrixTranslation(eye.x, eye.y, eye.z));
  const auto sky = Read<CBSkyVSData>(Env.m_pRenderParamsVS);
  ExpectMatrix(sky.world, math::MatrixTranspose(world));
  ExpectMatrix(sky.worldViewProjection, math::MatrixTranspose(world));
}

TEST_F(EnvProbeTest, EachRenderMipmapsTheColourCube) {
  // Face 3's top level in a flat colour, as if drawn; its lower levels follow.
  std::vector<uint32_t> grey(256 * 256, 0x80808080u);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  const uint32_t mips = 9, face = 3;
  // Subresources are numbered face * mips + level, so face 3 level 0 is 3 * 9 = 27. The row pitch
  // is 256 texels of 4 bytes.
  context->UpdateSubresource(EnvProbe.m_pRT, face * mips, nullptr, grey.data(), 256 * 4, 0);
  ASSERT_TRUE(ProbeFrame());
  gpu::Texture2DDesc desc;
  EnvProbe.m_pRT->GetDesc(&desc);
  // The description is taken from the cube so that size, format and levels match for the copy. A
  // staging texture may have no bind flags, and mip generation requires them, so both are dropped.
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  desc.miscFlags = gpu::RESOURCE_MISC_TEXTURECUBE;
  gpu::Texture2D* staging = nullptr;
  ASSERT_EQ(g_D3DMain.g_pd3dDevice->CreateTexture2D(&desc, nullptr, &staging), S_OK);
  context->CopyResource(staging, EnvProbe.m_pRT);
  // The first generated level and the last, a single texel: subresources 28 and 35. Averaging a
  // flat colour gives the same colour, so one texel per level is enough.
  for (uint32_t mip : {1u, 8u}) {
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context->Map(staging, face * mips + mip, gpu::Map::Read, 0, &mapped), S_OK);
    uint32_t texel = 0;
    std::memcpy(&texel, mapped.data, sizeof texel);
    EXPECT_EQ(texel, 0x80808080u) << "level " << mip;
    context->Unmap(staging, face * mips + mip);
  }
  staging->Release();
}

// Movement is measured from the last drawn position: steps of 0.0625 add up to 0.125 after two
// frames, which triggers a draw. Time steps are truncated: from hour 1, adding 0.0034 a frame
// gives 100.34, 100.68, then 101.02, so the third frame after a draw draws again.
TEST_F(EnvProbeTest, TheCubeIsDrawnAgainOnMovementOrANewTimeStep) {
  struct Case {
    const char* what;
    int32_t quality;
    float step, time;
    const char* drawn;
  } cases[] = {
      {"moving 0.0625 a frame", 2, 0.0625f, 0.0f, "R.R.R.R."},
      {"moving 0.125 a frame", 2, 0.125f, 0.0f, "RRRRRRRR"},
      {"standing, a step every third frame", 2, 0.0f, 0.0034f, "R..R..R."},
      {"quality 0 moving", 0, 1.0f, 0.0f, "R......."},
      {"quality 0, a step every second frame", 0, 1.0f, 0.005f, "R.R.R.R."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A far position and step 0 make the first frame of each case draw. At quality 0 only the step
    // does it, as hour 1 is step 100.
    EnvProbe.m_vPosition = {-9999.0f, -9999.0f, 9999.0f};
    EnvProbe.m_nTimeStep = 0;
    Camera.m_vPosition = {0.0f, 1.0f, 0.0f};
    Env.m_fHour = 1.0f;
    Quality() = c.quality;
    EXPECT_EQ(Frames(8, c.step, c.time), c.drawn);
  }
}

TEST_F(EnvProbeTest, SwitchedOffTheCubeKeepsItsContents) {
  ASSERT_TRUE(ProbeFrame());
  g_Settings.RenderEnvProbe = 0;
  // Each of these frames moves a whole unit and a whole hour, so either alone would cause a draw
  // if the switch were on.
  EXPECT_EQ(Frames(3, 1.0f, 1.0f), "...");
  g_Settings.RenderEnvProbe = 1;
  // Camera and clock moved on after the last frame, so a draw is due as soon as the switch
  // returns.
  EXPECT_TRUE(ProbeFrame());
}

TEST_F(EnvProbeTest, The24thGameFrameForcesARender) {
  // At quality 0 with the clock standing still, nothing else makes a draw due after the first one,
  // so a later draw can only be the forced one.
  Quality() = 0;
  Env.m_fHour = 1.0f;
  ASSERT_TRUE(ProbeFrame());
  // The neighbours come before 24, so a draw forced by 24 cannot be mistaken for one of theirs.
  for (uint32_t frame : {23u, 25u, 24u}) {
    MainGame.m_nFrame = frame;
    // Update looks at the frame number and must run before Render, which then does the forced
    // draw.
    EnvProbe.Update();
    EXPECT_EQ(ProbeFrame(), frame == 24u) << frame;
  }
}

TEST_F(EnvProbeTest, TheFastRenderModeDrawsTheSkyAloneOnSmallFacesAtTheLowestQuality) {
  g_D3DMain.FastRender = true;
  // SetUp made the cubes at the normal size, so they are created again once the mode is on.
  EnvProbe.CreateResources();
  Quality() = 2;
  Env.m_fHour = 1.0f;
  BeginFrame();
  EnvProbe.Render();
  const auto sky = Draws(EndFrame(), "EnvProbe");
  ASSERT_EQ(sky.size(), 1u);
  EXPECT_EQ(sky[0]->viewport.width, 64.0f);
  // Quality was set to 2 after the cubes were made, so it is Render that lowered it.
  EXPECT_EQ(Quality(), 0);
}

TEST_F(EnvProbeTest, WhileDrivingTheEyeIsThreeHigher) {
  Camera.m_vPosition = {1.0f, 2.0f, 3.0f};
  Player.m_bDrive = true;
  ASSERT_TRUE(ProbeFrame());
  // The camera's 2 plus 3 gives 5. The probe stores the raised eye, not the camera's own position,
  // and x stays as it was.
  EXPECT_EQ(EnvProbe.m_vPosition.y, 5.0f);
  EXPECT_EQ(EnvProbe.m_vPosition.x, 1.0f);
}

}  // namespace
