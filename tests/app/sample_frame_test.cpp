// The picture of the sample map: the program runs the bundled game headless
// on Vulkan (lavapipe here) and its screenshot of frame 150, once the HUD's
// loading fade has gone, shows the lit, tone-mapped farm through the
// player's eyes at "game_start_point", looking along +z over the yard: the
// crate on the left, the farmer ahead, the tractor on the right, the ground
// in its late-summer colours of a new game's day 122, with the HUD's clock
// box at the top right and its money box below. A person looked at that
// frame; the pixels pinned here are the ones it was judged by. A second run
// types a console command that puts a message on the HUD: only the message
// box's part of the picture changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr uint32_t kShotFrame = 150;
// The 1024 x 768 layout of the HUD on this screen.
constexpr double kScaleX = kWidth / 1024.0, kScaleY = kHeight / 768.0;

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
    {"the sky above the horizon", 960, 60, {118, 131, 181}},
    {"the sky nearer the horizon", 960, 300, {149, 163, 223}},
    {"the ground of the yard ahead", 960, 700, {108, 81, 28}},
    {"the tractor's red body on the right", 1530, 560, {31, 10, 9}},
    {"the crate's planks on the left", 300, 600, {25, 18, 12}},
};

// The sky of a new game's morning (10 o'clock, weather 0.26) is a hazy
// blue: its blue stands above its red and green.
constexpr int kClearSkyBlueMargin = 15;
// The ground at the player's feet, where the sky would show if the ground
// were not drawn. Every ground layer of the sample has no more blue than
// red; tone mapping may shift that by a few steps.
constexpr uint32_t kGroundX = 960, kGroundY = 950;
constexpr int kGroundBlueAllowance = 6;

constexpr std::array<int, 3> kHudYellow = {0xec, 0xbf, 0x1a};

struct Shot {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;

  const uint8_t* At(uint32_t x, uint32_t y) const { return rgba.data() + (size_t{y} * width + x) * 4; }
  bool Near(uint32_t x, uint32_t y, const std::array<int, 3>& rgb) const {
    const uint8_t* p = At(x, y);
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - rgb[c]) > kTolerance) return false;
    return true;
  }
};

// One run of the program on its own scratch copy of the sample game (with
// the developer console allowed, the commands added to its command file,
// and an input script when one is given; without its quests when asked),
// the screenshot of frame 150 (or the one given) read back. Its messages go
// to `error`.
bool RunSample(const fs::path& folder, const std::string& commands, const std::string& input, Shot& shot,
               std::string& error, uint32_t shotFrame = kShotFrame, bool lowPreset = false, bool quests = true) {
  const std::string game = folder / "game";
  fs::create_directories(folder);
  fs::copy(TILLHOLM_SAMPLE_GAME, game, fs::copy_options::recursive);
  if (!quests) fs::remove_all(fs::path(game) / "scripts" / "quests");
  std::ofstream(fs::path(game) / "ar.cfg", std::ios::app) << "developer 1\n" << commands;
  const std::string shotFile = folder / "frame.png";
  // The driver's own blocks left at exit are not the program's (see the
  // file); each run takes its own lock, so two can run at once.
  const std::string program = std::string("LSAN_OPTIONS=suppressions='" TILLHOLM_LSAN_SUPPRESSIONS "' ") +
                              "TILLHOLM_LOCK_DIR='" + folder.string() + "' '" TILLHOLM_PROGRAM + "' --game '" + game +
                              "' --appdata '" + (folder / "appdata").string() + "' ";
  // A first run writes the user's video settings. The terrain is then drawn
  // at its low detail, without tessellation: lavapipe rasterises in
  // software, where the High preset's tessellated, anisotropically filtered
  // terrain costs seconds a frame. The terrain's own passes are tested
  // elsewhere at every level.
  const std::string first = program + "--frames 1 > /dev/null 2>&1";
  // Long runs take the Low preset at 1280 x 720 as `make run` does on
  // lavapipe.
  const std::string video = (folder / "appdata/Tillholm/Save/video.cfg").string();
  const std::string lower = lowPreset ? "'" TILLHOLM_SET_VIDEO "' '" + video + "' 1280 720 low"
                                      : "'" TILLHOLM_SET_TERRAIN_DETAIL "' '" + video + "' -1";
  std::string command = program + "--frames " + std::to_string(shotFrame + 50) + " --fixed-step --screenshot '" +
                        shotFile + "' --screenshot-frame " + std::to_string(shotFrame);
  if (!input.empty()) {
    std::ofstream(folder / "input.txt") << input;
    command += " --input '" + (folder / "input.txt").string() + "'";
  }
  const fs::path errors = folder / "stderr.txt";
  command += " > /dev/null 2> '" + errors.string() + "'";
  for (const std::string& step : {first, lower, command})
    if (std::system(step.c_str()) != 0) {
      std::ifstream said(errors);
      error = "failed: " + step + "\n" + std::string(std::istreambuf_iterator<char>(said), {});
      return false;
    }
  return ReadPng(shotFile, shot.rgba, shot.width, shot.height, error);
}

