#include "render/post_process.h"

EPostProcess PostProcess;

void EPostProcess::Init(const char*) {}
void EPostProcess::Release() {}
void EPostProcess::OnEnterWorld() {}
void EPostProcess::OnLeaveWorld() {}
void EPostProcess::UpdateSunFlare() {}
void EPostProcess::RenderAO(gpu::DeviceContext*) {}
