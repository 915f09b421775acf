// The clock and the calendar with the events they fire, the weather and its
// forecast, the ambience, the church bells, the new year's clean-up and the
// environment's save block.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/lens_flare.h"
#include "render/renderer.h"
#include "ui/menu.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/greenhouse.h"
#include "world/ground_fx.h"
#include "world/wild_plants.h"

namespace {

// With the frame time in seconds, eight hours of sleep pass in 8 / 2.5 = 3.2 s, whatever
// m_fClockSpeed says.
constexpr float kSleepingHoursPerSecond = 2.5f;
constexpr float kMenuClockFactor = 0.1f;
constexpr float kTestClockFactor = 8.0f;
constexpr double kWeatherMovesPerSecond = 0.01;
constexpr float kHomeRadius = 90.0f;
// Square metres, compared with LengthSquared: an object counts as near a vehicle below 10 m.
// kHomeRadius is a plain distance and goes with Length.
constexpr float kVehicleRadiusSquared = 100.0f;

std::function<void(const char*)> g_EventObserver;

// Runs a handler of another manager, telling the observer first.
template <typename F>
void Fire(const char* handler, F&& call) {
  // An empty observer costs only this test. The name is just a label for the observer; the
  // callable alone decides what runs, so the two must be kept in step by hand.
  if (g_EventObserver) g_EventObserver(handler);
  std::forward<F>(call)();
}

void ReplantForeignFields() {
  Fire("EFieldMgr::ReplantForeignFields", [] { FieldMgr.ReplantForeignFields(); });
}

void AgeKids() {
  Fire("CPMgr::AgeKids", [] { PMgr.AgeKids(); });
}

// The year's first weekday: a draw of the program's generator.
int32_t DrawWeekdayOffset() { return os::rand() % 7; }

}  // namespace

void SetEnvEventObserver(std::function<void(const char*)> observer) { g_EventObserver = std::move(observer); }

// --- clock ---

void EEnv::StepClock(bool force) {
  if (m_fClockSpeed < 0.0f) m_fClockSpeed = 0.0f;
  if (m_bPoryUpdate || force || Player.m_bSleeping) {
    // The whole hour before the step, kept so that the step can be seen to enter a new hour
    // further down.
    const int32_t oldHour = static_cast<int32_t>(m_fHour);
    float hours = 0.0f;
    if (Player.m_bSleeping) {
      hours = Engine.m_fFrameTime * kSleepingHoursPerSecond;
    } else {
      // At the usual speed of 12 a frame of 0.05 s adds 0.05 * 12 / 3600 = 0.00017 h, so a game
      // hour takes 300 s. The menu and test factors multiply this and do not touch sleep.
      hours = Engine.m_fFrameTime * m_fClockSpeed / 3600.0f;
      if (Menu.m_bActive) hours *= kMenuClockFactor;
      if (m_bTestWywalania) hours *= kTestClockFactor;
    }
    // A negative game speed stands the clock still: running it backwards
    // would take the hour below 0, out of the presets' range.
    hours = std::max(hours, 0.0f);
    m_fHour += hours;
    m_fPoraElapsed += hours;

    // The test is strict, so an hour of exactly 24.0 stays for the step and indexes m_Pory[24]
    // below; the table has a 25th entry for it.
    if (m_fHour > 24.0f) {
      // UpdateDayInfo overwrites the month, so the old one is kept for the comparison. From day
      // 182 the step gives 183, UpdateDayInfo turns that into day 0 of month 0 in the next year,
      // and the change from month 5 then runs the yearly events.
      const uint32_t month = m_dwMonth;
      m_dwDayOfYear += 1;
      m_fHour = 0.0f;  // what went past midnight is dropped
      UpdateDayInfo();
      if (m_dwMonth != month) OnMonthChanged();
      ShiftForecast();
    }

    const int32_t hour = static_cast<int32_t>(m_fHour);
    // A forced step fires the events of the hour even when the hour has not changed, which is how
    // a jump to an hour gets them.
    if (hour != oldHour || force) {
      LensFlare.ReadScript(m_Pory[hour].szLensFlare);
      // Six o'clock ends sleep, so the next step runs at the normal pace again. The morning bells
      // ring even for a sleeper, while those of 12 and 18 stay silent during sleep.
      if (hour == 6) {
        Player.m_bSleeping = false;
        Fire("CGrhouseMgr::OnNewDay", [] { Greenhouse.OnNewDay(); });
        Fire("Animals::MorningUpdate", [] { Animals.MorningUpdate(); });
        Fire("CPMgr::DailyUpdate", [] { PMgr.DailyUpdate(); });
        RingBells(6);
      } else if (hour == 9 || hour == 10 || hour == 12 || hour == 15) {
        Fire("CPMgr::WifeGathersProduce", [] { PMgr.WifeGathersProduce(); });
      }
      if (!Player.m_bSleeping && (hour == 12 || hour == 18)) RingBells(hour);
    }

    // Only an hour with a preset of its own takes over. With presets at 6 and 10 alone, the hours
    // 7 to 9 keep preset 6 as the current one while m_fPoraElapsed grows through the four hours
    // between them.
    if (static_cast<uint32_t>(hour) != m_dwPora && m_Pory[hour].bDefined) {
      m_dwPoraFrames = 0;
      m_dwPora = static_cast<uint32_t>(hour);
      FindNextPreset();
    }
  }
  // Outside the clock's test, so that the look and the ambience still follow the presets and the
  // weather while the clock stands.
  BlendPresets(force);
  UpdateAmbience();
}

