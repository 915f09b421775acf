#include "world/water.h"

EWater Water;

void EWater::Update() {}
void EWater::OnEnterWorld() {}
void EWater::OnLeaveWorld() {}
void EWater::Render(gpu::DeviceContext*) {}
