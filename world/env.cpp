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

void EEnv::SetHour(int32_t hour) { m_fHour = static_cast<float>(hour); }
void EEnv::SetSkyTexture(const char*) {}

void EEnv::SetWeather(float value) {
  m_fWeather = value;
  m_bRecompute = true;
}

void EEnv::SetFogMax(float value) { m_fFogMax = value; }
void EEnv::SetFogCone(float value) { m_fFogCone = value; }
void EEnv::SetFogFar(float value) { m_fFogFar = value; }
void EEnv::SetFogNear(float value) { m_fFogNear = value; }