TEST(SampleFrame, Frame150ShowsTheLitFarmThroughThePlayersEyesWithTheHudsClockAndMoneyBoxes) {
  testing_support::TempDir scratch;
  Shot shot;
  std::string error;
  ASSERT_TRUE(RunSample(scratch / "run", "", "", shot, error)) << error;
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);
  for (const PinnedPixel& pin : kPins) {
    SCOPED_TRACE(pin.name);
    const uint8_t* p = shot.At(pin.x, pin.y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], pin.rgb[c], kTolerance) << "channel " << c;
  }
  for (const PinnedPixel& pin : {kPins[0], kPins[1]}) {
    SCOPED_TRACE(pin.name);
    const uint8_t* p = shot.At(pin.x, pin.y);
    EXPECT_GT(p[2], p[0] + kClearSkyBlueMargin) << "the sky is not blue";
    EXPECT_GT(p[2], p[1] + kClearSkyBlueMargin) << "the sky is not blue";
  }
  const uint8_t* ground = shot.At(kGroundX, kGroundY);
  EXPECT_LE(ground[2], ground[0] + kGroundBlueAllowance) << "the sky shows where the ground should be";

  // The boxes' yellow bars, 4 units wide at 8 units right of the texts'
  // right end (36 units from the window's edge): the clock's from 22 to 122
  // units down, the money box's from 192 to 322. About x 1884..1890; the
  // money box's y 270..453.
  const double barLeft = kWidth - 36 * kScaleY + 8 * kScaleX, barRight = barLeft + 4 * kScaleY;
  struct Bar {
    const char* name;
    double top, bottom;  // units
  };
  for (const Bar& bar : {Bar{"the clock box's bar", 22, 122}, Bar{"the money box's bar", 192, 322}}) {
    SCOPED_TRACE(bar.name);
    const auto top = static_cast<uint32_t>(std::ceil(bar.top * kScaleY)) + 1;
    const auto bottom = static_cast<uint32_t>(bar.bottom * kScaleY) - 1;
    int off = 0;
    for (uint32_t y = top; y <= bottom; ++y)
      for (auto x = static_cast<uint32_t>(std::ceil(barLeft)) + 1; x + 1 < barRight; ++x) off += !shot.Near(x, y, kHudYellow);
    EXPECT_EQ(off, 0) << "pixels of the bar that are not its yellow";
    const uint32_t middle = (top + bottom) / 2, centre = static_cast<uint32_t>((barLeft + barRight) / 2);
    EXPECT_FALSE(shot.Near(static_cast<uint32_t>(barLeft) - 3, middle, kHudYellow)) << "left of it";
    EXPECT_FALSE(shot.Near(static_cast<uint32_t>(barRight) + 6, middle, kHudYellow)) << "right of its shadow";
    EXPECT_FALSE(shot.Near(centre, top - 4, kHudYellow)) << "above it";
    EXPECT_FALSE(shot.Near(centre, bottom + 6, kHudYellow)) << "below its shadow";
  }
}

