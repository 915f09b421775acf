/*
 * Checks that 32-bit colors, with alpha in the top byte followed by red, green and blue, convert
 * to and from floats by truncation.
 */
#include "engine/core/color.h"

#include <gtest/gtest.h>

// Halfway from 0 to 255 is 127.5, which must give 0x7F, and factors outside 0 to 1 give the nearer
// end color.
TEST(Color, LerpColorTruncatesEachChannel) {
  EXPECT_EQ(LerpColor(0x00000000u, 0xFFFFFFFFu, 0.5f), 0x7F7F7F7Fu);
  EXPECT_EQ(LerpColor(0xFF102030u, 0x00000000u, 0.0f), 0xFF102030u);
  EXPECT_EQ(LerpColor(0xFF102030u, 0x80FF0000u, 2.0f), 0x80FF0000u);
  EXPECT_EQ(LerpColor(0xFF102030u, 0x80FF0000u, -1.0f), 0xFF102030u);
}

TEST(Color, UnpackedChannelsAreOverTwoFiftyFive) {
  math::Float4 c = ColorToFloat4(0x80FF3300u);
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(c.z, 0.0f);
  EXPECT_FLOAT_EQ(c.w, 0x80 / 255.0f);
  math::Float3 rgb = ColorToRGB(0x80FF3300u);
  EXPECT_FLOAT_EQ(rgb.y, 0x33 / 255.0f);
}

TEST(Color, PackingTruncatesAndStaysInItsChannel) {
  math::Float4 rgba{1.0f, 0.5f, 0.0f, 1.0f};
  EXPECT_EQ(Float4ToColor(&rgba), 0xFFFF7F00u);
  EXPECT_EQ(Float4ToColor(nullptr), 0u);
  math::Float4 over{1.5f, -1.0f, 0.0f, 0.5f};
  EXPECT_EQ(Float4ToColor(&over), 0x7FFF0000u);
  EXPECT_EQ(RGBFloatToColor(0.0f, 0.0f, 1.0f), 0xFF0000FFu);
  EXPECT_EQ(RGBToColor({0.2f, 0.4f, 0.6f}), 0xFF336699u);
  // Dividing by 255 and packing again must not lose a step to truncation.
  math::Float4 back = ColorToFloat4(0x12345678u);
  EXPECT_EQ(Float4ToColor(&back), 0x12345678u);
}
