#include "player/action.h"

CAction Action;

void CAction::Update() {}
void CAction::PreEnterWorld() {}
void CAction::OnEnterWorld() {}
void CAction::OnLeaveWorld() {}
