#include "world/lamps.h"

CLampMgr LampMgr;

void CLampMgr::OnEnterWorld() {}
void CLampMgr::OnLeaveWorld() {}
void CLampMgr::DeleteLamp(HOBJECT object) { object->pLamp = nullptr; }
void CLampMgr::Update() {}
