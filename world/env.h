#pragma once
// The environment: the game's clock and calendar with the daily and yearly
// events they drive, the weather and its ambient sound, the time-of-day
// presets of "scripts\pory.txt" blended into the sky light and the fog, the
// sky dome with the sun on it, and the wind. One global object, `Env`; main
// thread only, but for the day, the hour and the year, which the field,
// grass and greenhouse workers read without a lock.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/core/relaxed_atomic.h"
#include "engine/object.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

class SaveStream;
struct strTexture;
struct CBSkyPSData;
namespace gpu {
class Buffer;
class DeviceContext;
class ShaderResourceView;
}  // namespace gpu

// One time-of-day preset ("pora"), the look of one hour.
struct PoraRec {
  static constexpr size_t kNameLength = 256;

  bool bDefined = false;  // a "pora" line named this hour
  char szSkyTexture[kNameLength] = {};
  char szLensFlare[kNameLength] = {};  // the lens-flare script of this hour
  strTexture* pSkyTexture = nullptr;   // registered from szSkyTexture; null when it could not be had
  math::Float3 vSkyLightColor;         // 0..1
  float fSkyLightPower = 0.0f;         // 0..1
  float fSkyLightPitch = 0.0f;         // degrees
  float fSkyLightRotation = 0.0f;      // degrees about the vertical
  math::Float3 vFogColor;              // 0..1
  float fFogDistanceCoef = 0.0f;
  float fFogCone = 0.0f;
  float fFogMaxOverlay = 0.0f;
  float fFogNear = 0.0f;
  float fFogFar = 0.0f;
  float fDesaturate = 0.0f;
  float fSkyFogHeight = 0.0f;
  float fSkyFogCoef = 0.0f;
  float fBloomPower = 0.0f;
  float fBloomCone = 0.0f;
  float fSunFlareMultiplier = 0.0f;  // read and kept; nothing uses it
  float fAOPower = 0.0f;
  float fTreeNormalAdjustment = 0.0f;
  float fHDRAdd = 0.0f;  // no keyword: 0.2 for the night hours 21 .. 5
};

// The environment's block of a save slot (165 bytes), in file order.
struct EnvSaveBlock {
  math::Float3 vFogColor;
  float fSkyLightPower = 0.0f;
  math::Float3 vSkyLightColor;
  math::Float3 vSkyLightDir;
  math::Float3 vLensFlareDir;
  bool bInitialised = false;
  double dWeatherBlend = 0.0;
  uint32_t dwDayOfYear = 0, dwDayInMonth = 0, dwMonth = 0, dwYear = 0;
  uint32_t dwPoraNext = 0, dwPora = 0, dwPoraFrames = 0;
  float fFogMaxOverlay = 0.0f;
  float fWeather = 0.0f, fWeatherTarget = 0.0f, fWeatherPrev = 0.0f;
  float fHour = 0.0f;
  float fPoraElapsed = 0.0f, fPoraFraction = 0.0f, fPoraDuration = 0.0f;
  float fClockSpeed = 0.0f;
  float fSkyFogCoef = 0.0f, fSkyFogHeight = 0.0f;
  float fWindGust = 0.0f;
  int32_t iAmbience = 0;
  math::Float3 vWindDir, vWindNextDir;
};

class EEnv {
 public:
  static constexpr uint32_t kMonths = 6;
  static constexpr uint32_t kDaysInYear = 183;
  static constexpr uint32_t kHours = 24;
  static constexpr uint32_t kPresets = 25;  // the hours, and 24 for the instant the hour is exactly 24.0
  static constexpr uint32_t kSaveBlockBytes = 165;
  static constexpr uint32_t kFirstAmbienceFrame = 100;  // world frames; the sun on the sky waits as long
  static constexpr float kBellsDistance = 1200.0f;
  static constexpr float kSkyScalePerDistance = 0.0028f;
  enum Ambience : int32_t { kNoAmbience = -1, kDay, kNight, kLightRain, kHeavyRain };
  // The sky textures every preset draws with (pixel slots 2..5 and 7) and
  // the white one, by their file names.
  enum SkyTexture { kCloudy, kCloudyNight, kStars, kClouds, kCirrus, kWhite, kSkyTextures };

  // --- frame and world ---
  // Per frame, also while the menu is open: the sun on the sky, the wind,
  // the clock and the weather.
  void Update();
  // The flag, the wind, the presets and the sky textures, the hour 10.0,
  // the forecast and the weather 0.2, the sky's buffers. The calendar stays.
  void OnEnterWorld();
  // The presets, the sky object, the buffers and the texture records go.
  void OnLeaveWorld();

