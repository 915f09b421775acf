#include "world/water.h"

EWater Water;

void EWater::Update() {}
