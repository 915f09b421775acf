// The picture of the sample map: the program runs the bundled game headless
// on Vulkan (lavapipe here) and its screenshot of frame 60 shows the lit,
// tone-mapped farm from the start camera. A person looked at that frame; the
// pixels pinned here are the ones it was judged by.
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

// The lavapipe frame differs by a few steps between builds and runs (the
// order of the luminance chain's sums, the AO's blur): a tolerance per channel.
constexpr int kTolerance = 14;

std::string PixelCaseName(const testing::TestParamInfo<PinnedPixel>& info) { return info.param.name; }

class SampleFrame : public testing::TestWithParam<PinnedPixel> {
 protected:
  // One run of the program for all the cases.
  static void SetUpTestSuite() {
    scratch_ = new testing_support::TempDir;
    const std::string game = *scratch_ / "game";
    std::filesystem::copy(TILLHOLM_SAMPLE_GAME, game, std::filesystem::copy_options::recursive);
    const std::string shot = *scratch_ / "frame.png";
    const std::string command = std::string("TILLHOLM_LOCK_DIR='") + scratch_->path() + "' '" TILLHOLM_PROGRAM +
                                "' --game '" + game + "' --appdata '" + (*scratch_ / "appdata") +
                                "' --frames 62 --fixed-step --screenshot '" + shot +
                                "' --screenshot-frame 60 > /dev/null 2>&1";
    status_ = std::system(command.c_str());
    read_ = ReadPng(shot, rgba_, width_, height_, error_);
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  static std::array<int, 3> At(uint32_t x, uint32_t y) {
    const uint8_t* p = rgba_.data() + (size_t{y} * width_ + x) * 4;
    return {p[0], p[1], p[2]};
  }

  static inline testing_support::TempDir* scratch_ = nullptr;
  static inline int status_ = -1;
  static inline bool read_ = false;
  static inline std::string error_;
  static inline std::vector<uint8_t> rgba_;
  static inline uint32_t width_ = 0, height_ = 0;
};

TEST_P(SampleFrame, ThePixelShowsWhatWasSeen) {
  ASSERT_EQ(status_, 0) << "the program's run";
  ASSERT_TRUE(read_) << error_;
  ASSERT_EQ(width_, 1920u);
  ASSERT_EQ(height_, 1080u);
  const PinnedPixel& pin = GetParam();
  const std::array<int, 3> seen = At(pin.x, pin.y);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], pin.rgb[c], kTolerance) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(SamplePixels, SampleFrame,
                         testing::Values(PinnedPixel{"SkyAboveTheHorizon", 960, 60, {61, 66, 72}},
                                         PinnedPixel{"SkyNearTheHorizon", 960, 150, {61, 65, 71}},
                                         PinnedPixel{"GroundInTheYard", 960, 700, {73, 150, 48}},
                                         PinnedPixel{"TheBarnsRedPlanks", 1600, 430, {90, 20, 15}},
                                         PinnedPixel{"TheWellsWoodenRim", 650, 680, {102, 74, 41}}),
                         PixelCaseName);

}  // namespace
