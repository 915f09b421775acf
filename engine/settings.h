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
  char runworld[128] = "maps\\map1.map";
};

extern EngineSettings g_Settings;
