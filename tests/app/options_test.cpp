/*
 * Feeds argument lists to ParseOptions as a command line would and checks the AppOptions it fills
 * or the error text it gives. The tests share one helper that supplies the program's name; each
 * parse starts from a fresh AppOptions, so no setting carries over from an earlier one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {
// Takes the list by value, so adding the name leaves the caller's list as it was.
bool Parse(std::vector<const char*> args, AppOptions& o, std::string& error) {
  // Fills the argv[0] place: {"--frames"} becomes a count of 2 with the option at index 1. Unlike
  // main's argv, no null pointer follows the last entry, so the parser must stop by the count.
  args.insert(args.begin(), "tillholm");
  return ParseOptions(static_cast<int>(args.size()), args.data(), o, error);
}
}  // namespace

TEST(Options, EveryOption) {
  AppOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--game", "g", "--frames", "300", "--fixed-step", "--input", "in.txt", "--appdata", "a",
                     "--audio-out", "mix.wav", "--frame-stats"},
                    o, error));
  EXPECT_EQ(o.game, "g");
  EXPECT_EQ(o.frames, 300);
  EXPECT_TRUE(o.fixedStep);
  EXPECT_EQ(o.input, "in.txt");
  EXPECT_EQ(o.appdata, "a");
  EXPECT_EQ(o.audioOut, "mix.wav");
  EXPECT_TRUE(o.frameStats);
  // From here on, options that were not given must keep their defaults.
  EXPECT_FALSE(o.help);
  EXPECT_TRUE(o.screenshot.empty());
  EXPECT_FALSE(o.recordOnly);
  EXPECT_FALSE(o.window);
  EXPECT_FALSE(o.headless);
}

TEST(Options, TheGpuDeviceIsNamedOnRequest) {
  AppOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--gpu-device"}, o, error));
  EXPECT_TRUE(o.gpuDevice);
  EXPECT_FALSE(o.frameStats);
}

TEST(Options, AWindowOrHeadlessIsAskedForOnce) {
  AppOptions window, headless;
  std::string error;
  ASSERT_TRUE(Parse({"--window"}, window, error));
  EXPECT_TRUE(window.window);
  EXPECT_FALSE(window.headless);
  ASSERT_TRUE(Parse({"--headless"}, headless, error));
  EXPECT_TRUE(headless.headless);
  EXPECT_FALSE(headless.window);
}

TEST(Options, AScreenshotShowsFrame60UnlessAnotherIsNamed) {
  AppOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--screenshot", "f.png"}, o, error));
  EXPECT_EQ(o.screenshot, "f.png");
  EXPECT_EQ(o.screenshotFrame, 60);
  AppOptions other;
  // The frame comes before the screenshot it belongs to, so whether --screenshot is missing can be
  // judged only after the last argument.
  ASSERT_TRUE(Parse({"--screenshot-frame", "7", "--screenshot", "g.png", "--record-only"}, other, error));
  EXPECT_EQ(other.screenshotFrame, 7);
  EXPECT_TRUE(other.recordOnly);
}

TEST(Options, BadOptionsAreRefusedWithAMessage) {
  // An empty value counts as missing, while "-3" is read as the value of --frames, not as another
  // option.
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--what"}, "unknown option \"--what\""},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "ten"}, "--frames takes a positive whole number, not \"ten\""},
      {{"--frames", "-3"}, "--frames takes a positive whole number, not \"-3\""},
      {{"--frames", "0"}, "--frames takes a positive whole number, not \"0\""},
      {{"--game", ""}, "--game needs a value"},
      {{"--appdata"}, "--appdata needs a value"},
      {{"--screenshot"}, "--screenshot needs a value"},
      {{"--screenshot", "f.png", "--screenshot-frame", "0"}, "--screenshot-frame takes a positive whole number, not \"0\""},
      {{"--screenshot-frame", "5"}, "--screenshot-frame needs --screenshot"},
      {{"--audio-out"}, "--audio-out needs a value"},
      {{"--window", "--headless"}, "--window and --headless exclude each other"},
  };
  for (const Case& c : cases) {
    AppOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, o, error));
    // The whole text is compared, so rewording a message means changing its case too.
    EXPECT_EQ(error, c.message);
  }
}

TEST(Options, Help) {
  AppOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--help"}, o, error));
  EXPECT_TRUE(o.help);
  EXPECT_NE(std::string(UsageText()).find("--fixed-step"), std::string::npos);
}
