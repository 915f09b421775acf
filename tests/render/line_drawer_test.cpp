// The line drawer: two 28-byte vertices per segment with the colour
// unpacked, the line state around the draw, and the state left behind.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/line_drawer.h"
#include "render/render_states.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/render_fixture.h"

using render_testing::RenderTest;

namespace {

// A null object gives 0 instead of being dereferenced, so a missing object still reaches the
// comparison as an id.
uint32_t IdOf(const gpu::Object* object) { return object ? object->Id() : 0; }

// Gives each test a started device, the effects and, once Fill has run, one vertex buffer. Draws
// are judged by the device's record of the current frame, so no test has to present.
class Lines : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    render_testing::CopyGameShaders(game);
    // On failure this leaves SetUp at once: the effects are not created, context stays null, and
    // gtest skips the test body but still runs TearDown.
    ASSERT_EQ(StartDevice(), S_OK);
    CreateEffects();
    context = g_D3DMain.g_pImmediateContext;
  }
  void TearDown() override {
    // The fixture owns the buffer that Fill creates and lets go of it before the base teardown.
    gpu::ReleaseAndNull(buffer);
    RenderTest::TearDown();
  }
  // A dynamic buffer holding the segments, filled with a write-discard map.
  void Fill(const std::vector<std::pair<math::Float3, math::Float3>>& segments, uint32_t color) {
    // Segment i takes vertices 2i and 2i + 1, so three segments make 6 vertices, or 168 bytes at
    // 28 each.
    std::vector<LineVertex> vertices(2 * segments.size());
    for (size_t i = 0; i < segments.size(); ++i)
      FillLineVertices(segments[i].first, segments[i].second, &vertices[2 * i], color);
    const auto bytes = static_cast<uint32_t>(vertices.size() * sizeof(LineVertex));
    ASSERT_EQ(g_D3DMain.CreateVertexBuffer(bytes, &buffer, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE), S_OK);
    g_D3DMain.MapAndCopy(context, buffer, vertices.data(), bytes, "lines");
  }
  // Draws once with whatever is bound and returns what the draw saw.
  gpu::DrawCall Probe() {
    context->Draw(3, 0);
    // Returned by value, so the result stays valid when later draws make the record grow. The
    // probe is itself recorded, so a count to compare against must be taken after it.
    return gpu::GetRecord().frame.draws.back();
  }
  // Refused draws count too; whether one went through is told by its drawn flag.
  size_t Draws() const { return gpu::GetRecord().frame.draws.size(); }

  gpu::DeviceContext* context = nullptr;
  gpu::Buffer* buffer = nullptr;
};

}  // namespace

// The colour is packed as 0xAARRGGBB and unpacked to r, g, b, a: 0x80FF4000 has alpha 0x80 = 128,
// red 0xFF = 255, green 0x40 = 64 and blue 0, each divided by 255.
TEST(LineVertices, TwoVerticesInTheSegmentsColourScaledTo01) {
  const struct {
    uint32_t color;
    float r, g, b, a;
  } cases[] = {
      {0xFF000000u, 0, 0, 0, 1},
      {0x80FF4000u, 1, 64 / 255.0f, 0, 128 / 255.0f},
      {0x00102030u, 16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 0},
      {0xFFFFFFFFu, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    LineVertex v[2];
    FillLineVertices({1, 2, 3}, {-4, 5.5f, 6}, v, c.color);
    const float from[3] = {1, 2, 3}, to[3] = {-4, 5.5f, 6}, rgba[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(v[0].position[i], from[i]);
      EXPECT_EQ(v[1].position[i], to[i]);
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[0].color[i], rgba[i]);
      EXPECT_FLOAT_EQ(v[1].color[i], rgba[i]);
    }
  }
  // There is nothing to compare here; the check is that the call returns without writing through
  // the null pointer.
  FillLineVertices({}, {}, nullptr, 0xFFFFFFFFu);  // nothing to write to
}

