// Any bytes as the villagers' block of a save slot, checked and then
// loaded as the save manager loads a slot (with the actor "farmer" known):
// the load keeps what came before a damaged record, so every villager it
// leaves has names that end within their fields and walk and phase values
// within their tables; a block the check takes saves to bytes that it
// takes again and that load back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/save_mgr.h"
#include "people/pmgr.h"
#include "tests/fuzz/script_game.h"
#include "tests/fuzz/villager_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  PMgr.Save(&out);
  return out.Bytes();
}

FUZZ_UNTRACED void CheckLoaded() {
  for (int32_t i = 0; PMgr.NPCs() && i < kMaxNPCs; ++i) {
    const Postac& p = PMgr.NPCs()[i];
    if (!p.InUse()) continue;
    Check(Terminated(p.szUniqueName) && Terminated(p.szDisplayName) && Terminated(p.szAnimation) &&
          Terminated(p.szHairVariant) && Terminated(p.szBezier) && Terminated(p.szResumePhase));
    Check(p.path.nPoints >= 0 && p.path.nPoints <= kMaxWalkPoints && p.path.nCurrentPoint >= 0 &&
          p.path.nCurrentPoint < kMaxWalkPoints);
    Check(p.nPhase >= 0 && p.nPhase < static_cast<int32_t>(kBotPhases));
    Check(p.nHair >= 0 && p.nHair <= kNoAppearance && p.nBeard >= 0 && p.nBeard <= kNoAppearance);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScriptGame();
  fuzzing::EnterVillagerGame();
  const std::vector<uint8_t> input(data, data + size);
  SaveStream checked(input);
  const bool accepted = CPMgr::CheckBlock(&checked);
  SaveMgr.m_bLoading = true;
  SaveStream block(input);
  PMgr.Load(&block);
  CheckLoaded();
  if (accepted) {
    const std::vector<uint8_t> after = Saved();
    SaveStream again(after);
    Check(CPMgr::CheckBlock(&again));
    PMgr.DeleteAllNPCs();
    SaveStream reload(after);
    PMgr.Load(&reload);
    Check(Saved() == after);
  }
  SaveMgr.m_bLoading = false;
  PMgr.DeleteAllNPCs();
  return 0;
}
