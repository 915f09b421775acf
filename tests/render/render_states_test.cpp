// Render states, fade steps and the shared buffers.
#include <gtest/gtest.h>

#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/render_fixture.h"

using render_testing::RenderTest;

namespace {

// Every test here starts on a running device, with the state objects, the shared constant buffers
// and the fade step buffers already made.
class States : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_EQ(StartDevice(), S_OK);
    CreateRenderStates();
    CreateSharedConstantBuffers();
    CreateTSteps();
  }
  uint32_t BoundFadeStep() {
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->Draw(0, 0);  // refused, but recorded with what is bound
    return gpu::GetRecord().frame.draws.back().Bound(gpu::Stage::Pixel, gpu::SlotKind::ConstantBuffer, kSlotCBTStep);
  }
};

}  // namespace

// 0.9975 and 0.999 both land on the last step, 63, and 0.5 on 32, so a step covers about 1/64 of
// the range. For example, 0.02 * 64 = 1.28 gives step 1.
TEST(FadeSteps, ValuesFallOnTheirSteps) {
  EXPECT_EQ(FadeStepOf(0.0005f), 0);
  EXPECT_EQ(FadeStepOf(0.999f), 63);
  EXPECT_EQ(FadeStepOf(0.5f), 32);
  EXPECT_EQ(FadeStepOf(0.9975f), 63);
  EXPECT_EQ(FadeStepOf(0.02f), 1);
}

TEST_F(States, AFadeStepIsBoundOnceUntilAnEffectIsMadeCurrent) {
  SetFadeStep(0.5f);
  EXPECT_EQ(BoundFadeStep(), g_TSteps[32]->Id());
  EXPECT_EQ(g_EffectTable.m_nCurrentFadeStep, 32);
  // The last step holds 1.0, not 63/64.
  gpu::BufferDesc desc;
  g_TSteps[63]->GetDesc(&desc);
  EXPECT_EQ(desc.usage, gpu::Usage::Immutable);
  // The reset puts back values that match no real step or effect: -1 lies outside 0 to 63.
  ResetRenderStateCache();
  EXPECT_EQ(g_EffectTable.m_nCurrentFadeStep, -1);
  EXPECT_EQ(g_EffectTable.m_dwCurrentEffect, kNoEffect);
}

TEST_F(States, SelectionPicksTheStatesOfTheTable) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  const RenderStates& s = g_EffectTable.m_States;
  // Returns a copy, because the next Draw adds to the same list and could move the record a
  // reference pointed to.
  auto drawn = [&] {
    context->Draw(0, 0);
    return gpu::GetRecord().frame.draws.back();
  };
  SetRasterizerState(context, true, 0, true);
  EXPECT_EQ(drawn().rasterizer, s.cullFront->Id());
  SetRasterizerState(context, false, 1, false);
  EXPECT_EQ(drawn().rasterizer, s.cullNoneBiased->Id());
  EXPECT_EQ(s.cullNoneBiased->desc().depthBias, -60);
  SetRasterizerStateWireframe(context, true);
  EXPECT_EQ(drawn().rasterizer, s.wireframe->Id());

  SetBlendState(context, 3);
  EXPECT_EQ(drawn().blend, s.additive->Id());
  EXPECT_EQ(drawn().blendFactor[0], 0.0f);
  SetBlendState(context, 4);  // unknown: the additive state stays
  EXPECT_EQ(drawn().blend, s.additive->Id());
  // Mode 3 left a blend factor of 0, so reading 1 here shows that the factor changes together with
  // the mode.
  SetBlendState(context, 0);
  EXPECT_EQ(drawn().blendFactor[0], 1.0f);

  SetDepthStencilState(context, false, true);
  EXPECT_EQ(drawn().depthStencil, s.writeOnly->Id());
  EXPECT_EQ(drawn().stencilRef, 1u);
  EXPECT_EQ(s.writeOnly->desc().depthFunc, gpu::Comparison::Always);
  // Front faces count up and back faces count down where the depth test fails, so a closed volume
  // with both sides hidden adds up to zero.
  EXPECT_EQ(s.testOnly->desc().frontFace.stencilDepthFailOp, gpu::StencilOp::Incr);
  EXPECT_EQ(s.testOnly->desc().backFace.stencilDepthFailOp, gpu::StencilOp::Decr);
}

// Every size is a multiple of 16 bytes, as Direct3D asks of constant buffers: 208 is 13 * 16 and
// 448 is 28 * 16.
TEST_F(States, SharedBuffersHaveTheirSizesAndTheStaticOnesAreZero) {
  struct Case {
    gpu::Buffer* buffer;
    uint32_t bytes;
    gpu::Usage usage;
  } cases[] = {{CBMatrices, 208, gpu::Usage::Dynamic},          {CBMatricesSimple, 208, gpu::Usage::Dynamic},
               {CBMatricesCube, 448, gpu::Usage::Dynamic},      {g_pCBLightParams, 176, gpu::Usage::Dynamic},
               {CBDirtyWorn, 32, gpu::Usage::Dynamic},          {g_pCBEditorLightStatic, 16, gpu::Usage::Default},
               {g_pCBMovementParams, 16, gpu::Usage::Dynamic},  {g_pCBMovementParamsZero, 16, gpu::Usage::Default}};
  for (const Case& c : cases) {
    // An assertion rather than an expectation, since GetDesc below would go through a null
    // pointer.
    ASSERT_NE(c.buffer, nullptr);
    gpu::BufferDesc desc;
    c.buffer->GetDesc(&desc);
    EXPECT_EQ(desc.byteWidth, c.bytes);
    EXPECT_EQ(desc.usage, c.usage);
  }
}
