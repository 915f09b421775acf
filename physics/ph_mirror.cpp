/*
 * Draws three views of the world side by side into one target and shows it in the cab by
 * overriding the view of the mirror texture. Render decides each frame whether to enable, disable
 * or draw, and RenderView places a camera from the vehicle's sockets for each part. The targets
 * must exist before Enable can succeed, and the override must be taken off before they are
 * released. The first view also gets effects and a 2D overlay.
 */
#include "physics/ph_mirror.h"

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "physics/truck.h"
#include "platform/math/matrix.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/simple_camera.h"
#include "render/shader_slots.h"
#include "world/env.h"
#include "world/grass.h"
#include "world/terrain.h"
#include "world/water.h"

EPhysicsMirror PhMirror;

namespace {

constexpr const char* kMirrorTexture = "system_mirrors.tga";
constexpr float kFieldOfView = 1.2f;
constexpr float kNear = 1.0f, kFar = 600.0f;
// The blend covers its range of 0 to 1 at half a unit per second, so a frame of 0.02 s gives a
// step of 0.01.
constexpr float kBlendPerSecond = 0.5f;
constexpr int kCameraNoObjects = 3;  // the player's camera state that skips the object passes

struct MirrorView {
  float x, width;
  const char* eye;
  const char* target;  // the rear camera blends two targets instead
};
// The parts tile the 1024 width without overlap: 0 to 256, 256 to 768 and 768 to 1024. The order
// matters, since RenderView treats index 0 as the rear camera.
constexpr MirrorView kViewsOf[EPhysicsMirror::kViews] = {
    {256.0f, 512.0f, "Cam1", nullptr}, {0.0f, 256.0f, "ML", "MLTarget"}, {768.0f, 256.0f, "MR", "MRTarget"}};

bool Socket(HOBJECT vehicle, const char* name, math::Float3* at) {
  return Engine.GetObjectSocket(vehicle, name, at, nullptr);
}

}  // namespace

void EPhysicsMirror::OnEnterWorld() {
  m_Rect.Init(0.0f, 0.0f, "system_white.tga", 64.0f, 64.0f);
  m_hBackCamUp = Renderer.AddTexture("hud_backcam_up.tga", false);
  m_hBackCamDown = Renderer.AddTexture("hud_backcam_down.tga", false);
  CreateTargets();
  m_fRearCamBlend = 1.0f;
}

void EPhysicsMirror::OnLeaveWorld() {
  // Disable recognises its override by comparing it with m_Target.pSRV, so it has to run while the
  // target still holds that view.
  Disable();
  ReleaseTargets();
  m_Rect.Release();
}

void EPhysicsMirror::CreateTargets() {
  if (g_D3DMain.FastRender) return;
  ReleaseTargets();
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device) return;
  m_nWidth = kWidth;
  m_nHeight = kHeight;
  gpu::Texture2DDesc depth;
  depth.width = kWidth;
  depth.height = kHeight;
  // The texture is typeless and the view below gives it its depth format, D16.
  depth.format = gpu::Format::R16_TYPELESS;
  depth.bindFlags = gpu::BIND_DEPTH_STENCIL;
  // A failure here or at the view returns before the colour target is made. Enable then finds no
  // pSRV and leaves the mirror texture as it is.
  if (FAILED(device->CreateTexture2D(&depth, nullptr, &m_pRTZ))) {
    m_pRTZ = nullptr;
    return Console.Print("Failed to create EPhysicsMirror m_pRTZ ");
  }
  gpu::DepthStencilViewDesc view;
  view.format = gpu::Format::D16_UNORM;
  view.viewDimension = gpu::ViewDimension::Texture2D;
  if (FAILED(device->CreateDepthStencilView(m_pRTZ, &view, &m_pZView))) {
    m_pZView = nullptr;
    return Console.Print("Failed to create EPhysicsMirror m_pZView ");
  }
  CreateCabColourTarget(kWidth, kHeight, "EPhysicsMirror", &m_Target);
}

void EPhysicsMirror::ReleaseTargets() {
  ReleaseCabColourTarget(&m_Target);
  SafeRelease(&m_pZView);
  SafeRelease(&m_pRTZ);
}

void EPhysicsMirror::Enable(HOBJECT vehicle) {
  // Gives back any earlier override first, so switching vehicles starts from a clean state.
  if (m_bEnabled) Disable();
  Console.Print("EPhysicsMirror.Enable");
  if (!vehicle || !vehicle->hTruck || !vehicle->hTruck->pDsc) return;
  strTexture* record = FindCabTexture(kMirrorTexture);
  if (!record) return Console.PrintStr2("Failed to find mirror texture ", kMirrorTexture);
  if (!m_Target.pSRV) return Console.Print("!m_pRTV");
  m_pMirrorTexture = record;
  record->overrideView = m_Target.pSRV;
  Console.Print("EPhysicsMirror.Enable OK");
  m_bEnabled = true;
  m_hVehicle = vehicle;
}

