#include "world/dust.h"

CDust Dust;

void CDust::OnEnterWorld() {}
void CDust::OnLeaveWorld() {}
void CDust::Update() {}
void CDust::Render(gpu::DeviceContext*) {}
