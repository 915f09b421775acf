// What the executor reads from compiled shaders: their descriptors by the
// register convention, their vertex inputs' locations, and the module a
// driver gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/gpu/spirv.h"
#include "tests/platform_gpu/gpu_fixture.h"

namespace {

using gpu::DescriptorBinding;
using gpu::DescriptorKind;
using gpu::ImageShape;

// Compiles one entry point of a shader fixture and returns the words of its SPIR-V. A
// value-returning helper can't use ASSERT, so a failed read is recorded with EXPECT and gives an
// empty vector; the caller then goes on with no words instead of dereferencing an empty optional.
std::vector<uint32_t> Spirv(const char* file, const char* entry, const char* profile) {
  const std::vector<uint8_t> bytes = gpu_testing::CompileFixture(file, entry, profile);
  const std::optional<gpu::Bytecode> code = gpu::ReadBytecode(bytes.data(), bytes.size());
  EXPECT_TRUE(code.has_value()) << entry;
  return code ? code->spirv : std::vector<uint32_t>{};
}

// The two vectors are compared whole, so the order of the result counts as well as its content:
// the bindings ascend from 3 to 145, and 19 is absent between 18 and 20. The leading 4 in each row
// is the pixel stage's set, the value that DescriptorSetOf has to return for it below.
TEST(Spirv, DescriptorsComeWithTheirSetBindingKindAndShape) {
  const std::vector<DescriptorBinding> want = {
      {4, 3, 1, DescriptorKind::UniformBuffer, ImageShape::None},
      {4, 16, 1, DescriptorKind::SampledImage, ImageShape::Tex2D},
      {4, 17, 1, DescriptorKind::SampledImage, ImageShape::Cube},
      {4, 18, 2, DescriptorKind::SampledImage, ImageShape::Tex2DArray},
      {4, 20, 1, DescriptorKind::SampledImage, ImageShape::Tex3D},
      {4, 144, 1, DescriptorKind::Sampler, ImageShape::None},
      {4, 145, 1, DescriptorKind::Sampler, ImageShape::None},
  };
  EXPECT_EQ(gpu::ReflectDescriptors(Spirv("reflection.hlsl", "PS", "ps_5_0")), want);
}

// These numbers are a contract with the reflection result: a pixel shader's descriptors are
// expected in set 4 above, so a change here has to go with that list.
TEST(Spirv, EachStageHasItsOwnDescriptorSet) {
  EXPECT_EQ(gpu::DescriptorSetOf(gpu::Stage::Vertex), 0u);
  EXPECT_EQ(gpu::DescriptorSetOf(gpu::Stage::Hull), 1u);
  EXPECT_EQ(gpu::DescriptorSetOf(gpu::Stage::Domain), 2u);
  EXPECT_EQ(gpu::DescriptorSetOf(gpu::Stage::Geometry), 3u);
  EXPECT_EQ(gpu::DescriptorSetOf(gpu::Stage::Pixel), 4u);
}

TEST(Spirv, VertexInputsHaveDistinctLocationsBySemantic) {
  const std::vector<gpu::InputLocation> inputs =
      gpu::ReflectInputLocations(Spirv("images.hlsl", "MeshVS", "vs_5_0"));
  // ASSERT rather than EXPECT, because the lines below index three elements.
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].semantic, (gpu::Semantic{"POSITION", 0}));
  EXPECT_EQ(inputs[1].semantic, (gpu::Semantic{"NORMAL", 0}));
  EXPECT_EQ(inputs[2].semantic, (gpu::Semantic{"TEXCOORD", 0}));
  // Three comparisons cover every pair of the three inputs. The location numbers themselves are
  // left open; what counts is that no two inputs share one.
  EXPECT_NE(inputs[0].location, inputs[1].location);
  EXPECT_NE(inputs[1].location, inputs[2].location);
  EXPECT_NE(inputs[0].location, inputs[2].location);
}

TEST(Spirv, TheDriverModuleLosesOnlyTheHlslSemantics) {
  const std::vector<uint32_t> module = Spirv("images.hlsl", "MeshVS", "vs_5_0");
  // The original module is kept beside the driver's copy, so that what is removed and what must
  // survive can be compared between the two.
  const std::vector<uint32_t> driver = gpu::DriverModule(module);
  EXPECT_LT(driver.size(), module.size());
  EXPECT_EQ(gpu::VertexInputs(module).size(), 3u);
  EXPECT_TRUE(gpu::VertexInputs(driver).empty()) << "no semantic decorations left";
  // Descriptors and entry name have to come through unchanged, since the stripped module is still
  // bound and started by them.
  EXPECT_EQ(gpu::ReflectDescriptors(driver), gpu::ReflectDescriptors(module));
  EXPECT_EQ(gpu::ReflectEntryName(driver), "MeshVS");
}

TEST(Spirv, SamplersArePairedWithTheTexturesTheySample) {
  const std::vector<gpu::SamplerPair> pairs = gpu::ReflectSamplerPairs(Spirv("reflection.hlsl", "PS", "ps_5_0"));
  // Texture binding first, sampler binding second. Texture 18 occurs twice, with 145 and with 144,
  // so a pair is identified by both numbers and not by its texture.
  const std::vector<gpu::SamplerPair> want = {{18, 145}, {16, 144}, {17, 144}, {18, 144}, {20, 144}};
  EXPECT_EQ(pairs.size(), want.size());
  // The order of the pairs is left open. The five wanted pairs are distinct, so an equal size
  // together with each of them being found means that the result holds exactly these.
  for (const gpu::SamplerPair& pair : want)
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), pair), pairs.end())
        << "texture binding " << pair.texture << " with sampler binding " << pair.sampler;
}

TEST(Spirv, ABrokenModuleReflectsNothing) {
  // A complete five-word SPIR-V header (magic number, version 1.0, generator, id bound 10, schema)
  // followed by one instruction word. The high half of that word is the instruction's length, here
  // 0xFFFF words, which runs far past the end of a six-word module.
  const std::vector<uint32_t> broken = {0x07230203, 0x10000, 0, 10, 0, 0xFFFF0000u};
  EXPECT_TRUE(gpu::ReflectDescriptors(broken).empty());
  EXPECT_TRUE(gpu::ReflectInputLocations(broken).empty());
  EXPECT_TRUE(gpu::ReflectEntryName(broken).empty());
  EXPECT_TRUE(gpu::ReflectSamplerPairs(broken).empty());
}

}  // namespace
