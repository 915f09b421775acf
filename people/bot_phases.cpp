// The daily routine's stand-in: a villager handed to its routine stands
// idle ("idle1", looping) where it is.
#include "people/pmgr.h"

void CPMgr::ApplyBotPhase(Postac* p) { SetAnimation(p, "idle1", true, 0.2f, 1.0f); }

void CPMgr::UpdateBot(Postac* p) { AnimateModel(p, false); }