  // --- clock and calendar ---
  // Advances the clock (while it runs, when forced, or while the player
  // sleeps), fires the hour, day, month and year events, changes and blends
  // the presets and updates the ambience.
  void StepClock(bool force);
  // Jumps to the hour's preset (defined or not) and steps the clock once,
  // forced; hours above 23 are ignored.
  void SetHour(uint32_t hour);
  // Jumps to a day of the year (taken modulo 183) at six o'clock with the
  // day's events; a day of 183 or more starts the next year first.
  void SetDay(uint32_t day);
  // Sets the year number at six o'clock; the foreign fields are re-planted
  // and the children age.
  void SetYear(uint32_t year);
  // The first day of the next month; no month handlers run.
  void NextMonth();
  // Month and day in month from the day of the year; a day beyond the year
  // starts the next one.
  void UpdateDayInfo();
  // The seasonal textures, on a new year the yearly events, and the animals'
  // monthly ageing.
  void OnMonthChanged();
  // Texts of the month (taken modulo 6) and of today's weekday, in one
  // buffer that the next call overwrites.
  const char* GetMonthName(uint32_t month);
  const char* GetWeekdayName();
  // Today's weekday 0..6: the day of the year plus the year's offset.
  uint32_t GetWeekday() const;

  // --- weather and sounds ---
  // One day's weather: clear four days in five, else clear, full rain or a
  // random value.
  static float DrawForecast();
  // Today takes tomorrow's forecast, tomorrow the day after's, and a new day
  // is drawn.
  void ShiftForecast();
  // Per frame: the weather moves toward today's forecast, 100 s a move.
  void UpdateWeather();
  // The weather value (clamped to 0..1) at once and for the day: value,
  // target and today's forecast, the move ended.
  void SetWeather(float value);
  // The stereo ambience of the hour and the weather, from the 100th world frame.
  void UpdateAmbience();
  // Every mesh object named "bells" rings the bells of the hour.
  void RingBells(int32_t hour);
  // New year: loose physics objects that are not of the world as loaded are
  // deleted, unless near "home" or near a vehicle.
  void ClearStrayObjects();

  // --- save ---
  // The 165-byte block; nothing for a null stream. A short block changes nothing.
  void Save(SaveStream* stream) const;
  void Load(SaveStream* stream);
  // Reads the block without applying it.
  static void ReadBlock(SaveStream* stream, EnvSaveBlock* block);
  // True when every number is finite and the calendar, the hour, the preset
  // indices, the weather, the ambience and the clock's pace are within
  // their ranges.
  static bool IsSoundBlock(const EnvSaveBlock& block);

  // --- time-of-day presets ---
  // Clears the presets and reads them, sets the hour 10.0 with preset 10
  // and registers every preset's sky texture and the sky textures.
  void LoadSky();
  // Reads "scripts\pory.txt" of GameData into the presets; nothing when it
  // cannot be opened.
  void ReadPory();
  // The next defined preset after the current one and the hours to it.
  void FindNextPreset();
  // The current values from the current preset toward the next; while the
  // clock stands (and the step is not forced) they are written back into
  // the current preset instead, so the console edits it.
  void BlendPresets(bool force);
  // The current preset's sky texture by a word: cloudy, evening, morning,
  // night, noon, storm or zachodzace ("Unknown sky texture!" otherwise).
  void SetSkyTexture(const char* word);

  // --- fog and sky light ---
  // The fog colour, the camera's background colour and the console's FogR,
  // FogG and FogB (times 255).
  void SetFogColour(const math::Float3& rgb);
  void SetFogMaxOverlay(float value);  // kept within 0..1
  void SetFogCone(float value);        // not below 0
  void ResetFogNear();                 // 0
  void SetFogNear(float value);
  void SetFogFar(float value);  // at least 1 and the fog near + 1
  // The sky-light colour, and the console's SkyLightR, SkyLightG and
  // SkyLightB (times 255).
  void SetSkyLightColour(const math::Float3& rgb);
  void SetSkyLightDirection(const math::Float3& direction);
  void SetLensFlareDirection(const math::Float3& direction);
  // The sunset colour of the hour: from orange to red between 15 and 17.
  math::Float3 GetSunsetColor() const;

  // --- sky dome, sun and wind ---
  // The sky dome as a mesh object far outside the world, scale 100; the
  // previous one is deleted.
  void AddSkyMesh(const char* fileName);
  // Where the sun lies on the sky texture, when the sun has moved.
  void UpdateSunOnSky();
  // World entry: the wind and its next direction; per frame: the wind.
  void InitWind();
  void UpdateWind();

  // --- sky draw ---
  // The two dynamic buffers of the sky's parameters (128 and 176 bytes).
  void CreateRenderParams();
  void ReleaseRenderParams();
  // The scene's sky pass: the dome at the camera's far distance.
  void RenderSky(gpu::DeviceContext* context);
  // Draws the sky dome around the camera, scaled by the distance; the probe
  // flag draws into the environment probe's six faces. A matrix, when
  // given, takes the dome to the screen instead of the camera's.
  void RenderSkyMesh(gpu::DeviceContext* context, float distance, bool probe, const math::Matrix* matrix);
  // The pixel parameters of the sky as they stand.
  void FillSkyPixelParams(CBSkyPSData* params) const;
  // The view of the current time of day's sky texture, which translucent
  // surfaces reflect; null without one.
  gpu::ShaderResourceView* SkyView() const;