// The console opens with its key, takes "animalfood 0.5" and Enter (it
// types in lower case) and closes again, half a second before the loading
// fade ends; the command's message waits in the HUD's box (left 36, top 40
// units, 620 wide, one line) at frame 150.
constexpr const char* kTypeAnimalFood =
    "1.0 key down GRAVE\n1.005 key up GRAVE\n"
    "1.10 key down A\n1.105 key up A\n1.13 key down N\n1.135 key up N\n1.16 key down I\n1.165 key up I\n"
    "1.19 key down M\n1.195 key up M\n1.22 key down A\n1.225 key up A\n1.25 key down L\n1.255 key up L\n"
    "1.28 key down F\n1.285 key up F\n1.31 key down O\n1.315 key up O\n1.34 key down O\n1.345 key up O\n"
    "1.37 key down D\n1.375 key up D\n1.40 key down SPACE\n1.405 key up SPACE\n1.43 key down 0\n1.435 key up 0\n"
    "1.46 key down PERIOD\n1.465 key up PERIOD\n1.49 key down 5\n1.495 key up 5\n"
    "1.52 key down RETURN\n1.525 key up RETURN\n"
    "1.60 key down GRAVE\n1.605 key up GRAVE\n";

constexpr int kSwayingWirePixels = 400;

TEST(SampleFrame, TypingAnimalFoodAtTheConsoleShowsTheMessageBoxAndNothingElseChanges) {
  testing_support::TempDir scratch;
  // What moves by itself (grass in the wind, dust, birds, the villagers and
  // hens, whose routine draws its choices from the main thread's generator)
  // stays out of the pictures or still, so the two runs draw the same world
  // whatever else they did. The sample's first quest, whose messages would
  // stand in the box before the command's, is left out of both.
  const std::string still = "DrawGrass 0\nDrawDust 0\nDrawBirds 0\nUpdateModels 0\n";
  Shot plain, typed;
  std::string plainError, typedError;
  bool plainRan = false;
  std::thread other(
      [&] { plainRan = RunSample(scratch / "plain", still, "", plain, plainError, kShotFrame, false, false); });
  const bool typedRan = RunSample(scratch / "typed", still, kTypeAnimalFood, typed, typedError, kShotFrame, false, false);
  other.join();
  ASSERT_TRUE(plainRan) << plainError;
  ASSERT_TRUE(typedRan) << typedError;
  ASSERT_EQ(plain.width, kWidth);
  ASSERT_EQ(typed.width, kWidth);

  // The box with its frame (6 units beyond it), and a margin of 4 pixels.
  const double left = 36 * kScaleY, top = 40 * kScaleY, right = left + 620 * kScaleY, bottom = top + 70 * kScaleY;
  const double frame = 6 * kScaleY + 4;
  double inside = 0.0;
  int insideCount = 0, outsideOff = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t *a = plain.At(x, y), *b = typed.At(x, y);
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
      if (x > left && x < right && y > top && y < bottom) {
        inside += worst;
        ++insideCount;
      } else if (x < left - frame || x > right + frame || y < top - frame || y > bottom + frame) {
        outsideOff += worst > kTolerance;
      }
    }
  EXPECT_GT(inside / insideCount, 20.0) << "the message box is not there";
  // The power wires sway by the renderer's movement phases, whose speeds
  // are drawn again from the main thread's generator each time a phase
  // wraps; how many numbers the frames before drew depends on when the
  // workers' results arrived, so even two runs of the same input differ
  // along the thin wires (54 to 127 pixels measured, in a loaded machine).
  // Anything else that changed would change thousands.
  EXPECT_LE(outsideOff, kSwayingWirePixels) << "pixels outside the box that differ";
}

