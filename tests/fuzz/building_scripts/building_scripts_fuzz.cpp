// Any bytes as two building-part scripts (the input's halves), read as the
// world's pre-enter step reads them: at most 64 parts and 64 paths of at
// most 62 parts each, every name ending within its field, and a mesh of a
// script found by the object that shows it.
#include <cstddef>
#include <cstdint>

#include "engine/core/strings.h"
#include "player/materials.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  container.Reset();
  const size_t half = size / 2;
  container.Add("scripts\\buildings\\b.txt", data + half, size - half, true);
  container.Add("scripts\\buildings\\a.txt", data, half, true);
  Materials.ReadBuildingScripts();
  Check(Materials.BuildingDefCount() <= 2);
  for (uint32_t d = 0; d < Materials.BuildingDefCount(); ++d) {
    const BuildingDef& def = Materials.BuildingDefs()[d];
    Check(Terminated(def.szName) && def.nParts > 0 && def.nParts <= MAX_BUILDING_PARTS);
    Check(def.nPaths >= 0 && def.nPaths <= MAX_BUILDING_PATHS);
    for (int32_t i = 0; i < def.nParts; ++i) {
      Check(Terminated(def.parts[i].szMesh) && Terminated(def.parts[i].szText));
      Check(CMaterials::FindBuildingPart(&def, def.parts[i].nId) != nullptr);
    }
    for (int32_t i = 0; i < def.nPaths; ++i)
      Check(def.paths[i].nCount >= 0 && def.paths[i].nCount <= MAX_PATH_TARGETS);
  }
  if (Materials.BuildingDefCount() == 2) Check(CompareNoCase(Materials.BuildingDefs()[0].szName, "a") == 0);
  Materials.ClearBuildingDefs();
  return 0;
}
