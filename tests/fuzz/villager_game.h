#pragma once
// The villager block's game, for its target and its seed: the skinned
// villager model and the actor "farmer" on it, with the scripted phase
// "wave" besides its built-in routine, made once in the scratch folder.
#include <cstdio>

#include "people/pmgr.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"

namespace fuzzing {

inline CharacterDsc* EnterVillagerGame() {
  static CharacterDsc* const farmer = [] {
    CreateFolders({"meshes"});
    WriteFile("meshes\\villager.x", testing_support::kSkinnedModelX);
    CharacterDsc* d = PMgr.AddCharacterDsc();
    std::snprintf(d->szActor, sizeof d->szActor, "farmer");
    std::snprintf(d->models[0], sizeof d->models[0], "meshes\\villager.x");
    d->nModels = 1;
    ActorPhase* wave = PMgr.AddPhaseBlock(d);
    std::snprintf(wave->szName, sizeof wave->szName, "wave");
    wave->loop = 1;
    return d;
  }();
  return farmer;
}

}  // namespace fuzzing