// --- calendar ---

void EEnv::UpdateDayInfo() {
  // Takes off whole months until the rest fits into one. Day 70 leaves 40 after the first month
  // and 9 after the second, which is below 30: month 2, day in month 9, both counted from 0.
  uint32_t day = m_dwDayOfYear;
  for (uint32_t month = 0; month < kMonths; ++month) {
    if (day < m_MonthDays[month]) {
      m_dwMonth = month;
      m_dwDayInMonth = day;
      return;
    }
    day -= m_MonthDays[month];
  }
  // Reached when the day is 183 or more, the sum of the month lengths. The new year starts at day
  // 0 whatever the excess was. The monthly handlers are left to the caller, which compares the
  // month before and after.
  Console.Print("UpdateDayInfo jumps to next year!");
  m_dwYear += 1;
  m_dwDayOfYear = 0;
  m_dwDayInMonth = 0;
  m_dwMonth = 0;
  ReplantForeignFields();
}

void EEnv::OnMonthChanged() {
  Fire("ERenderer::ApplySeasonToTextures", [] { Renderer.ApplySeasonToTextures(); });
  // The month must already be updated when this runs. Any change into month 0 counts as a new year
  // here, however the calendar got there.
  if (m_dwMonth == 0) {
    Fire("PGroundMgr.ClearAll", [] { PGroundMgr.ClearAll(); });
    Fire("CQuestSystem::HandleNextYear", [] { QuestSystem.HandleNextYear(); });
    ClearStrayObjects();
    Fire("EFieldMgr::RandomizeYearFactors", [] { FieldMgr.RandomizeYearFactors(); });
    g_PlayerData.weekdayOffset = DrawWeekdayOffset();
    Fire("CWildPlants::OnNewYear", [] { WildPlants.OnNewYear(); });
    AgeKids();
  }
  Fire("Animals::MonthlyAging", [] { Animals.MonthlyAging(); });
}

void EEnv::SetDay(uint32_t day) {
  const uint32_t month = m_dwMonth;
  // Day 200 becomes day 17, and the branch below adds one year. However large the number is, at
  // most one year is added.
  m_dwDayOfYear = day % kDaysInYear;
  // A multiple of the year is left to the new-year rule below; counting it
  // here as well would add two years and re-plant twice.
  if (day >= kDaysInYear && m_dwDayOfYear != 0) {
    Console.Print("Next year noted by SetDay");
    m_dwYear += 1;
    ReplantForeignFields();
  }
  SetHour(6);
  UpdateDayInfo();
  if (m_dwMonth != month) OnMonthChanged();
  // Takes the multiples of 183 that the first branch left out: 183 gives day 0 and one more year.
  // A plain 0 goes to the first day of the current year and leaves the year number alone.
  if (day != 0 && m_dwDayOfYear == 0) {
    Console.Print("Next year from EEnv::SetDay");
    m_dwYear += 1;
    ReplantForeignFields();
    AgeKids();
  }
  Fire("CGrhouseMgr::OnNewDay", [] { Greenhouse.OnNewDay(); });
  Fire("CPMgr::DailyUpdate", [] { PMgr.DailyUpdate(); });
  // One shift for the whole jump, however many days it spans.
  ShiftForecast();
  Fire("ClearVehicleSlots", [] { ClearVehicleSlots(); });
  Fire("EPGrsMgr::InvalidateRebuildPosition", [] { PGrsMgr.InvalidateRebuildPosition(); });
}

