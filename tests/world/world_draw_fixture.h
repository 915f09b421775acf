#pragma once
// A device with the start-up effects and the world's buffers, the sample
// game's straw mesh and the tyre, straw and cable textures in a game folder, as a
// world entry leaves them for the world's managers; frames are drawn into
// the back buffer and the device's record shows what each pass drew.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "tests/render/texture_fixture.h"
#include "world/ground_fx.h"
#include "world/poles.h"
#include "world/tires.h"

namespace world_testing {

class WorldDrawTest : public render_testing::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    render_testing::CopyGameShaders(game);
    namespace fs = std::filesystem;
    fs::create_directories(game / "prefabs/special");
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game/prefabs/special/hay.x",
             game / "prefabs/special/hay.x");
    for (const char* name : {"system_white.dds", "system_tire_tractor.dds", "system_tire_tractor_normal.dds",
                             "system_tire.dds", "system_tire_normal.dds", "straw01.dds", "system_pole_cable.dds"})
      Dds(std::string("textures/") + name, 4, 4);
    Start();
    CreateEffects();
    Engine.CreateWorldCBs(g_D3DMain.g_pd3dDevice);
    Renderer.OnEnterWorld();
  }
  void TearDown() override {
    Tires.OnLeaveWorld();
    PoleMgr.OnLeaveWorld();
    PGroundMgr.OnLeaveWorld();
    MeshMgr.DeleteAllMeshes();
    Engine.ReleaseWorldCBs();
    TextureTest::TearDown();
  }

  // The record of a frame in which `draw` ran on the immediate context with
  // the back buffer and the depth buffer bound.
  template <typename Draw>
  const gpu::FrameRecord& DrawFrame(Draw draw) {
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
    const gpu::Viewport screen{0, 0, 1280, 720, 0, 1};
    context->RSSetViewports(1, &screen);
    draw(context);
    g_D3DMain.g_pSwapChain->Present(0, 0);
    return gpu::GetRecord().lastFrame;
  }
  // The draws of one pass.
  static std::vector<const gpu::DrawCall*> Draws(const gpu::FrameRecord& frame, const std::string& pass) {
    std::vector<const gpu::DrawCall*> out;
    for (const gpu::DrawCall& d : frame.draws)
      if (d.pass == pass) out.push_back(&d);
    return out;
  }
  static uint32_t BufferId(const gpu::Buffer* buffer) { return buffer ? buffer->Id() : 0; }
  // A draw of three vertices on the context as it was left, to read its state.
  static const gpu::DrawCall& StateLeft(gpu::DeviceContext* context) {
    context->Draw(3, 0);
    return gpu::GetRecord().frame.draws.back();
  }
};

}  // namespace world_testing
