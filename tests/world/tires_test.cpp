// Tyre tracks: a mark fades in over half a second and out over thirty, its
// quad faces up with its frame from the corners, a full table replaces the
// oldest mark that has aged, both buffers are uploaded whole while a mark is
// left, and the effects pass draws the tractor marks, then the narrow ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "platform/gpu/record.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/shader_slots.h"
#include "tests/world/world_draw_fixture.h"
#include "world/tires.h"

namespace {

using gpu::SlotKind;
using gpu::Stage;
using world_testing::WorldDrawTest;

constexpr int kMarks = 256;           // the table of marks
constexpr float kStrength = 0.36f;    // every mark's

// A flat step from z = 0 to z = -2, one metre wide.
void AddFlatMark(bool narrow, float x = 0.0f) {
  Tires.AddTrack(narrow, {x, 0, 0}, {x + 1, 0, 0}, {x + 1, 0, -2}, {x, 0, -2}, 0.25f, 0.75f);
}

void Step(float seconds) {
  Engine.m_fFrameTime = seconds;
  Tires.Update();
}

float FirstAlpha() { return Tires.m_TractorVertices[0].color[3]; }

// Frame times that add up exactly in floats.
TEST(TyreTracks, AMarkFadesInOverHalfASecondAndOutOverThirty) {
  AddFlatMark(false);
  const struct {
    float step, alpha;
  } ages[] = {
      {0.125f, std::sqrt(0.36f * 2.0f * 0.125f)},  // age 0.125: 0.3
      {0.375f, 0.6f},                              // age 0.5
      {15.0f, 0.6f * std::sqrt(0.5f)},             // age 15.5
      {15.0f, 0.0f},                               // age 30.5, the last frame drawn
  };
  float age = 0.0f;
  for (const auto& c : ages) {
    Step(c.step);
    age += c.step;
    EXPECT_TRUE(Tires.Segments()[0].active) << "age " << age;
    EXPECT_EQ(Tires.m_dwTractorTriangles, 2u) << "age " << age;
    for (int v = 0; v < 6; ++v) EXPECT_NEAR(Tires.m_TractorVertices[v].color[3], c.alpha, 1e-6f) << "age " << age;
  }
  Step(0.125f);
  EXPECT_FALSE(Tires.Segments()[0].active) << "gone after 30.5 s";
  EXPECT_EQ(Tires.m_dwTractorTriangles, 0u);
}

TEST(TyreTracks, AMarkIsFirstDrawnAfterTheNextUpdate) {
  AddFlatMark(false);
  EXPECT_EQ(Tires.m_dwTractorTriangles, 0u);
  EXPECT_EQ(FirstAlpha(), 0.0f);
  Step(0.02f);
  EXPECT_NEAR(FirstAlpha(), std::sqrt(0.36f * 2.0f * 0.02f), 1e-6f);
}

// The corners' frame: tangent P1 to P2, binormal P4 to P1, their unit cross
// product turned up where it points down.
TEST(TyreTracks, TheQuadFacesUpWithItsFrameFromTheCorners) {
  const float h = std::sqrt(0.5f);
  const struct {
    const char* name;
    math::Float3 p[4];
    math::Float3 tangent, binormal, normal;
  } cases[] = {
      {"flat, cross product down", {{0, 0, 0}, {1, 0, 0}, {1, 0, -2}, {0, 0, -2}}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {"flat, cross product up", {{0, 0, 0}, {0, 0, 1}, {-1, 0, 1}, {-1, 0, 0}}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"on a slope", {{0, 0, 0}, {1, 1, 0}, {1, 1, -1}, {0, 0, -1}}, {h, h, 0}, {0, 0, 1}, {-h, h, 0}},
  };
  for (const auto& c : cases) {
    Tires.Clear();
    Tires.AddTrack(false, c.p[0], c.p[1], c.p[2], c.p[3], 0.25f, 0.75f);
    Step(0.5f);
    // P1 (0, v start), P2 (1, v start), P3 (1, v end), P1, P3, P4 (0, v end).
    const struct {
      int corner;
      float u, v;
    } order[6] = {{0, 0, 0.25f}, {1, 1, 0.25f}, {2, 1, 0.75f}, {0, 0, 0.25f}, {2, 1, 0.75f}, {3, 0, 0.75f}};
    for (int i = 0; i < 6; ++i) {
      const TrackVertex& v = Tires.m_TractorVertices[i];
      const math::Float3& p = c.p[order[i].corner];
      EXPECT_EQ(v.position[0], p.x) << c.name << " vertex " << i;
      EXPECT_EQ(v.position[1], p.y) << c.name << " vertex " << i;
      EXPECT_EQ(v.position[2], p.z) << c.name << " vertex " << i;
      EXPECT_EQ(v.uv[0], order[i].u) << c.name << " vertex " << i;
      EXPECT_EQ(v.uv[1], order[i].v) << c.name << " vertex " << i;
      EXPECT_EQ(v.uv[2], 0.0f) << c.name << " vertex " << i;
      const std::pair<const float*, math::Float3> frame[] = {
          {v.tangent, c.tangent}, {v.binormal, c.binormal}, {v.normal, c.normal}};
      for (const auto& [got, want] : frame) {
        EXPECT_NEAR(got[0], want.x, 1e-6f) << c.name << " vertex " << i;
        EXPECT_NEAR(got[1], want.y, 1e-6f) << c.name << " vertex " << i;
        EXPECT_NEAR(got[2], want.z, 1e-6f) << c.name << " vertex " << i;
      }
      EXPECT_EQ(v.color[0], 1.0f);
      EXPECT_EQ(v.color[1], 1.0f);
      EXPECT_EQ(v.color[2], 1.0f);
    }
  }
}

TEST(TyreTracks, TractorAndNarrowMarksGoToTheirOwnArrays) {
  AddFlatMark(true, 0.0f);
  AddFlatMark(false, 5.0f);
  AddFlatMark(true, 10.0f);
  Step(0.5f);
  EXPECT_EQ(Tires.m_dwNarrowTriangles, 4u);
  EXPECT_EQ(Tires.m_dwTractorTriangles, 2u);
  EXPECT_EQ(Tires.m_NarrowVertices[0].position[0], 0.0f);
  EXPECT_EQ(Tires.m_NarrowVertices[6].position[0], 10.0f);
  EXPECT_EQ(Tires.m_TractorVertices[0].position[0], 5.0f);
}

TEST(TyreTracks, AFullTableDropsANewMarkUntilOneHasAgedThenReplacesTheOldest) {
  for (int i = 0; i < kMarks; ++i) AddFlatMark(false, static_cast<float>(i));
  AddFlatMark(true, 1000.0f);  // the 257th, in the same frame
  for (const TrackSegment& s : Tires.Segments()) EXPECT_FALSE(s.narrow) << "no mark had aged, so none is replaced";

  Step(1.0f);
  AddFlatMark(true, 1000.0f);  // all are one second old: the first of them goes
  EXPECT_TRUE(Tires.Segments()[0].narrow);
  EXPECT_EQ(Tires.Segments()[0].age, 0.0f);
  EXPECT_EQ(Tires.Segments()[0].corners[0].x, 1000.0f);

  Step(1.0f);
  AddFlatMark(true, 2000.0f);  // slot 0 is 1 s old, the others 2 s
  EXPECT_EQ(Tires.Segments()[0].corners[0].x, 1000.0f);
  EXPECT_EQ(Tires.Segments()[1].corners[0].x, 2000.0f);
  EXPECT_EQ(Tires.Segments()[1].strength, kStrength);
}

// Each mark of a full table takes the slot of the shortest remaining life
// left, the first of equals: when the oldest are used up within a frame,
// the next-oldest follow; marks made this frame are never given up.
TEST(TyreTracks, AFullTableGivesUpItsMarksOldestFirstAndInSlotOrderAmongEquals) {
  Tires.Clear();
  for (int i = 0; i < kMarks; ++i) AddFlatMark(false, static_cast<float>(i));
  Step(1.0f);
  AddFlatMark(false, 1000.0f);  // slot 0
  AddFlatMark(false, 1001.0f);  // slot 1
  Step(1.0f);                   // slots 0 and 1 are 1 s old, the rest 2 s
  AddFlatMark(false, 2002.0f);  // slot 2
  Step(1.0f);                   // 0, 1: 2 s; 2: 1 s; 3 and up: 3 s
  // 253 marks to slots 3 to 255, then 0 and 1, then 2.
  const auto slotOf = [](int k) { return k < 253 ? 3 + k : k - 253; };
  for (int k = 0; k < kMarks; ++k) AddFlatMark(false, 3000.0f + static_cast<float>(k));
  for (int k = 0; k < kMarks; ++k) {
    const TrackSegment& s = Tires.Segments()[slotOf(k)];
    EXPECT_EQ(s.corners[0].x, 3000.0f + static_cast<float>(k)) << "mark " << k << " in slot " << slotOf(k);
    EXPECT_EQ(s.age, 0.0f) << "slot " << slotOf(k);
  }
  AddFlatMark(true, 4000.0f);  // all were made this frame
  for (const TrackSegment& s : Tires.Segments()) EXPECT_FALSE(s.narrow) << "no mark of this frame is given up";
}

using TyreTrackDraws = WorldDrawTest;

TEST_F(TyreTrackDraws, BothBuffersAreUploadedWholeWhileAMarkIsLeft) {
  Tires.OnEnterWorld();
  ASSERT_NE(Tires.m_pVB, nullptr);
  ASSERT_NE(Tires.m_pVBMaly, nullptr);
  for (const gpu::Buffer* buffer : {Tires.m_pVB, Tires.m_pVBMaly}) {
    gpu::BufferDesc desc;
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.byteWidth, 117192u);
    EXPECT_EQ(desc.usage, gpu::Usage::Dynamic);
    EXPECT_EQ(desc.cpuAccessFlags, gpu::CPU_ACCESS_WRITE);
  }

  const uint32_t before = g_D3DMain.NumMapAndCopyThisFrame;
  AddFlatMark(true);
  Step(0.5f);
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, before + 2) << "the tractor buffer too, with no mark of its own";
  const std::vector<uint8_t> narrow = ReadBuffer(Tires.m_pVBMaly, 117192);
  EXPECT_EQ(std::memcmp(narrow.data(), Tires.m_NarrowVertices, narrow.size()), 0);

