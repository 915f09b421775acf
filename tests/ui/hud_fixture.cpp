/*
 * Runs the HUD panel on a test device and lets tests look at what it drew. SetUp copies the files
 * the panel needs, Start then brings up the device, textures, font, sound and panel, and each
 * Frame updates, draws and presents once. Tests check either the recorded draw calls or, in
 * execute mode, the presented pixels, which the first Pixel call after a frame reads back and
 * later calls share.
 */
#include "tests/ui/hud_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/sound_mgr.h"
#include "engine/console_display.h"
#include "engine/core/program.h"
#include "engine/engine.h"
#include "platform/gpu/display.h"
#include "platform/gpu/mode.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/shader_effects.h"
#include "ui/panel.h"
#include "ui/panel_layout.h"

namespace hud_testing {

namespace {

namespace fs = std::filesystem;

fs::path SampleGame() { return fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game"; }

// Takes a folder or a single file. The parent folders are made first because fs::copy does not
// make them, and a file already there makes the copy throw.
void CopySample(const testing_support::TempDir& game, const char* path) {
  const fs::path to = fs::path(game / path);
  fs::create_directories(to.parent_path());
  fs::copy(SampleGame() / path, to, fs::copy_options::recursive);
}

}  // namespace

void HudTest::SetUp() {
  TextureTest::SetUp();
  render_testing::CopyGameShaders(game);
  for (const char* path : {"textures/hud", "textures/misc/system_white.dds", "data/fonts/Rurer.OTF",
                           "sfx/system/new_task.wav"})
    CopySample(game, path);
  font::ClearDrawRecords();
}

void HudTest::TearDown() {
  ReleasePanel();
  Font.Release();
  SoundMgr.Release();
  TextureTest::TearDown();
  // Puts back the mode that Start(true) changed, so that execute mode does not outlast the test.
  gpu::RequestMode(gpu::Mode::RecordOnly);
}

void HudTest::Start(bool execute) {
  if (execute) {
    // An empty answer means the mode was granted, otherwise it is the reason. The mode is settled
    // before the device is started.
    const std::string why = gpu::RequestMode(gpu::Mode::Execute);
    ASSERT_TRUE(why.empty()) << "no Vulkan device for the pixels (tools/setup installs lavapipe): " << why;
  }
  ASSERT_EQ(StartDevice(kWidth, kHeight), S_OK);
  ASSERT_EQ(g_D3DMain.ScreenWidth, kWidth);
  Renderer.IndexTextures();
  CreateEffects();
  Font.Init();
  SoundMgr.Init(g_hWnd);
  Panel.OnEnterWorld();
  // Set after OnEnterWorld, so that the first frame starts with no fade whatever that call left
  // here.
  Panel.m_fLoadingFade = 0.0f;
}

void HudTest::Frame(float seconds) {
  Engine.m_fFrameTime = seconds;
  UpdatePanel();
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  const gpu::Viewport screen{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 1};
  context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, nullptr);
  context->RSSetViewports(1, &screen);
  // The clear takes channels as 0..1, hence the division by 255. IsBackdrop later knows a pixel
  // the panel left alone by this colour.
  const float clear[4] = {kBackdrop[0] / 255.0f, kBackdrop[1] / 255.0f, kBackdrop[2] / 255.0f, 1.0f};
  context->ClearRenderTargetView(g_D3DMain.g_pRenderTargetView, clear);
  g_bLoadingScreenDrawn = g_bPanelDrawn = false;
  RenderPanel();
  g_D3DMain.g_pSwapChain->Present(0, 0);
  // The picture read back earlier is now out of date; the next Pixel call fetches the new one.
  presentedRead_ = false;
}

void HudTest::Frames(int count, float seconds) {
  for (int i = 0; i < count; ++i) Frame(seconds);
}

std::array<uint8_t, 3> HudTest::Pixel(int x, int y) const {
  if (!presentedRead_) {
    uint32_t height = 0;
    presented_.clear();
    // Outside execute mode nothing is read, so presented_ stays empty and every Pixel call ends in
    // the failure below.
    if (gpu::CurrentMode() == gpu::Mode::Execute) gpu::ReadPresentedFrame(presented_, presentedWidth_, height);
    presentedRead_ = true;
  }
  // Four bytes a pixel, row after row: at width 100, pixel (2, 1) starts at (100 + 2) * 4 = 408.
  // An x equal to the width would land on the next row's first pixel.
  const size_t at = (static_cast<size_t>(y) * presentedWidth_ + static_cast<size_t>(x)) * 4;
  if (at + 3 >= presented_.size()) {
    // The test is marked failed but runs on with the zeros returned here, which IsBlack takes for
    // black.
    ADD_FAILURE() << "no presented pixel at " << x << ", " << y << " (execute mode?)";
    return {};
  }
  return {presented_[at], presented_[at + 1], presented_[at + 2]};
}

bool HudTest::IsBackdrop(int x, int y) const {
  const std::array<uint8_t, 3> p = Pixel(x, y);
  // Each channel may be off by 2, which leaves room for rounding on the way through the float
  // clear colour.
  for (int c = 0; c < 3; ++c)
    if (std::abs(p[c] - kBackdrop[c]) > 2) return false;
  return true;
}

bool HudTest::IsBlack(int x, int y) const {
  const std::array<uint8_t, 3> p = Pixel(x, y);
  return p[0] <= 1 && p[1] <= 1 && p[2] <= 1;
}

// Copies the matching draws of the last recorded frame in their order, so the result stays valid
// when further frames are run.
std::vector<gpu::DrawCall> HudTest::HudDraws() const {
  std::vector<gpu::DrawCall> draws;
  for (const gpu::DrawCall& draw : gpu::GetRecord().lastFrame.draws)
    if (draw.pass == "HUD") draws.push_back(draw);
  return draws;
}

uint32_t HudTest::PictureId(const char* name) {
  const strTexture* record = Renderer.FindTexture(name);
  // 0 stands both for a name the renderer does not know and for a texture that has no view.
  return record && record->view ? record->view->Id() : 0;
}

int HudTest::MessageSounds() {
  int n = 0;
  // Counts every record in the list with the message sound's name, without asking whether it is
  // playing.
  for (const SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext) n += std::strcmp(s->szName, kPanelInfoSound) == 0;
  return n;
}

}  // namespace hud_testing
