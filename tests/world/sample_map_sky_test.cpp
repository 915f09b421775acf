// The bundled sample game run as the program runs it: the sample map's
// clock, presets and sky textures come up without a complaint, and every
// frame of the world draws the sky dome once with both of its parameter
// buffers uploaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/winmain.h"
#include "engine/main_game.h"
#include "platform/gpu/device.h"
#include "platform/gpu/record.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/renderer.h"
#include "render/shader_slots.h"
#include "tests/support/sample_game.h"
#include "tests/support/temp_dir.h"
#include "world/env.h"

namespace {

// The world is entered at the end of the program's first frame; the game
// frames count from the next one, so the 21st game frame is the 22nd.
constexpr int kFirstSceneFrame = 22;
constexpr int kFrames = 40;

// A buffer's bytes through a staging copy, on the program's device.
template <typename T>
T Read(gpu::Buffer* buffer) {
  gpu::BufferDesc desc;
  desc.byteWidth = sizeof(T);
  desc.usage = gpu::Usage::Staging;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  gpu::Buffer* staging = nullptr;
  T out{};
  if (FAILED(g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, nullptr, &staging))) return out;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  context->CopyResource(staging, buffer);
  gpu::MappedSubresource mapped;
  if (context->Map(staging, 0, gpu::Map::Read, 0, &mapped) == S_OK) {
    std::memcpy(&out, mapped.data, sizeof(T));
    context->Unmap(staging, 0);
  }
  staging->Release();
  return out;
}

// What one rendered frame showed of the sky.
struct SkyFrame {
  int draws = 0;          // in the scene's sky pass
  bool buffers = false;   // each draw bound the sky's two buffers
  bool uploaded = false;  // and they held this frame's dome and camera
};

class SampleMapSky : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game", game.path(), fs::copy_options::recursive);
    game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\n");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    os::UseVirtualClock(true);
  }

  // The program for kFrames frames; `before` (if given) runs with the
  // number of each frame to come.
  void Run(const std::function<void(int)>& before = {}) {
    int n = 0;
    uint32_t presents = gpu::GetRecord().presents;
    os::SetIdleHook([&] {
      if (gpu::GetRecord().presents != presents) {
        presents = gpu::GetRecord().presents;
        frames[n] = Look(gpu::GetRecord().lastFrame);
      }
      testing_support::HoldStartCameraPost();
      os::AdvanceVirtualClock(1.0 / 60.0);
      if (before) before(n + 1);
      if (++n == kFrames) os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
    });
    ASSERT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
    os::SetIdleHook(nullptr);
  }

  static SkyFrame Look(const gpu::FrameRecord& frame) {
    SkyFrame sky;
    const uint32_t vs = Env.m_pRenderParamsVS ? Env.m_pRenderParamsVS->Id() : 0;
    const uint32_t ps = Env.m_pRenderParamsPS ? Env.m_pRenderParamsPS->Id() : 0;
    sky.buffers = true;
    for (const gpu::DrawCall& d : frame.draws) {
      if (!d.drawn || d.pass != "RenderSky") continue;
      ++sky.draws;
      sky.buffers = sky.buffers && vs && ps && d.Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0) == vs &&
                    d.Bound(gpu::Stage::Pixel, gpu::SlotKind::ConstantBuffer, 1) == ps;
    }
    if (sky.draws && sky.buffers) {
      // The dome's world matrix (transposed: the translation in the last
      // column) and the camera row of the pixel parameters.
      const auto vertex = Read<CBSkyVSData>(Env.m_pRenderParamsVS);
      const auto pixel = Read<CBSkyPSData>(Env.m_pRenderParamsPS);
      const math::Float3 eye = Camera.m_vPosition;
      sky.uploaded = vertex.world.m[0][0] == Camera.m_fFar * EEnv::kSkyScalePerDistance &&
                     vertex.world.m[0][3] == eye.x && vertex.world.m[2][3] == eye.z &&
                     pixel.cameraPosition[0] == eye.x && pixel.cameraPosition[2] == eye.z && pixel.white[0] == 1.0f;
    }
    return sky;
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::istringstream in(game.Read("!ConsoleLog.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing_support::TempDir game;
  testing_support::TempDir appdata;
  testing_support::ScopedCurrentDir cwd{game.path()};
  std::map<int, SkyFrame> frames;  // by the number of the frame that drew
};

TEST_F(SampleMapSky, EveryFrameOfTheWorldDrawsTheSkyOnceWithBothBuffersUploaded) {
  Run();
  ASSERT_TRUE(frames.count(kFirstSceneFrame));
  for (const auto& [n, sky] : frames) {
    if (n < kFirstSceneFrame) continue;
    SCOPED_TRACE(n);
    EXPECT_EQ(sky.draws, 1);
    EXPECT_TRUE(sky.buffers);
    EXPECT_TRUE(sky.uploaded);
  }
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.rfind("Env NIE stworzyl tekstury ", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("Failed adding sky mesh ", 0), std::string::npos) << line;
    EXPECT_NE(line, "No sky mesh");
  }
}

// The world starts at ten with the ten o'clock preset, which noon follows,
// and the sky textures of both and the sky's own are registered.
TEST_F(SampleMapSky, TheSampleGameStartsAtTenWithItsPresetsAndSkies) {
  Run([](int n) {
    if (n != kFirstSceneFrame) return;
    EXPECT_EQ(Env.m_dwPora, 10u);
    EXPECT_EQ(Env.m_dwPoraNext, 12u);
    int defined = 0;
    for (const PoraRec& preset : Env.m_Pory) defined += preset.bDefined;
    EXPECT_EQ(defined, 9) << "0, 5, 6, 10, 12, 18, 20, 21 and 22";
    EXPECT_GT(Env.m_fHour, 10.0f);
    EXPECT_LT(Env.m_fHour, 10.1f);
    EXPECT_STREQ(Env.m_Pory[1].szLensFlare, "scripts\\lensflares\\lensflare_noc.txt") << "the night's default";
    for (uint32_t hour : {0u, 5u, 6u, 10u, 12u, 18u, 20u, 21u, 22u})
      EXPECT_NE(Env.m_Pory[hour].pSkyTexture, nullptr) << hour;
    for (const strTexture* texture : Env.m_pSkyTextures) EXPECT_NE(texture, nullptr);
    EXPECT_GT(Env.m_fFogFar, 1000.0f) << "the fog of the ten o'clock preset";
  });
}

}  // namespace
