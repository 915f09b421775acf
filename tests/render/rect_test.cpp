// ERect on the 1024 x 768 virtual screen scaled to the back buffer: clip
// mapping, colours, the stale-buffer rule, own textures and the draw.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/rect.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/render_fixture.h"

using render_testing::RenderTest;

namespace {

// The fixture holds one ERect over a real device, and the tests read results back from the vertex
// buffer or from the record of draw calls.
class Rects : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    render_testing::CopyGameShaders(game);
    // 1280 x 960 has the 4:3 shape of the virtual screen, so both scales come to 1.25.
    ASSERT_EQ(StartDevice(1280, 960), S_OK);
    CreateEffects();
    // The reference size is static and outlives the rectangle, so a test that sets 200 x 100 would
    // otherwise shift the next one. With zeros, positions are measured against the back buffer.
    ERect::SetReferenceSize(0, 0);
  }
  void TearDown() override {
    // The rectangle's GPU objects must go first: the base TearDown releases the device and then
    // expects no live object.
    rect.Release();
    RenderTest::TearDown();
  }
  // The vertices as the buffer holds them, read back through a staging copy.
  std::vector<SpriteVertex> Vertices() {
    gpu::BufferDesc desc;
    // Six vertices of 40 bytes, the stride the draw test checks.
    desc.byteWidth = 240;
    desc.usage = gpu::Usage::Staging;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
    gpu::Buffer* staging = nullptr;
    EXPECT_EQ(g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, nullptr, &staging), S_OK);
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->CopyResource(staging, rect.VertexBuffer());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context->Map(staging, 0, gpu::Map::Read, 0, &mapped), S_OK);
    std::vector<SpriteVertex> v(6);
    std::memcpy(v.data(), mapped.data, 240);
    context->Unmap(staging, 0);
    staging->Release();
    return v;
  }
  void InitOwn() {
    // Three bytes a pixel, four pixels, with no row padding.
    const uint8_t pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    rect.InitFromPixels(2, 2, pixels);
    ASSERT_TRUE(rect.IsInit());
  }
  ERect rect;
};

}  // namespace

TEST_F(Rects, PixelsOfTheBackBufferMapToClipSpaceCorners) {
  InitOwn();
  rect.SetPosition(0, 0, 1280, 960);
  ERect::Begin2D();
  rect.Render(true);
  ERect::End2D();
  const auto v = Vertices();
  // Clip y runs upwards, so pixel row 0 becomes 1 and row 960 becomes -1. Vertices 0, 1 and 2 are
  // left-top, right-bottom and left-bottom; vertex 5 is right-top.
  EXPECT_FLOAT_EQ(v[0].position[0], -1.0f);  // left, top
  EXPECT_FLOAT_EQ(v[0].position[1], 1.0f);
  EXPECT_FLOAT_EQ(v[1].position[0], 1.0f);  // right, bottom
  EXPECT_FLOAT_EQ(v[1].position[1], -1.0f);
  EXPECT_FLOAT_EQ(v[5].position[0], 1.0f);  // right, top
  EXPECT_FLOAT_EQ(v[5].position[1], 1.0f);
  EXPECT_FLOAT_EQ(v[1].uv[0], 1.0f);
  EXPECT_FLOAT_EQ(v[2].uv[1], 1.0f);
  EXPECT_FLOAT_EQ(v[0].position[2], 0.0f);
}

// A rectangle laid out on the virtual screen scales with ScaleX, ScaleY.
TEST_F(Rects, VirtualScreenPositionsScaleToTheWindow) {
  InitOwn();
  const float x = 512 * g_D3DMain.ScaleX, y = 384 * g_D3DMain.ScaleY;
  // The last two arguments are the right and bottom edges, not a size: the left edge is 640 and
  // the right 1280, which maps to 1. A width of 1280 from 640 would end at 2.
  rect.SetPosition(x, y, 1024 * g_D3DMain.ScaleX, 768 * g_D3DMain.ScaleY);
  rect.Render(false);
  const auto v = Vertices();
  EXPECT_FLOAT_EQ(v[0].position[0], 0.0f);  // the centre of any screen
  EXPECT_FLOAT_EQ(v[0].position[1], 0.0f);
  EXPECT_FLOAT_EQ(v[1].position[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1].position[1], -1.0f);

  // Against this size x = 100 gives 100 / 200 * 2 - 1 = 0, and y = 100 gives 1 - 100 / 100 * 2 =
  // -1.
  ERect::SetReferenceSize(200, 100);  // e.g. a dashboard's own texture
  rect.SetPosition(100, 50, 200, 100);
  rect.Render(false);
  EXPECT_FLOAT_EQ(Vertices()[0].position[0], 0.0f);
  EXPECT_FLOAT_EQ(Vertices()[1].position[1], -1.0f);
}

TEST_F(Rects, ColourUnpacksEachChannelAndChangesUploadOnlyAtTheDraw) {
  InitOwn();
  // The top byte is alpha, stored last: 0x80 is 128, so 128 / 255. The next byte, 0xFF, is red and
  // comes first.
  rect.SetColor(0x80FF0000u);
  EXPECT_FLOAT_EQ(rect.Color()[0], 1.0f);
  EXPECT_FLOAT_EQ(rect.Color()[1], 0.0f);
  EXPECT_FLOAT_EQ(rect.Color()[3], 128.0f / 255.0f);
  EXPECT_FALSE(rect.IsVBValid());
  // Zeroed here so that only uploads made by the two draws below are counted.
  g_D3DMain.ResetFrameCounters();
  rect.Render(true);
  rect.Render(true);  // unchanged: drawn without an upload
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, 1u);
  EXPECT_FLOAT_EQ(Vertices()[3].color[3], 128.0f / 255.0f);
}

