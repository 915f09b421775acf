#include "render/post_process.h"

#include "engine/engine.h"
#include "world/water.h"

EPostProcess PostProcess;

void EPostProcess::Init(const char*) {}
void EPostProcess::Release() {}
void EPostProcess::OnEnterWorld() {}
void EPostProcess::OnLeaveWorld() {}
void EPostProcess::UpdateSunFlare() {}
void EPostProcess::RenderAO(gpu::DeviceContext*) {}

// The scene is still drawn straight into the back buffer, so the chain's
// end is that of the reduced path: over the back buffer and its depth, the
// water, the sky pass and the effects pass.
void EPostProcess::Render(gpu::DeviceContext* context) {
  Water.Render(context);
  Engine.RenderSkyPass(context);
  Engine.RenderEffectsPass(context);
}
