#include "player/buildings.h"

CBuildingMgr BuildingMgr;

void CBuildingMgr::UnregisterObject(HOBJECT) {}