// `make run`'s own input walks the player to the sample tractor: at frame
// 826 he stands at it, and the label beside it offers to get in (a framed
// box with a yellow bottom border); then E seats him: at frame 1000 he
// drives it, and the key-hint box stands at the top left (left 36, top 52
// units, a row of 30 units for each of its lines and 8 more). Its frame is a
// yellow rectangle 6 units beyond it on the top and left, under the box's
// background; on foot nothing is drawn there. Both runs take `make run`'s
// Low preset at 1280 x 720.
constexpr uint32_t kOnFootFrame = 826, kAtTheWheelFrame = 1000;

// A file of the source tree (a path relative to its top); empty when missing.
std::string SourceFile(const char* path) {
  std::ifstream file(fs::path(TILLHOLM_SAMPLE_GAME) / ".." / path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A run's input, the frame to shoot, where its picture goes, and whether
// the sample's quests are in its game.
struct ShotAt {
  std::string input;
  uint32_t frame;
  Shot* shot;
  bool quests = true;
};

// Two runs at once, each on its own copy with `make run`'s Low preset,
// playing its input and shot at its frame; empty when both ran, else what
// went wrong.
std::string RunTwice(const fs::path& scratch, const ShotAt& first, const ShotAt& second) {
  std::string firstError, secondError;
  bool firstRan = false;
  std::thread other([&] {
    firstRan =
        RunSample(scratch / "first", "", first.input, *first.shot, firstError, first.frame, true, first.quests);
  });
  const bool secondRan = RunSample(scratch / "second", "", second.input, *second.shot, secondError, second.frame,
                                   true, second.quests);
  other.join();
  return (firstRan ? "" : firstError) + (secondRan ? "" : secondError);
}

// Pixels in the rectangle (inclusive) that pass the test.
template <typename Test>
int Count(const Shot& shot, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, Test test) {
  int n = 0;
  for (uint32_t y = y1; y <= y2; ++y)
    for (uint32_t x = x1; x <= x2; ++x) n += test(shot.At(x, y));
  return n;
}

// The pixels of the HUD's yellow in the rectangle (pixels, inclusive).
int YellowPixels(const Shot& shot, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
  int n = 0;
  for (uint32_t y = y1; y <= y2; ++y)
    for (uint32_t x = x1; x <= x2; ++x) n += shot.Near(x, y, kHudYellow);
  return n;
}

TEST(SampleFrame, AtTheWheelOfTheSampleTractorTheKeyHintBoxStandsAtTheTopLeft) {
  testing_support::TempDir scratch;
  const std::string input = SourceFile("tools/run-sample.events");
  ASSERT_FALSE(input.empty());
  Shot onFoot, driving;
  // The sample's first quest is left out: its messages stand in the HUD's
  // box at the top left until past the on-foot frame.
  const std::string error =
      RunTwice(scratch.path(), {input, kOnFootFrame, &onFoot, false}, {input, kAtTheWheelFrame, &driving, false});
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(driving.width, 1280u);
  ASSERT_EQ(onFoot.width, 1280u);
  const double unit = driving.height / 768.0;

  // The box's top edge: the 6 units above its top (52 units), and its left
  // edge: the 6 units left of it (36 units), both yellow (less a pixel at
  // each side for the rounding).
  const auto top = static_cast<uint32_t>(std::ceil((52 - 6) * unit)) + 1;
  const auto topEnd = static_cast<uint32_t>(52 * unit) - 2;
  const auto left = static_cast<uint32_t>(std::ceil((36 - 6) * unit)) + 1;
  const auto leftEnd = static_cast<uint32_t>(36 * unit) - 2;
  const auto boxLeft = static_cast<uint32_t>(36 * unit), boxTop = static_cast<uint32_t>(52 * unit);
  // The box holds at least the cruise, camera and lights lines: 3 rows.
  const auto edgeRight = boxLeft + static_cast<uint32_t>(120 * unit);
  const auto edgeBottom = boxTop + static_cast<uint32_t>(3 * 30 * unit);
  const int topArea = static_cast<int>((edgeRight - boxLeft + 1) * (topEnd - top + 1));
  const int leftArea = static_cast<int>((leftEnd - left + 1) * (edgeBottom - boxTop + 1));
  EXPECT_EQ(YellowPixels(driving, boxLeft, top, edgeRight, topEnd), topArea) << "the box's top edge is not yellow";
  EXPECT_EQ(YellowPixels(driving, left, boxTop, leftEnd, edgeBottom), leftArea) << "the box's left edge is not yellow";
  // On foot the label at the tractor: its box's yellow bottom border, a run
  // of 150 pixels or more in the middle of the screen.
  int longestRun = 0;
  for (uint32_t y = onFoot.height / 4; y < onFoot.height * 3 / 4; ++y)
    for (uint32_t x = onFoot.width / 4, run = 0; x < onFoot.width * 3 / 4; ++x) {
      run = onFoot.Near(x, y, kHudYellow) ? run + 1 : 0;
      longestRun = std::max(longestRun, static_cast<int>(run));
    }
  EXPECT_GE(longestRun, 150) << "no label at the tractor";
  // On foot the same places hold no box.
  EXPECT_LT(YellowPixels(onFoot, boxLeft, top, edgeRight, topEnd), topArea / 10) << "a box on foot";
  EXPECT_LT(YellowPixels(onFoot, left, boxTop, leftEnd, edgeBottom), leftArea / 10) << "a box on foot";
}

// The sample's second quest sends the player out past the stork's perch,
// 75 m north of the yard, once the first has ended: at frame 150 its
// waypoint stands over the perch, ahead and a little right of the view's
// centre, an orange glow with the distance above it in the HUD's yellow.
// Without the quests that part of the sky holds neither.
TEST(SampleFrame, TheQuestsWaypointShowsOverTheStorksPerchWithItsDistance) {
  testing_support::TempDir scratch;
  Shot withQuests, without;
  const std::string error =
      RunTwice(scratch.path(), {"", kShotFrame, &withQuests}, {"", kShotFrame, &without, false});
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(withQuests.width, 1280u);
  const auto glow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 120 && p[1] < 180 && p[2] < 40; };
  // The sky over the perch, above the villagers' diagnostic text: x 620..760,
  // y 270..352 of 1280 x 720.
  const uint32_t x1 = 620, y1 = 270, x2 = 760, y2 = 352;
  EXPECT_GE(Count(withQuests, x1, y1, x2, y2, glow), 20) << "no waypoint glow";
  EXPECT_GE(YellowPixels(withQuests, x1, y1, x2, y2), 15) << "no distance";
  EXPECT_EQ(Count(without, x1, y1, x2, y2, glow), 0);
  EXPECT_EQ(YellowPixels(without, x1, y1, x2, y2), 0);
}

// tests/fixtures/place_icons.events holds the right mouse button from
// game frame 100 to 160 with the player at the start: at frame 140 the
// highlight view shows the yard's fireplace, 27 units ahead on the left,
// with its orange icon at (358, 422) of the Low preset's 1280 x 720 and its
// box of the shadow colour right of it (it would leave the screen on the
// left); at frame 200, the button let go, neither is there.
constexpr uint32_t kHighlightFrame = 140, kReleasedFrame = 200;
constexpr std::array<int, 3> kHudShadow = {0x1e, 0x22, 0x25};

TEST(SampleFrame, HoldingTheRightButtonShowsTheFireplacesIconAndBoxAndLettingGoHidesThem) {
  testing_support::TempDir scratch;
  const std::string input = SourceFile("tests/fixtures/place_icons.events");
  ASSERT_FALSE(input.empty());
  Shot held, released;
  const std::string error =
      RunTwice(scratch.path(), {input, kHighlightFrame, &held}, {input, kReleasedFrame, &released});
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(held.width, 1280u);
  ASSERT_EQ(released.width, 1280u);
  const auto orange = [](const uint8_t* p) { return p[0] > 200 && p[1] > 120 && p[2] < 150; };
  const auto shadow = [](const uint8_t* p) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - kHudShadow[c]) > kTolerance) return false;
    return true;
  };
  // The icon's middle, 24 pixels a side; the box's part right of its title.
  EXPECT_GE(Count(held, 346, 410, 370, 434, orange), 100) << "no icon at the fireplace";
  EXPECT_LT(Count(released, 346, 410, 370, 434, orange), 5) << "the icon after the button was let go";
  const int area = 60 * 6;
  EXPECT_GE(Count(held, 680, 400, 739, 405, shadow), area * 9 / 10) << "no box beside the icon";
  EXPECT_LT(Count(released, 680, 400, 739, 405, shadow), area / 10) << "the box after the button was let go";
}

