// D3DMain: the video settings file, the adapter and mode choice, device
// creation and its failures, and the frame render.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/core/console.h"
#include "engine/core/program.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "platform/os/thread.h"
#include "render/d3dmain.h"
#include "render/shader_effects.h"
#include "tests/render/render_fixture.h"

using render_testing::RenderTest;

namespace {

// --- video.cfg ---
class VideoFile : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // The user folder points into the test's own game directory, and the placeholder file makes
    // sure that its save folder exists before any settings are written.
    g_UserFolder = game / "user";
    game.Write("user/save/.keep", "");
  }
  std::string UserFile() const { return game.Read("user/save/video.cfg"); }
};

// Reads a value at any byte offset of the file. Fields such as the float at 66 are not aligned, so
// the bytes are copied instead of read through a cast pointer. The offset is not checked, so the
// caller must know that the string is long enough.
template <typename T>
T At(const std::string& bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

}  // namespace

TEST_F(VideoFile, NoFileGivesTheHighPresetAndWritesSeventySevenBytes) {
  // The load reports false because there was nothing to read, but by then it has filled in the
  // defaults and written them out, which is why UserFile finds a file below.
  EXPECT_FALSE(g_D3DMain.LoadVideoSettings());
  const VideoSettings& s = g_D3DMain.m_VideoSettings;
  EXPECT_EQ(s.ScreenWidth, 0);
  EXPECT_EQ(s.ScreenHeight, 0);
  EXPECT_FLOAT_EQ(s.QualitySlider, 1.0f);
  EXPECT_TRUE(s.HighPresetFlag);
  EXPECT_EQ(s.TextureDetailA, 2);
  EXPECT_EQ(s.DrawShadows, 2);
  const std::string file = UserFile();
  // The size is asserted, not just expected, because the reads below go by fixed offsets up to 75.
  ASSERT_EQ(file.size(), kVideoSettingsBytes);
  EXPECT_EQ(At<int32_t>(file, 0), 20);
  EXPECT_EQ(At<int32_t>(file, 4), 0);
  EXPECT_EQ(At<uint8_t>(file, 39), 2);        // DrawShadows
  EXPECT_EQ(At<int32_t>(file, 50), 2);        // VegetationDetail
  EXPECT_EQ(At<uint8_t>(file, 54), 0);        // reserved
  EXPECT_FLOAT_EQ(At<float>(file, 66), 1.0f); // QualitySlider
  EXPECT_EQ(At<int32_t>(file, 70), 1);        // one option follows
  EXPECT_EQ(At<uint8_t>(file, 75), 1);        // VSync
}

TEST_F(VideoFile, WrittenSettingsReadBackAndOutOfRangeValuesAreKeptInRange) {
  // This is a reference to the live settings, so the same name shows the values before the save,
  // after the reset and after the load.
  VideoSettings& s = g_D3DMain.m_VideoSettings;
  // A slider of -1 stands for no preset, so the load keeps the single values. A slider such as 0.2
  // makes it apply the matching preset, as a later test shows.
  s.QualitySlider = -1.0f;
  s.DrawShadows = 9;
  s.AOEnable = 7;
  s.VegetationDetail = -3;
  s.Windowed = 1;
  s.InvertMouse = true;
  s.VSync = false;
  s.DetailedRain = false;
  // The saved size comes from the selected mode and comes back as ScreenWidth and ScreenHeight.
  g_D3DMain.m_nSelectedWidth = 1600;
  g_D3DMain.m_nSelectedHeight = 900;
  g_D3DMain.SaveVideoSettings();
  // Clears the settings so that what is checked below can only have come from the file.
  s = VideoSettings{};
  EXPECT_TRUE(g_D3DMain.LoadVideoSettings());
  EXPECT_EQ(s.ScreenWidth, 1600);
  EXPECT_EQ(s.ScreenHeight, 900);
  // Values above the range drop to its top: 9 shadows become 3, and 7 for the occlusion becomes 2.
  EXPECT_EQ(s.DrawShadows, 3);
  EXPECT_EQ(s.AOEnable, 2);
  EXPECT_EQ(s.VegetationDetail, 2);  // negative counts as a large unsigned value
  EXPECT_EQ(s.Windowed, 1);
  EXPECT_TRUE(s.InvertMouse);
  EXPECT_FALSE(s.VSync);
  // DetailedRain was false when the file was saved and still comes back true, so this switch does
  // not survive the round trip.
  EXPECT_TRUE(s.DetailedRain);
}