void EEnv::SetYear(uint32_t year) {
  m_dwYear = year;
  SetHour(6);
  ReplantForeignFields();
  AgeKids();
}

void EEnv::NextMonth() {
  m_dwMonth += 1;
  m_dwDayOfYear = 0;
  // The return keeps m_MonthStart from being indexed with 6; the day of the year is already 0 by
  // then. Otherwise the table gives the day, so going from month 2 to month 3 lands on day 91.
  if (m_dwMonth >= kMonths) {
    m_dwMonth = 0;
    m_dwDayInMonth = 0;
    Console.Print("NextMonth jumps to next year!");
    m_dwYear += 1;
    ReplantForeignFields();
    return;
  }
  m_dwDayOfYear = m_MonthStart[m_dwMonth];
  m_dwDayInMonth = 0;
}

const char* EEnv::GetMonthName(uint32_t month) {
  static const char* const kKeys[kMonths] = {">MP15", ">MP16", ">MP17", ">MP18", ">MP19", ">MP20"};
  // The weekday name goes into the same buffer, so a caller that wants both texts at once must
  // copy the first before asking for the second.
  CopyLeft(m_szName, TextMgr.GetText(kKeys[month % kMonths]), sizeof m_szName - 1);
  return m_szName;
}

const char* EEnv::GetWeekdayName() {
  char key[8];
  // The weekday is 0 to 6, so the key is five characters and its terminator, within the eight
  // bytes.
  std::snprintf(key, sizeof key, ">Day%u", GetWeekday());
  CopyLeft(m_szName, TextMgr.GetText(key), sizeof m_szName - 1);
  return m_szName;
}

uint32_t EEnv::GetWeekday() const {
  // An offset out of 0..6 (an odd save header) still gives a weekday.
  const int64_t day = int64_t{m_dwDayOfYear.Load()} + g_PlayerData.weekdayOffset;
  // The sum is signed and 64 bits wide, so a negative offset does not wrap. Day 3 with offset -5
  // gives -2, whose remainder is -2; adding 7 and taking the remainder again gives 5.
  return static_cast<uint32_t>(((day % 7) + 7) % 7);
}

// --- weather ---

float EEnv::DrawForecast() {
  // Taking the draws as even, 80 days in 100 are clear at once. Of the other 20, 8 are clear, 4
  // get full rain and 8 a random value, so about 88 in 100 are clear.
  if (os::rand() % 5 != 0) return 0.0f;
  const int kind = os::rand() % 10;
  if (kind <= 3) return 0.0f;
  if (kind <= 5) return 1.0f;
  return RandomFloat(1.0f);
}

void EEnv::ShiftForecast() {
  float* forecast = g_PlayerData.weather;
  // The order matters: each slot is read before it is overwritten.
  forecast[0] = forecast[1];
  forecast[1] = forecast[2];
  forecast[2] = DrawForecast();
}

void EEnv::UpdateWeather() {
  m_dWeatherBlend += Engine.m_fFrameTime * kWeatherMovesPerSecond;
  // The old target becomes the start of the next move with the blend at 0, so the weather goes on
  // from where it stood without a jump. A changed forecast is therefore picked up only when the
  // running move ends.
  if (m_dWeatherBlend > 1.0) {
    m_dWeatherBlend = 0.0;
    m_fWeatherPrev = m_fWeatherTarget;
    m_fWeatherTarget = g_PlayerData.weather[0];
  }
  m_fWeather = LerpClamped(m_fWeatherPrev, m_fWeatherTarget, static_cast<float>(m_dWeatherBlend));
}

