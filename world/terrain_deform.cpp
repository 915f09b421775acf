// The pressed and painted ground: coverage stamps, the deformation target
// and the slot's terrain save.
#include "world/terrain.h"

void ETerrain::CreateStamps() {}
void ETerrain::ReleaseStampBuffer() {}
void ETerrain::CreateDeformationTarget() {}
void ETerrain::ReleaseNearBuffers() {}
void ETerrain::Save() {}
void ETerrain::Load() {}
