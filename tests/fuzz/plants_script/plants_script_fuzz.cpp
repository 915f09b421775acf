// Any bytes as "scripts\plants.txt": at most 254 descriptions after the
// default, every name within its field, every value within its range, each
// name found again by its lookup, the LOD objects made on world entry and
// all of them gone on leaving.
#include <cstddef>
#include <cstdint>

#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "tests/fuzz/vegetation_scene.h"

using vegetation_fuzz::Check;
using vegetation_fuzz::Terminated;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vegetation_fuzz::EnterScene().Reset();
  vegetation_fuzz::EnterScene().Add("scripts\\plants.txt", data, size, true);
  PlantDsc.ReadPlDsc();

  Check(PlantDsc.m_dwCount >= 1 && PlantDsc.m_dwCount <= MAX_PLANT_DSC - 1);
  Check(PlantDsc.m_Dsc[0].szName[0] == 0);
  for (uint32_t i = 0; i < PlantDsc.m_dwCount; ++i) {
    const PlDsc& dsc = PlantDsc.m_Dsc[i];
    Check(Terminated(dsc.szName) && Terminated(dsc.szLOD1) && Terminated(dsc.szLOD2));
    Check(dsc.nRandomRotation >= -1 && dsc.nRandomRotation <= 1);
    Check(dsc.fRandomPosition >= 0.0f && dsc.fRandomPosition <= 10.0f);
    Check(dsc.fMove >= 0.0f && dsc.fMove <= 1.0f);
    Check(dsc.fRandomHeight >= 0.0f && dsc.fRandomHeight <= 1.0f);
    const PlDsc* found = PlantDsc.FindPlDsc(dsc.szName);
    Check(found && (dsc.szName[0] ? CompareNoCase(found->szName, dsc.szName) == 0 : found == &PlantDsc.m_Dsc[0]));
  }

  const int32_t objects = Engine.m_TotalObjects;
  PlantDsc.OnEnterWorld();
  Check(Engine.m_TotalObjects <= objects + 2 * static_cast<int32_t>(PlantDsc.m_dwCount));
  for (uint32_t i = 1; i < PlantDsc.m_dwCount; ++i)
    Check((PlantDsc.m_Dsc[i].szLOD1[0] || !PlantDsc.m_Dsc[i].hLOD1) &&
          (PlantDsc.m_Dsc[i].szLOD2[0] || !PlantDsc.m_Dsc[i].hLOD2));
  PlantDsc.OnLeaveWorld();
  Check(Engine.m_TotalObjects == objects);
  return 0;
}
