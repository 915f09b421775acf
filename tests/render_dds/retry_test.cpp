// A device that refuses a texture gets it once more at the size its feature
// level surely takes, when the caller set no maximum and the file has levels
// to spare.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "render/dds_reader.h"
#include "tests/render_dds/dds_fixture.h"

namespace {

using dds_testing::DdsTest;
using gpu::FeatureLevel;
using gpu::Format;

// A fault limit or a low feature level makes the device refuse the first texture, and the tests
// then look at what the second attempt made. This helper builds the descriptions, Write puts one
// on disk, and Load runs against the device prepared by UseFeatureLevel and
// gpu::FailTexturesAbove. The device's record of refusals and objects shows how often creation was
// tried and what is still alive, which the result code alone cannot tell.
ddsgen::DdsDesc File(ddsgen::Shape shape, Format format, uint32_t w, uint32_t h, uint32_t d, uint32_t mips) {
  ddsgen::DdsDesc desc;
  desc.shape = shape;
  desc.format = format;
  desc.width = w;
  desc.height = h;
  desc.depth = d;
  desc.mipLevels = mips;
  return desc;
}
const ddsgen::DdsDesc kBc1Of4096 = File(ddsgen::Shape::Texture2D, Format::BC1_UNORM, 4096, 4096, 1, 13);
const ddsgen::DdsDesc kCubeOf1024 = File(ddsgen::Shape::Cube, Format::BC1_UNORM, 1024, 1024, 1, 11);

struct RetryCase {
  const char* name;
  FeatureLevel level;
  ddsgen::DdsDesc file;
  uint32_t texturesAbove;  // the device refuses larger textures (0: only its own limits)
  uint32_t maxSize;
  HRESULT result;
  uint32_t width, levels;  // of the texture made
  // 0 or 1 would mean no second attempt was refused; 2 means that the retry was refused as well.
  uint32_t refusals;       // creations the device refused
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class Retry : public DdsTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(Retry, TakesTheFeatureLevelsSizeOnce) {
  const RetryCase& c = GetParam();
  UseFeatureLevel(c.level);
  Write("t.dds", c.file);
  // Must come before Load. A value of 0 adds no limit to those of the feature level.
  gpu::FailTexturesAbove(c.texturesAbove);
  ASSERT_EQ(Load("t.dds", c.maxSize), c.result);
  // Compared before the early return, so that failing cases also prove how many attempts were
  // made.
  EXPECT_EQ(gpu::GetRecord().refusalCount, c.refusals);
  if (FAILED(c.result)) {
    // A failed load must leave neither object behind, whichever attempt failed.
    EXPECT_EQ(texture_, nullptr);
    EXPECT_EQ(view_, nullptr);
    return;
  }
  const dds_testing::TextureShape shape = dds_testing::ShapeOf(texture_);
  EXPECT_EQ(shape.width, c.width);
  EXPECT_EQ(shape.mipLevels, c.levels);
}

// At level 9_1 the 4096 file is retried at 2048, losing one of 13 levels. CubeAtLevel93At4096
// allows 4096, which leaves the 1024 cube whole, so the same size is refused twice. The last case
// passes 4096 as its own maximum: nothing is dropped and no retry follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, Retry,
    testing::Values(
        RetryCase{"Level91At2048", FeatureLevel::Level_9_1, kBc1Of4096, 0, 0, S_OK, 2048, 12, 1},
        RetryCase{"Level93At4096", FeatureLevel::Level_9_3, File(ddsgen::Shape::Texture2D, Format::BC1_UNORM, 8192, 64, 1, 8), 0, 0, S_OK, 4096, 7, 1},
        RetryCase{"CubeAtLevel91At512", FeatureLevel::Level_9_1, kCubeOf1024, 512, 0, S_OK, 512, 10, 1},
        RetryCase{"CubeAtLevel93At4096", FeatureLevel::Level_9_3, kCubeOf1024, 512, 0, E_OUTOFMEMORY, 0, 0, 2},
        RetryCase{"VolumeAtLevel93At256", FeatureLevel::Level_9_3, File(ddsgen::Shape::Texture3D, Format::R8_UNORM, 512, 8, 8, 10), 0, 0, S_OK, 256, 9, 1},
        RetryCase{"VolumeAtLevel11At2048", FeatureLevel::Level_11_0, File(ddsgen::Shape::Texture3D, Format::R8_UNORM, 512, 8, 8, 10), 256, 0, E_OUTOFMEMORY, 0, 0, 2},
        RetryCase{"Level11At8192ResultIsFinal", FeatureLevel::Level_11_0, kBc1Of4096, 2048, 0, E_OUTOFMEMORY, 0, 0, 2},
        RetryCase{"NotForOneLevel", FeatureLevel::Level_9_1, File(ddsgen::Shape::Texture2D, Format::BC1_UNORM, 4096, 4096, 1, 1), 0, 0, E_INVALIDARG, 0, 0, 1},
        RetryCase{"NotWithAMaximumSize", FeatureLevel::Level_9_1, kBc1Of4096, 0, 4096, E_INVALIDARG, 0, 0, 1}),
    dds_testing::CaseName());

// A view the device refuses takes its texture with it, and the second try
// makes both.
TEST_F(DdsTest, ARefusedViewReleasesItsTextureAndIsTriedAgain) {
  Write("t.dds", File(ddsgen::Shape::Texture2D, Format::BC3_UNORM, 256, 256, 1, 0));
  gpu::FailNth(gpu::Fault::View, 1);
  ASSERT_EQ(Load("t.dds"), S_OK);
  EXPECT_EQ(gpu::GetRecord().Created(gpu::ObjectKind::Texture2D), 2u);
  // Two textures were created and one lives, so the first was released when its view failed.
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Texture2D), 1u);
  EXPECT_EQ(dds_testing::ShapeOf(texture_).width, 256u);
}

}  // namespace