// tools/run-sample-store.events steps the player back from the start into
// the sample's agricultural store and opens its page with the place-use key:
// at frame 600 the page's frame stands over the live world (Low preset,
// 1280 x 720), titled with the place's name in capitals at its top left and
// closed by the accent-coloured bottom edge; at frame 400, before the page,
// the same places show the world.
constexpr uint32_t kBeforeStoreFrame = 400, kStorePageFrame = 600;

TEST(SampleFrame, TheAgriculturalStoresPageStandsInItsTitledFrameOverTheWorld) {
  testing_support::TempDir scratch;
  const std::string input = SourceFile("tools/run-sample-store.events");
  ASSERT_FALSE(input.empty());
  Shot before, page;
  const std::string error =
      RunTwice(scratch.path(), {input, kBeforeStoreFrame, &before, false}, {input, kStorePageFrame, &page, false});
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(page.width, 1280u);
  ASSERT_EQ(before.width, 1280u);
  const double unit = page.height / 768.0;
  const auto at = [unit](double units) { return static_cast<uint32_t>(units * unit); };
  // The frame: 450 units left and 345 right of the middle, its bottom edge
  // 6 x 1.5 units high from 695 down; its title bar 24 x 1.5 units above 68.5.
  const uint32_t left = 640 - at(450) + 4, right = 640 + at(345) - 4;
  const uint32_t edge = at(695) + at(4.5);
  const int edgeLength = static_cast<int>(right - left + 1);
  EXPECT_GE(YellowPixels(page, left, edge, right, edge), edgeLength * 9 / 10) << "no accent edge under the page";
  EXPECT_LT(YellowPixels(before, left, edge, right, edge), edgeLength / 10) << "an accent edge before the page";
  // The title's white letters, from 10 units right of the frame's left edge.
  const uint32_t titleTop = at(68.5 - 36) + 2, titleBottom = at(68.5) - 2;
  const auto white = [](const uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; };
  const uint32_t titleLeft = 640 - at(450) + at(10), titleRight = titleLeft + at(300);
  EXPECT_GE(Count(page, titleLeft, titleTop, titleRight, titleBottom, white), 400) << "no title in the bar";
  EXPECT_LT(Count(before, titleLeft, titleTop, titleRight, titleBottom, white), 40) << "white there before the page";
}

