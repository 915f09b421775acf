// Any bytes as the wild-plant block of a materials file, loaded in a world
// with one marker: the count stays within the table, objects come only for
// standing plants of the five kinds, the block saves at its fixed size and
// loads back to the same bytes, and leaving deletes every plant object.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "render/camera.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"
#include "world/wild_plants.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool EnterWorld() {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"meshes", "prefabs", "prefabs\\grass"});
    fuzzing::WriteFile("meshes\\marker.x", testing_support::kTriangleX);
    for (const char* mesh : {"mushroom_001", "mushroom_002", "mushroom_003", "mushroom_004", "wild_strawberry"})
      fuzzing::WriteFile(std::string("prefabs\\grass\\") + mesh + "_nocenter.x", testing_support::kTriangleX);
    Engine.Construct();
    const math::Float3 at{5000.0f, 0.0f, 5000.0f};
    HOBJECT marker = Engine.CreateObject(OBJ_MESH, "meshes\\marker.x", 13, 0, &at, nullptr, nullptr);
    if (!marker) return false;
    marker->nActionPlace = static_cast<int32_t>(HashName("WILD_MUSHROOMS"));
    MainGame.m_nFrame = 100;
    return true;
  }();
  return entered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!EnterWorld()) __builtin_trap();
  fuzzing::KeepLogsSmall();
  const int32_t objects = Engine.m_TotalObjects;
  SaveStream block(std::vector<uint8_t>(data, data + size));
  WildPlants.LoadBlock(&block);
  Check(WildPlants.m_dwCount <= MAX_WILD_PLANTS);
  // Day 0: a block of zeros holds plants picked today, which neither grow
  // again nor get objects; an input reaches those paths through its days.
  Env.m_dwDayOfYear = 0;
  // Far from the origin, where a block of zeros puts every plant: only the
  // plants an input places near it get objects.
  Camera.m_vPosition = {5000.0f, 0.0f, 5000.0f};
  WildPlants.Update();
  for (uint32_t i = 0; i < WildPlants.m_dwCount; ++i) {
    const WildPlantRec& plant = WildPlants.m_Plants[i];
    Check(!plant.hObject || (plant.nPickedDay == -1 && plant.nKind >= 0 && plant.nKind < 5 && plant.hObject->bUsed));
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
