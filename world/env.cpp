#include "world/env.h"

#include "engine/core/console.h"
#include "engine/engine.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"

EEnv Env;

namespace {

// The console shows colour channels as 0..255.
void PublishColour(const math::Float3& rgb, const char* r, const char* g, const char* b) {
  Console.SetVariable(r, rgb.x * 255.0f);
  Console.SetVariable(g, rgb.y * 255.0f);
  Console.SetVariable(b, rgb.z * 255.0f);
}

}  // namespace

void EEnv::Update() {}
void EEnv::OnEnterWorld() {}
// The world's objects go with it.
void EEnv::OnLeaveWorld() { m_hSky = nullptr; }

void EEnv::SetFogColour(const math::Float3& rgb) {
  m_vFogColour = rgb;
  PublishColour(rgb, "FogR", "FogG", "FogB");
}

void EEnv::SetFogMaxOverlay(float value) { m_fFogMaxOverlay = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// Published like the fog colour: the replay after a world entry runs these
// variables again, so they must hold the new world's colour, not the one a
// console snapshot saw in the world before.
void EEnv::SetSkyLightColour(const math::Float3& rgb) {
  m_vSkyLightColour = rgb;
  PublishColour(rgb, "SkyLightR", "SkyLightG", "SkyLightB");
}

void EEnv::SetLensFlareDirection(const math::Float3& direction) { m_vLensFlareDirection = direction; }

void EEnv::SetSkyLightDirection(const math::Float3& direction) { m_vSkyLightDirection = direction; }

void EEnv::AddSkyMesh(const char* fileName) {
  const math::Float3 scale{100.0f, 100.0f, 100.0f};
  // The sky pass draws it, so the scene's subset passes leave it out.
  m_hSky = Engine.CreateObject(OBJ_MESH, fileName, 13 | FLAG_NO_SUBSET_PASSES, 0, nullptr, &scale, nullptr);
  if (!m_hSky) Console.PrintStr2("Failed adding sky mesh ", fileName);
}

void EEnv::RenderSky(gpu::DeviceContext* context) { RenderSkyMesh(context, kSkyScene, math::MatrixIdentity()); }

void EEnv::RenderSkyMesh(gpu::DeviceContext* context, int mode, const math::Matrix& world) {
  strMesh* mesh = m_hSky ? m_hSky->pStrMesh : nullptr;
  if (!mesh) return;
  // The probe's draws count under the probe's own pass.
  PassEvent event(context, mode == kSkyProbe ? "EnvProbe" : "RenderSky");
  context->IASetInputLayout(g_pArVertexLayout);
  if (mode == kSkyProbe) {
    SetEffect(context, EffectId(Fx::SkyBright));
    const math::Matrix transposed = math::MatrixTranspose(world);
    g_D3DMain.MapAndCopy(context, CBWorld, &transposed, sizeof transposed, nullptr);
    BindCB(context, {gpu::Stage::Vertex}, kSlotCBWorld, CBWorld);
  } else {
    SetEffect(context, EffectId(g_D3DMain.FastRender ? Fx::SkyFastRender : Fx::Sky));
    BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatrices);
  }
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  for (int subset = 0; subset < mesh->dwSubsets; ++subset) MeshMgr.DrawSubset(context, mesh, subset);
}

void EEnv::Save(SaveStream*) {}
void EEnv::Load(SaveStream*) {}

void EEnv::SetDay(int32_t day) {
  m_nDay = day;
  m_fHour = 6.0f;
}

void EEnv::SetYear(int32_t year) {
  m_nYear = year;
  m_fHour = 6.0f;
}

// The console's variables follow the new hour at once. The snapshot is taken
// as such rather than by opening and closing the console, which would do
// nothing while the developer flag is off or the menu is open, would shut a
// console the user has open, and would drop and re-create the keyboard.
void EEnv::SetHour(int32_t hour) {
  m_fHour = static_cast<float>(hour);
  Console.TakeSnapshot();
}
void EEnv::SetSkyTexture(const char*) {}

void EEnv::SetWeather(float value) {
  m_fWeather = value;
  m_bRecompute = true;
}

void EEnv::SetFogMax(float value) { m_fFogMax = value; }
void EEnv::SetFogCone(float value) { m_fFogCone = value; }
void EEnv::SetFogFar(float value) { m_fFogFar = value; }
void EEnv::SetFogNear(float value) { m_fFogNear = value; }
