// Any bytes as the loose "scripts\orchard.txt", read as the world entry
// reads it: at most sixteen definitions, every name terminated and
// prefixed, every count within its list, and nothing left after clearing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_scratch.h"
#include "world/orchards.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

template <size_t N>
bool Terminated(const char (&text)[N]) {
  return std::memchr(text, 0, N) != nullptr;
}

// Each of the first `count` names carries the folder; the rest are empty.
void CheckNames(const char (&names)[kOrchardMeshes][256], uint32_t count) {
  Check(count <= kOrchardMeshes);
  for (uint32_t i = 0; i < kOrchardMeshes; ++i) {
    Check(Terminated(names[i]));
    Check(i < count ? std::strncmp(names[i], "prefabs\\orchard\\", 16) == 0 : names[i][0] == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"scripts"});
    return true;
  }();
  Check(entered);
  fuzzing::WriteFile("scripts\\orchard.txt", data, size);
  Trees.ReadDefs();
  Check(Trees.m_dwDefs <= kOrchardDefs);
  for (const OrchardTreeDef& def : Trees.m_Defs) {
    Check(Terminated(def.szName) && Terminated(def.szSeedlingName));
    CheckNames(def.szSeedlings, def.dwSeedlings);
    CheckNames(def.szSmall, def.dwSmall);
    CheckNames(def.szGrown, def.dwGrown);
    for (uint32_t g = 0; g < kOrchardMeshes; ++g) CheckNames(def.szFruits[g], def.dwFruits[g]);
    Check(def.bBush <= 1);
  }
  Trees.ClearDefs();
  Check(Trees.m_dwDefs == 0 && Trees.m_Defs[0].szName[0] == 0);
  return 0;
}