TEST_F(VideoFile, AnotherVersionIsReplacedByDefaults) {
  g_D3DMain.SaveVideoSettings();
  std::string file = UserFile();
  // The version is a little-endian 32-bit number, so changing its lowest byte turns 20 into 19.
  file[0] = 19;
  file[4] = 0x40;  // a width that must not survive
  game.Write("user/save/video.cfg", file);
  EXPECT_FALSE(g_D3DMain.LoadVideoSettings());
  EXPECT_EQ(g_D3DMain.m_VideoSettings.ScreenWidth, 0);
  // The rejected file is replaced on disk as well, and the next start finds the current version.
  EXPECT_EQ(At<int32_t>(UserFile(), 0), 20);
}

// Older builds wrote no options after the count, or a count of 0.
TEST_F(VideoFile, OlderFilesWithoutTheOptionsStillLoad) {
  // Turned on so that the full file holds it. Reading false later proves that the option bytes
  // were left alone and that the live value was reset too.
  g_D3DMain.m_VideoSettings.InvertMouse = true;
  g_D3DMain.SaveVideoSettings();
  const std::string full = UserFile();
  std::string noCount = full;
  noCount[70] = 0;
  // The first variant ends right after the count at bytes 70 to 73, so the count promises an
  // option that is not there. The second still has bytes 74 and 75, but a count of 0 says to
  // ignore them.
  const std::string variants[] = {full.substr(0, 74), noCount.substr(0, 76)};
  for (const std::string& file : variants) {
    game.Write("user/save/video.cfg", file);
    EXPECT_TRUE(g_D3DMain.LoadVideoSettings()) << file.size();
    EXPECT_FALSE(g_D3DMain.m_VideoSettings.InvertMouse) << file.size();
  }
  game.Write("user/save/video.cfg", full.substr(0, 40));  // cut short: not a settings file
  EXPECT_FALSE(g_D3DMain.LoadVideoSettings());
}

TEST_F(VideoFile, TheFileBesideTheProgramIsReadWhenThereIsNoUserFile) {
  g_D3DMain.m_VideoSettings.Windowed = 1;
  g_D3DMain.m_VideoSettings.QualitySlider = 0.2f;
  g_UserFolder.clear();  // writes beside the program
  game.Write("save/.keep", "");
  g_D3DMain.SaveVideoSettings();
  ASSERT_EQ(game.Read("save/video.cfg").size(), kVideoSettingsBytes);
  // The user folder is set again but holds no video.cfg, so the load has to fall back to the file
  // saved beside the program.
  g_UserFolder = game / "user";
  g_D3DMain.m_VideoSettings = VideoSettings{};
  EXPECT_TRUE(g_D3DMain.LoadVideoSettings());
  EXPECT_EQ(g_D3DMain.m_VideoSettings.Windowed, 1);
  EXPECT_EQ(g_D3DMain.m_VideoSettings.TerrainDetail, -1);  // the low preset of 0.2
}

