// Render states, fade steps and the HLSL declarations of the shared buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/render_fixture.h"

using render_testing::RenderTest;

namespace {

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
  ResetRenderStateCache();
  EXPECT_EQ(g_EffectTable.m_nCurrentFadeStep, -1);
  EXPECT_EQ(g_EffectTable.m_dwCurrentEffect, kNoEffect);
}

TEST_F(States, SelectionPicksTheStatesOfTheTable) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  const RenderStates& s = g_EffectTable.m_States;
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
  SetBlendState(context, 0);
  EXPECT_EQ(drawn().blendFactor[0], 1.0f);

  SetDepthStencilState(context, false, true);
  EXPECT_EQ(drawn().depthStencil, s.writeOnly->Id());
  EXPECT_EQ(drawn().stencilRef, 1u);
  EXPECT_EQ(s.writeOnly->desc().depthFunc, gpu::Comparison::Always);
  EXPECT_EQ(s.testOnly->desc().frontFace.stencilDepthFailOp, gpu::StencilOp::Incr);
  EXPECT_EQ(s.testOnly->desc().backFace.stencilDepthFailOp, gpu::StencilOp::Decr);
}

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
    ASSERT_NE(c.buffer, nullptr);
    gpu::BufferDesc desc;
    c.buffer->GetDesc(&desc);
    EXPECT_EQ(desc.byteWidth, c.bytes);
    EXPECT_EQ(desc.usage, c.usage);
  }
}

// --- the HLSL side of shader_slots.h ---
namespace {

// The bytes of a cbuffer's members ("float4 v[11]; float3 up;") by the HLSL
// packing rules: members do not cross a 16-byte register, arrays and
// matrices start one and take whole registers (the last element of an
// array only its own size).
uint32_t PackedSize(const std::string& members) {
  uint32_t offset = 0;
  std::istringstream in(members);
  for (std::string declaration; std::getline(in, declaration, ';');) {
    std::istringstream words(declaration);
    std::string type, name;
    if (!(words >> type >> name)) continue;
    const size_t bracket = name.find('[');
    const uint32_t count = bracket == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(name.substr(bracket + 1)));
    const uint32_t size = type == "float4x4" ? 64 : type == "float4" ? 16 : type == "float3" ? 12
                          : type == "float2" ? 8 : 4;
    if (count > 0 || type == "float4x4") {
      offset = (offset + 15) / 16 * 16;
      offset += count > 0 ? ((size + 15) / 16 * 16) * (count - 1) + size : size;
    } else {
      if (offset / 16 != (offset + size - 1) / 16) offset = (offset + 15) / 16 * 16;
      offset += size;
    }
  }
  return (offset + 15) / 16 * 16;
}

struct CBufferDeclaration {
  std::string name, members;
  uint32_t slot;
};

// Every "cbuffer Name : register(bN) { ... }" of a source.
std::vector<CBufferDeclaration> Declarations(const std::string& source) {
  std::vector<CBufferDeclaration> out;
  for (size_t at = source.find("cbuffer "); at != std::string::npos; at = source.find("cbuffer ", at + 1)) {
    const size_t colon = source.find(':', at), open = source.find('{', at), close = source.find('}', at);
    const size_t reg = source.find("register(b", at);
    if (colon == std::string::npos || open == std::string::npos || close == std::string::npos || reg > open) continue;
    std::istringstream name(source.substr(at + 8, colon - at - 8));
    CBufferDeclaration d;
    name >> d.name;
    d.slot = static_cast<uint32_t>(std::stoul(source.substr(reg + 10)));
    d.members = source.substr(open + 1, close - open - 1);
    out.push_back(d);
  }
  return out;
}

}  // namespace

TEST(ShaderSlots, TheGameShadersDeclareTheSharedBuffersAsTheCppSideLaysThemOut) {
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "game" / "shaders")) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    for (const CBufferDeclaration& d : Declarations(text.str())) {
      for (const SharedBufferInfo& shared : kSharedBuffers) {
        if (d.name != shared.name) continue;
        EXPECT_EQ(d.slot, shared.slot) << entry.path() << " " << shared.name;
        EXPECT_EQ(PackedSize(d.members), shared.bytes) << entry.path() << " " << shared.name;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 30);
}

TEST(ShaderSlots, PackingRules) {
  EXPECT_EQ(PackedSize("float3 a; float b;"), 16u);
  EXPECT_EQ(PackedSize("float b; float3 a;"), 16u);
  EXPECT_EQ(PackedSize("float2 b; float3 a;"), 32u);
  EXPECT_EQ(PackedSize("float4x4 m[6]; float4x4 p;"), 448u);
  EXPECT_EQ(PackedSize("float4 v[11];"), 176u);
}
