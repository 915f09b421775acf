#pragma once
// Sky, time of day, calendar and seasons.
#include <cstdint>
#include "engine/object.h"
#include "platform/math/vector.h"

class EEnv {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();

  int32_t m_nMonth = 0;  // calendar month of the environment clock, 0..5
  // The fog colour (channels 0..1); the console variables FogR, FogG and
  // FogB take it times 255.
  void SetFogColour(const math::Float3& rgb);
  // The fog's maximum overlay, kept within 0..1.
  void SetFogMaxOverlay(float value);
  void SetSkyLightColour(const math::Float3& rgb);
  void SetLensFlareDirection(const math::Float3& direction);
  void SetSkyLightDirection(const math::Float3& direction);
  // Adds the sky mesh as a mesh object of scale 100 and keeps it as the sky.
  void AddSkyMesh(const char* fileName);

  math::Float3 m_vFogColour;
  float m_fFog = 0.0f;  // blended with the time-of-day presets
  float m_fFogMaxOverlay = 0.0f;
  bool m_bSkyLight = false;
  math::Float3 m_vSkyLightColour;
  math::Float3 m_vLensFlareDirection;
  math::Float3 m_vSkyLightDirection;
  HOBJECT m_hSky = nullptr;
};

extern EEnv Env;
