#include "player/materials.h"

CMaterials Materials;

void CMaterials::ReadBuildingScripts() {}
void CMaterials::Render(gpu::DeviceContext*) {}