// tools/run-sample-map.events presses the map key at 3 s: at frame 300 the
// map page shows its header frame across the top (its yellow bottom edge
// 34 units down) over the world and, at its middle, the view centred on the start point
// where the player stands, his magenta map icon; the world frame of the
// same moment without the key has no such icon there. Around the icon lies
// the terrain seen from above, the green of its grass, where the world
// frame looks along the yard to the horizon and shows no green.
constexpr uint32_t kMapFrame = 300;

TEST(SampleFrame, TheMapKeyShowsTheMapPageWithThePlayersIconAtItsMiddle) {
  testing_support::TempDir scratch;
  const std::string input = SourceFile("tools/run-sample-map.events");
  ASSERT_FALSE(input.empty());
  Shot map, world;
  const std::string error = RunTwice(scratch.path(), {"", kMapFrame, &world}, {input, kMapFrame, &map});
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(map.width, 1280u);
  ASSERT_EQ(world.width, 1280u);
  const auto magenta = [](const uint8_t* p) { return p[0] > 180 && p[1] < 120 && p[2] > 160; };
  const uint32_t cx = map.width / 2, cy = map.height / 2;
  EXPECT_GE(Count(map, cx - 12, cy - 12, cx + 12, cy + 12, magenta), 200) << "no player icon at the map's middle";
  EXPECT_EQ(Count(world, cx - 12, cy - 12, cx + 12, cy + 12, magenta), 0) << "magenta in the world frame";
  // At zoom 2.5 the map shows 0.78 pixels a world unit: 180 pixels out from
  // the middle lie inside the terrain's 320 units; the icons stay within 60
  // but for a few small ones.
  const auto green = [](const uint8_t* p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10; };
  const auto ring = [&](const Shot& shot) {
    return Count(shot, cx - 180, cy - 180, cx + 180, cy + 180, green) -
           Count(shot, cx - 60, cy - 60, cx + 60, cy + 60, green);
  };
  constexpr int kRingPixels = 361 * 361 - 121 * 121;
  EXPECT_GE(ring(map), kRingPixels * 6 / 10) << "no terrain from above around the player";
  EXPECT_LT(ring(world), kRingPixels / 100) << "green in the world frame";
  // The header frame's yellow bottom edge: 6 units from 34 units down.
  const auto edge = static_cast<uint32_t>(34 * map.height / 768.0) + 2;
  const int row = static_cast<int>(map.width) - 200;
  EXPECT_GE(YellowPixels(map, 100, edge - 1, map.width - 101, edge), 2 * row * 9 / 10) << "no header";
  // Its title bar (from 10 to 28 units down, between the title and the
  // money) covers what the world frame shows there.
  int differing = 0, band = 0;
  for (auto y = static_cast<uint32_t>(12 * map.height / 768.0); y < static_cast<uint32_t>(26 * map.height / 768.0); ++y)
    for (uint32_t x = 300; x < 900; ++x, ++band) {
      const uint8_t *a = map.At(x, y), *b = world.At(x, y);
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
      differing += worst > kTolerance;
    }
  EXPECT_GT(differing, band * 8 / 10) << "the title bar is not over the world";
}

