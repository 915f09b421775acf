#pragma once
// What the dashboard and the mirrors share: a colour texture of their own
// that is both drawn into and sampled in place of a texture record's view,
// and the viewport and render targets kept around their drawing.
#include <cstdint>

#include "platform/gpu/context.h"
#include "platform/gpu/resources.h"

struct strTexture;

// An R8G8B8A8_UNORM texture bound as shader resource and render target,
// with its render-target view and its shader view (first mip, one level).
struct CabColourTarget {
  gpu::Texture2D* pTexture = nullptr;
  gpu::RenderTargetView* pRTV = nullptr;
  gpu::ShaderResourceView* pSRV = nullptr;
};
// Creates the three, logging the failure with the owner's name; on a
// failure what was made is released again.
bool CreateCabColourTarget(uint32_t width, uint32_t height, const char* owner, CabColourTarget* target);
void ReleaseCabColourTarget(CabColourTarget* target);

// The loaded texture record of the name; null when the file is missing
// (the registry then hands out its shared white texture, which must not
// take a cab target).
strTexture* FindCabTexture(const char* name);

// Keeps the immediate context's first viewport and render target with its
// depth view, and puts them back when it goes.
class KeptCabTargets {
 public:
  explicit KeptCabTargets(gpu::DeviceContext* context);
  ~KeptCabTargets();
  KeptCabTargets(const KeptCabTargets&) = delete;
  KeptCabTargets& operator=(const KeptCabTargets&) = delete;

 private:
  gpu::DeviceContext* m_pContext;
  gpu::RenderTargetView* m_pTarget = nullptr;
  gpu::DepthStencilView* m_pDepth = nullptr;
  gpu::Viewport m_Viewport;
  uint32_t m_nViewports = 1;
};
