// The line a pipeline's description is kept as between runs.
#include <gtest/gtest.h>

#include "platform/gpu/exec.h"

namespace {

using gpu::exec::PipelineDesc;

// Round trip through Line and Parse with values picked to be awkward: a hash wider than 32 bits,
// zero hashes between non-zero ones, a negative bias, a fraction, and array entries set with gaps
// before them.
TEST(PipelineList, ADescriptionReadsBackAsItWasWritten) {
  PipelineDesc desc;
  desc.hashes = {0x1234567890ABCDEFull, 77, 0, 0, 5};
  desc.elements = {{{"POSITION", 0}, gpu::Format::R32G32B32_FLOAT, 0, 0, 12, gpu::InputClassification::PerVertexData, 0},
                   {{"TEXCOORD", 3}, gpu::Format::R16G16_FLOAT, 1, 8, 4, gpu::InputClassification::PerInstanceData, 1}};
  desc.topology = gpu::Topology::PatchList3;
  desc.raster.cullMode = gpu::CullMode::None;
  desc.raster.depthBias = -12;
  desc.raster.slopeScaledDepthBias = 1.5f;
  // Entries 2 and 7 are touched while those between keep their defaults, so a reader that loses
  // its place in the array shows up in the blend comparison.
  desc.blend.renderTarget[2].blendEnable = true;
  desc.blend.renderTarget[2].destBlend = gpu::Blend::InvSrcAlpha;
  desc.blend.renderTarget[7].renderTargetWriteMask = 0x3;
  desc.depthStencil.depthFunc = gpu::Comparison::GreaterEqual;
  desc.depthStencil.backFace.stencilPassOp = gpu::StencilOp::Invert;
  desc.targets[0] = VK_FORMAT_R8G8B8A8_UNORM;
  desc.targets[3] = VK_FORMAT_R16G16B16A16_SFLOAT;
  desc.depth = VK_FORMAT_D24_UNORM_S8_UINT;
  desc.sampleMask = 0xF0F0u;

  const std::string line = desc.Line();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  PipelineDesc back;
  ASSERT_TRUE(PipelineDesc::Parse(line, back));
  // Equal text alone would miss a field that Line leaves out, as both sides would lack it; the
  // field-by-field checks that follow close that gap.
  EXPECT_EQ(back.Line(), line);
  EXPECT_EQ(back.hashes, desc.hashes);
  ASSERT_EQ(back.elements.size(), 2u);
  EXPECT_EQ(back.elements[1].semantic, (gpu::Semantic{"TEXCOORD", 3}));
  EXPECT_EQ(back.elements[1].classification, gpu::InputClassification::PerInstanceData);
  EXPECT_EQ(back.raster, desc.raster);
  EXPECT_EQ(back.blend, desc.blend);
  EXPECT_EQ(back.depthStencil, desc.depthStencil);
  EXPECT_EQ(back.targets, desc.targets);
  EXPECT_EQ(back.depth, desc.depth);
  EXPECT_EQ(back.sampleMask, desc.sampleMask);
}

TEST(PipelineList, LinesThatAreNoDescriptionAreRefused) {
  PipelineDesc desc;
  // Besides empty text and a plain word, one line starts with P2 and one with P1 but carries only
  // two numbers, so neither wrong starts nor short lines may parse.
  for (const char* line : {"", "garbage", "P2 1 2 3", "P1 1 2"}) EXPECT_FALSE(PipelineDesc::Parse(line, desc)) << line;
}

}  // namespace