void EEnv::SetWeather(float value) {
  // NaN is tested first because std::clamp would pass it through.
  const float weather = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  m_fWeather = m_fWeatherTarget = g_PlayerData.weather[0] = weather;
  // The next frame that takes any time pushes the blend past 1, which copies the target into
  // m_fWeatherPrev and reads the same value from the forecast. The weather then holds still
  // instead of drifting back to the old start.
  m_dWeatherBlend = 1.0;
}

// --- sounds ---

void EEnv::UpdateAmbience() {
  if (MainGame.m_nFrame < kFirstAmbienceFrame) {
    // Forgetting the ambience makes the first frame past the limit differ from any wanted one, so
    // the sound starts then, even if a save brought its own value.
    m_iAmbience = kNoAmbience;
    return;
  }
  int32_t wanted = m_fHour > 19.0f || m_fHour < 5.5f ? kNight : kDay;
  // Rain overrides day and night: from 0.6 up to and including 0.8 it is light, above that heavy.
  if (m_fWeather >= 0.6f) wanted = m_fWeather > 0.8f ? kHeavyRain : kLightRain;
  if (wanted == m_iAmbience) return;
  // Indexed by Ambience, so the pairs must stay in the order of the enum from kDay on.
  static const char* const kPairs[][2] = {
      {"sfx\\ambient\\day_ambience_left.wav", "sfx\\ambient\\day_ambience_right.wav"},
      {"sfx\\ambient\\night_ambience_left.wav", "sfx\\ambient\\night_ambience_right.wav"},
      {"sfx\\ambient\\light_rain_ambience_left.wav", "sfx\\ambient\\light_rain_ambience_right.wav"},
      {"sfx\\ambient\\heavy_rain_ambience_left.wav", "sfx\\ambient\\heavy_rain_ambience_right.wav"},
  };
  EngineObject.PlayAmbientSound(kPairs[wanted][0], kPairs[wanted][1]);
  m_iAmbience = wanted;
}

void EEnv::RingBells(int32_t hour) {
  // Any hour other than 12 and 18 gets the bells of six.
  const char* file = hour == 12   ? "sfx\\objects\\bells12.wav"
                     : hour == 18 ? "sfx\\objects\\bells18.wav"
                                  : "sfx\\objects\\bells6.wav";
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    const StrObject& o = Engine.m_Objects[slot];
    if (o.bUsed && ContainsNoCase(o.szName, "bells")) PlaySound3DOnce(file, &o.position, kBellsDistance);
  }
}

void EEnv::ClearStrayObjects() {
  // Done before the search, so that the player is not left holding an object that is then marked.
  Player.DropCarriedObject();
  const HOBJECT home = Engine.FindObject("home");
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed || o.bFromWorldFile || !Physics.IsBodyDynamic(&o)) continue;
    // Without a "home" object this test is skipped and only nearness to a vehicle can spare an
    // object.
    if (home && math::Length(o.position - home->position) < kHomeRadius) continue;
    bool nearVehicle = false;
    for (int32_t other = FIRST_MESH_SLOT; other < g_nEndMeshes && !nearVehicle; ++other) {
      const StrObject& v = Engine.m_Objects[other];
      // An object is not counted as its own vehicle; another one within 10 m is needed. The search
      // stops at the first found.
      nearVehicle =
          other != slot && v.bUsed && v.hTruck && math::LengthSquared(o.position - v.position) < kVehicleRadiusSquared;
    }
    // Only marked here, so the slots and the home pointer stay usable for the rest of the loop.
    if (!nearVehicle) o.bMarkedForDeletion = true;
  }
}

// --- save ---

