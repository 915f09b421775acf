#include "world/wild_plants.h"

CWildPlants WildPlants;

void CWildPlants::OnEnterWorld() {}
void CWildPlants::OnLeaveWorld() {}
void CWildPlants::Update() {}
void CWildPlants::Render() {}
void CWildPlants::OnNewYear() {}  // filled in by the wild plants' own work