TEST_F(Rects, DrawsSixVerticesWithTheRectEffectAndItsOwnTexture) {
  InitOwn();
  ERect::Begin2D();
  rect.Render(true);
  ERect::End2D();
  const auto& draws = gpu::GetRecord().frame.draws;
  ASSERT_EQ(draws.size(), 1u);
  const gpu::DrawCall& draw = draws[0];
  EXPECT_TRUE(draw.drawn) << draw.refusal;
  EXPECT_EQ(draw.count, 6u);
  EXPECT_EQ(draw.StageOf(gpu::Stage::Vertex).entry, "VS");
  EXPECT_EQ(draw.inputLayout, g_pSpriteVertexLayout->Id());
  EXPECT_EQ(draw.vertexBuffers.at(0).stride, 40u);
  // This shows only that some texture is bound, not which one.
  EXPECT_NE(draw.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0), 0u);
  EXPECT_EQ(draw.Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 0),
            g_D3DMain.GetSampler(Sampler::LinearClamp)->Id());
}

TEST_F(Rects, TheThreeDModeDrawsTheQuadAroundAWorldPoint) {
  InitOwn();
  // The corners lie one unit either side of the point in x and z: 9 to 11 and 19 to 21.
  rect.SetWorldCorners({10, 2, 20});
  ERect::Begin3D();
  rect.Render(true);
  // End2D closes the 3D mode as well.
  ERect::End2D();
  const auto v = Vertices();
  EXPECT_FLOAT_EQ(v[0].position[0], 9.0f);   // corner 1
  EXPECT_FLOAT_EQ(v[0].position[2], 21.0f);
  EXPECT_FLOAT_EQ(v[1].position[0], 11.0f);  // corner 3
  EXPECT_FLOAT_EQ(v[1].position[2], 19.0f);
  EXPECT_FLOAT_EQ(v[5].position[2], 21.0f);  // corner 2
  const gpu::DrawCall& draw = gpu::GetRecord().frame.draws.at(0);
  EXPECT_EQ(draw.StageOf(gpu::Stage::Vertex).entry, "VS3D");
  EXPECT_EQ(draw.Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, kSlotCBMatrices), CBMatrices->Id());
}

TEST_F(Rects, SetQuadWritesTheCornersAtOnce) {
  InitOwn();
  // Corners go clockwise from the top left, then come left u, right u, top v and bottom v.
  rect.SetQuad(0, 0, 1280, 0, 1280, 960, 0, 960, 0.25f, 0.75f, 0.1f, 0.9f);
  // No Render is needed before reading back, unlike after SetPosition or SetColor, which leave the
  // upload to the draw.
  EXPECT_TRUE(rect.IsVBValid());
  const auto v = Vertices();
  EXPECT_FLOAT_EQ(v[1].position[0], 1.0f);  // P3, bottom-right
  EXPECT_FLOAT_EQ(v[1].position[1], -1.0f);
  EXPECT_FLOAT_EQ(v[1].uv[0], 0.75f);
  EXPECT_FLOAT_EQ(v[2].uv[1], 0.9f);  // P4
  EXPECT_FLOAT_EQ(v[0].position[2], 1.0f);
}

TEST_F(Rects, AreaPlacementClampsTheMapCoordinates) {
  InitOwn();
  // The -10 ends on 50, the edge of the 50 to 150 span, instead of falling outside it.
  rect.SetPositionInArea(100, 300, 50, 150, 1024, -10, 4096, 512);
  EXPECT_FLOAT_EQ(rect.Area()[0], 200.0f);
  EXPECT_FLOAT_EQ(rect.Area()[1], 50.0f);
  EXPECT_FLOAT_EQ(rect.Area()[2], 300.0f);
  EXPECT_FLOAT_EQ(rect.Area()[3], 100.0f);
}

TEST_F(Rects, AnUnknownTextureLeavesTheRectangleUninitialised) {
  rect.Init(0, 0, "missing.dds", 10, 10);
  EXPECT_TRUE(Logged("FAILED to init ERect with missing.dds"));
  EXPECT_FALSE(rect.IsInit());
  rect.SetPosition(1, 2, 3, 4);  // ignored
  // Drawing without a successful Init must return before it records a draw call.
  rect.Render(true);
  EXPECT_TRUE(gpu::GetRecord().frame.draws.empty());
}

TEST_F(Rects, BadPixelsAreRefusedAndReleaseWhatWasThere) {
  InitOwn();
  const uint8_t pixel[3] = {};
  struct Case {
    uint32_t w, h;
    const uint8_t* pixels;
    const char* line;
  } cases[] = {{2, 2, nullptr, "Failed to init ERect: !pTriC"},
               {0, 2, pixel, "Failed to init ERect: !dwW"},
               {1, 0, pixel, "Failed to init ERect: !dwH"}};
  // Only the first case starts from an initialised rectangle and so shows the release; the later
  // two show that a refused call leaves it empty.
  for (const Case& c : cases) {
    rect.InitFromPixels(c.w, c.h, c.pixels);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_FALSE(rect.IsInit());
    EXPECT_EQ(rect.VertexBuffer(), nullptr);
  }
  gpu::FailNth(gpu::Fault::Texture, 1);
  rect.InitFromPixels(1, 1, pixel);
  EXPECT_TRUE(Logged("ERect FAILED to CreateTexture2D from strTriC"));
  // The texture fault was used up by the call before, so this one gets past the texture and fails
  // at the vertex buffer.
  gpu::FailNth(gpu::Fault::Buffer, 1);
  rect.InitFromPixels(1, 1, pixel);
  EXPECT_TRUE(Logged("Failed to create ERect m_pVB"));
  rect.Render(true);
  EXPECT_TRUE(gpu::GetRecord().frame.draws.empty());
}