void EEnv::Save(SaveStream* stream) const {
  // The block has no tags or lengths, so the order and width of these writes are the format.
  // ReadBlock must mirror any change, and kSaveBlockBytes must follow: 52 bytes up to the
  // lens-flare direction, 1 for the flag, 8 for the double, 28, 48 and 4 for the lists and the
  // ambience, 24 for the wind.
  WriteVector3(stream, m_vFogColor);
  WriteFloat(stream, m_fSkyLightPower);
  WriteVector3(stream, m_vSkyLightColor);
  WriteVector3(stream, m_vSkyLightDir);
  WriteVector3(stream, m_vLensFlareDir);
  WriteByte(stream, m_bInitialised ? 1 : 0);
  WriteDouble(stream, m_dWeatherBlend);
  for (uint32_t value :
       {m_dwDayOfYear.Load(), m_dwDayInMonth, m_dwMonth, m_dwYear.Load(), m_dwPoraNext, m_dwPora, m_dwPoraFrames})
    WriteInt(stream, static_cast<int32_t>(value));
  for (float value : {m_fFogMaxOverlay, m_fWeather, m_fWeatherTarget, m_fWeatherPrev, m_fHour.Load(), m_fPoraElapsed,
                      m_fPoraFraction, m_fPoraDuration, m_fClockSpeed, m_fSkyFogCoef, m_fSkyFogHeight, m_fWindGust})
    WriteFloat(stream, value);
  WriteInt(stream, m_iAmbience);
  WriteVector3(stream, m_vWindDir);
  WriteVector3(stream, m_vWindNextDir);
}

void EEnv::ReadBlock(SaveStream* stream, EnvSaveBlock* b) {
  // Nothing is checked here; the caller must ask the stream for a short read and judge the values
  // itself.
  ReadVector3(stream, &b->vFogColor);
  ReadInt(stream, &b->fSkyLightPower);
  ReadVector3(stream, &b->vSkyLightColor);
  ReadVector3(stream, &b->vSkyLightDir);
  ReadVector3(stream, &b->vLensFlareDir);
  ReadBool(stream, &b->bInitialised);
  ReadDouble(stream, &b->dWeatherBlend);
  for (uint32_t* value :
       {&b->dwDayOfYear, &b->dwDayInMonth, &b->dwMonth, &b->dwYear, &b->dwPoraNext, &b->dwPora, &b->dwPoraFrames})
    ReadInt(stream, value);
  for (float* value :
       {&b->fFogMaxOverlay, &b->fWeather, &b->fWeatherTarget, &b->fWeatherPrev, &b->fHour, &b->fPoraElapsed,
        &b->fPoraFraction, &b->fPoraDuration, &b->fClockSpeed, &b->fSkyFogCoef, &b->fSkyFogHeight, &b->fWindGust})
    ReadInt(stream, value);
  ReadInt(stream, &b->iAmbience);
  ReadVector3(stream, &b->vWindDir);
  ReadVector3(stream, &b->vWindNextDir);
}

void EEnv::Load(SaveStream* stream) {
  if (!stream) return;
  EnvSaveBlock block;
  // Read into a local block first, so a short stream leaves the environment as it was.
  ReadBlock(stream, &block);
  if (!stream->ShortRead()) ApplyBlock(block);
}

namespace {

// A value within the range, else the fallback.
float InRange(float value, float low, float high, float fallback) {
  // NaN fails both comparisons and so gets the fallback too.
  return value >= low && value <= high ? value : fallback;
}

}  // namespace

namespace {

// Every float of the block, for the checks that walk them all.
template <typename Block>
auto BlockFloats(Block& b) {
  // Gives const pointers for a const block and writable ones otherwise, so one list serves both
  // the check and the repair. A new float field must be added here. dWeatherBlend is a double and
  // cannot join the array, so both users test it separately.
  return std::array{&b.vFogColor.x,     &b.vFogColor.y,     &b.vFogColor.z,     &b.fSkyLightPower,
                    &b.vSkyLightColor.x, &b.vSkyLightColor.y, &b.vSkyLightColor.z, &b.vSkyLightDir.x,
                    &b.vSkyLightDir.y,   &b.vSkyLightDir.z,   &b.vLensFlareDir.x,  &b.vLensFlareDir.y,
                    &b.vLensFlareDir.z,  &b.fFogMaxOverlay,   &b.fWeather,         &b.fWeatherTarget,
                    &b.fWeatherPrev,     &b.fHour,            &b.fPoraElapsed,     &b.fPoraFraction,
                    &b.fPoraDuration,    &b.fClockSpeed,      &b.fSkyFogCoef,      &b.fSkyFogHeight,
                    &b.fWindGust,        &b.vWindDir.x,       &b.vWindDir.y,       &b.vWindDir.z,
                    &b.vWindNextDir.x,   &b.vWindNextDir.y,   &b.vWindNextDir.z};
}

}  // namespace

