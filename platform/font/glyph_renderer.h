#pragma once
// How a font wrapper puts its glyphs on the screen: each glyph a textured
// quad of its sheet in the text's colour, in pixels of the render target
// through the current viewport, blended over what is there by the colour's
// alpha times the glyph's coverage, with no depth test, culling or scissor.
// One vertex buffer upload and one draw per sheet for a whole text. Main
// thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/font/font_wrapper.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/os/result.h"

namespace font {

class GlyphAtlas;

// A glyph's quad: its box in render-target pixels and the part of its
// sheet that covers it, in texels.
struct GlyphQuad {
  uint32_t sheet = 0;
  RectF box, texels;
};

class GlyphRenderer {
 public:
  // The shaders (compiled once per process), states and buffers on a
  // device; E_FAIL when one of them cannot be made.
  static HRESULT Create(gpu::Device* device, std::unique_ptr<GlyphRenderer>& out);
  ~GlyphRenderer();
  GlyphRenderer(const GlyphRenderer&) = delete;
  GlyphRenderer& operator=(const GlyphRenderer&) = delete;

  // Draws the quads in 0xAABBGGRR; false when nothing was drawn (no quads,
  // no viewport, or a buffer that could not be had). With `restoreState`
  // the context is left bound as it was found; otherwise the text's
  // pipeline stays bound.
  bool Draw(gpu::DeviceContext* context, const GlyphAtlas& atlas, std::vector<GlyphQuad>& quads, uint32_t color,
            bool restoreState);

 private:
  GlyphRenderer() = default;
  bool ReserveVertices(uint32_t count);
  bool SetViewport(gpu::DeviceContext* context);

  gpu::Device* device_ = nullptr;
  gpu::VertexShader* vertexShader_ = nullptr;
  gpu::PixelShader* pixelShader_ = nullptr;
  gpu::InputLayout* layout_ = nullptr;
  gpu::Buffer* constants_ = nullptr;
  gpu::Buffer* vertices_ = nullptr;
  uint32_t vertexCapacity_ = 0;
  gpu::SamplerState* sampler_ = nullptr;
  gpu::BlendState* blend_ = nullptr;
  gpu::DepthStencilState* depth_ = nullptr;
  gpu::RasterizerState* rasterizer_ = nullptr;
  gpu::Viewport viewport_;  // the one the constants were made for
};

}  // namespace font
