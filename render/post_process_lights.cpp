// The deferred lighting's per-frame inputs: the light parameters every
// lit shader reads and the point lights nearest the camera.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/gpu_objects.h"
#include "render/post_process.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/sky_projector.h"
#include "render/subset_pass.h"
#include "ui/menu.h"
#include "world/env.h"
#include "world/grass.h"

namespace {

// An object with this bit is left out by CollectLights unless IsNight holds, so at hour 12 it
// gives no light even when it is switched on.
constexpr uint32_t FLAG_NIGHT_ONLY = 0x800;
constexpr float kDarkLight = 0.01f;  // lights of this power or less give nothing
// Limits for EaseSunRays. At 0.2 per second the density takes 0.7 s from 0.46 to 0.32; at 1.5 per
// second the flare crosses its 0.07 in about 0.05 s.
constexpr float kSunRayDensityInside = 0.32f, kSunRayDensityOutside = 0.46f;
constexpr float kSunFlareInside = 0.47f, kSunFlareOutside = 0.4f;

// A zero vector comes back as zero, because its length is replaced by 1 before the division.
math::Float3 Normalised(const math::Float3& v) {
  float length = math::Length(v);
  if (length == 0.0f) length = 1.0f;
  return v * (1.0f / length);
}

// Blends linearly: an amount of 0 keeps the colour, 1 gives pure grey.
math::Float3 Towards(const math::Float3& from, float grey, float amount) {
  return from + (math::Float3{grey, grey, grey} - from) * amount;
}

// Writes exactly three floats, so `at` needs room for three; whatever follows them is left alone.
void Put(float* at, const math::Float3& v) {
  at[0] = v.x;
  at[1] = v.y;
  at[2] = v.z;
}

// Both bounds are exclusive: 5.0 and 20.0 count as day. This is a hard switch, unlike NightFactor,
// which is already 0.5 at 19.5 while this still returns false.
bool IsNight(float hour) { return hour < 5.0f || hour > 20.0f; }

// 1 by night, easing in from 19 to 20 and out from 5 to 6.
float NightFactor(float hour) {
  // The order of the tests matters: once the night hours are gone, `hour < 6` can only mean 5 to
  // 6. So 5.25 gives 0.75 and 19.5 gives 0.5.
  if (hour > 20.0f || hour <= 5.0f) return 1.0f;
  if (hour > 19.0f) return hour - 19.0f;
  if (hour < 6.0f) return 1.0f - (hour - 5.0f);
  return 0.0f;
}

// The sky's ambient light: its colour greyed by bad weather, normalised,
// and only while the sun is above the horizon (its light falls downwards),
// fading out over the last 0.2 of its height.
math::Float3 SkyAmbient(const math::Float3& sun, float weather4) {
  const math::Float3 c = Env.m_vSkyLightColor;
  // Normalising after the greying leaves only the hue here; how strong the light is comes from
  // `brightness` alone.
  const math::Float3 colour = Normalised(Towards(c, 0.45f * (c.x + c.y + c.z), weather4));
  float brightness = 0.0f;
  if (sun.y <= 0.0f) {
    // Full bad weather takes off a quarter at most. With sun.y = -0.1 and weather4 = 0, brightness
    // is 1, the fade halves it, and the colour is scaled by 0.85. At a height of 0.2 the fade
    // factor is 1, so there is no jump.
    brightness = 0.75f + 0.25f * (1.0f - weather4);
    if (std::fabs(sun.y) < 0.2f) brightness *= 5.0f * std::fabs(sun.y);
  }
  return colour * (1.7f * brightness);
}

// A projector that lights the scene.
bool Shines(const StrObject& o) {
  // A power of exactly 0 still passes here, whereas CollectLights needs more than kDarkLight.
  return o.bUsed && o.type == OBJ_PROJECTOR && (o.flags & FLAG_VISIBLE) && o.fPower >= 0.0f && o.bLightOn;
}

// Slot 3 follows the three inputs that RenderProjectors binds at 0 to 2, and the scene depth must
// stay third among those to match kSlotSceneDepth.
constexpr uint32_t kTextureSlotProjector = 3;
constexpr uint32_t kTextureSlotProbe = 6;
constexpr uint32_t kSlotSceneDepth = 2;

// A size of 0 gives 1 instead of a division by zero; a size of 500 gives 0.001953125.
float InverseSize(uint32_t size) { return size == 0 ? 1.0f : 0.9765625f / static_cast<float>(size); }

}  // namespace