// The edges belong to the lower tier: 0.33 is still low and 0.67 still middle. ObjectDistanceLevel
// runs the other way from the detail levels, 2 for the low tier and 0 for the high one.
TEST(QualityPreset, TiersAndTheirEdges) {
  struct Case {
    float q;
    int32_t vegetation, terrain, objectDistance;
    bool blooms, birds;
  };
  const Case cases[] = {{0.0f, 0, -1, 2, false, false},
                        {0.33f, 0, -1, 2, false, false},
                        {0.5f, 1, 0, 1, true, false},
                        {0.67f, 1, 0, 1, true, false},
                        {1.0f, 2, 1, 0, true, true}};
  for (const Case& c : cases) {
    // Each case gets a new D3DMain, so no setting can be left over from the tier before.
    D3DMain d;
    d.ApplyQualityPreset(c.q);
    const VideoSettings& s = d.m_VideoSettings;
    EXPECT_EQ(s.VegetationDetail, c.vegetation) << c.q;
    EXPECT_EQ(s.VegetationDetail2, c.vegetation) << c.q;
    EXPECT_EQ(s.TerrainDetail, c.terrain) << c.q;
    EXPECT_EQ(s.ObjectDistanceLevel, c.objectDistance) << c.q;
    EXPECT_EQ(s.DrawBlooms, c.blooms) << c.q;
    EXPECT_EQ(s.DrawBirds, c.birds) << c.q;
    EXPECT_FLOAT_EQ(s.QualitySlider, c.q);
  }
  D3DMain d;
  // A value above 1 is no preset, and the slider then stores -1 instead of the value given.
  d.ApplyQualityPreset(1.5f);
  EXPECT_FLOAT_EQ(d.m_VideoSettings.QualitySlider, -1.0f);
}

// --- adapters and modes ---
namespace {

// Builds an adapter for the simulated platform. The megabytes are widened to 64 bits before the
// shift, because 4096 << 20 is 2^32 and would not fit in 32 bits. An adapter without an output has
// no modes at all.
gpu::AdapterConfig Adapter(const char* name, uint32_t mb, bool output,
                           std::vector<std::pair<uint32_t, uint32_t>> modes = {{1280, 720}, {1920, 1080}}) {
  gpu::AdapterConfig a;
  a.description = name;
  a.dedicatedVideoMemory = uint64_t{mb} << 20;
  if (output) {
    gpu::OutputConfig o;
    for (auto [w, h] : modes) o.modes.push_back({w, h, {60, 1}, gpu::Format::R8G8B8A8_UNORM});
    a.outputs.push_back(o);
  }
  return a;
}

class Device : public RenderTest {};

}  // namespace

TEST_F(Device, TheLargestAdapterWithAnOutputIsChosen) {
  gpu::PlatformConfig config;
  // Both have the same memory, and the first one is kept as the largest on a tie. It has no
  // output, though, so the second is the one used, and the two descriptions differ.
  config.adapters = {Adapter("first", 4096, false), Adapter("second", 4096, true)};
  gpu::ConfigurePlatform(config);
  ASSERT_EQ(StartDevice(), S_OK);
  EXPECT_TRUE(Logged("Selected adapter #1: second"));
  EXPECT_STREQ(g_D3DMain.m_szLargestAdapterDescription, "first");
  EXPECT_FALSE(g_D3DMain.FastRender);
  EXPECT_EQ(g_D3DMain.m_nDedicatedMemoryMB, 4096u);
}

TEST_F(Device, LittleMemorySwitchesToFastRender) {
  gpu::PlatformConfig config;
  // The headless adapter has more memory but nothing to show a picture on. The small one is taken,
  // and BetterAdapterIdle records that a stronger one is left unused.
  config.adapters = {Adapter("small", 512, true), Adapter("headless", 8192, false)};
  gpu::ConfigurePlatform(config);
  ASSERT_EQ(StartDevice(), S_OK);
  EXPECT_TRUE(Logged("Switching to fast render"));
  EXPECT_TRUE(g_D3DMain.FastRender);
  EXPECT_TRUE(g_D3DMain.BetterAdapterIdle);
  EXPECT_STREQ(g_D3DMain.m_szAdapterDescription, "small");

  gpu::PlatformConfig edge;
  // Exactly the limit is still enough: only memory below kFastRenderBelowMB switches to fast
  // render.
  edge.adapters = {Adapter("edge", kFastRenderBelowMB, true)};
  gpu::ConfigurePlatform(edge);
  D3DMain other;
  other.m_VideoSettings.Windowed = 1;
  ASSERT_EQ(other.InitDevice(), S_OK);
  EXPECT_FALSE(other.FastRender);
  // This D3DMain is a local object beside the global one, so the test releases its device itself.
  other.ReleaseDevice();
}

