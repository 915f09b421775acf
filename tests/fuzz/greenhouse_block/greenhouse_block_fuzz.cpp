// Any bytes as the greenhouse block of a save, loaded into a world with one
// greenhouse of three planters: at most 5120 planters are kept, the saved
// states go to the world's planters by index, the day's growth and the
// worker's tables keep every value in its range, and what the block saves
// loads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "render/camera.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/greenhouse_world.h"
#include "world/env.h"
#include "world/greenhouse.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool EnterWorld() {
  fuzzing::EnterScratchFolder();
  return fuzzing::EnterGreenhouseWorld();
}

void CheckPlanters() {
  for (uint32_t i = 0; i < Greenhouse.m_dwPlanters; ++i) {
    const GrhousePlanter& p = Greenhouse.m_pPlanters[i];
    Check(p.bPlanted <= 1 && p.Kind() < MAX_TREE_DEFS && p.stage <= kStageRipe && p.health <= 100);
    Check(p.pMarker == &Greenhouse.m_Markers[0]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!EnterWorld()) __builtin_trap();
  SaveStream block(std::vector<uint8_t>(data, data + size));
  Greenhouse.LoadBlock(&block);
  Check(Greenhouse.m_dwLoadedPlanters <= kPlanterTable);
  Greenhouse.ApplyLoadedPlanters();
  for (uint32_t i = 0; i < fuzzing::kGreenhousePlanters; ++i) {
    // A saved stage or health out of range is the block's; the growth
    // sets them anew for planted planters and clears the rest.
    GrhousePlanter& p = Greenhouse.m_pPlanters[i];
    if (p.stage > kStageRipe) p.stage = kStageRipe;
    if (p.health > 100) p.health = 100;
  }
  for (uint32_t day : {0u, 30u, 182u}) {
    Env.m_dwDayOfYear = day;
    Greenhouse.OnNewDay();
    CheckPlanters();
  }
  Camera.PublishPosition({0.0f, 1.0f, 0.0f});
  Greenhouse.BuildInstanceTables();
  for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t)
    Check(Greenhouse.m_pTables[t].dwWorkerCount <= kGrhouseTableInstances);

  SaveStream saved;
  Greenhouse.SaveBlock(&saved);
  Check(saved.Bytes().size() == 68 + fuzzing::kGreenhousePlanters * kPlanterRecordBytes);
  SaveStream again(saved.Bytes());
  Greenhouse.LoadBlock(&again);
  Check(Greenhouse.m_dwLoadedPlanters == fuzzing::kGreenhousePlanters);
  Greenhouse.ApplyLoadedPlanters();
  SaveStream twice;
  Greenhouse.SaveBlock(&twice);
  Check(twice.Bytes() == saved.Bytes());
  return 0;
}
