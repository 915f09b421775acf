// The frame render: its order, the worker hand-overs under 1 ms try-locks,
// the present, the map counter; and the program's way out when no device
// can be made.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/frame/winmain.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "platform/os/env.h"
#include "platform/os/thread.h"
#include "platform/os/window.h"
#include "player/action.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/shader_effects.h"
#include "tests/render/render_fixture.h"
#include "ui/menu.h"
#include "ui/panel.h"

using render_testing::RenderTest;

namespace {

class Frame : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_EQ(StartDevice(640, 480), S_OK);
  }
  void TearDown() override {
    for (WorkerHandOver* h : {&g_D3DMain.m_TerrainHandOver, &g_D3DMain.m_GrassHandOver, &g_D3DMain.m_GreenhouseHandOver}) {
      if (h->mutex) os::CloseHandle(h->mutex);
      *h = WorkerHandOver{};
    }
    RenderTest::TearDown();
  }
  // The frame's traces, in the order they were logged.
  std::vector<std::string> Traces() const {
    std::vector<std::string> traces;
    for (const std::string& line : Log())
      if (line.find("Render") != std::string::npos || line.find("render block") != std::string::npos ||
          line.find("Present") != std::string::npos)
        traces.push_back(line);
    return traces;
  }
};

}  // namespace

