// Any bytes as "scripts\crops.txt": at most eight names in each of the five
// groups of the eleven crops, every name within its field, the template
// objects made on world entry each with a description, the prefab of a
// plant of every crop code and stage either refused or named by its
// object, and every template gone on leaving.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/file_mgr.h"
#include "engine/core/orientation.h"
#include "tests/fuzz/vegetation_scene.h"
#include "world/field_records.h"

using vegetation_fuzz::Check;
using vegetation_fuzz::Terminated;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vegetation_fuzz::EnterScene().Reset();
  for (CropDsc& crop : PGrsMgr.m_Crops)
    for (CropPrefabGroup& group : crop.groups) {
      std::memset(group.szNames, 0, sizeof group.szNames);
      group.dwCount = 0;
    }
  fuzzing::WriteFile("scripts\\crops.txt", data, size);
  EFileMgr::AddFile("GameData", "scripts\\crops.txt", true);
  PGrsMgr.ReadCropDefs();

  const int32_t objects = Engine.m_TotalObjects;
  PGrsMgr.CreateCropPrefabs();
  for (const CropDsc& crop : PGrsMgr.m_Crops)
    for (const CropPrefabGroup& group : crop.groups) {
      Check(group.dwCount <= kCropGroupNames);
      for (uint32_t i = 0; i < kCropGroupNames; ++i) Check(Terminated(group.szNames[i]) && group.pDsc[i]);
    }
  // One name and orientation for all 256 lookups: each found prefab writes
  // its terminated name over the last, and a fresh matrix and zeroed name
  // per lookup cost more than the lookup.
  char name[256] = {};
  Orientation orientation;
  for (uint32_t code = 0; code < 16; ++code)
    for (uint32_t stage = 0; stage < 8; ++stage)
      for (uint32_t harvested : {0u, PF_HARVESTED}) {
        PlantRec plant;
        plant.dwFlags = PF_IN_FIELD | PF_ARABLE | harvested | WithStage(WithCropCode(0, code), stage);
        math::Float3 at{3.5f, 1.0f, -7.25f};
        if (!PGrsMgr.GetPlantPrefab(&plant, name, &at, &orientation)) continue;
        Check(code && stage && !harvested && Terminated(name) && at.y == 1.0f);
      }
  PGrsMgr.DeleteCropPrefabs();
  Check(Engine.m_TotalObjects == objects);
  return 0;
}
