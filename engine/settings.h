#pragma once
// Settings of the engine core that the console, the command file and the
// frame share (named as the console knows them).
#include <cstdint>

struct EngineSettings {
  float GlobalTimeSpeed = 1.0f;
  uint8_t UpdateEngine = 1;
  uint32_t Debug = 0;
  uint8_t DebugPerformance = 0;
  uint8_t RecalculateCamera = 1;
  uint8_t StartMenu = 1;
  uint8_t PrintPolygonCount = 0;  // the frame counters are zeroed each frame and shown
  // Textures: plain white colour when off, the load report, copies of the
  // used files, and the two one-shot reports.
  uint8_t DrawTextures = 1;
  uint8_t raporttextures = 0;
  uint8_t extractusedtextures = 0;
  uint8_t RaportUndefinedTextures = 0;
  uint8_t RaportDoubleTextures = 0;
  // The scene: which groups of objects are drawn, one subset index only
  // (-1 all), wireframe tessellation, the light labels.
  uint8_t DrawSkylightLitObjects = 1;
  uint8_t DrawOpaque = 1;
  uint8_t DrawTransparent = 1;
  uint8_t DrawModels = 1;
  int32_t DrawSubset = -1;
  uint8_t WireFrame = 0;
  int32_t DebugLights = 0;
  float FOV = 1.0f;  // the camera's base field-of-view factor
  char runworld[128] = "maps\\map1.map";
};

extern EngineSettings g_Settings;
