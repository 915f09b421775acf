// The frame render: the shadows and the probe, the workers' results, the
// world, the menu or the game's 2D layer, the console, then the present.
#include <cstdint>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "player/action.h"
#include "player/materials.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/fx.h"
#include "render/gpu_objects.h"
#include "render/lens_flare.h"
#include "render/object_mgr.h"
#include "render/post_process.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/sky_projector.h"
#include "render/subset_pass.h"
#include "ui/auto_map.h"
#include "ui/menu.h"
#include "world/greenhouse.h"
#include "world/terrain.h"

namespace {

constexpr uint32_t kHandOverWaitMs = 1;
constexpr int32_t kLoadingScreenFrames = 39;
constexpr float kClearGrey[4] = {0.5019608f, 0.5019608f, 0.5019608f, 1.0f};

// Takes a worker's result only when it is ready and its lock is free within
// the wait, so the frame never blocks on a worker.
void TakeOver(const WorkerHandOver& handOver) {
  if (!handOver.mutex || !handOver.pending || !handOver.pending()) return;
  if (os::WaitForSingleObject(handOver.mutex, kHandOverWaitMs) != os::WaitResult::Signaled) return;
  if (handOver.upload) handOver.upload();
  os::ReleaseMutex(handOver.mutex);
}

}  // namespace

void D3DMain::Render() {
  Trace("*** D3DMain::Render klatka %u", Engine.m_nFrame);
  gpu::DeviceContext* context = g_pImmediateContext;
  if (!context) return;

  // Windowed frames never wait for vertical sync.
  if (m_VideoSettings.Windowed) m_VideoSettings.VSync = false;
  if (g_Settings.PrintPolygonCount) Debug.ResetFrameCounters();
  ResetRenderStateCache();
  Camera.UploadCBMatrices();
  LensFlare.Update();
  LensFlare.UpdateVertices();
  Engine.UpdateCamera();
  // The game's hooks, before anything is drawn: a black cutscene shot holds
  // the HUD's fade; the player's hands, his carried and held things and the
  // fishing rod; then the part change advances.
  Action.RenderCutsceneFade();
  Player.RenderHook();
  if (!Menu.m_bActive) Materials.UpdateHeldObjects();
  // The menu draws the map itself while it lies under the page; drawn here
  // too, the zoom would move twice a frame.
  if (!FastRender && !Menu.m_bMapUnderMenu) PAutoMap.Render();
  FX.PrepareSprites();
  EngineObject.ComputeViewMatrices();
  Renderer.PrepareFrame();
  {
    PassEvent event(context, "SkyProjector::RenderShadows");
    SkyProjector.RenderShadows(context);
  }
  if (!FastRender) {
    PassEvent event(context, "CFX::RenderNormalTargets");
    FX.RenderNormalTargets(context);
  }
  EnvProbe.Render();
  PostProcess.UpdateLights();

  {
    PassEvent event(context, "ETerrain::RenderKolejkiPokrycia");
    Terrain.RenderKolejkiPokrycia(context);
  }
  TakeOver(m_TerrainHandOver);
  TakeOver(m_GrassHandOver);
  TakeOver(m_GreenhouseHandOver);
  ObjectMgr.CheckRebuild(context);

  Trace("D3DMain::Render inside");
  const gpu::Viewport screen{0, 0, static_cast<float>(ScreenWidth), static_cast<float>(ScreenHeight), 0, 1};
  context->OMSetRenderTargets(1, &g_pRenderTargetView, g_pDepthStencilView);
  context->ClearRenderTargetView(g_pRenderTargetView, kClearGrey);
  context->ClearDepthStencilView(g_pDepthStencilView, gpu::CLEAR_DEPTH, 1.0f, 0);
  context->RSSetViewports(1, &screen);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);

  Trace("Before main render block");
  if (Engine.m_bWorldLoaded) {
    PostProcess.BeginScene(context);
    context->IASetInputLayout(g_pArVertexLayout);
    gpu::SamplerState* samplers[] = {GetSampler(Sampler::Linear), GetSampler(Sampler::Anisotropic)};
    context->SetSamplers(gpu::Stage::Pixel, 0, 2, samplers);
    Engine.Render(context);
    PostProcess.Render(context);
  }
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  {
    PassEvent event(context, "CGrhouseMgr::RenderAfterScene");
    Greenhouse.RenderAfterScene();
  }
  Trace("After main render block");

  context->RSSetViewports(1, &screen);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  if (Menu.m_bActive) {
    PassEvent event(context, "CMenu::Render");
    Menu.Render();
  } else {
    Trace("Before MainGame.Render()");
    PassEvent event(context, "CMainGame::Render");
    MainGame.Render();
    Trace("After MainGame.Render(), jest Global.Debug.Debug");
  }

  {
    PassEvent event(context, "EConsole::Render");
    Console.Render();
  }
  Trace("After Console.Render()");
  // The world settles under the loading screen for its first frames.
  if (MainGame.m_nFrame < kLoadingScreenFrames) Console.RenderLoadingScreen(false);
  Engine.AfterRenderHook();

  context->OMSetRenderTargets(0, nullptr, nullptr);
  Trace("*** Before   g_pSwapChain->Present( 0, 0 );");
  g_pSwapChain->Present(m_VideoSettings.VSync ? 1 : 0, 0);
  Trace("*** After   g_pSwapChain->Present( 0, 0 );");
  static KeptConsoleVar kNumMapAndCopyThisFrame{"NumMapAndCopyThisFrame"};
  Console.SetVariable(kNumMapAndCopyThisFrame, static_cast<float>(NumMapAndCopyThisFrame));
  Trace("*** exit D3DMain::Render klatka %u", Engine.m_nFrame);
}
