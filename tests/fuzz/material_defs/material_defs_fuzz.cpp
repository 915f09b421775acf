// Any bytes as "scripts\material_defs.txt", read as the world entry reads
// it: every text field ends within its bytes, every count stays within its
// table, and only ids 0..255 are defined.
#include <cstddef>
#include <cstdint>

#include "player/materials.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

// Traps rather than returning a failure, so a broken rule ends the process at once and the fuzzer
// keeps the input that caused it.
FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckRecord(const MaterialDef& m) {
  Check(Terminated(m.szDescriptionKey) && Terminated(m.szDescription) && Terminated(m.szSource));
  Check(Terminated(m.szToolModel) && Terminated(m.szToolSocket) && Terminated(m.szHeldModel));
  Check(Terminated(m.szHeldSocket) && Terminated(m.szIcon) && Terminated(m.szEffectSocket));
  Check(m.nFixMaterialCount >= 0 && m.nFixMaterialCount <= 16);
  // The counts are bounded before the loops below index the sound names by them: a count of 8
  // reads names 0 to 7, a count of 0 reads none.
  Check(m.nEffects >= 0 && m.nEffects <= 8 && m.nWorkingSounds >= 0 && m.nWorkingSounds <= 8);
  Check(m.nMaterialEffects >= 0 && m.nMaterialEffects <= 32 && m.nMaterialSounds >= 0 && m.nMaterialSounds <= 32);
  for (const MaterialDef::Animations* a : {&m.working, &m.idle, &m.idleWalk}) {
    Check(a->nCount >= 0 && a->nCount <= 8);
    // Written as >=, the test also fails for a NaN speed, not just for zero or a negative one.
    for (int i = 0; i < a->nCount; ++i) Check(Terminated(a->szNames[i]) && a->fSpeeds[i] >= 0.01f);
  }
  for (int i = 0; i < m.nWorkingSounds; ++i) Check(Terminated(m.szWorkingSounds[i]));
  for (int i = 0; i < m.nMaterialSounds; ++i) Check(Terminated(m.szMaterialSounds[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  container.Reset();
  container.Add("scripts\\material_defs.txt", data, size, true);
  Materials.ReadMaterialDefs();
  // Starts at -1 because that id must also give a record: the result is dereferenced without a
  // null test, while -2 and MAX_MATERIALS must give null.
  for (int32_t id = -1; id < MAX_MATERIALS; ++id) CheckRecord(*Materials.GetMaterialDef(id));
  CheckRecord(Materials.FixRecord(1));
  CheckRecord(Materials.FixRecord(2));
  Check(Materials.GetMaterialDef(MAX_MATERIALS) == nullptr && Materials.GetMaterialDef(-2) == nullptr);
  // Materials outlives this call, so its definitions are cleared before the next input.
  Materials.ClearMaterialDefs();
  return 0;
}