  // --- clock and calendar ---
  RelaxedAtomic<float> m_fHour = 0.0f;        // 0.0 .. 24.0; the integer hour truncates
  float m_fClockSpeed = 12.0f;                // game seconds per second: a day lasts 7200 s at 12
  bool m_bPoryUpdate = true;                  // the clock runs (console "PoryUpdate")
  bool m_bTestWywalania = false;              // the console's test flag: the clock runs eight times faster
  RelaxedAtomic<uint32_t> m_dwDayOfYear = 0;  // 0 .. 182
  uint32_t m_dwDayInMonth = 0;                // 0 .. 30
  uint32_t m_dwMonth = 0;                     // 0 .. 5
  RelaxedAtomic<uint32_t> m_dwYear = 0;
  uint32_t m_MonthDays[kMonths] = {30, 31, 30, 31, 31, 30};
  uint32_t m_MonthStart[kMonths] = {0, 30, 61, 91, 122, 153};
  uint32_t m_dwDaysInYear = kDaysInYear;
  bool m_bWinter = false;  // the level record of the world entered says it is winter
  bool m_bInitialised = false;  // set on world entry; kept in the save block
  // Lamps and the windmills' warning lights: before 5.0 or after 20.0 o'clock.
  bool IsNight() const { return m_fHour < 5.0f || m_fHour > 20.0f; }

  // --- weather ---
  float m_fWeather = 0.2f;  // 0 clear .. 1 heaviest rain
  float m_fWeatherTarget = 0.2f;
  float m_fWeatherPrev = 0.2f;
  double m_dWeatherBlend = 0.0;  // 0 .. just over 1, the progress of the move
  int32_t m_iAmbience = kNoAmbience;

  // --- presets and their blend ---
  PoraRec m_Pory[kPresets];
  uint32_t m_dwPora = 0;         // the current preset (hour index)
  uint32_t m_dwPoraNext = 0;     // the next defined preset
  float m_fPoraDuration = 1.0f;  // hours from the current to the next preset
  float m_fPoraElapsed = 0.0f;   // hours since the current preset began
  float m_fPoraFraction = 0.0f;  // elapsed / duration
  uint32_t m_dwPoraFrames = 0;   // clock steps since the current preset was set

  // --- current sky light and fog ---
  math::Float3 m_vSkyLightColor;
  float m_fSkyLightPower = 1.0f;                     // console "SkyLightPower"
  math::Float3 m_vSkyLightDir{-1.0f, -0.5f, 0.5f};   // the way the sunlight travels
  math::Float3 m_vLensFlareDir{-1.0f, -0.5f, 0.5f};  // the same for the lens flare
  bool m_bSkyLightUse = true;                        // world keyword "sky_light_use"
  math::Float3 m_vFogColor;
  float m_fFogMaxOverlay = 0.8f;  // 0..1
  float m_fFogNear = 10.0f;
  float m_fFogFar = 1000.0f;
  float m_fFogCone = 1.0f;
  float m_fFogDistanceCoef = 0.0f;  // world keyword "fog0", second value
  float m_fSkyFogCoef = 0.8f;       // console "SkyFogCoef"
  float m_fSkyFogHeight = 1.0f;     // console "SkyFogHeight"
  float m_fHDRAdd = 0.0f;           // console "HDRAdd"
  float m_fBloomPower = 0.0f;       // console "BloomPower"
  float m_fBloomCone = 0.0f;        // console "BloomCone"
  // The light parameters read these; nothing here writes them.
  float m_fSkyBrightness = 0.0f;
  float m_fEnvColours[4] = {};

  // --- sky dome, sun and wind ---
  HOBJECT m_hSkyMesh = nullptr;
  strTexture* m_pSkyTextures[kSkyTextures] = {};
  float m_fSunU = 0.55f, m_fSunV = 0.55f;    // the sun on the sky texture
  math::Float3 m_vLastSunDir;                // the sun direction the coordinates were found for
  float m_fCloudOffset[2] = {};              // the cloud layers' scroll (x, z)
  math::Float3 m_vWindDir, m_vWindNextDir;   // horizontal unit vectors
  float m_fWindGust = 0.0f;                  // set when the wind takes its next direction, cleared every frame
  gpu::Buffer* m_pRenderParamsVS = nullptr;  // 128 bytes; the terrain's shadow pass uploads its own too
  gpu::Buffer* m_pRenderParamsPS = nullptr;  // 176 bytes

 private:
  void RegisterPresetTexture(PoraRec& preset);
  void ApplyBlock(EnvSaveBlock block);

  char m_szName[256] = {};  // the buffer of the month and weekday names
};

extern EEnv Env;

// Called with the name of each other manager's handler that the clock and
// the calendar run, before it runs; null for none. Lets a test follow them.
void SetEnvEventObserver(std::function<void(const char* handler)> observer);
