#include "render/post_process.h"

#include "engine/core/console.h"
#include "engine/engine.h"
#include "render/d3dmain.h"
#include "world/water.h"

EPostProcess PostProcess;

// Of the post-processing resources only the light list's buffer is made so
// far; the targets and the chain's buffers follow with the chain.
void EPostProcess::Init(const char*) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::BufferDesc desc;
  desc.byteWidth = sizeof m_DeferredLights;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &m_pDeferredLights))) {
    m_pDeferredLights = nullptr;
    Console.Print("FAILED to create HDR m_pDeferredLights");
  }
}

void EPostProcess::Release() { SafeRelease(&m_pDeferredLights); }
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