// The order matters: FillLightParams reads the light count that CollectLights sets and the density
// that EaseSunRays moves. The whole light array is uploaded, including old entries past the end,
// so a shader must go by the count in fDeferredLights.
void EPostProcess::UpdateLights() {
  MarkCameraInside();
  CollectLights();
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  g_D3DMain.MapAndCopy(context, m_pDeferredLights, m_DeferredLights, sizeof m_DeferredLights, "m_DeferredLights");
  EaseSunRays();
  CBLightParamsData params{};
  FillLightParams(params);
  g_D3DMain.MapAndCopy(context, g_pCBLightParams, &params, sizeof params, "Renderer g_pCBLightParams");
}

// Tests a cube of half-side fRadius, not a sphere: with radius 10, an offset of (9, 9, 9) is
// inside although it is about 15.6 away. RenderProjectors picks its depth and culling states by
// this flag, so it has to be current before the projectors are drawn.
void EPostProcess::MarkCameraInside() {
  const math::Float3 camera = Camera.m_vPosition;
  for (int32_t slot = FIRST_LIGHT_SLOT; slot < MAX_OBJECTS; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed) continue;
    const math::Float3 d = camera - o.position;
    o.bCameraInside = std::fabs(d.x) < o.fRadius && std::fabs(d.y) < o.fRadius && std::fabs(d.z) < o.fRadius;
  }
}

// The 32 lights nearest the camera, nearest first, by insertion into the
// fixed list.
void EPostProcess::CollectLights() {
  // Reset before the early return, so that switching the lights off also reports zero of them to
  // the shaders.
  m_nDeferredLights = 0;
  if (!g_Settings.DrawLights || g_nEndLights <= FIRST_LIGHT_SLOT) return;
  const math::Float3 camera = Camera.m_vPosition;
  const bool night = IsNight(Env.m_fHour);
  // Runs parallel to m_DeferredLights: entry i holds the distance of light i, so both must be
  // shifted and written together.
  float distances[kMaxDeferredLights] = {};
  for (int32_t slot = FIRST_LIGHT_SLOT; slot < g_nEndLights; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed || !(o.flags & FLAG_VISIBLE) || o.fPower <= kDarkLight || !o.bLightOn) continue;
    if ((o.flags & FLAG_NIGHT_ONLY) && !night) continue;
    const float distance = math::Length(camera - o.position);
    // Finds the first kept light that is farther away. With 3, 7 and 12 in the list, a light at 8
    // gets index 2 and 12 moves to index 3. The `<=` places equal distances in slot order.
    int at = 0;
    while (at < m_nDeferredLights && distances[at] <= distance) ++at;
    // Reached only when the list is full and no kept light is farther than this one.
    if (at == kMaxDeferredLights) continue;
    // Shifts from the back so that no entry is overwritten before it is copied. In a full list the
    // start is the last index, which drops the farthest light.
    for (int i = std::min(m_nDeferredLights, kMaxDeferredLights - 1); i > at; --i) {
      m_DeferredLights[i] = m_DeferredLights[i - 1];
      distances[i] = distances[i - 1];
    }
    AddDeferredLight(&o, at);
    distances[at] = distance;
    m_nDeferredLights = std::min(m_nDeferredLights + 1, kMaxDeferredLights);
  }
}

