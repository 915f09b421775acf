// The console's settings snapshot: the value every setting has now, written
// into the variable of its name, 188 names in a fixed order. Switches are
// written as 1 or 0, numbers as they are; commands that only act have no
// value and are written as 0.
#include <cstddef>
#include <iterator>
#include <string_view>

#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/profiler.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "world/env.h"

namespace {

using Value = float (*)();

template <auto Field>
float SettingSwitch() {
  return g_Settings.*Field ? 1.0f : 0.0f;
}

template <auto Field>
float SettingNumber() {
  return static_cast<float>(g_Settings.*Field);
}

// The settings the video settings hold.
template <auto Field>
float VideoSetting() {
  return static_cast<float>(g_D3DMain.m_VideoSettings.*Field);
}

// Commands that only act, and the names with nothing behind them.
float Zero() { return 0.0f; }

float Times255(float channel) { return channel * 255.0f; }

float Share(float store, float capacity) { return capacity > 0.0f ? store / capacity : 0.0f; }

// The switches and numbers of the settings lists, by name.
struct Setting {
  const char* name;
  Value value;
};
#define TILLHOLM_SWITCH_VALUE(name, initial) Setting{#name, SettingSwitch<&EngineSettings::name>},
#define TILLHOLM_NUMBER_VALUE(name, type, initial) Setting{#name, SettingNumber<&EngineSettings::name>},
constexpr Setting kSettings[] = {TILLHOLM_SWITCH_SETTINGS(TILLHOLM_SWITCH_VALUE)
                                     TILLHOLM_NUMBER_SETTINGS(TILLHOLM_NUMBER_VALUE)};
#undef TILLHOLM_SWITCH_VALUE
#undef TILLHOLM_NUMBER_VALUE

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The value of the settings lists' entry of that name (in any case); a name
// they do not hold does not compile.
consteval Value SettingValue(std::string_view name) {
  for (const Setting& setting : kSettings)
    if (SameNoCase(setting.name, name)) return setting.value;
  throw "the settings lists hold no setting of this name";
}

// A snapshot name and its value, written only while `written` holds (always
// without one). A bare name is the setting of that name in the lists.
struct SnapshotName {
  consteval SnapshotName(const char* setting) : name(setting), value(SettingValue(setting)) {}
  constexpr SnapshotName(const char* name, Value value, bool (*written)() = nullptr)
      : name(name), value(value), written(written) {}