TEST_F(Frame, ClearsToGreyAndPresentsInTheOrderOfItsTraces) {
  g_Settings.Debug = 1;
  g_D3DMain.ResetFrameCounters();
  g_D3DMain.Render();
  const gpu::Record& record = gpu::GetRecord();
  EXPECT_EQ(record.presents, 1u);
  const gpu::FrameRecord& frame = record.lastFrame;
  ASSERT_EQ(frame.clears.size(), 2u);
  EXPECT_FLOAT_EQ(frame.clears[0].color[0], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(frame.clears[0].color[3], 1.0f);
  EXPECT_TRUE(frame.clears[1].depthStencil);
  EXPECT_EQ(frame.clears[1].flags, gpu::CLEAR_DEPTH);
  EXPECT_FLOAT_EQ(frame.clears[1].depth, 1.0f);
  EXPECT_TRUE(frame.draws.empty());  // no world, no menu drawing yet

  EXPECT_EQ(Traces(), (std::vector<std::string>{"*** D3DMain::Render klatka 1", "D3DMain::Render inside",
                                                "Before main render block", "After main render block",
                                                "Before MainGame.Render()",
                                                "After MainGame.Render(), jest Global.Debug.Debug",
                                                "After Console.Render()",
                                                "*** Before   g_pSwapChain->Present( 0, 0 );",
                                                "*** After   g_pSwapChain->Present( 0, 0 );",
                                                "*** exit D3DMain::Render klatka 1"}));
  gpu::Viewport viewport;
  uint32_t count = 1;
  g_D3DMain.g_pImmediateContext->RSGetViewports(&count, &viewport);
  EXPECT_EQ(viewport, (gpu::Viewport{0, 0, 640, 480, 0, 1}));
}

// The open menu draws the 2D layer in place of the game's.
TEST_F(Frame, WithTheMenuOpenTheGameLayerIsNotDrawn) {
  g_Settings.Debug = 1;
  Menu.m_bActive = true;
  g_D3DMain.Render();
  for (const std::string& line : Traces()) EXPECT_EQ(line.find("MainGame.Render"), std::string::npos) << line;
}

// A windowed frame never waits for vertical sync: the setting reads off
// after the first frame, even when the settings file had it on. In full
// screen it is kept and the present waits.
TEST_F(Frame, WindowedFramesClearVSyncAndPresentWithoutIt) {
  g_D3DMain.m_VideoSettings.VSync = true;
  g_D3DMain.Render();
  EXPECT_EQ(gpu::GetRecord().lastFrame.present.syncInterval, 0u);
  EXPECT_FALSE(g_D3DMain.m_VideoSettings.VSync);
  g_D3DMain.m_VideoSettings.Windowed = false;
  g_D3DMain.m_VideoSettings.VSync = true;
  g_D3DMain.Render();
  EXPECT_EQ(gpu::GetRecord().lastFrame.present.syncInterval, 1u);
  EXPECT_TRUE(g_D3DMain.m_VideoSettings.VSync);
  g_D3DMain.m_VideoSettings.Windowed = true;
}

// Before its scene the frame render runs the engine's camera hook: an
// object pair holds the camera at the first, looking at the second.
TEST_F(Frame, TheCameraFollowsTheObjectPairBeforeTheScene) {
  HOBJECT eye = &Engine.m_Objects[FIRST_SKINNED_SLOT - 1];
  HOBJECT barn = &Engine.m_Objects[FIRST_SKINNED_SLOT - 2];
  eye->bUsed = barn->bUsed = true;
  eye->position = {0, 2, 0};
  barn->position = {50, 2, 0};
  Engine.SetCameraObject(eye, barn);
  g_D3DMain.Render();
  EXPECT_TRUE(Engine.m_bCameraTiedToObject);
  EXPECT_EQ(Camera.m_vPosition.y, 2.0f);
  EXPECT_NEAR(Camera.m_vForward.x, 1.0f, 1e-6f) << "looking along +x at the barn";
  Engine.SetCameraObject(nullptr, nullptr);
  eye->bUsed = barn->bUsed = false;
}

// The engine objects' view matrices are taken from the camera the frame
// follows (the object pair's), before the scene.
TEST_F(Frame, ObjectsDrawnInThePassGetTheFramesViewMatrices) {
  HOBJECT eye = &Engine.m_Objects[FIRST_SKINNED_SLOT - 1];
  HOBJECT barn = &Engine.m_Objects[FIRST_SKINNED_SLOT - 2];
  eye->bUsed = barn->bUsed = true;
  eye->position = {0, 2, 0};
  barn->position = {50, 2, 0};
  barn->world = math::MatrixTranslation(50, 2, 0);
  barn->bDrawnInPass = true;
  Engine.SetCameraObject(eye, barn);
  g_D3DMain.Render();
  const math::Float4 seen = math::Vector4Transform({0, 0, 0, 1}, barn->worldView);
  EXPECT_NEAR(seen.x, 0.0f, 1e-4f);
  EXPECT_NEAR(seen.y, 0.0f, 1e-4f);
  EXPECT_NEAR(seen.z, 50.0f, 1e-4f) << "50 ahead of the eye";
  Engine.SetCameraObject(nullptr, nullptr);
  *eye = StrObject{};
  *barn = StrObject{};
}

TEST_F(Frame, MapAndCopyIsCountedAndPublishedAndSkipsEmptyCalls) {
  gpu::Buffer* buffer = nullptr;
  ASSERT_EQ(g_D3DMain.CreateVertexBuffer(16, &buffer, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE), S_OK);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  const float data[4] = {1, 2, 3, 4};
  g_D3DMain.ResetFrameCounters();
  g_D3DMain.MapAndCopy(context, buffer, data, sizeof data, "test");
  g_D3DMain.MapAndCopy(context, nullptr, data, sizeof data, "test");
  g_D3DMain.MapAndCopy(context, buffer, data, 0, "test");
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, 1u);
  g_D3DMain.Render();
  float published = -1;
  ASSERT_TRUE(Console.GetVariable("NumMapAndCopyThisFrame", published));
  EXPECT_FLOAT_EQ(published, 1.0f);
  g_D3DMain.ResetFrameCounters();
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, 0u);

  // A buffer the CPU cannot write is refused and logged with its label.
  gpu::Buffer* fixed = nullptr;
  ASSERT_EQ(g_D3DMain.CreateIndexBuffer(16, &fixed, gpu::Usage::Default, 0), S_OK);
  g_D3DMain.MapAndCopy(context, fixed, data, sizeof data, "fixed");
  g_D3DMain.MapAndCopy(context, fixed, data, sizeof data, nullptr);
  EXPECT_TRUE(Logged("D3DMain::MapAndCopy FAILED to Map pBuffer fixed"));
  EXPECT_TRUE(Logged("D3DMain::MapAndCopy FAILED to Map pBuffer!"));
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, 0u);
  void* mapped = nullptr;
  EXPECT_EQ(g_D3DMain.MapDiscard(context, nullptr, &mapped), -1);
  EXPECT_LT(g_D3DMain.MapDiscard(context, fixed, &mapped), 0);
  EXPECT_EQ(mapped, nullptr);
  SafeRelease(&buffer);
  SafeRelease(&fixed);
}