// Fills one entry and leaves the count and the order to the caller. A null light or an index
// outside the list is ignored.
void EPostProcess::AddDeferredLight(HOBJECT light, int index) {
  if (!light || index < 0 || index >= kMaxDeferredLights) return;
  DeferredLight& entry = m_DeferredLights[index];
  Put(entry.position, light->position);
  entry.range = light->fRadius;
  Put(entry.colour, light->colour);
  entry.power = light->fPower * 4.0f;
}

// Changes by rate times frame time, so the speed does not depend on the frame rate. The min and
// max stop at the limit, and they also pull a value already beyond it back at once: indoors a
// flare of 2 becomes 0.47 in one call.
void EPostProcess::EaseSunRays() {
  const float dt = Engine.m_fFrameTime;
  // A reference into the settings: the easing overwrites the stored multiplier itself, so a value
  // set elsewhere does not last past the limits.
  float& flare = g_Settings.SunFlareMultiplier;
  if (BuildingMgr.m_bInside) {
    m_fSunRayDensity = std::max(m_fSunRayDensity - 0.2f * dt, kSunRayDensityInside);
    flare = std::min(flare + 1.5f * dt, kSunFlareInside);
  } else {
    m_fSunRayDensity = std::min(m_fSunRayDensity + 0.2f * dt, kSunRayDensityOutside);
    flare = std::max(flare - 1.5f * dt, kSunFlareOutside);
  }
}

void EPostProcess::FillLightParams(CBLightParamsData& p) const {
  const float weather = Env.m_fWeather;
  // The fourth power keeps the sky's colour nearly unchanged until the weather is bad: 0.5 gives
  // only 0.0625.
  const float weather4 = weather * weather * weather * weather;
  const int shadows = g_D3DMain.m_VideoSettings.DrawShadows;
  // A zero direction stays zero; SkyAmbient then multiplies by a height of 0 and gives no ambient
  // light.
  const math::Float3 sun = Normalised(Env.m_vSkyLightDir);
  Put(p.vSunDirection, sun);
  Put(p.vSkyAmbient, SkyAmbient(sun, weather4));
  p.vGrassDensityTexel[0] = InverseSize(PGrsMgr.m_nDensityWidth);
  p.vGrassDensityTexel[1] = InverseSize(PGrsMgr.m_nDensityHeight);
  p.fDeferredLights = static_cast<float>(m_nDeferredLights);
  // Shadow settings 2 and 3 have their own softness here and their own bias below; other values
  // share the last number. A new level needs both lines changed.
  p.fShadowSoftness = shadows == 2 ? 0.45f : shadows == 3 ? 0.16f : 1.0f;
  const math::Float3 fog = Env.m_vFogColor;
  // At weather 1 the fog goes 85% of the way to grey: (0.6, 0.6, 0.6) has length 1.039, so the
  // grey is 0.312 and the result about 0.355.
  Put(p.vFogColour, Towards(fog, 0.29997f * math::Length(fog), 0.85f * weather));
  Put(p.vCameraPosition, Camera.m_vPosition);
  Put(p.vCameraForward, Camera.m_vForward);
  const float fogRange = Env.m_fFogFar - Env.m_fFogNear;
  p.fFogNear = Env.m_fFogNear;
  // Stored inverted, so a fog from 50 to 250 gives 0.005. Equal near and far distances give 1
  // instead of a division by zero.
  p.fFogInverseRange = fogRange == 0.0f ? 1.0f : 1.0f / fogRange;
  p.fFogMax = Env.m_fFogMaxOverlay;
  p.fFogCone = Env.m_fFogCone;
  // Has to come after the normal fog values, since it overwrites them.
  if (Menu.m_bActive && !Engine.m_bWorldLoaded) {  // no fog behind the menu
    p.fFogNear = 10000.0f;
    p.fFogInverseRange = 0.0002f;
    p.fFogMax = 0.0f;
    p.fFogCone = 0.0f;
  }
  p.fTreeNormalAdjustment = g_Settings.TreeNormalAdjustment;
  p.fZero29 = 0.0f;
  p.fSkinmeshLightCoef = g_Settings.SkinmeshLightCoef;
  p.fBloomCone = Env.m_fBloomCone;
  p.fShadowBias = shadows == 2 ? 0.00065104f : shadows == 3 ? 0.00025f : 0.0014044944f;
  // Stays 0 up to weather 0.6, then rises: 0.8 gives 0.36 and 1.0 gives 0.72.
  p.fRainWetness = std::clamp((weather - 0.6f) * 1.8f, 0.0f, 1.0f);
  p.fSkyBrightness = Env.m_fSkyBrightness;
  p.fWeather = weather;
  p.fNightFactor = NightFactor(Env.m_fHour);
  p.fWorkProgress = 0.01f * Materials.GetWorkProgressPercent();
  p.fEnvColour0 = Env.m_fEnvColours[0];
  p.fEnvColour1 = Env.m_fEnvColours[1];
  p.fEnvColour2 = Env.m_fEnvColours[2];
  p.fEnvColour3 = Env.m_fEnvColours[3];
  p.fSunRayDensity = m_fSunRayDensity;
  p.fHumidity = g_PlayerData.humidity;
}

