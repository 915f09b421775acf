// The wedding cutscene's side of the wedding action. The cutscene itself
// (its script, actors, shots and camera) comes with the cutscene player;
// until then a wedding has no scene to play and ends as soon as it starts.
#include "player/action.h"

bool CAction::StartWeddingCutscene() {
  ++m_nWeddingCutscenesStarted;
  return false;
}

bool CAction::StepWeddingCutscene() { return false; }

void CAction::DeinitWedding() {}
