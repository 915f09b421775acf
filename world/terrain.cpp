#include "world/terrain.h"

ETerrain Terrain;

void ETerrain::Update() {}