// Lights the scene into m_HDRTarget with one full-screen quad, then lets RenderProjectors draw
// over it. The light buffers bound here are the ones UpdateLights fills, so that call belongs
// earlier in the frame.
void EPostProcess::RenderDeferred(gpu::DeviceContext* context) {
  if (!context || !m_bSetupComplete || !m_HDRTarget.rtv) return;
  PassEvent event(context, "EPostProcess::RenderDeferred");
  gpu::ShaderResourceView* white = WhiteView();
  // The white view stands in for occlusion that is switched off and for missing clouds, so the
  // quad's list of inputs keeps its length and order.
  gpu::ShaderResourceView* occlusion = g_D3DMain.m_VideoSettings.AOEnable ? m_AOTarget.srv : white;
  gpu::ShaderResourceView* clouds = Renderer.m_pSkyClouds ? Renderer.m_pSkyClouds->view : white;
  for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel})
    context->SetConstantBuffers(stage, kSlotCBMatrices, 1, &CBMatrices);
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBLightParams, 1, &g_pCBLightParams);
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBInvView, 1, &g_pcbInvView);
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBDeferredLights, 1, &m_pDeferredLights);
  gpu::SamplerState* shadow = g_D3DMain.GetSampler(Sampler::ShadowComparison);
  context->SetSamplers(gpu::Stage::Pixel, kSamplerSlotShadow, 1, &shadow);
  // The quad's corners read the probe's light along the axes for the pixels.
  gpu::SamplerState* linear = g_D3DMain.GetSampler(Sampler::Linear);
  context->SetSamplers(gpu::Stage::Vertex, kSamplerSlotLinear, 1, &linear);
  context->SetShaderResources(gpu::Stage::Vertex, kTextureSlotProbe, 1, &EnvProbe.m_pRV);
  SetRasterizerState(context, false, 0, false);
  SetBlendState(context, 0);
  SetDepthStencilState(context, false, false);
  BindQuad(context);
  DrawQuad(context, g_Settings.DrawNormals ? FX_DeferredNNPS : FX_DeferredPS, {m_HDRTarget.rtv},
           static_cast<uint32_t>(g_D3DMain.ScreenWidth), static_cast<uint32_t>(g_D3DMain.ScreenHeight),
           {m_SceneTargets[0].srv, m_SceneTargets[1].srv, g_D3DMain.g_pSRView, occlusion, SkyProjector.m_pSRView[0],
            SkyProjector.m_pSRView[1], EnvProbe.m_pRV, clouds});
  gpu::ShaderResourceView* none = nullptr;
  context->SetShaderResources(gpu::Stage::Vertex, kTextureSlotProbe, 1, &none);

  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  context->OMSetRenderTargets(1, &m_HDRTarget.rtv, g_D3DMain.g_pDepthStencilView);
  // The depth view is taken off because RenderProjectors reads the scene depth as a texture, and
  // Direct3D does not allow a resource to be read while it is bound as a writable target.
  context->OMSetRenderTargets(1, &m_HDRTarget.rtv, nullptr);
  RenderProjectors(context);
  // White must replace the depth in its slot before the next line binds the depth view again.
  context->SetShaderResources(gpu::Stage::Pixel, kSlotSceneDepth, 1, &white);  // the depth is a target again
  context->OMSetRenderTargets(1, &m_HDRTarget.rtv, g_D3DMain.g_pDepthStencilView);
  SetRasterizerState(context, true, 0, false);
}

