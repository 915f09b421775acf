// The sky dome's draw: its two parameter buffers, what they hold, and the
// draw itself, for the scene's sky pass, the environment probe and the
// mirrors.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/lens_flare.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/env.h"

namespace {

constexpr float kCloudScroll = 0.00045f;
constexpr uint32_t kSlotSkyParams = 1;  // the pixel stage's buffer; the vertex stage's takes slot 0
constexpr uint32_t kSkyTextureSlots = 8;

void Put(float* at, const math::Float3& v, float w) {
  at[0] = v.x;
  at[1] = v.y;
  at[2] = v.z;
  at[3] = w;
}

// 1 by night, easing in from 20 to 21 and out from 5 to 6.
float NightFactor(float hour) {
  // The hours are tested from the latest down, so the next line sees only 20 to 21: 20.25 gives
  // 0.25, and 5.75 gives the same on the way out.
  if (hour > 21.0f || hour <= 5.0f) return 1.0f;
  if (hour > 20.0f) return hour - 20.0f;
  if (hour > 5.0f && hour < 6.0f) return 1.0f - (hour - 5.0f);
  return 0.0f;
}

// How low the sun stands: 0 at noon, toward 0.7 at the ends of the day.
float LowSunFactor(float hour) {
  // Distance from noon as a share of half a day, so 6 and 18 both give 0.5, which the power bends
  // to about 0.33. The cap of 0.7 is reached at about 0.8, before 2.4 and after 21.6.
  const float a = hour < 12.0f ? 1.0f - hour / 12.0f : (hour - 12.0f) / 12.0f;
  return std::clamp(std::pow(a, 1.6f), 0.0f, 0.7f);
}

// A texture that is absent becomes a null view, so callers need no check of their own.
gpu::ShaderResourceView* ViewOf(const strTexture* texture) { return texture ? texture->view : nullptr; }

// A constant buffer the CPU rewrites; null when it cannot be made.
gpu::Buffer* CreateDynamicConstantBuffer(uint32_t bytes) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  gpu::Buffer* buffer = nullptr;
  // A missing device counts as a failure too. On success the caller owns the buffer and must
  // release it.
  if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &buffer))) return nullptr;
  return buffer;
}

}  // namespace

// Releases the old pair first, so it can be called again without leaking. A failure is only
// printed and leaves that pointer null; RenderSkyMesh tests both before it draws.
void EEnv::CreateRenderParams() {
  ReleaseRenderParams();
  m_pRenderParamsPS = CreateDynamicConstantBuffer(sizeof(CBSkyPSData));
  if (!m_pRenderParamsPS) Console.Print("FAILED  to create EEnv RenderParams PS buffer!");
  m_pRenderParamsVS = CreateDynamicConstantBuffer(sizeof(CBSkyVSData));
  if (!m_pRenderParamsVS) Console.Print("FAILED  to create EEnv RenderParams VS buffer!");
}

void EEnv::ReleaseRenderParams() {
  gpu::ReleaseAndNull(m_pRenderParamsPS);
  gpu::ReleaseAndNull(m_pRenderParamsVS);
}

