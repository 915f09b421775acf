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
#include "tests/fuzz/untraced.h"
#include "tests/fuzz/vegetation_scene.h"
#include "world/field_records.h"

namespace {

// The checks, and the loop that makes the lookups, trace nothing for
// coverage: their branches are the harness's, the same for every input,
// and traced, the 440 names and 256 lookups cost a call per compare. The
// lookups themselves are traced; AddressSanitizer still checks every byte
// the checks read.
FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// An empty name is settled by its first byte: most of the 440 are empty.
template <size_t N>
FUZZ_UNTRACED bool Terminated(const char (&text)[N]) {
  return text[0] == 0 || std::memchr(text, 0, N) != nullptr;
}

// Every group empty again, its names all zeros: only the names the last
// input read are cleared, the others never having been written since.
FUZZ_UNTRACED void ClearGroups() {
  for (CropDsc& crop : PGrsMgr.m_Crops)
    for (CropPrefabGroup& group : crop.groups) {
      std::memset(group.szNames, 0, group.dwCount * sizeof group.szNames[0]);
      group.dwCount = 0;
    }
}

FUZZ_UNTRACED void CheckGroups() {
  for (const CropDsc& crop : PGrsMgr.m_Crops)
    for (const CropPrefabGroup& group : crop.groups) {
      Check(group.dwCount <= kCropGroupNames);
      for (uint32_t i = 0; i < kCropGroupNames; ++i) Check(Terminated(group.szNames[i]) && group.pDsc[i]);
    }
}

// One name and orientation for all 256 lookups: each found prefab writes
// its terminated name over the last, and a fresh matrix and zeroed name
// per lookup cost more than the lookup.
FUZZ_UNTRACED void LookUpEveryPlant() {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vegetation_fuzz::EnterScene().Reset();
  ClearGroups();
  vegetation_fuzz::EnterScene().Add("scripts\\crops.txt", data, size, true);
  PGrsMgr.ReadCropDefs();

  const int32_t objects = Engine.m_TotalObjects;
  PGrsMgr.CreateCropPrefabs();
  CheckGroups();
  LookUpEveryPlant();
  PGrsMgr.DeleteCropPrefabs();
  Check(Engine.m_TotalObjects == objects);
  return 0;
}
