// Any bytes as an actor script under "scripts\actors", read as the game
// start reads it: every description in use has its built-in "bot" block,
// a list of blocks linked both ways whose count matches, each block's
// names ending within their fields and its lists within their limits,
// likes_player within 0..1 and contact_distance at least 10.
#include <cstddef>
#include <cstdint>

#include "people/pmgr.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckBlock(const ActorPhase& b) {
  Check(Terminated(b.szName) && Terminated(b.szBezier) && Terminated(b.on_bezier_end) && Terminated(b.szSound));
  Check(Terminated(b.setfaza0_phase) && Terminated(b.setfaza0_actor) && Terminated(b.szAction));
  Check(b.nAnimations <= MAX_PHASE_ANIMATIONS && b.nOnEnd <= MAX_NEXT_PHASES && b.nOnKoniecWidzi <= MAX_NEXT_PHASES);
  for (uint32_t i = 0; i < b.nAnimations; ++i) Check(Terminated(b.szAnimations[i]));
  for (uint32_t i = 0; i < b.nOnEnd; ++i) Check(Terminated(b.on_end[i]));
  Check(b.fSoundDistance == 0.0f || b.fSoundDistance >= 2.0f);
}

FUZZ_UNTRACED void CheckDescriptions() {
  for (const CharacterDsc& d : PMgr.m_Dscs) {
    if (!d.bInUse) continue;
    Check(Terminated(d.szActor) && Terminated(d.world_name) && Terminated(d.default_phase) && Terminated(d.Name));
    Check(d.nModels <= MAX_ACTOR_MODELS && d.random_hair.nCount <= MAX_RANDOM_ENTRIES);
    Check(d.likes_player >= 0.0f && d.likes_player <= 1.0f && d.contact_distance >= kMinContactDistance);
    Check(PMgr.FindCharacterDsc(d.szActor) != nullptr);
    const ActorPhase* bot = CPMgr::FindPhaseBlock(&d, "bot");
    Check(bot != nullptr);
    uint32_t count = 0;
    const ActorPhase* previous = nullptr;
    for (const ActorPhase* b = d.pPhases; b; b = b->pNext) {
      Check(b->pPrev == previous && ++count <= d.nPhases);
      CheckBlock(*b);
      previous = b;
    }
    Check(count == d.nPhases && previous && previous->bot);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  container.Reset();
  container.Add("scripts\\actors\\fuzz.txt", data, size, true);
  PMgr.ReadActorScripts();
  CheckDescriptions();
  PMgr.FreeCharacterDscs();
  return 0;
}
