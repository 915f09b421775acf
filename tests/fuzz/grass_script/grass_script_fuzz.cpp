// Any bytes as a grass definition script of the world: found by its
// "world" line or read as it is, at most 8 definitions and 228 prefabs,
// each definition's prefabs following the one before, every name within
// its field, each prefab drawn by its own slot, an earlier one of its name
// or none, and the template objects gone on leaving.
#include <cstddef>
#include <cstdint>
#include <string>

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
  // For one input in eight, chosen by its size, the input follows the
  // fixed script of the world "maps\fuzz.map" in one script: found by its
  // world line, the 32 tufts and then the input's own definitions are
  // made. Those inputs keep the fixed script's paths in the corpus; read
  // through for another world and made into the same tufts at every input,
  // it was a third of each run, for nothing the input could change. Packed
  // as an entry of its own, it gave the container's index one more entry
  // for those inputs than for the others, and each run after a change
  // between the two was taken for a leak and run again.
  const bool withFixedScript = size % 8 == 0;
  const fuzzing::Container& container = vegetation_fuzz::EnterScene();
  container.Empty();
  if (withFixedScript) {
    static std::string script;  // kept: an input no longer than one before reuses it
    script.assign(vegetation_fuzz::GrassScriptText()).append(reinterpret_cast<const char*>(data), size);
    container.Add("scripts\\grass_zz.txt", script.data(), script.size(), true);
  } else {
    container.Add("scripts\\grass_zz.txt", data, size, true);
  }
  // Found by its "world" line only when no script before names the world.
  FindDefinitionsOf("maps\\other.map");
  if (withFixedScript) {
    FindDefinitionsOf("maps\\fuzz.map");
  } else {
    PGrsMgr.ReadGrassDefs("scripts\\grass_zz.txt");
    CheckDefinitions();
  }
  return 0;
}
