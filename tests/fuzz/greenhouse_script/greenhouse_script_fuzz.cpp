// Any bytes as "scripts\greenhouse.txt", read as the world entry reads it:
// at most sixteen definitions with every name terminated, at most eight
// names in each list, a template object only for a file that exists, and
// every template gone again when the definitions are cleared.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"
#include "tests/support/x_meshes.h"
#include "world/greenhouse.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The checks trace nothing for coverage: they pass for every input, so
// their branches tell the fuzzer nothing, and the loops over all sixteen
// definitions, traced, cost more than reading the script. AddressSanitizer
// still checks every byte they read.

// An empty name is settled by its first byte: most of the sixteen
// definitions are empty, and a search of each of their 154 names cost more
// than reading the script.
template <size_t N>
FUZZ_UNTRACED bool Terminated(const char (&text)[N]) {
  return text[0] == 0 || std::memchr(text, 0, N) != nullptr;
}

FUZZ_UNTRACED void CheckList(const TreeDefMeshes& list) {
  Check(list.dwCount <= kTreeDefMeshes);
  for (uint32_t i = 0; i < kTreeDefMeshes; ++i) {
    Check(Terminated(list.szNames[i]));
    Check(!list.hObjects[i] || (i < list.dwCount && list.hObjects[i]->bUsed));
  }
}

FUZZ_UNTRACED void CheckDefinitions() {
  Check(Greenhouse.m_dwTreeDefs <= MAX_TREE_DEFS);
  for (const TreeDef& def : Greenhouse.m_TreeDefs) {
    Check(Terminated(def.szName) && Terminated(def.szSeedlingName));
    CheckList(def.seedlings);
    CheckList(def.small);
    CheckList(def.grown);
    for (uint32_t g = 0; g < kTreeDefMeshes; ++g) {
      Check(def.dwFruits[g] <= kTreeDefMeshes && def.dwFruitsGreen[g] <= kTreeDefMeshes);
      for (uint32_t i = 0; i < kTreeDefMeshes; ++i) Check(Terminated(def.szFruits[g][i]) && Terminated(def.szFruitsGreen[g][i]));
    }
    for (uint32_t i = 0; i < kTreeDefMeshes; ++i)
      Check((!def.hFruits[i] || def.hFruits[i]->bUsed) && (!def.hFruitsGreen[i] || def.hFruitsGreen[i]->bUsed));
  }
}

const fuzzing::Container& EnterGame() {
  static const fuzzing::Container data = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "scripts", "prefabs", "prefabs\\Greenhouse_plants"});
    for (const char* mesh : {"prefabs\\Greenhouse_plants\\a.x", "prefabs\\Greenhouse_plants\\b.x"})
      fuzzing::WriteFile(mesh, testing_support::kTriangleX);
    fuzzing::WriteFile("data\\empty.txt", "");
    Engine.Construct();
    return fuzzing::Container("GameData", "data\\empty.txt", true);
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Container& container = EnterGame();
  container.Reset();
  container.Add("scripts\\greenhouse.txt", data, size, true);
  const int32_t objects = Engine.m_TotalObjects;
  Greenhouse.ReadTreeDefs();

  CheckDefinitions();
  Greenhouse.ClearTreeDefs();
  Check(Engine.m_TotalObjects == objects && Greenhouse.m_dwTreeDefs == 0);
  return 0;
}