void EEnv::FillSkyPixelParams(CBSkyPSData* p) const {
  const float w = m_fWeather, hour = m_fHour;
  // Normalized, so the colour gives only the hue: greys of 0.5 and 1 come out alike, and the
  // strength is left to m_fSkyLightPower.
  const math::Float3 light = math::Normalize(m_vSkyLightColor);
  // Bad weather dims the light: at full power a weather of 0.5 leaves 0.52, and a weather of 1
  // leaves 0.04.
  const float k = (1.0f - 0.96f * w) * m_fSkyLightPower;
  const math::Float3 v = light * k;
  const math::Float3 grey = math::Float3{1.0f, 1.0f, 1.0f} * (0.3333f * math::Length(v));
  const math::Float3 d = v + (grey - v) * (0.85f * w);
  // d already carries k, so the sky tint falls with its square: 0.52 becomes about 0.27.
  Put(p->skyTint, d * k, 1.0f);
  const math::Float3 s = light * m_fSkyLightPower;
  // The sun starts from the undimmed light and moves only a tenth of the way to the weathered one,
  // so it stays brighter than the sky in bad weather.
  Put(p->sunTint, s + (d - s) * 0.1f, 1.0f);
  Put(p->sunDirection, math::Normalize(m_vSkyLightDir), 1.0f);
  const math::Float3 f = m_vFogColor;
  const math::Float3 fogGrey = math::Float3{1.0f, 1.0f, 1.0f} * (0.19998f * math::Length(f));
  Put(p->fogTint, f + (fogGrey - f) * (0.85f * w), 0.0f);
  Put(p->cameraPosition, Camera.m_vPosition, 0.0f);
  p->skyFogHeight = m_fSkyFogHeight * 1000.0f;
  p->skyFogCoef = m_fSkyFogCoef;
  // The disc fades out well before the weather is at its worst: 0.5 leaves 0.22 of the multiplier,
  // and from about 0.64 nothing is left.
  p->sunDisc = (1.0f - std::clamp(1.56f * w, 0.0f, 1.0f)) * g_Settings.SunObjectMultiplier;
  p->night = NightFactor(hour);
  p->presetBlend = Frac(m_fPoraFraction);
  p->weather = std::pow(w, 1.2f);
  p->lowSun = LowSunFactor(hour);
  p->subset = 0.0f;
  p->desaturate = g_Settings.SkyDesaturate;
  p->brightness = g_Settings.SkyBrightness;
  // Found by UpdateSunOnSky, which falls back to 0.55 for both when its ray meets no triangle of
  // the dome.
  p->sunUV[0] = m_fSunU;
  p->sunUV[1] = m_fSunV;
  p->cloudOffset[0] = m_fCloudOffset[0];
  p->cloudOffset[1] = m_fCloudOffset[1];
  p->zero[0] = p->zero[1] = 0.0f;
  Put(p->sunsetColor, GetSunsetColor(), 0.0f);
  Put(p->white, {1.0f, 1.0f, 1.0f}, 0.0f);
}

gpu::ShaderResourceView* EEnv::SkyView() const { return ViewOf(m_Pory[m_dwPora].pSkyTexture); }

// The setting stops only this path; a direct call of RenderSkyMesh does not look at it. With no
// matrix given, the camera's own view and projection are used.
void EEnv::RenderSky(gpu::DeviceContext* context) {
  if (!g_Settings.DrawSky) return;
  PassEvent event(context, "RenderSky");
  RenderSkyMesh(context, Camera.m_fFar, false, nullptr);
}