  const char* name;
  Value value;
  bool (*written)() = nullptr;
};

// clang-format off
constexpr SnapshotName kSnapshot[] = {
    {"Like", [] { return PMgr.GetLiking(PMgr.GetCurrentNPC()); }, [] { return PMgr.GetCurrentNPC() != nullptr; }},
    {"AnimalFood", [] { return Share(Animals.m_fBirdFood, Animals.m_fBirdFoodCapacity); }},
    {"Humidity", [] { return g_PlayerData.humidity; }},
    {"Sleep", [] { return g_PlayerData.sleep; }},
    {"Eat", [] { return g_PlayerData.eat; }},
    "ScaffoldDistance",
    {"StartQuest", Zero},
    {"MaxUpgrade", Zero},
    {"Can", [] {
       const PlayerData& p = g_PlayerData;
       return p.repairAllowed && p.rebuildAllowed && p.ladderAllowed ? 1.0f : 0.0f;
     }},
    {"DetailedRain", VideoSetting<&VideoSettings::DetailedRain>},
    {"AutoQuests", [] { return static_cast<float>(QuestSystem.m_bAutoActivateQuestsAllowed); }}, "WorkerF", "WorkerR", "WorkerU", "ForceHit", "UpdateBuildings", "TABMenuAlt",
    "SkyDesaturate", "SkyBrightness", "FogDist", "CinematicFilter", "CineA", "CineB", "CineC", "CineD", "CineE",
    "CineF", "CineLinearWhite",
    {"HDRAdd", [] { return Env.m_fHDRAdd; }},
    {"AOPower", SettingNumber<&EngineSettings::AOPower>},
    "TreeNormalAdjustment", "RenderEnvProbe", "DrawSkeletons", "DrawInstances", "InstanceSwitchLimit",
    {"UnlockAllTractors", Zero},
    "DrawSubset", "DrawNormals",
    {"Manure", [] { return Animals.m_fManure; }},
    "Gamma", {"DrawBlooms", VideoSetting<&VideoSettings::DrawBlooms>}, "DrawHUD",
    {"Day", [] { return static_cast<float>(Env.m_dwDayOfYear + 1); }},
    {"Year", [] { return static_cast<float>(Env.m_dwYear + 1); }},
    {"DumpOm", Zero},
    {"QuestRaport", Zero},
    {"Dirt", [] { return Player.DrivenVehicle()->fDirt; }, [] { return Player.DrivenVehicle() != nullptr; }},
    {"NextQuest", Zero},
    {"ListObjects", Zero},
    {"DebugWarzones", Zero},
    {"DebugMeshes", Zero},
    {"MSensitivity", [] { return g_KeySettings.MSensitivity; }},
    {"MSmoothness", [] { return g_KeySettings.MSmoothness; }},
    {"TestWywalania", [] { return Env.m_bTestWywalania ? 1.0f : 0.0f; }},
    {"PoryUpdate", [] { return Env.m_bPoryUpdate ? 1.0f : 0.0f; }},
    {"Pora", [] { return Env.m_fHour.Load(); }},
    // The environment publishes this one itself; it stays as it was written.
    {"PoraActive", [] {
       float active = 0.0f;
       Console.GetVariable("PoraActive", active);
       return active;
     }},
    {"PorySave", Zero},
    {"PoraTexture", Zero},
    {"Weather", [] { return Env.m_fWeather; }},
    "SunObjectMultiplier", "SunFlareMultiplier", "DrawVPL", "UpdatePhysics", "UpdateStepSimulation", "UpdateOM",
    "UpdateMainGame", "UpdateEngine",
    {"SkyFogCoef", [] { return Env.m_fSkyFogCoef; }},
    {"SkyFogHeight", [] { return Env.m_fSkyFogHeight; }},
    "ASDist", "ASLim", "UseLod", "UseOPT", "UsePVS",
    {"Profiler", [] { return static_cast<float>(Profiler.m_nCount); }},
    "DrawMultitextures", {"DrawDust", VideoSetting<&VideoSettings::DrawDust>}, "DrawBirds", "DrawWires", "DrawTerrain", "DrawZTerrain",
    {"DeleteWindows", Zero},
    {"DeleteNotImportant", Zero},
    "Disable",
    {"Desaturacja", SettingValue("desaturate")},
    {"SectorShow", Zero},
    {"SectorHide", Zero},
    {"SectorShowAll", Zero},
    "RecalculateOccluders",
    {"DrawPhysics", SettingNumber<&EngineSettings::DrawPhysics>},
    "DrawTextures",
    {"AOEnable", VideoSetting<&VideoSettings::AOEnable>},
    "HDREnable", "SkinmeshLightCoef", "RaportUndefinedTextures", "RaportDoubleTextures",
    {"BezierCamera", Zero},
    {"WipeOut", Zero},
    {"Action", Zero},
    {"DeleteDead", Zero},
    {"Teleport", Zero},
    "PrintShakeScreenDistance", "DebugHeroLights",
    {"BloomPower", [] { return Env.m_fBloomPower; }},
    {"BloomCone", [] { return Env.m_fBloomCone; }},
    "WideScreen",
    "RecalculateSkyLightEveryFrame", "DrawStickMarkers", "DrawDetail", "DrawAmbientLitObjects",
    "DrawSkylightLitObjects", "DrawSky", "DrawWater",
    {"CutScene", Zero},
    "DrawNotImportant", "Demo", "RaportVariables", "LoadOneLevelTextureOnly", "LightPowerMultiplier", "UpdateBezier",
    "UpdateModels", "UpdatePMgr", "DrawModels", "UpdateObjects", "UpdateObjectsLoop", "UpdateObjectsLinked",
    "DrawWorld", "DrawFX", "UpdateFX",
    {"SkyLightPower", [] { return Env.m_fSkyLightPower; }},
    "DebugPerformance", "DebugLights", "DebugVM",
    "DebugCharacters", "RecalculateCamera", "RecalculateSkyShadow", "UseSkyLight", "NumApprovedLights", "God",
    {"FOV", [] { return Camera.m_fFieldOfView; }},
    {"SkinMeshSpeed", SettingNumber<&EngineSettings::SkinMeshSpeed>},
    {"GlobalTimeSpeed", SettingNumber<&EngineSettings::GlobalTimeSpeed>},
    {"Invisible", SettingSwitch<&EngineSettings::Invisible>},
    {"fly", SettingSwitch<&EngineSettings::fly>},
    {"FarZ", [] { return Camera.m_fFar; }},
    {"FogR", [] { return Times255(Env.m_vFogColor.x); }},
    {"FogG", [] { return Times255(Env.m_vFogColor.y); }},
    {"FogB", [] { return Times255(Env.m_vFogColor.z); }},
    {"FogFar", [] { return Env.m_fFogFar; }},
    {"FogNear", [] { return Env.m_fFogNear; }},
    {"FogCone", [] { return Env.m_fFogCone; }},
    {"FogMax", [] { return Env.m_fFogMaxOverlay; }},
    {"SkyLightR", [] { return Times255(Env.m_vSkyLightColor.x); }},
    {"SkyLightG", [] { return Times255(Env.m_vSkyLightColor.y); }},
    {"SkyLightB", [] { return Times255(Env.m_vSkyLightColor.z); }},
    "CorpseDisappearTime", "EnhanceTrees", "DrawTransparent", "DrawOpaque", "DrawOM", "DrawTranslucent",
    {"DrawGrass", VideoSetting<&VideoSettings::DrawGrass>},
    {"DrawCrops", SettingSwitch<&EngineSettings::DrawCrops>},
    {"DrawShadows", VideoSetting<&VideoSettings::DrawShadows>},
    {"DrawFields", SettingSwitch<&EngineSettings::DrawFields>},
    "DrawCharacterPaths", "DrawPaths", "WireFrame",
    {"Dither", SettingSwitch<&EngineSettings::Dither>},
    "UpdateGrass", "DrawMainGame", "UpdateTraffic", "DrawMachineNames", "PrintPolygonCount", "DrawSprites",
    "DrawProjectors", "DrawLights", "DrawLinearLights", "DrawMinusLights", "DrawPostprocess", "StartMenu", "FlySpeed",
    "DrawCameraCoordinates", "DrawCompass", "EnableAntialiasing", "Debug", "SystemDebug",
};
// clang-format on
static_assert(std::size(kSnapshot) == 188);

}  // namespace

void EConsole::TakeSnapshot() {
  // Every value first, outside the lock (a value may print), then every
  // variable under one lock: a lock for each of the 188 names cost more
  // than their values. No value reads a variable the snapshot writes but
  // its own ("PoraActive"), so the values are those of one at a time.
  float values[std::size(kSnapshot)];
  bool written[std::size(kSnapshot)];
  for (size_t i = 0; i < std::size(kSnapshot); ++i) {
    const SnapshotName& entry = kSnapshot[i];
    written[i] = !entry.written || entry.written();
    values[i] = written[i] ? entry.value() : 0.0f;
  }
  std::lock_guard lock(m_lock);
  if (m_SnapshotVariables.size() != std::size(kSnapshot)) m_SnapshotVariables.assign(std::size(kSnapshot), nullptr);
  for (size_t i = 0; i < std::size(kSnapshot); ++i) {
    if (!written[i]) continue;
    ConsoleVar*& variable = m_SnapshotVariables[i];
    if (variable)
      variable->value = values[i];
    else
      variable = SetLocked(kSnapshot[i].name, values[i]);
  }
}