TEST_F(Frame, EveryHundredthFrameDeletesTheMapLog) {
  game.Write("!MapAndCopy.txt", "x");
  Engine.m_nFrame = 98;
  g_D3DMain.ResetFrameCounters();
  EXPECT_TRUE(game.Exists("!MapAndCopy.txt"));
  g_D3DMain.ResetFrameCounters();
  EXPECT_EQ(Engine.m_nFrame, 100u);
  EXPECT_FALSE(game.Exists("!MapAndCopy.txt"));
}

// A worker that holds its lock delays the upload to a later frame; the
// frame itself goes on within the 1 ms wait.
TEST_F(Frame, AWorkerHoldingItsLockGetsItsResultTakenNextFrame) {
  int uploads = 0;
  bool ready = true;
  WorkerHandOver& grass = g_D3DMain.m_GrassHandOver;
  grass.mutex = os::CreateMutex(false);
  grass.pending = [&] { return ready; };
  grass.upload = [&] {
    ++uploads;
    ready = false;
  };
  std::atomic<bool> held{false}, done{false};
  std::thread worker([&] {
    os::WaitForSingleObject(grass.mutex, os::INFINITE_WAIT);
    held = true;
    while (!done) std::this_thread::yield();
    os::ReleaseMutex(grass.mutex);
  });
  while (!held) std::this_thread::yield();
  g_D3DMain.Render();
  EXPECT_EQ(uploads, 0);
  EXPECT_EQ(gpu::GetRecord().presents, 1u);
  done = true;
  worker.join();
  g_D3DMain.Render();
  EXPECT_EQ(uploads, 1);
  g_D3DMain.Render();  // nothing pending: no upload
  EXPECT_EQ(uploads, 1);
}

TEST_F(Frame, HandOversRunInTheOrderTerrainGrassGreenhouses) {
  std::vector<std::string> order;
  auto setUp = [&](WorkerHandOver& h, const char* name) {
    h.mutex = os::CreateMutex(false);
    h.pending = [] { return true; };
    h.upload = [&order, name] { order.push_back(name); };
  };
  setUp(g_D3DMain.m_GreenhouseHandOver, "greenhouses");
  setUp(g_D3DMain.m_TerrainHandOver, "terrain");
  setUp(g_D3DMain.m_GrassHandOver, "grass");
  g_D3DMain.Render();
  EXPECT_EQ(order, (std::vector<std::string>{"terrain", "grass", "greenhouses"}));
}

TEST(ProgramStart, WithoutADeviceShowsTheQuitTextAndReturnsOne) {
  testing_support::TempDir game, appdata;
  testing_support::ScopedCurrentDir cwd(game.path());
  os::SetProgramFolder(game.path());
  os::SetEnv("APPDATA", appdata.path());
  gpu::FailNth(gpu::Fault::Device, 1, 3);
  EXPECT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 1);
  const auto boxes = os::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error!");
  EXPECT_EQ(boxes[0].text.rfind("Failed to create DirectX11 g_pd3dDevice!", 0), 0u);
  EXPECT_EQ(gpu::GetRecord().LiveTotal(), 0u);
  EXPECT_EQ(game.Read("!ConsoleLog.txt").find("Tillholm exit clean."), std::string::npos);
}

// The frame render's first game hook holds a black cutscene shot black:
// every frame restarts the HUD's fade from full black.
TEST_F(Frame, ABlackWeddingShotRestartsTheHudFadeInEveryFrame) {
  Action.m_bActionRunning = true;
  Action.m_nActionId = g_AWeddingCeremony;
  Action.m_Wedding.shots.emplace_back().bBlack = true;
  Action.m_Wedding.nCurrent = 0;
  Panel.m_bFadingIn = false;
  Panel.m_fFadeAlpha = 0.3f;
  g_D3DMain.Render();
  EXPECT_TRUE(Panel.m_bFadingIn);
  EXPECT_FLOAT_EQ(Panel.m_fFadeAlpha, 1.2f);
  Action.m_Wedding.shots[0].bBlack = false;
  Panel.m_fFadeAlpha = 0.3f;
  g_D3DMain.Render();
  EXPECT_FLOAT_EQ(Panel.m_fFadeAlpha, 0.3f) << "a shot that is not black leaves the fade alone";
  Action.m_Wedding = WeddingCutscene{};
  Action.m_bActionRunning = false;
}
