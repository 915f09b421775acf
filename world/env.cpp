#include "world/env.h"

#include "engine/core/console.h"
#include "engine/engine.h"

EEnv Env;

void EEnv::Update() {}
void EEnv::OnEnterWorld() {}
// The world's objects go with it.
void EEnv::OnLeaveWorld() { m_hSky = nullptr; }

void EEnv::SetFogColour(const math::Float3& rgb) {
  m_vFogColour = rgb;
  Console.SetVariable("FogR", rgb.x * 255.0f);
  Console.SetVariable("FogG", rgb.y * 255.0f);
  Console.SetVariable("FogB", rgb.z * 255.0f);
}

void EEnv::SetFogMaxOverlay(float value) { m_fFogMaxOverlay = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

void EEnv::SetSkyLightColour(const math::Float3& rgb) { m_vSkyLightColour = rgb; }

void EEnv::SetLensFlareDirection(const math::Float3& direction) { m_vLensFlareDirection = direction; }

void EEnv::SetSkyLightDirection(const math::Float3& direction) { m_vSkyLightDirection = direction; }

void EEnv::AddSkyMesh(const char* fileName) {
  const math::Float3 scale{100.0f, 100.0f, 100.0f};
  m_hSky = Engine.CreateObject(OBJ_MESH, fileName, 13, 0, nullptr, &scale, nullptr);
  if (!m_hSky) Console.PrintStr2("Failed adding sky mesh ", fileName);
}