TEST_F(Lines, EachSegmentIsTwoVerticesDrawnInTheLineState) {
  Fill({{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 1}}, {{2, 2, 2}, {3, 3, 3}}}, 0xFF00FF00u);
  // Counts are compared with this start, so draws recorded earlier in the frame do not matter.
  const size_t start = Draws();
  DrawLineList(buffer, 3);
  ASSERT_EQ(Draws(), start + 1);
  const gpu::DrawCall d = gpu::GetRecord().frame.draws.back();
  EXPECT_TRUE(d.drawn) << d.refusal;
  EXPECT_EQ(d.kind, gpu::DrawKind::Draw);
  EXPECT_EQ(d.count, 6u);
  EXPECT_EQ(d.start, 0u);
  EXPECT_EQ(d.topology, gpu::Topology::LineList);
  EXPECT_EQ(d.inputLayout, IdOf(g_pLineVertexLayout));
  EXPECT_EQ(d.depthStencil, IdOf(g_EffectTable.m_States.testOnly)) << "depth test without writes";
  EXPECT_EQ(d.Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, kSlotCBMatrices), IdOf(CBMatrices));
  EXPECT_EQ(d.StageOf(gpu::Stage::Vertex).entry, "VS");
  EXPECT_EQ(d.StageOf(gpu::Stage::Pixel).entry, "PS");
  ASSERT_EQ(d.vertexBuffers.size(), 1u);
  EXPECT_EQ(d.vertexBuffers[0].buffer, IdOf(buffer));
  // Three position floats and four colour floats of 4 bytes each.
  EXPECT_EQ(d.vertexBuffers[0].stride, 28u);
  EXPECT_EQ(d.vertexBuffers[0].offset, 0u);

  // 56 bytes a segment: the buffer of three holds no fourth.
  DrawLineList(buffer, 4);
  // Four segments need 8 vertices, or 224 bytes, and the buffer has 168. The draw is still issued
  // and recorded, but as refused.
  ASSERT_EQ(Draws(), start + 2);
  EXPECT_FALSE(gpu::GetRecord().frame.draws.back().drawn);
}

TEST_F(Lines, NoSegmentsNoBufferOrNoContextDrawNothingAndChangeNothing) {
  Fill({{{0, 0, 0}, {1, 1, 1}}}, 0xFFFFFFFFu);
  // Neither this topology nor this layout is what a line draw uses or leaves behind, so a call
  // that touched either would show in the second probe.
  context->IASetPrimitiveTopology(gpu::Topology::TriangleStrip);
  context->IASetInputLayout(g_pSpriteVertexLayout);
  const gpu::DrawCall before = Probe();
  const size_t start = Draws();
  DrawLineList(buffer, 0);
  DrawLineList(nullptr, 1);
  // The fixture keeps its own pointer, which restores the global below and which Probe draws
  // through.
  g_D3DMain.g_pImmediateContext = nullptr;
  DrawLineList(buffer, 1);
  SetLineState(true);
  g_D3DMain.g_pImmediateContext = context;
  EXPECT_EQ(Draws(), start);
  const gpu::DrawCall after = Probe();
  EXPECT_EQ(after.topology, gpu::Topology::TriangleStrip);
  EXPECT_EQ(after.inputLayout, IdOf(g_pSpriteVertexLayout));
  EXPECT_EQ(after.depthStencil, before.depthStencil);
  EXPECT_EQ(after.Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, kSlotCBMatrices),
            before.Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, kSlotCBMatrices));
  EXPECT_EQ(after.StageOf(gpu::Stage::Vertex).shader, before.StageOf(gpu::Stage::Vertex).shader);
  EXPECT_EQ(after.vertexBuffers.size(), before.vertexBuffers.size());
}

TEST_F(Lines, AfterwardsTheTopologyIsTriangleListAndTheLayoutTheMeshLayout) {
  Fill({{{0, 0, 0}, {1, 1, 1}}}, 0xFFFFFFFFu);
  // No starting state matches the expected one, so restoring the caller's state would fail each
  // case. The second is the line state itself, the third has nothing set.
  const struct {
    gpu::Topology topology;
    gpu::InputLayout* layout;
  } before[] = {{gpu::Topology::TriangleStrip, g_pSpriteVertexLayout},
                {gpu::Topology::LineList, g_pLineVertexLayout},
                {gpu::Topology::Undefined, nullptr}};
  for (const auto& b : before) {
    SCOPED_TRACE(static_cast<int>(b.topology));
    context->IASetPrimitiveTopology(b.topology);
    context->IASetInputLayout(b.layout);
    DrawLineList(buffer, 1);
    const gpu::DrawCall d = Probe();
    EXPECT_EQ(d.topology, gpu::Topology::TriangleList);
    EXPECT_EQ(d.inputLayout, IdOf(g_pArVertexLayout));
  }
}
