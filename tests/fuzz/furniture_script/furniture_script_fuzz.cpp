// Any bytes as "scripts\furniture.txt", read as the world's pre-enter step
// reads it: at most 30 pieces, none bought, each title and mesh ending
// within its field, the slots past the count empty; clearing empties all.
#include <cstddef>
#include <cstdint>

#include "player/action.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckPieces() {
  Check(Action.m_dwFurniture <= kFurnitureRead);
  for (uint32_t i = 0; i < MAX_FURNITURE; ++i) {
    const FurnitureDef& f = Action.m_Furniture[i];
    Check(Terminated(f.szTitle) && Terminated(f.szOldMesh) && Terminated(f.szNewMesh) && !f.bBought);
    if (i >= Action.m_dwFurniture) Check(!f.szTitle[0] && !f.szOldMesh[0] && !f.szNewMesh[0] && f.fPrice == 0.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  container.Reset();
  container.Add("scripts\\furniture.txt", data, size, true);
  Action.ReadFurniture();
  CheckPieces();
  Action.ClearFurniture();
  Check(Action.m_dwFurniture == 0);
  return 0;
}
