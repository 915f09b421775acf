/*
 * Creates and frees a colour texture with the two views needed to draw into it and sample it, and
 * puts the context's bindings back after such drawing. A KeptCabTargets must be constructed before
 * the caller binds its own target, because its constructor reads what is bound and its destructor
 * binds that again. FindCabTexture supplies the texture record.
 */
#include "physics/cab_targets.h"

#include "engine/core/console.h"
#include "render/d3dmain.h"
#include "render/renderer.h"

bool CreateCabColourTarget(uint32_t width, uint32_t height, const char* owner, CabColourTarget* target) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device) return false;
  gpu::Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE | gpu::BIND_RENDER_TARGET;
  gpu::ShaderResourceViewDesc view;
  view.format = desc.format;
  view.viewDimension = gpu::ViewDimension::Texture2D;
  view.mipLevels = 1;
  const char* failure = nullptr;
  // Both views need the texture, so the chain stops at the first failure and names that step.
  if (FAILED(device->CreateTexture2D(&desc, nullptr, &target->pTexture)))
    failure = " render texture";
  else if (FAILED(device->CreateRenderTargetView(target->pTexture, nullptr, &target->pRTV)))
    failure = " render target view";
  else if (FAILED(device->CreateShaderResourceView(target->pTexture, &view, &target->pSRV)))
    failure = " shader resource view";
  if (!failure) return true;
  Console.PrintStr3("Failed to create ", owner, failure);
  ReleaseCabColourTarget(target);
  return false;
}

void ReleaseCabColourTarget(CabColourTarget* target) {
  SafeRelease(&target->pSRV);
  SafeRelease(&target->pRTV);
  SafeRelease(&target->pTexture);
}

KeptCabTargets::KeptCabTargets(gpu::DeviceContext* context) : m_pContext(context) {
  // The count goes in as room for one viewport and comes back as the number bound; at 0 the
  // destructor sets none.
  m_pContext->RSGetViewports(&m_nViewports, &m_Viewport);
  m_pContext->OMGetRenderTargets(1, &m_pTarget, &m_pDepth);
}

KeptCabTargets::~KeptCabTargets() {
  m_pContext->OMSetRenderTargets(1, &m_pTarget, m_pDepth);
  if (m_nViewports) m_pContext->RSSetViewports(1, &m_Viewport);
  // Lets go of the views the constructor obtained, once they are bound again.
  SafeRelease(&m_pTarget);
  SafeRelease(&m_pDepth);
}

strTexture* FindCabTexture(const char* name) {
  strTexture* record = Renderer.GetTexture(Renderer.AddTexture(name, false));
  // Without this the dashboard would replace the white texture of every
  // HUD rectangle when its own file is missing.
  return record && record == Renderer.FindTexture(name) ? record : nullptr;
}
