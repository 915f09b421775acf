// Any bytes as a grass definition script of the world: found by its
// "world" line or read as it is, at most 8 definitions and 228 prefabs,
// each definition's prefabs following the one before, every name within
// its field, each prefab drawn by its own slot, an earlier one of its name
// or none, and the template objects gone on leaving.
#include <cstddef>
#include <cstdint>

#include "engine/core/file_mgr.h"
#include "tests/fuzz/vegetation_scene.h"

using vegetation_fuzz::Check;
using vegetation_fuzz::Terminated;

namespace {

// The checks read the manager's fields only; the program's calls stay in
// traced code. Not inlined: inlined, they would be traced as part of their
// caller.
[[gnu::noinline]] FUZZ_UNTRACED void CheckRead() {
  Check(PGrsMgr.m_dwDefs <= MAX_FLD_DEFS && PGrsMgr.m_dwPrefabs <= MAX_FLD_DEFS_PREFABS);
  uint32_t next = 0;
  for (uint32_t d = 0; d < PGrsMgr.m_dwDefs; ++d) {
    const GrassDef& def = PGrsMgr.m_Defs[d];
    Check(Terminated(def.szTexture) && def.dwFirstPrefab == next);
    next += def.dwPrefabs;
  }
  Check(next == PGrsMgr.m_dwPrefabs);
}

[[gnu::noinline]] FUZZ_UNTRACED void CheckPrefabs() {
  for (uint32_t i = 0; i < PGrsMgr.m_dwPrefabs; ++i) {
    const GrassPrefab& prefab = PGrsMgr.m_Prefabs[i];
    Check(Terminated(prefab.szName) && prefab.pDsc);
    Check(prefab.dwSlot == kNoPrefabSlot || prefab.dwSlot <= i);
    Check(prefab.dwSlot == i || !PGrsMgr.m_hPrefabObjects[i]);
  }
  Check(!PGrsMgr.m_hPrefabObjects[kNoPrefabSlot]);
}

void CheckDefinitions() {
  CheckRead();
  const int32_t objects = Engine.m_TotalObjects;
  PGrsMgr.CreateHPrefabs();
  CheckPrefabs();
  PGrsMgr.DeleteGrassPrefabs();
  PGrsMgr.ClearGrassDefs();
  Check(Engine.m_TotalObjects == objects && PGrsMgr.m_dwDefs == 0 && PGrsMgr.m_dwPrefabs == 0);
}

void FindDefinitionsOf(const char* world) {
  std::strcpy(Engine.m_szCurrentWorld, world);
  PGrsMgr.FindGrassDefs();
  Check(Terminated(PGrsMgr.m_szGrassDefsFile));
  CheckDefinitions();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fixed script, of the world "maps\fuzz.map", is packed before the
  // input for one input in eight, chosen by its size: read through for
  // another world and made into the same 32 tufts for its own, it was a
  // third of each run, for nothing the input could change. Those inputs
  // keep its paths in the corpus.
  const bool withFixedScript = size % 8 == 0;
  const fuzzing::Container& container = vegetation_fuzz::EnterScene();
  if (withFixedScript)
    container.Reset();
  else
    container.Empty();
  container.Add("scripts\\grass_zz.txt", data, size, true);
  // Found by its "world" line only when no script before names the world.
  FindDefinitionsOf("maps\\other.map");
  if (withFixedScript) FindDefinitionsOf("maps\\fuzz.map");
  PGrsMgr.ReadGrassDefs("scripts\\grass_zz.txt");
  CheckDefinitions();
  return 0;
}
