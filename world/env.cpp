// The environment's frame and its world entry and leave; the clock, the
// presets and the sky each have a module of their own (env_clock.cpp,
// env_sky.cpp, env_render.cpp).
#include "world/env.h"

#include "engine/engine.h"
#include "player/player_data.h"

EEnv Env;

void EEnv::Update() {
  UpdateSunOnSky();
  UpdateWind();
  StepClock(false);
  UpdateWeather();
}

void EEnv::OnEnterWorld() {
  m_bInitialised = true;
  InitWind();
  LoadSky();
  m_iAmbience = kNoAmbience;
  for (float& day : g_PlayerData.weather) day = DrawForecast();
  g_PlayerData.weather[0] = 0.2f;
  m_fWeather = m_fWeatherTarget = m_fWeatherPrev = 0.2f;
  m_dWeatherBlend = 0.0;
  CreateRenderParams();
}

void EEnv::OnLeaveWorld() {
  for (PoraRec& preset : m_Pory) preset = PoraRec{};
  Engine.DeleteObject(m_hSkyMesh);
  m_hSkyMesh = nullptr;
  ReleaseRenderParams();
  // The renderer frees every texture record of the world after this.
  for (strTexture*& texture : m_pSkyTextures) texture = nullptr;
}
