/*
 * Checks the layer's knowledge of texture formats by calling its functions directly, with no
 * device or window. One table-driven suite compares row and level sizes with sizes worked out by
 * hand. The plain tests cover which view formats a resource accepts and how a colour of four
 * floats is packed into a pixel and unpacked again. Nothing is shared between the tests.
 */
#include "platform/gpu/formats.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/case_name.h"

namespace {

using gpu::Format;

// One row of the size table. The text in what becomes the test's name through CaseName, so it has
// to differ from row to row.
struct SizeCase {
  const char* what;
  Format format;
  uint32_t width, height;
  uint64_t rowBytes, levelBytes;
};

class SurfaceSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(SurfaceSizes, FollowTheDxgiRules) {
  const SizeCase& c = GetParam();
  const gpu::SurfaceInfo info = gpu::GetSurfaceInfo(c.format, c.width, c.height);
  EXPECT_EQ(info.rowBytes, c.rowBytes);
  EXPECT_EQ(info.levelBytes, c.levelBytes);
}

// Compressed sizes count 4 x 4 blocks, rounded up: BC4 of 6 by 2 is two blocks of 8 bytes in one
// row, 16 bytes. Packed formats count pairs of pixels, so a width of 3 takes two pairs. NV12 of 4
// by 3 has 4 x 3 = 12 bytes of luma and half as much chroma, 18 in all.
INSTANTIATE_TEST_SUITE_P(
    Formats, SurfaceSizes,
    testing::Values(SizeCase{"BC1 of 4096 by 4096", Format::BC1_UNORM, 4096, 4096, 1024 * 8, 1024 * 1024 * 8},
                    SizeCase{"BC3 level smaller than a block is one block", Format::BC3_UNORM, 1, 1, 16, 16},
                    SizeCase{"BC4 of 6 by 2", Format::BC4_SNORM, 6, 2, 16, 16},
                    SizeCase{"packed R8G8_B8G8 of 3 by 2", Format::R8G8_B8G8_UNORM, 3, 2, 8, 16},
                    SizeCase{"packed Y216 of 3 by 1", Format::Y216, 3, 1, 16, 16},
                    SizeCase{"planar NV11 of 5 by 2", Format::NV11, 5, 2, 8, 32},
                    SizeCase{"planar NV12 of 4 by 3", Format::NV12, 4, 3, 4, 18},
                    SizeCase{"planar P010 of 3 by 2", Format::P010, 3, 2, 8, 24},
                    SizeCase{"R32G32B32 float of 5 by 2", Format::R32G32B32_FLOAT, 5, 2, 60, 120},
                    SizeCase{"R1 of 9 by 1", Format::R1_UNORM, 9, 1, 2, 2},
                    SizeCase{"unknown format", Format::UNKNOWN, 16, 16, 0, 0}),
    [](const testing::TestParamInfo<SizeCase>& p) { return testing_support::CaseName(p.param.what); });

TEST(Formats, TypelessFamiliesDecideWhichViewsFit) {
  EXPECT_TRUE(gpu::ViewFormatFits(Format::R24G8_TYPELESS, Format::D24_UNORM_S8_UINT));
  EXPECT_TRUE(gpu::ViewFormatFits(Format::R24G8_TYPELESS, Format::R24_UNORM_X8_TYPELESS));
  EXPECT_TRUE(gpu::ViewFormatFits(Format::R32_TYPELESS, Format::R32_FLOAT));
  EXPECT_TRUE(gpu::ViewFormatFits(Format::B8G8R8A8_TYPELESS, Format::B8G8R8A8_UNORM_SRGB));
  EXPECT_TRUE(gpu::ViewFormatFits(Format::R8G8B8A8_UNORM, Format::R8G8B8A8_UNORM));
  EXPECT_FALSE(gpu::ViewFormatFits(Format::R8G8B8A8_UNORM, Format::R8G8B8A8_UNORM_SRGB)) << "a typed resource keeps its format";
  EXPECT_FALSE(gpu::ViewFormatFits(Format::R24G8_TYPELESS, Format::R32_FLOAT));
  EXPECT_FALSE(gpu::ViewFormatFits(Format::R16_TYPELESS, Format::R16_TYPELESS)) << "a view needs a type";
  EXPECT_TRUE(gpu::IsDepthFormat(Format::D16_UNORM));
  EXPECT_FALSE(gpu::IsDepthFormat(Format::R16_UNORM));
  EXPECT_EQ(gpu::TypelessOf(Format::BC3_UNORM_SRGB), Format::BC3_TYPELESS);
}

TEST(Formats, ColoursAreStoredInEachFormatsOwnLayout) {
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  uint8_t pixel[16] = {};
  ASSERT_TRUE(gpu::EncodeColor(Format::B8G8R8A8_UNORM, colour, pixel));
  // The bytes come out blue, green, red, alpha: 0.5 x 255 = 127.5 rounds up to 128, and 0.25 x 255
  // = 63.75 to 64.
  EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{0, 128, 255, 64}));
  ASSERT_TRUE(gpu::EncodeColor(Format::B8G8R8X8_UNORM, colour, pixel));
  EXPECT_EQ(pixel[3], 255) << "the padding byte";
  ASSERT_TRUE(gpu::EncodeColor(Format::R10G10B10A2_UNORM, colour, pixel));
  uint32_t packed;
  std::memcpy(&packed, pixel, 4);
  // Red fills the low ten bits, 0.5 x 1023 = 511.5 rounds to 512, and alpha has two bits, where
  // 0.25 x 3 = 0.75 rounds to 1.
  EXPECT_EQ(packed, 0x3FFu | 512u << 10 | 0u << 20 | 1u << 30);
  const float negative[4] = {-1.0f, 0.0f, 1.0f, 2.0f};
  ASSERT_TRUE(gpu::EncodeColor(Format::R8G8B8A8_SNORM, negative, pixel));
  // -1 is stored as -127 (0x81), not -128, and 2.0 is clamped to 127.
  EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{0x81, 0, 127, 127}));
  float back[4];
  ASSERT_TRUE(gpu::DecodeColor(Format::R8G8B8A8_SNORM, pixel, back));
  EXPECT_FLOAT_EQ(back[0], -1.0f);
  ASSERT_TRUE(gpu::EncodeColor(Format::R8G8B8A8_UNORM_SRGB, colour, pixel));
  EXPECT_EQ(pixel[1], 188) << "0.5 linear is 188 in sRGB";
  ASSERT_TRUE(gpu::DecodeColor(Format::R8G8B8A8_UNORM_SRGB, pixel, back));
  // 188 decodes to about 0.503, so the tolerance has to allow for the 8-bit step.
  EXPECT_NEAR(back[1], 0.5f, 0.005f);
  EXPECT_FALSE(gpu::EncodeColor(Format::BC1_UNORM, colour, pixel));
  EXPECT_FALSE(gpu::EncodeColor(Format::D24_UNORM_S8_UINT, colour, pixel));
}

TEST(Formats, HalfFloatsRoundTrip) {
  // Each value is exactly a half float, so equality can be asked for: 65504 is the largest finite
  // one, then come the smallest normal and the smallest subnormal.
  for (float value : {0.0f, 1.0f, -2.5f, 65504.0f, 0.000061035156f, 5.9604645e-8f}) {
    const float in[4] = {value, 0, 0, 0};
    uint8_t pixel[8];
    float out[4];
    ASSERT_TRUE(gpu::EncodeColor(Format::R16G16B16A16_FLOAT, in, pixel));
    ASSERT_TRUE(gpu::DecodeColor(Format::R16G16B16A16_FLOAT, pixel, out));
    EXPECT_EQ(out[0], value);
  }
}

}  // namespace
