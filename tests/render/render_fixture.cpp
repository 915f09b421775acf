#include "tests/render/render_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>

#include "engine/core/program.h"
#include "engine/engine.h"
#include "platform/gpu/display.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "platform/os/env.h"
#include "platform/os/faults.h"
#include "platform/os/window.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/lens_flare.h"
#include "render/post_process.h"
#include "render/shader_effects.h"
#include "ui/menu.h"
#include "world/env.h"

namespace render_testing {

void CopyGameShaders(const testing_support::TempDir& game) {
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::filesystem::copy(std::filesystem::path(root) / "game" / "shaders", game / "shaders",
                        std::filesystem::copy_options::recursive);
}

namespace {

// A manager as constructed; kept once, since some are large.
template <typename T>
void Fresh(T& manager) {
  static const T* const fresh = new T();
  manager = *fresh;
}

// The managers the render passes read (the camera, post-processing, the
// lens flare, the environment, the menu) as the program starts them, so
// that what one test set does not reach the next. The player is not
// copied (it owns its objects and sounds): ctest starts each test in a
// process of its own.
void FreshManagers() {
  Fresh(Camera);
  Fresh(PostProcess);
  Fresh(LensFlare);
  Fresh(Env);
  // The menu owns rectangles, which do not copy: it is built anew in place.
  Menu.~EMenu();
  new (&Menu) EMenu();
}

}  // namespace

void RenderTest::SetUp() {
  os::SetProgramFolder(game.path());
  m_D3DMainBefore = g_D3DMain;
  m_SettingsBefore = g_Settings;
}

void RenderTest::TearDown() {
  // The frame the test drew ends, so the next test's record starts empty.
  if (g_D3DMain.g_pSwapChain) g_D3DMain.g_pSwapChain->Present(0, 0);
  ReleaseEffects();
  Menu.ReleaseTextures();
  g_D3DMain.ReleaseDevice();
  gpu::ClearFaults();
  os::ClearFaults();
  EXPECT_EQ(gpu::GetRecord().LiveTotal(), 0u);
  gpu::ConfigurePlatform(gpu::DefaultPlatform());
  if (g_hWnd) os::DestroyWindow(g_hWnd);
  g_hWnd = nullptr;
  g_D3DMain = m_D3DMainBefore;
  g_Settings = m_SettingsBefore;
  Engine.m_bQuit = Engine.m_bQuitMessage = false;
  Engine.m_szQuitMessage[0] = 0;
  FreshManagers();
}

HRESULT RenderTest::StartDevice(int width, int height) { return StartTestDevice(width, height); }

HRESULT StartTestDevice(int width, int height) {
  os::WindowClass wc;
  wc.procedure = os::DefWindowProc;
  wc.className = "RenderTest";
  os::RegisterClassEx(wc);
  g_hWnd = os::CreateWindowEx(0, "RenderTest", "RenderTest", os::WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                              nullptr, nullptr);
  g_D3DMain.m_VideoSettings.Windowed = 1;
  return g_D3DMain.InitDevice();
}

std::vector<uint8_t> ReadBackBuffer(gpu::Buffer* buffer, uint32_t bytes) {
  if (!buffer) return {};
  std::vector<uint8_t> out(bytes);
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.usage = gpu::Usage::Staging;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  gpu::Buffer* staging = nullptr;
  EXPECT_EQ(g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, nullptr, &staging), S_OK);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  context->CopyResource(staging, buffer);
  gpu::MappedSubresource mapped;
  EXPECT_EQ(context->Map(staging, 0, gpu::Map::Read, 0, &mapped), S_OK);
  std::memcpy(out.data(), mapped.data, bytes);
  context->Unmap(staging, 0);
  staging->Release();
  return out;
}

std::vector<std::string> RenderTest::Log() const {
  std::vector<std::string> out;
  std::istringstream in(game.Read("!ConsoleLog.txt"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool RenderTest::Logged(const std::string& line) const {
  const std::vector<std::string> log = Log();
  return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace render_testing
