// The picture of the sample map: the program runs the bundled game headless
// on Vulkan (lavapipe here) and its screenshot of frame 60 shows the lit,
// tone-mapped farm through the player's eyes at "game_start_point", looking
// along +z over the yard: the crate on the left, the farmer ahead, the
// tractor on the right, the ground in its late-summer colours of a new
// game's day 122. A person looked at that frame; the pixels pinned here are
// the ones it was judged by.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

struct PinnedPixel {
  const char* name;
  uint32_t x, y;           // in the 1920 x 1080 frame
  std::array<int, 3> rgb;  // as seen
};

// The lavapipe frame differs by a few steps between builds (the order of
// the luminance chain's sums, the optimiser's float contractions): a
// tolerance per channel.
constexpr int kTolerance = 14;

constexpr PinnedPixel kPins[] = {
    {"the sky above the horizon", 960, 60, {103, 116, 141}},
    {"the sky nearer the horizon", 960, 300, {131, 145, 174}},
    {"the ground of the yard ahead", 960, 700, {146, 117, 41}},
    {"the tractor's red body on the right", 1530, 560, {91, 18, 15}},
    {"the crate's planks on the left", 300, 600, {70, 52, 31}},
};

// The sky of a new game's morning (10 o'clock, weather 0.26) is a hazy
// blue: its blue stands above its red and green.
constexpr int kClearSkyBlueMargin = 15;
// The ground at the player's feet, where the sky would show if the ground
// were not drawn. Every ground layer of the sample has no more blue than
// red; tone mapping may shift that by a few steps.
constexpr uint32_t kGroundX = 960, kGroundY = 950;
constexpr int kGroundBlueAllowance = 6;

// One run of the program, 100 frames of the sample map on a scratch copy.
TEST(SampleFrame, Frame60ShowsTheLitFarmThroughThePlayersEyes) {
  testing_support::TempDir scratch;
  const std::string game = scratch / "game";
  std::filesystem::copy(TILLHOLM_SAMPLE_GAME, game, std::filesystem::copy_options::recursive);
  const std::string shot = scratch / "frame.png";
  // The driver's own blocks left at exit are not the program's (see the file).
  const std::string program = std::string("LSAN_OPTIONS=suppressions='" TILLHOLM_LSAN_SUPPRESSIONS "' ") +
                              "TILLHOLM_LOCK_DIR='" + scratch.path() + "' '" TILLHOLM_PROGRAM + "' --game '" + game +
                              "' --appdata '" + (scratch / "appdata") + "' ";
  // A first run writes the user's video settings. The terrain is then drawn
  // at its low detail, without tessellation: lavapipe rasterises in
  // software, where the High preset's tessellated, anisotropically filtered
  // terrain costs seconds a frame. The terrain's own passes are tested
  // elsewhere at every level.
  const std::string first = program + "--frames 1 > /dev/null 2>&1";
  ASSERT_EQ(std::system(first.c_str()), 0) << first;
  const std::string lower = "'" TILLHOLM_SET_TERRAIN_DETAIL "' '" + (scratch / "appdata/Tillholm/Save/video.cfg") + "' -1";
  ASSERT_EQ(std::system(lower.c_str()), 0) << lower;
  const std::string command = program + "--frames 100 --fixed-step --screenshot '" + shot +
                              "' --screenshot-frame 60 > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
  std::string error;
  ASSERT_TRUE(ReadPng(shot, rgba, width, height, error)) << error;
  ASSERT_EQ(width, 1920u);
  ASSERT_EQ(height, 1080u);
  for (const PinnedPixel& pin : kPins) {
    SCOPED_TRACE(pin.name);
    const uint8_t* p = rgba.data() + (size_t{pin.y} * width + pin.x) * 4;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], pin.rgb[c], kTolerance) << "channel " << c;
  }
  for (const PinnedPixel& pin : {kPins[0], kPins[1]}) {
    SCOPED_TRACE(pin.name);
    const uint8_t* p = rgba.data() + (size_t{pin.y} * width + pin.x) * 4;
    EXPECT_GT(p[2], p[0] + kClearSkyBlueMargin) << "the sky is not blue";
    EXPECT_GT(p[2], p[1] + kClearSkyBlueMargin) << "the sky is not blue";
  }
  const uint8_t* ground = rgba.data() + (size_t{kGroundY} * width + kGroundX) * 4;
  EXPECT_LE(ground[2], ground[0] + kGroundBlueAllowance) << "the sky shows where the ground should be";
}

}  // namespace
