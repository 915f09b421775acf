#include "world/tires.h"

CTires Tires;

void CTires::OnEnterWorld() {}
void CTires::OnLeaveWorld() {}
void CTires::Update() {}
void CTires::Render(gpu::DeviceContext*) {}
