// Any bytes as "scripts\scaffold.txt": at most 64 names, each ending within
// its field, and nothing past the count.
#include <cstddef>
#include <cstdint>

#include "player/scaffold.h"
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
  container.Add("scripts\\scaffold.txt", data, size, true);
  Scaffold.ReadDefs();
  Check(Scaffold.m_nDefs <= MAX_SCAFFOLD_DEFS);
  for (uint32_t i = 0; i < MAX_SCAFFOLD_DEFS; ++i)
    Check(Terminated(Scaffold.m_szDefs[i]) && (i < Scaffold.m_nDefs || !Scaffold.m_szDefs[i][0]));
  return 0;
}
