#include "player/buildings.h"

CBuildingMgr BuildingMgr;

void CBuildingMgr::UnregisterObject(HOBJECT) {}
void CBuildingMgr::PrepareSave() {}
void CBuildingMgr::Save() {}