  Step(31.0f);
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, before + 2) << "nothing once every mark is gone";
}

TEST_F(TyreTrackDraws, WithNarrowMarksOnlyTheTractorDrawIsIssuedEmptyAndTheNarrowOneDraws) {
  Tires.OnEnterWorld();
  AddFlatMark(true, 0.0f);
  AddFlatMark(true, 3.0f);
  Step(0.5f);
  const RenderStates& states = g_EffectTable.m_States;
  gpu::DrawCall after;
  const gpu::FrameRecord& frame = DrawFrame([&](gpu::DeviceContext* context) {
    Tires.Render(context);
    after = StateLeft(context);
  });
  const auto draws = Draws(frame, "Slady::Render");
  ASSERT_EQ(draws.size(), 2u);
  const strTexture* tractor = Renderer.FindTexture("system_tire_tractor.tga");
  const strTexture* narrow = Renderer.FindTexture("system_tire.tga");
  ASSERT_TRUE(tractor && narrow && tractor->normal && narrow->normal);

  const gpu::DrawCall& empty = *draws[0];
  EXPECT_EQ(empty.count, 0u);
  EXPECT_FALSE(empty.drawn);
  EXPECT_EQ(empty.vertexBuffers.at(0).buffer, BufferId(Tires.m_pVB));
  EXPECT_EQ(empty.Bound(Stage::Pixel, SlotKind::Resource, 0), IdOf(tractor));
  EXPECT_EQ(empty.Bound(Stage::Pixel, SlotKind::Resource, 1), IdOf(tractor->normal));

  const gpu::DrawCall& d = *draws[1];
  EXPECT_TRUE(d.drawn) << d.refusal;
  EXPECT_EQ(d.kind, gpu::DrawKind::Draw);
  EXPECT_EQ(d.count, 12u);
  ASSERT_EQ(d.vertexBuffers.size(), 1u);
  EXPECT_EQ(d.vertexBuffers[0].buffer, BufferId(Tires.m_pVBMaly));
  EXPECT_EQ(d.vertexBuffers[0].stride, 76u);
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, 0), IdOf(narrow));
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, 1), IdOf(narrow->normal));
  EXPECT_EQ(d.inputLayout, g_pTrackVertexLayout->Id());
  EXPECT_EQ(d.StageOf(Stage::Vertex).shader, g_EffectTable.m_Effects[EffectId(Fx::Track)].vertexShader->Id());
  EXPECT_EQ(d.blend, states.alpha2->Id());
  EXPECT_EQ(d.depthStencil, states.testOnly->Id());
  EXPECT_EQ(d.rasterizer, states.cullNone->Id());
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Sampler, 0), g_D3DMain.GetSampler(Sampler::Linear)->Id());
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Sampler, 1), g_D3DMain.GetSampler(Sampler::Anisotropic)->Id());
  EXPECT_EQ(d.Bound(Stage::Vertex, SlotKind::ConstantBuffer, 0), BufferId(CBMatrices));
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, 1), BufferId(g_pCBLightParams));

  EXPECT_EQ(after.rasterizer, states.cullBack->Id()) << "back-face culling afterwards";
  EXPECT_EQ(after.blend, states.opaque->Id()) << "blend state 0 afterwards";
}

TEST_F(TyreTrackDraws, MarksOutliveTheWorldButAreNeitherUploadedNorDrawnWithoutBuffers) {
  Tires.OnEnterWorld();
  AddFlatMark(false);
  Tires.OnLeaveWorld();
  EXPECT_EQ(Tires.m_pVB, nullptr);
  EXPECT_EQ(Tires.m_pVBMaly, nullptr);
  const uint32_t before = g_D3DMain.NumMapAndCopyThisFrame;
  Step(0.5f);
  EXPECT_EQ(Tires.m_dwTractorTriangles, 2u) << "the mark fades on";
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, before);
  const gpu::FrameRecord& frame = DrawFrame([](gpu::DeviceContext* context) { Tires.Render(context); });
  EXPECT_TRUE(Draws(frame, "Slady::Render").empty());

  Tires.OnEnterWorld();  // the next world draws it
  Step(0.5f);
  EXPECT_EQ(Draws(DrawFrame([](gpu::DeviceContext* context) { Tires.Render(context); }), "Slady::Render").size(), 2u);
}

}  // namespace
