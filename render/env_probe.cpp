/*
 * Draws the surroundings of the camera into a six-face colour cube and builds its mip chain, so
 * that shaders can sample it through m_pRV. Update and Render share m_vPosition and m_nTimeStep,
 * the eye and time step the cube stands for. Render compares them with the current eye and hour
 * and returns early while neither has changed enough. Otherwise it saves the bound viewports and
 * targets, has RenderCube fill the faces, generates the mips and restores what it saved. Init
 * needs the device to exist, since CreateResources makes nothing without one.
 */
#include "render/env_probe.h"

#include <initializer_list>
#include <numbers>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/main_game.h"
#include "platform/math/matrix.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/env.h"
#include "world/terrain.h"

EEnvProbe EnvProbe;

namespace {

constexpr float kMoveToRender = 0.1f;
constexpr float kDrivingEyeRaise = 3.0f;
constexpr float kTimeStepsPerUnit = 100.0f;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 600.0f;  // the sky dome is drawn for the same distance
constexpr uint32_t kPixelResourceSlots = 16;

// Where each face looks and its up vector: +X, -X, +Y, -Y, +Z, -Z.
struct Face {
  math::Float3 look, up;
};
// The order is the cube map's own slice order, so face i has to go into array slice i. The two
// vertical faces take their up vector along Z, because an up vector parallel to the view direction
// would leave the view matrix undefined.
constexpr Face kFaceViews[EEnvProbe::kFaces] = {
    {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
    {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
};

// A reference to the shared video setting, so an assignment through it changes the setting itself
// and not a copy.
int32_t& Quality() { return g_D3DMain.m_VideoSettings.EnvProbeQuality; }

}  // namespace

uint32_t EEnvProbe::FaceSize() { return g_D3DMain.FastRender ? kFastRenderFaceSize : kFaceSize; }

void EEnvProbe::Init() { CreateResources(); }

void EEnvProbe::Release() {
  gpu::ReleaseAndNull(m_pRV);
  gpu::ReleaseAndNull(m_pRTTV);
  gpu::ReleaseAndNull(m_pRT);
  gpu::ReleaseAndNull(m_pZView);
  gpu::ReleaseAndNull(m_pRTZ);
}

void EEnvProbe::CreateResources() {
  Release();  // made again (a new device) without leaking the old ones
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device) return;
  const uint32_t side = FaceSize();

  // The depth cube matches the colour cube in side and slice count, as a target and a depth view
  // bound together must. It needs no mips, since only mip 0 of the colour cube is drawn.
  gpu::Texture2DDesc depth;
  depth.width = depth.height = side;
  depth.arraySize = kFaces;
  depth.format = gpu::Format::R16_TYPELESS;
  depth.bindFlags = gpu::BIND_DEPTH_STENCIL;
  depth.miscFlags = gpu::RESOURCE_MISC_TEXTURECUBE;
  gpu::DepthStencilViewDesc depthView;
  depthView.format = gpu::Format::D16_UNORM;
  depthView.viewDimension = gpu::ViewDimension::Texture2DArray;
  depthView.arraySize = kFaces;

  gpu::Texture2DDesc colour;
  colour.width = colour.height = side;
  // For a side of 256 the chain has 9 levels, for 64 it has 7. GenerateMips fills those below the
  // top one and requires both bind flags and the GENERATE_MIPS flag.
  colour.mipLevels = 0;  // the full chain
  colour.arraySize = kFaces;
  colour.format = gpu::Format::R8G8B8A8_UNORM;
  colour.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  colour.miscFlags = gpu::RESOURCE_MISC_GENERATE_MIPS | gpu::RESOURCE_MISC_TEXTURECUBE;
  gpu::RenderTargetViewDesc targetView;
  targetView.format = colour.format;
  targetView.viewDimension = gpu::ViewDimension::Texture2DArray;
  targetView.arraySize = kFaces;
  gpu::ShaderResourceViewDesc shaderView;
  shaderView.format = colour.format;
  shaderView.viewDimension = gpu::ViewDimension::TextureCube;

  const char* failure = nullptr;
  if (FAILED(device->CreateTexture2D(&depth, nullptr, &m_pRTZ)))
    failure = "Failed to create EEnvProbe m_pRTZ ";
  else if (FAILED(device->CreateDepthStencilView(m_pRTZ, &depthView, &m_pZView)))
    failure = "Failed to create EEnvProbe m_pZView ";
  else if (FAILED(device->CreateTexture2D(&colour, nullptr, &m_pRT)))
    failure = "FAILED to create EEnvProbe def target texture2D ";
  else if (FAILED(device->CreateRenderTargetView(m_pRT, &targetView, &m_pRTTV)))
    failure = "FAILED to create EEnvProbe def target RTTV texture2D ";
  else if (FAILED(device->CreateShaderResourceView(m_pRT, &shaderView, &m_pRV)))
    failure = "FAILED to create EEnvProbe def target RV texture2D!";
  if (failure) Console.Print(failure);
}

void EEnvProbe::Update() {
  // Render would reach the step -9999 by itself only at an m_fHour near -99.99, so its comparison
  // fails and the cube is drawn even for a still camera.
  if (MainGame.m_nFrame == static_cast<uint32_t>(kForcedFrame)) m_nTimeStep = kForceStep;
}

void EEnvProbe::Render() {
  if (!g_Settings.RenderEnvProbe) return;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  math::Float3 eye = Camera.m_vPosition;
  // The raise exceeds kMoveToRender, so at quality 1 or 2 getting in or out redraws the cube even
  // if the camera itself stays put.
  if (Player.m_bDrive) eye.y += kDrivingEyeRaise;
  // The hour is cut to hundredths: 12.345 gives step 1234, and the step changes again at 12.35.
  const int32_t step = static_cast<int32_t>(Env.m_fHour * kTimeStepsPerUnit);
  if (g_D3DMain.FastRender) Quality() = 0;
  // At the lowest quality only a new time step draws the cube.
  if (Quality() == 0) m_vPosition = eye;
  // Both conditions must hold to keep the old cube. With quality 0 the distance is zero here,
  // which leaves the step alone to decide.
  if (math::Length(eye - m_vPosition) < kMoveToRender && step == m_nTimeStep) return;
  m_nTimeStep = step;
  m_vPosition = eye;

  gpu::Viewport saved[gpu::kViewportSlots];
  uint32_t viewports = gpu::kViewportSlots;
  context->RSGetViewports(&viewports, saved);
  gpu::RenderTargetView* targets[gpu::kRenderTargetSlots] = {};
  gpu::DepthStencilView* depth = nullptr;
  // OMGetRenderTargets adds a reference to each view it returns; the releases at the end of this
  // method balance them once the targets are bound again.
  context->OMGetRenderTargets(gpu::kRenderTargetSlots, targets, &depth);

  const float side = static_cast<float>(FaceSize());
  const gpu::Viewport face{0, 0, side, side, 0, 1};
  context->RSSetViewports(1, &face);
  RenderCube();
  if (m_pRV) context->GenerateMips(m_pRV);

  context->RSSetViewports(viewports, saved);
  context->OMSetRenderTargets(gpu::kRenderTargetSlots, targets, depth);
  for (gpu::RenderTargetView*& target : targets) gpu::ReleaseAndNull(target);
  gpu::ReleaseAndNull(depth);
}

void EEnvProbe::RenderCube() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  PassEvent event(context, "EnvProbe");
  CBMatricesCubeData cube;
  for (uint32_t i = 0; i < kFaces; ++i)
    cube.faces[i] =
        math::MatrixTranspose(math::MatrixLookAtLH(m_vPosition, m_vPosition + kFaceViews[i].look, kFaceViews[i].up));
  // A field of view of 90 degrees with aspect 1 makes the six faces meet at their edges without
  // gap or overlap. The matrices are transposed because HLSL reads constant buffers column by
  // column by default.
  cube.projection = math::MatrixTranspose(
      math::MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2.0f, 1.0f, kNearPlane, kFarPlane));
  g_D3DMain.MapAndCopy(context, CBMatricesCube, &cube, sizeof cube, "Env CBMatricesCube");

  // The cube may still be bound as a pixel shader resource from an earlier pass, and a texture
  // cannot be read and drawn into at once, so the slots are emptied before it becomes the target.
  gpu::ShaderResourceView* none[kPixelResourceSlots] = {};
  context->SetShaderResources(gpu::Stage::Pixel, 0, kPixelResourceSlots, none);
  context->OMSetRenderTargets(1, &m_pRTTV, m_pZView);
  if (m_pZView) context->ClearDepthStencilView(m_pZView, gpu::CLEAR_DEPTH, 1.0f, 0);  // the sky covers every pixel
  BindFaceMatrices(context);

  Env.RenderSkyMesh(context, kFarPlane, true, nullptr);
  if (Quality() >= 1) Terrain.RenderEnvProbe(context);
  if (Quality() == 2) {
    BindCB(context, {gpu::Stage::Vertex, gpu::Stage::Geometry}, kSlotCBMatricesCubeProbe, CBMatricesCube);
    Renderer.RenderMeshesEnvProbe();
  }
}

void EEnvProbe::BindFaceMatrices(gpu::DeviceContext* context) {
  BindCB(context, {gpu::Stage::Vertex, gpu::Stage::Geometry}, kSlotCBMatricesCube, CBMatricesCube);
}