TEST_F(Device, ModesBelow1024x720AndRepeatsAreDroppedAndTheRequestOrTheLastIsUsed) {
  gpu::PlatformConfig config;
  // Of the five modes 800x600 is too small and the second 1280x720 is a repeat, which leaves
  // three. The requested 1920x1080 is not among them, so the last, 1600x900 at index 2, is taken.
  config.adapters = {Adapter("a", 2048, true, {{800, 600}, {1024, 768}, {1280, 720}, {1280, 720}, {1600, 900}})};
  gpu::ConfigurePlatform(config);
  g_D3DMain.m_VideoSettings.Windowed = 0;
  g_D3DMain.m_VideoSettings.ScreenWidth = 1920;  // not listed
  g_D3DMain.m_VideoSettings.ScreenHeight = 1080;
  os::WindowClass wc;
  wc.procedure = os::DefWindowProc;
  wc.className = "Full";
  os::RegisterClassEx(wc);
  // The test makes its own window and calls InitDevice directly, with the window handle set first.
  g_hWnd = os::CreateWindowEx(0, "Full", "Full", os::WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(g_D3DMain.InitDevice(), S_OK);
  ASSERT_EQ(g_D3DMain.m_nModes, 3u);
  EXPECT_STREQ(g_D3DMain.m_Modes[0].text, "1024x768");
  EXPECT_STREQ(g_D3DMain.m_Modes[2].text, "1600x900");
  EXPECT_EQ(g_D3DMain.m_nCurrentMode, 2);
  EXPECT_EQ(g_D3DMain.ScreenWidth, 1600);
  EXPECT_EQ(g_D3DMain.m_nSelectedWidth, 1600);
  // The scale is relative to a width of 1024, so 1600 gives 1.5625.
  EXPECT_FLOAT_EQ(g_D3DMain.ScaleX, 1600.0f / 1024.0f);
  EXPECT_TRUE(Logged("FULL SCREEN"));
  bool fullscreen = false;
  g_D3DMain.g_pSwapChain->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_TRUE(fullscreen);
}

TEST_F(Device, WindowedTheBackBufferHasTheClientSize) {
  // In a window the requested mode does not decide the size of the back buffer, but it must not be
  // lost either, or the next save would write the window's size to the file.
  g_D3DMain.m_VideoSettings.ScreenWidth = 1920;
  g_D3DMain.m_VideoSettings.ScreenHeight = 1080;
  ASSERT_EQ(StartDevice(800, 600), S_OK);
  EXPECT_EQ(g_D3DMain.ScreenWidth, 800);
  EXPECT_EQ(g_D3DMain.ScreenHeight, 600);
  EXPECT_EQ(g_D3DMain.m_nSelectedWidth, 1920);  // the menu keeps what the file asked for
  gpu::SwapChainDesc desc;
  g_D3DMain.g_pSwapChain->GetDesc(&desc);
  EXPECT_EQ(desc.bufferCount, 2u);
  EXPECT_EQ(desc.bufferDesc.width, 800u);
  EXPECT_EQ(desc.flags, 0u);
  EXPECT_EQ(g_D3DMain.m_FeatureLevel, gpu::FeatureLevel::Level_11_1);
  for (int i = 0; i < static_cast<int>(Sampler::Count); ++i) EXPECT_NE(g_D3DMain.m_pSamplers[i], nullptr);
}

TEST_F(Device, AnOlderRuntimeGetsFeatureLevel11_0) {
  gpu::PlatformConfig config = gpu::DefaultPlatform();
  config.runtimeKnowsLevel11_1 = false;
  gpu::ConfigurePlatform(config);
  ASSERT_EQ(StartDevice(), S_OK);
  EXPECT_EQ(g_D3DMain.m_FeatureLevel, gpu::FeatureLevel::Level_11_0);
  // Falling back to the lower feature level is not a failed driver type, so nothing about type 0
  // may appear in the log.
  EXPECT_FALSE(Logged("FAILED device for driver type 0"));
}

TEST_F(Device, ADeviceThatFailsThreeTimesEndsTheProgram) {
  // Device creation is tried once for each of the driver types 0, 1 and 2, so three failures in a
  // row use up every try and end the program.
  gpu::FailNth(gpu::Fault::Device, 1, 3);
  EXPECT_TRUE(FAILED(StartDevice()));
  for (const char* line : {"FAILED device for driver type 0", "FAILED device for driver type 1",
                           "FAILED device for driver type 2"})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_TRUE(Engine.m_bQuit);
  EXPECT_STREQ(Engine.m_szQuitMessage,
               "Failed to create DirectX11 g_pd3dDevice!\n Make sure you have proper video hardware, Windows 7/8 or "
               "better\n and latest drivers and DirectX installed!");
}

TEST_F(Device, TwoFailuresThenADevice) {
  // The third try succeeds, and neither the two logged failures nor their number may leave the
  // quit flag set.
  gpu::FailNth(gpu::Fault::Device, 1, 2);
  EXPECT_EQ(StartDevice(), S_OK);
  EXPECT_TRUE(Logged("FAILED device for driver type 1"));
  EXPECT_FALSE(Logged("FAILED device for driver type 2"));
  EXPECT_FALSE(Engine.m_bQuit);
}

TEST_F(Device, NoAdapterEndsTheProgramWithItsText) {
  gpu::ConfigurePlatform(gpu::PlatformConfig{});
  EXPECT_TRUE(FAILED(StartDevice()));
  EXPECT_TRUE(Logged("Scanning adapters."));
  EXPECT_STREQ(Engine.m_szQuitMessage,
               "Failed to properly select video adapter.\nCheck if your system and hardware properly support "
               "DirectX11,\n and if they do - install latest drivers.");
  // No device may exist after this, since the adapter choice fails before one is created.
  EXPECT_EQ(g_D3DMain.g_pd3dDevice, nullptr);
}

TEST_F(Device, DepthTargetFailuresEndTheProgramAndAFailedDepthViewIsLogged) {
  gpu::FailNth(gpu::Fault::Texture, 1);
  EXPECT_TRUE(FAILED(StartDevice()));
  // Searching backwards from position 0 can only match at the start, so this checks how the
  // message begins and leaves the rest open.
  EXPECT_EQ(std::string(Engine.m_szQuitMessage).rfind("Failed to create DirectX11 Depth Stencil!", 0), 0u);
}

TEST_F(Device, AFailedDepthShaderViewIsLoggedAndReturned) {
  gpu::FailNth(gpu::Fault::View, 3);  // back-buffer view, depth view, then the shader view
  EXPECT_TRUE(FAILED(StartDevice()));
  EXPECT_TRUE(Logged("Failed to create D3DMain g_pSRView!"));
  // Here the caller learns of the failure from the returned code alone: unlike a failed depth
  // texture, it sets no quit message.
  EXPECT_FALSE(Engine.m_bQuitMessage);
}

TEST_F(Device, ASamplerFailureIsOnlyLogged) {
  // The fourth state object created is the anisotropic sampler. Its slot stays null while the
  // device start succeeds, so users of GetSampler can get null.
  gpu::FailNth(gpu::Fault::State, 4);
  EXPECT_EQ(StartDevice(), S_OK);
  EXPECT_TRUE(Logged("Failed to create Anisotropic Sampler"));
  EXPECT_EQ(g_D3DMain.GetSampler(Sampler::Anisotropic), nullptr);
}
