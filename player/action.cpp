#include "player/action.h"

CAction Action;

// The action definitions arrive with the player's actions; until then none is known.
const CActionDef* CAction::FindActionDef(const char*) const { return nullptr; }
void CAction::AssignObjectAction(HOBJECT object) { m_hAssigned.push_back(object); }

void CAction::Update() {}
void CAction::PreEnterWorld() {}
void CAction::OnEnterWorld() {}
void CAction::OnLeaveWorld() {}
void CAction::Save(SaveStream*) {}
void CAction::Load(SaveStream*) {}
