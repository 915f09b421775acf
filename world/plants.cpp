#include "world/plants.h"

CPlantDsc PlantDsc;

void CPlantDsc::Init() {}
void CPlantDsc::OnEnterWorld() {}
void CPlantDsc::OnLeaveWorld() {}