// tools/run-sample-statistics.events clicks the tab panel's statistics
// button at 5 s: at frame 390 the statistics page's panel stands in the
// middle, its two columns parted by a yellow bar (4 units wide about the
// screen's middle, from 86 to 650 units down) and its bottom edge yellow
// (6 units from 710 down, from 512 - 527 to 512 + 527 units across).
constexpr uint32_t kStatisticsFrame = 390;

TEST(SampleFrame, TheTabPanelsStatisticsButtonShowsTheStatisticsPanel) {
  testing_support::TempDir scratch;
  const std::string input = SourceFile("tools/run-sample-statistics.events");
  ASSERT_FALSE(input.empty());
  Shot shot;
  std::string error;
  ASSERT_TRUE(RunSample(scratch / "statistics", "", input, shot, error, kStatisticsFrame, true)) << error;
  ASSERT_EQ(shot.width, 1280u);
  const double unit = shot.height / 768.0;
  const uint32_t middle = shot.width / 2;
  const auto barTop = static_cast<uint32_t>(100 * unit), barBottom = static_cast<uint32_t>(640 * unit);
  const int bar = static_cast<int>(barBottom - barTop + 1);
  EXPECT_GE(YellowPixels(shot, middle - 1, barTop, middle, barBottom), 2 * bar * 9 / 10)
      << "no bar between the columns";
  EXPECT_LT(YellowPixels(shot, middle - 40, barTop, middle - 30, barBottom), bar / 10) << "the bar is wider";
  const auto edge = static_cast<uint32_t>(712 * unit);
  const auto left = static_cast<uint32_t>(middle - 500 * unit), right = static_cast<uint32_t>(middle + 500 * unit);
  const int across = static_cast<int>(right - left + 1);
  EXPECT_GE(YellowPixels(shot, left, edge, right, edge + 1), 2 * across * 9 / 10) << "no bottom edge";
}

}  // namespace