void EEnv::RenderSkyMesh(gpu::DeviceContext* context, float distance, bool probe, const math::Matrix* matrix) {
  if (!context || !g_bWorldEntered) return;
  // An object deleted by someone else (a wipe-out) no longer is the sky.
  const bool skyObject = m_hSkyMesh && m_hSkyMesh->bUsed;
  strMesh* mesh = skyObject ? m_hSkyMesh->pStrMesh : nullptr;
  // The order matters: the mesh is null whenever the object is unusable, so the object is tested
  // first to name the real cause.
  const char* missing = !skyObject           ? "No sky mesh"
                        : !mesh              ? "!m_hSkyMesh->pStrMesh"
                        : !m_pRenderParamsPS ? "!m_pRenderParamsPS"
                        : !m_pRenderParamsVS ? "!m_pRenderParamsVS"
                                             : nullptr;
  if (missing) {
    Console.Print(missing);
    return;
  }

  SetInputLayoutOf(context, Fx::Mesh);
  // The probe's effect wins over the fast one, whatever FastRender says.
  const Fx effect = probe ? Fx::SkyBright : g_D3DMain.FastRender ? Fx::SkyFastRender : Fx::Sky;
  SetEffect(context, EffectId(effect));
  SetBlendState(context, 0);
  SetRasterizerState(context, false, 0, false);
  SetDepthStencilState(context, true, true);

  // Moved before FillSkyPixelParams, which copies the offsets into the buffer data.
  m_fCloudOffset[0] += m_vWindDir.x * Engine.m_fFrameTime * kCloudScroll;
  m_fCloudOffset[1] += m_vWindDir.z * Engine.m_fFrameTime * kCloudScroll;
  CBSkyPSData pixel;
  FillSkyPixelParams(&pixel);

  const float scale = distance * kSkyScalePerDistance;
  const math::Float3& eye = Camera.m_vPosition;
  // Scaled first and moved after, so the eye's position is not scaled and the dome stays centred
  // on the camera wherever it goes.
  const math::Matrix world =
      math::MatrixMultiply(math::MatrixScaling(scale, scale, scale), math::MatrixTranslation(eye.x, eye.y, eye.z));
  CBSkyVSData vertex;
  // The matrices are stored transposed, so one handed in by the caller must be transposed already.
  vertex.world = math::MatrixTranspose(world);
  // The caller's matrix goes in as it is; the probe's faces carry their
  // own matrices, so its dome needs only the world matrix.
  if (matrix)
    vertex.worldViewProjection = *matrix;
  else if (probe)
    vertex.worldViewProjection = vertex.world;
  else
    vertex.worldViewProjection =
        math::MatrixTranspose(math::MatrixMultiply(math::MatrixMultiply(world, Camera.m_mView), Camera.m_mProjection));
  g_D3DMain.MapAndCopy(context, m_pRenderParamsVS, &vertex, sizeof vertex, "Env m_pRenderParamsVS");
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMatrices, m_pRenderParamsVS);
  // Only bound here; its contents are written just before the draw.
  BindCB(context, kPixel, kSlotSkyParams, m_pRenderParamsPS);
  BindSamplers(context, kPixel, {{0, Sampler::Linear}, {1, Sampler::Anisotropic}});
  if (probe) EnvProbe.BindFaceMatrices(context);

  // The subset's own texture is never bound. It only decides whether the dome is drawn: a mesh
  // without subsets, or whose first texture is not found, draws nothing.
  const strTexture* subsetTexture = mesh->dwSubsets > 0 ? Renderer.GetTexture(mesh->hSubsetTexture[0]) : nullptr;
  if (subsetTexture) {
    const strTexture* sun = Renderer.GetTexture(LensFlare.m_hSunTexture);
    // The position in this list is the shader slot, so the order must agree with the pixel shader.
    // The first two are the current and the next preset.
    gpu::ShaderResourceView* views[kSkyTextureSlots] = {
        ViewOf(m_Pory[m_dwPora].pSkyTexture),
        ViewOf(m_Pory[m_dwPoraNext].pSkyTexture),
        ViewOf(m_pSkyTextures[kStars]),
        ViewOf(m_pSkyTextures[kCloudy]),
        ViewOf(m_pSkyTextures[kCloudyNight]),
        ViewOf(m_pSkyTextures[kClouds]),
        ViewOf(sun),
        ViewOf(m_pSkyTextures[kCirrus]),
    };
    context->SetShaderResources(gpu::Stage::Pixel, 0, kSkyTextureSlots, views);
    SetBlendState(context, mesh->bTransparent[0] || mesh->bTranslucent[0] ? 2 : 0);
    g_D3DMain.MapAndCopy(context, m_pRenderParamsPS, &pixel, sizeof pixel, "Env m_pRenderParamsPS");
    MeshMgr.DrawSubset(context, mesh, 0);
  }

  // Reached whether or not the subset was drawn, so the blend and rasterizer states set for the
  // dome do not carry over into later draws.
  SetBlendState(context, 0);
  SetRasterizerState(context, true, 0, false);
  SetDepthStencilState(context, true, true);
}
