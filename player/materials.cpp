#include "player/materials.h"

CMaterials Materials;

void CMaterials::ReadBuildingScripts() {}
void CMaterials::OnEnterWorld() {}
void CMaterials::OnLeaveWorld() {}
