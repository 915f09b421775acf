#pragma once
// Plant descriptions: how the meshes of one kind of plant are placed and
// simplified. Read once at start-up from "scripts\plants.txt"; the grass and
// crop instances find a prefab's description by its mesh file name. The LOD
// meshes exist as hidden template objects while a world is loaded.
#include <cstdint>

#include "engine/object.h"

constexpr uint32_t MAX_PLANT_DSC = 256;

struct PlDsc {
  char szName[256] = {};  // matched against prefab mesh file names
  char szLOD1[256] = {};  // middle distance
  char szLOD2[256] = {};  // far distance
  HOBJECT hLOD1 = nullptr;
  HOBJECT hLOD2 = nullptr;
  int32_t nRandomRotation = 1;  // -1 quarter turns, 0 none, 1 any angle
  float fRandomPosition = 2.0f;  // horizontal offset amplitude, 0..10
  float fMove = 1.0f;            // 0..1, kept with the description
  float fRandomHeight = 0.0f;    // extra height scale amplitude, 0..1
  bool bRotateLODToCamera = false;
};

class CPlantDsc {
 public:
  // Start-up: reads the script.
  void Init();
  // Creates the LOD template objects of records 1..count-1.
  void OnEnterWorld();
  // Deletes them; runs after the engine has deleted every object.
  void OnLeaveWorld();
  // Reads "scripts\plants.txt" from GameData; a missing file logs
  // "FAILED to ReadPlDsc" and leaves the table as it was.
  void ReadPlDsc();
  // The description of that name (any case); record 0 for null, empty or
  // unknown names. Never null.
  PlDsc* FindPlDsc(const char* name);

  PlDsc m_Dsc[MAX_PLANT_DSC];
  uint32_t m_dwCount = 1;  // record 0 is the default
};

extern CPlantDsc PlantDsc;
