// Any bytes as the wild-plant block of a materials file, loaded in a world
// with one marker: the count stays within the table, objects come only for
// standing plants of the five kinds, the block saves at its fixed size and
// loads back to the same bytes, and leaving deletes every plant object.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "render/camera.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/wild_plant_world.h"
#include "world/env.h"
#include "world/wild_plants.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool EnterWorld() {
  fuzzing::EnterScratchFolder();
  return fuzzing::EnterWildPlantWorld() != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!EnterWorld()) __builtin_trap();
  const int32_t objects = Engine.m_TotalObjects;
  SaveStream block(std::vector<uint8_t>(data, data + size));
  WildPlants.LoadBlock(&block);
  Check(WildPlants.m_dwCount <= MAX_WILD_PLANTS);
  // Day 0: a block of zeros holds plants picked today, which neither grow
  // again nor get objects; an input reaches those paths through its days.
  Env.m_dwDayOfYear = 0;
  // Far from the origin, where a block of zeros puts every plant: only the
  // plants an input places near it get objects.
  Camera.m_vPosition = fuzzing::kWildPlantMarker;
  WildPlants.Update();
  for (uint32_t i = 0; i < WildPlants.m_dwCount; ++i) {
    const WildPlantRec& plant = WildPlants.m_Plants[i];
    const HOBJECT object = WildPlants.m_hObjects[i];
    Check(!object || (plant.nPickedDay == -1 && plant.nKind >= 0 && plant.nKind < 5 && object->bUsed));
  }
  SaveStream saved;
  WildPlants.SaveBlock(&saved);
  Check(saved.Bytes().size() == 4 + MAX_WILD_PLANTS * kWildPlantRecordBytes);
  SaveStream again(saved.Bytes());
  WildPlants.LoadBlock(&again);
  Check(Engine.m_TotalObjects == objects);
  SaveStream twice;
  WildPlants.SaveBlock(&twice);
  Check(twice.Bytes() == saved.Bytes());
  WildPlants.OnLeaveWorld();
  Check(Engine.m_TotalObjects == objects && WildPlants.m_dwCount == 0);
  return 0;
}
