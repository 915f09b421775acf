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
  // The game layer's update and render, and its debug overlays.
  uint8_t UpdateMainGame = 1;
  uint8_t DrawMainGame = 1;
  uint8_t DrawCameraCoordinates = 0;
  uint8_t PrintPolygonCount = 0;
  int32_t SystemDebug = 0;
  int32_t DebugLights = 0;
  // The per-frame object update and its parts.
  uint8_t UpdateObjects = 1;
  uint8_t UpdateBezier = 1;
  uint8_t UpdateObjectsLoop = 1;
  uint8_t UpdateObjectsLinked = 1;
  // Textures: plain white colour when off, the load report, copies of the
  // used files, and the two one-shot reports.
  uint8_t DrawTextures = 1;
  uint8_t raporttextures = 0;
  uint8_t extractusedtextures = 0;
  uint8_t RaportUndefinedTextures = 0;
  uint8_t RaportDoubleTextures = 0;
  char runworld[128] = "maps\\map1.map";
};

extern EngineSettings g_Settings;
