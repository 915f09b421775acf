#include "player/buildings.h"

CBuildingMgr BuildingMgr;

void CBuildingMgr::UnregisterObject(HOBJECT) {}
void CBuildingMgr::OnEnterWorld() {}
void CBuildingMgr::OnLeaveWorld() {}
void CBuildingMgr::Update() {}
void CBuildingMgr::MTUpdate() { ++m_nThreadTicks; }
void CBuildingMgr::PrepareSave() {}
void CBuildingMgr::Save() {}
