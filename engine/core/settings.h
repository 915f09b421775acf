#pragma once
// Settings that the console, the command file and the parts of the program
// that read them share, named as the console knows them. The plain switches
// and numbers are listed once below; the fields and the console's setting
// commands are both made from these lists, in this order. The six settings
// the video settings file stores as well (DetailedRain, DrawBlooms,
// DrawDust, DrawGrass, AOEnable, DrawShadows) live there only, in
// `VideoSettings`, which the console's commands of those names write.
#include <cstdint>

// clang-format off
// Switches (on = 1): name and initial value. AutoQuests is the quest
// system's own switch.
#define TILLHOLM_SWITCH_SETTINGS(X)                                                                                  \
  X(ForceHit, 0) X(MultiServerOnLevelStart, 0) X(UpdateBuildings, 1)             \
  X(TABMenuAlt, 0) X(DrawInstances, 1) X(RenderEnvProbe, 1) X(DrawSkeletons, 0) X(DrawNormals, 0) X(DrawHUD, 1)      \
  X(RepairMultiData, 0) X(DrawVPL, 1) X(UpdatePhysics, 1)                       \
  X(UpdateStepSimulation, 1) X(UpdateOM, 1) X(UpdateMainGame, 1) X(UpdateEngine, 1) X(UseLod, 1)    \
  X(UsePVS, 1) X(UseOPT, 1) X(ForceArd, 0) X(DrawMultitextures, 1) X(DrawBirds, 1) X(DrawWires, 1)    \
  X(DrawTerrain, 1) X(DrawZTerrain, 1) X(DrawTextures, 1) X(RecalculateOccluders, 1) X(God, 0) X(HDREnable, 1)       \
  X(DrawMachineNames, 0) X(UpdateTraffic, 1) X(DrawMainGame, 1) X(UpdateGrass, 1)                    \
  X(RaportUndefinedTextures, 0) X(RaportDoubleTextures, 0) X(DrawAmbientLitObjects, 1) X(DrawSkylightLitObjects, 1)  \
  X(DrawSky, 1) X(DrawWater, 1) X(PrintShakeScreenDistance, 0) X(DrawStickMarkers, 0) X(DrawNotImportant, 1)         \
  X(DrawDetail, 1) X(RecalculateSkyLightEveryFrame, 0) X(Demo, 0) X(RaportVariables, 0)                              \
  X(LoadOneLevelTextureOnly, 0) X(WideScreen, 0) X(UpdateBezier, 1) X(UpdateModels, 1) X(UpdatePMgr, 1)              \
  X(DrawModels, 1) X(UpdateObjects, 1) X(UpdateObjectsLoop, 1) X(UpdateObjectsLinked, 1) X(DrawFX, 1) X(UpdateFX, 1) \
  X(DrawWorld, 0) X(DebugPerformance, 0) X(DebugVM, 0) X(DebugCharacters, 0) X(DebugHeroLights, 0)                   \
  X(RecalculateCamera, 1) X(RecalculateSkyShadow, 1) X(UseSkyLight, 1) X(loadmodels, 1) X(DrawFPS, 0)                \
  X(PrintPolygonCount, 0) X(EnhanceTrees, 0) X(DrawTransparent, 1) X(DrawOpaque, 1) X(DrawOM, 1)                     \
  X(DrawTranslucent, 1) X(raportsubsets, 0) X(raporttextures, 0) X(sound, 1) X(extractusedtextures, 0)               \
  X(raporttechs, 0) X(DrawCharacterPaths, 0) X(DrawPaths, 0) X(WireFrame, 0) X(DrawSprites, 1) X(DrawProjectors, 1)  \
  X(DrawLights, 1) X(DrawMinusLights, 1) X(DrawLinearLights, 1) X(DrawPostprocess, 1) X(StartMenu, 1)                \
  X(DrawCameraCoordinates, 0) X(DrawCompass, 0) X(EnableAntialiasing, 0)

// Numbers: name, type (float or int32_t) and initial value. From WorkerF on
// the console reads a leading "_" as a minus (its line editor types "_").
#define TILLHOLM_NUMBER_SETTINGS(X)                                                                                  \
  X(ScaffoldDistance, float, 480.0f) X(WorkerF, float, 0.0f) X(WorkerU, float, 0.0f) X(WorkerR, float, 0.0f)         \
  X(FogDist, float, 8600.0f) X(grass_density, float, 1.0f) X(SkyDesaturate, float, 0.3f)                             \
  X(SkyBrightness, float, 1.0f) X(gamma, float, 0.5f) X(CinematicFilter, float, 1.0f)         \
  X(CineA, float, 0.35f) X(CineB, float, 0.1f) X(CineC, float, 0.4f) X(CineD, float, 0.35f) X(CineE, float, 0.01f)  \
  X(CineF, float, 0.3f) X(CineLinearWhite, float, 1.0f) X(TreeNormalAdjustment, float, 0.0f)                         \
  X(DrawSubset, int32_t, -1) X(InstanceSwitchLimit, int32_t, 10)                \
  X(SunObjectMultiplier, float, 0.0f) X(SunFlareMultiplier, float, 0.0f) X(desaturate, float, 0.0f)                  \
  X(Disable, int32_t, 0) X(ASDist, float, 5.0f)              \
  X(ASLim, float, 0.8f) X(SkinmeshLightCoef, float, 1.0f) X(LightPowerMultiplier, float, 1.0f) X(DebugLights, int32_t, 0)                      \
  X(NumApprovedLights, int32_t, 30) X(CorpseDisappearTime, float, 300.0f) X(FlySpeed, float, 20.0f)                  \
  X(Debug, int32_t, 0) X(SystemDebug, int32_t, 0)
// clang-format on

struct EngineSettings {
#define TILLHOLM_SWITCH_FIELD(name, initial) uint8_t name = initial;
#define TILLHOLM_NUMBER_FIELD(name, type, initial) type name = initial;
  TILLHOLM_SWITCH_SETTINGS(TILLHOLM_SWITCH_FIELD)
  TILLHOLM_NUMBER_SETTINGS(TILLHOLM_NUMBER_FIELD)
#undef TILLHOLM_SWITCH_FIELD
#undef TILLHOLM_NUMBER_FIELD

  // Settings whose commands do more than store the value.
  float GlobalTimeSpeed = 1.0f;
  float FOV = 1.0f;             // the field-of-view factor of the cameras
  float AOPower = 1.0f;         // of the tone-mapping block
  int32_t DrawPhysics = 0;      // physics debug drawing level
  uint8_t fly = 0;              // the free-flying camera
  // Settings the console shows that no command sets: typing one of these
  // names only changes its variable.
  float SkinMeshSpeed = 1.0f;
  uint8_t Invisible = 0;
  uint8_t DrawCrops = 1;
  uint8_t DrawFields = 1;
  uint8_t Dither = 0;
  // Slots of the previous save version (56) load too ("OldSave").
  uint8_t OldSave = 0;
  char runworld[128] = "maps\\map1.map";
};

extern EngineSettings g_Settings;
