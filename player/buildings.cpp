#include "player/buildings.h"

CBuildingMgr BuildingMgr;

void CBuildingMgr::UnregisterObject(HOBJECT) {}
void CBuildingMgr::RegisterPart(HOBJECT object) { m_hParts.push_back(object); }
void CBuildingMgr::OnEnterWorld() {}
void CBuildingMgr::OnLeaveWorld() {}
void CBuildingMgr::Update() {}
void CBuildingMgr::MTUpdate() { ++m_nThreadTicks; }
void CBuildingMgr::PrepareSave() {}
void CBuildingMgr::Save() {}