// Draws each shining projector's volume as a cube into the bound target. When none shines it
// returns before touching any state.
void EPostProcess::RenderProjectors(gpu::DeviceContext* context) {
  if (!g_Settings.DrawProjectors || !context || !m_bSetupComplete) return;
  int32_t slot = FIRST_PROJECTOR_SLOT;
  while (slot < MAX_OBJECTS && !Shines(Engine.m_Objects[slot])) ++slot;
  if (slot == MAX_OBJECTS) return;
  SetBlendState(context, 3);
  SetEffect(context, EffectId(Fx::DeferredProjector));
  SetDepthStencilState(context, false, false);
  for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel})
    context->SetConstantBuffers(stage, kSlotCBMatrices, 1, &CBMatrices);
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBInvView, 1, &g_pcbInvView);
  context->IASetInputLayout(m_pQuadLayout);
  const uint32_t stride = 24, offset = 0;
  context->IASetVertexBuffers(0, 1, &m_pCubeVB, &stride, &offset);
  gpu::ShaderResourceView* inputs[3] = {m_SceneTargets[0].srv, m_SceneTargets[1].srv, g_D3DMain.g_pSRView};
  context->SetShaderResources(gpu::Stage::Pixel, 0, 3, inputs);
  int inside = -1;  // the depth and culling set for a camera inside the volume, -1 none yet
  for (; slot < MAX_OBJECTS; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!Shines(o)) continue;
    // From inside the volume only its back faces are in front of the camera.
    if (inside != static_cast<int>(o.bCameraInside)) {
      // The states are set only when the flag differs from the previous projector's; starting at
      // -1 makes the first one set them.
      inside = o.bCameraInside;
      SetDepthStencilState(context, !o.bCameraInside, o.bCameraInside);
      SetRasterizerState(context, !o.bCameraInside, 0, false);
    }
    Engine.UploadWorldCB(&o);
    for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel})
      context->SetConstantBuffers(stage, kSlotCBLWorld, 1, &CBLWorld);
    void* data = nullptr;
    if (g_D3DMain.MapDiscard(context, m_pProjMatrices, &data) == 0) {
      // The view-projection is stored already transposed, while the view is transposed here, so
      // both reach the shader in the same layout.
      const CBProjMatricesData matrices{o.viewProjectionTransposed, math::MatrixTranspose(o.view)};
      std::memcpy(data, &matrices, sizeof matrices);
      g_D3DMain.Unmap(context, m_pProjMatrices);
    } else if (m_pProjMatrices) {  // the previous matrices stay
      Console.Print("FAILED to Map EPostProcess::m_pProjMatrices");
    }
    context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBProjMatrices, 1, &m_pProjMatrices);
    Renderer.BindTextureRecord(context, kTextureSlotProjector, Renderer.FindTexture(o.szFileName));
    // A cube without an index buffer: 6 faces of 2 triangles with 3 vertices each.
    context->Draw(36, 0);
  }
  // A projector seen from outside leaves these same two states behind, so only the inside case has
  // to be undone.
  if (inside == 1) {
    SetDepthStencilState(context, true, false);
    SetRasterizerState(context, true, 0, false);
  }
  SetBlendState(context, 0);
}