void EPhysicsMirror::Disable() {
  // The override is cleared only if it is still this target's view; one set by other code stays.
  if (m_pMirrorTexture && m_pMirrorTexture->overrideView == m_Target.pSRV) m_pMirrorTexture->overrideView = nullptr;
  m_pMirrorTexture = nullptr;
  m_bEnabled = false;
  m_hVehicle = nullptr;
}

void EPhysicsMirror::Render() {
  if (g_D3DMain.FastRender) return Disable();
  const bool setting = g_D3DMain.m_VideoSettings.DrawMirrors;
  if (!m_bEnabled) {
    // Enabling takes up this call; the views are first drawn on the next one.
    if (Player.m_bDrive && setting) Enable(Player.m_hObject);
    return;
  }
  if (!setting) return Disable();
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context || !m_Target.pRTV) return;
  const KeptCabTargets kept(context);
  context->OMSetRenderTargets(1, &m_Target.pRTV, m_pZView);
  // One clear serves all three views because their viewports do not overlap.
  if (m_pZView) context->ClearDepthStencilView(m_pZView, gpu::CLEAR_DEPTH, 1.0f, 0);
  for (int view = 0; view < kViews; ++view) RenderView(view);
}

void EPhysicsMirror::RenderView(int k) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context || !m_hVehicle || k < 0 || k >= kViews) return;
  const MirrorView& v = kViewsOf[k];
  const gpu::Viewport viewport{v.x, 0.0f, v.width, static_cast<float>(m_nHeight), 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);

  const bool reverse = m_hVehicle->hTruck && m_hVehicle->hTruck->bReverseGear;
  math::Float3 eye, target;
  if (k == 0) {
    // In reverse gear the blend runs to 0 and the camera swings to "cam1target"; otherwise it
    // returns to 1. At 0.25 the target lies a quarter of the way from the first socket to the
    // second.
    ApproachValue(&m_fRearCamBlend, reverse ? 0.0f : 1.0f, Engine.m_fFrameTime * kBlendPerSecond);
    math::Float3 first, second;
    // A return here skips all drawing for the view, so its part keeps the picture it had, as the
    // colour target is not cleared.
    if (!Socket(m_hVehicle, v.eye, &eye) || !Socket(m_hVehicle, "cam1target", &first) ||
        !Socket(m_hVehicle, "cam2target", &second))
      return;
    target = first + (second - first) * m_fRearCamBlend;
  } else if (!Socket(m_hVehicle, v.eye, &eye) || !Socket(m_hVehicle, v.target, &target)) {
    return;
  }

  const math::Matrix view = math::MatrixLookAtLH(eye, target, math::Float3{0.0f, 1.0f, 0.0f});
  // The aspect is 1 for all views. That fits the 512 x 512 middle, while the 256 x 512 side parts
  // show the same square picture at half its width.
  const math::Matrix projection = math::MatrixPerspectiveFovLH(kFieldOfView, 1.0f, kNear, kFar);
  UploadSimpleCamera(context, view, projection, "PhysicsMirror g_pCBMatricesSimple");

  Env.RenderSkyMesh(context, kFar, false, nullptr);
  Terrain.RenderSimple(context, view, projection);
  Water.RenderSimple();
  // Sky, terrain and water are still drawn in this camera state; only meshes, skinned meshes and
  // grass are left out.
  if (Player.m_iCameraMode != kCameraNoObjects) {
    Renderer.RenderMeshesMirror();
    Renderer.RenderSkinMeshesMirror();
    PGrsMgr.RenderMirror();
  }
  if (k != 0) return;
  FX.Render(context);
  DrawRearCamOverlay(reverse);
}

void EPhysicsMirror::DrawRearCamOverlay(bool reverse) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // Half the target's width is the 512 of the rear view, whose viewport is still set, so the
  // rectangle covers exactly that part.
  ERect::SetReferenceSize(m_nWidth / 2, m_nHeight);
  ERect::Begin2D();
  SetRasterizerState(context, false, 0, false);
  m_Rect.SetPosition(0.0f, 0.0f, static_cast<float>(m_nWidth / 2), static_cast<float>(m_nHeight));
  Renderer.BindTexture(context, kTextureSlotDiffuse, m_hBackCamUp);
  m_Rect.Render(false);
  // The second texture is drawn over the first, not in place of it.
  if (reverse) {
    Renderer.BindTexture(context, kTextureSlotDiffuse, m_hBackCamDown);
    m_Rect.Render(false);
  }
  SetRasterizerState(context, true, 0, false);
  ERect::End2D();
  // The reference size is shared by all ERect drawing, so it is set back to 0, 0 once the overlay
  // is done.
  ERect::SetReferenceSize(0, 0);
}
