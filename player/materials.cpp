#include "player/materials.h"

CMaterials Materials;

void CMaterials::ReadBuildingScripts() {}
