#pragma once
// Sky, time of day, calendar and seasons.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

class SaveStream;
namespace gpu {
class DeviceContext;
}

class EEnv {
 public:
  // The clock, calendar and weather block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Day and year counted from 0; each also sets the hour 6.
  void SetDay(int32_t day);
  void SetYear(int32_t year);
  // The time-of-day preset of the hour (0..23), sky and fog at once; the
  // console's settings snapshot is taken again, whether or not the console
  // may open, and the console stays open or closed as it was.
  void SetHour(int32_t hour);
  // The current preset's sky texture by a word (cloudy, evening, noon, ...).
  void SetSkyTexture(const char* word);
  // The weather value 0..1, recomputed at once.
  void SetWeather(float value);
  // Fog of the current time-of-day preset.
  void SetFogMax(float value);
  void SetFogCone(float value);
  void SetFogFar(float value);
  void SetFogNear(float value);

  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The sky pass of the scene: the sky mesh in its scene mode.
  void RenderSky(gpu::DeviceContext* context);
  // Draws the sky object's mesh; nothing without a sky object. The scene
  // mode draws with the sky effect (its cheaper form in the fast render
  // mode) and the camera's matrices; the probe mode draws with SkyBright
  // into the six cube faces the caller bound, the world matrix placing the
  // dome.
  static constexpr int kSkyScene = 0;
  static constexpr int kSkyProbe = 1;
  void RenderSkyMesh(gpu::DeviceContext* context, int mode, const math::Matrix& world);

  int32_t m_nMonth = 0;  // calendar month of the environment clock, 0..5
  // The fog colour (channels 0..1); the console variables FogR, FogG and
  // FogB take it times 255.
  void SetFogColour(const math::Float3& rgb);
  // The fog's maximum overlay, kept within 0..1.
  void SetFogMaxOverlay(float value);
  // The sky-light colour (channels 0..1); SkyLightR, SkyLightG and
  // SkyLightB take it times 255.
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
  int32_t m_nDay = 0;
  int32_t m_nYear = 0;
  float m_fHour = 12.0f;
  // The clock's time value, advancing with the game time; the environment
  // probe draws again on each new hundredth of it.
  float m_fTime = 0.0f;
  float m_fWeather = 0.0f;
  // Written by the sky update; the light parameters copy them.
  float m_fSkyBrightness = 0.0f;
  float m_fEnvColours[4] = {};
  bool m_bRecompute = false;  // the weather changed: the sky and fog follow at once
  // The fog of the current time-of-day preset.
  float m_fFogMax = 0.0f, m_fFogCone = 0.0f, m_fFogFar = 0.0f, m_fFogNear = 0.0f;
};

extern EEnv Env;