bool EEnv::IsSoundBlock(const EnvSaveBlock& b) {
  for (const float* value : BlockFloats(b))
    if (!std::isfinite(*value)) return false;
  auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
  // Nothing in the game changes the clock's pace; one a hundred times the
  // usual (a day in 72 s) is the most a save may hold, a negative one none.
  constexpr float kFastestSavedClock = 100.0f * 12.0f;
  // The hour 24.0 is allowed because StepClock can leave the clock exactly there.
  return std::isfinite(b.dWeatherBlend) && b.dwDayOfYear < kDaysInYear && b.dwMonth < kMonths &&
         IsWithin(b.fClockSpeed, 0.0f, kFastestSavedClock) &&
         b.dwPoraNext < kHours && b.dwPora < kHours && b.fHour >= 0.0f && b.fHour <= 24.0f && unit(b.fWeather) &&
         unit(b.fWeatherTarget) && unit(b.fWeatherPrev) && b.iAmbience >= kNoAmbience && b.iAmbience <= kHeavyRain;
}

// The block's values go in as saved. What no writer could have left (a
// damaged slot) is kept out: values that are not numbers become 0, and the
// calendar, the hour, the preset indices, the weather and the ambience stay
// in their ranges, since the clock indexes its tables with them.
void EEnv::ApplyBlock(EnvSaveBlock b) {
  // The block is a copy, so the repair does not reach the caller's.
  for (float* value : BlockFloats(b))
    if (!std::isfinite(*value)) *value = 0.0f;
  m_vFogColor = b.vFogColor;
  m_fSkyLightPower = b.fSkyLightPower;
  m_vSkyLightColor = b.vSkyLightColor;
  m_vSkyLightDir = b.vSkyLightDir;
  m_vLensFlareDir = b.vLensFlareDir;
  m_bInitialised = b.bInitialised;
  m_dWeatherBlend = std::isfinite(b.dWeatherBlend) ? b.dWeatherBlend : 0.0;
  m_dwYear = b.dwYear;
  m_dwDayOfYear = b.dwDayOfYear % kDaysInYear;
  m_dwMonth = b.dwMonth;
  m_dwDayInMonth = b.dwDayInMonth;
  // The month is tested before it indexes m_MonthDays. Day of year 40 saved as month 1, day 31 is
  // worked out anew as month 1, day 10. The day is already below 183, so this cannot start a new
  // year.
  if (b.dwDayOfYear >= kDaysInYear || m_dwMonth >= kMonths || m_dwDayInMonth >= m_MonthDays[m_dwMonth]) UpdateDayInfo();
  m_dwPoraNext = b.dwPoraNext % kHours;
  m_dwPora = b.dwPora % kHours;
  m_dwPoraFrames = b.dwPoraFrames;
  m_fFogMaxOverlay = b.fFogMaxOverlay;
  // A value out of range falls to 0 and is not clamped: 1.5 becomes clear weather, not full rain.
  m_fWeather = InRange(b.fWeather, 0.0f, 1.0f, 0.0f);
  m_fWeatherTarget = InRange(b.fWeatherTarget, 0.0f, 1.0f, 0.0f);
  m_fWeatherPrev = InRange(b.fWeatherPrev, 0.0f, 1.0f, 0.0f);
  m_fHour = InRange(b.fHour, 0.0f, 24.0f, 0.0f);
  m_fPoraElapsed = b.fPoraElapsed;
  m_fPoraFraction = b.fPoraFraction;
  m_fPoraDuration = b.fPoraDuration;
  m_fClockSpeed = b.fClockSpeed;
  m_fSkyFogCoef = b.fSkyFogCoef;
  m_fSkyFogHeight = b.fSkyFogHeight;
  m_fWindGust = b.fWindGust;
  // UpdateAmbience compares with this value, so once past its first frames a load that brings the
  // wanted ambience does not restart the sound.
  m_iAmbience = std::clamp<int32_t>(b.iAmbience, kNoAmbience, kHeavyRain);
  m_vWindDir = b.vWindDir;
  m_vWindNextDir = b.vWindNextDir;
}
