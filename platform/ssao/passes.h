#pragma once
// The GPU side of an ambient-occlusion context: its shaders, constants,
// samplers and half-size targets, and the passes that draw with them.
#include <cstdint>
#include <initializer_list>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/ssao/ssao.h"

namespace ssao {

extern const char* const kHbaoSource;

// The passes' constant buffer (slot 0 of the pixel stage), as kHbaoSource
// declares it.
struct HbaoConstants {
  float projection[4];   // P00, P11, P20, P21
  float depthToView[2];  // P22, P32
  float halfSize[2];
  float fullSize[2];
  float radius;  // view-space units
  float bias;
  float powerExponent;
  float coarseAO;
  float detailAO;
  float blurSharpness;
  float blurStep[2];  // uv
  float maxViewDepth;
  float thresholdSharpness;
  float viewport[4];
  int32_t blurRadius;
  int32_t clampToBorder;
  float unused[2];
};
static_assert(sizeof(HbaoConstants) == 112);

// A half-size target of the passes with its two views.
struct PassTarget {
  gpu::Texture2D* texture = nullptr;
  gpu::RenderTargetView* rtv = nullptr;
  gpu::ShaderResourceView* srv = nullptr;
};

class Passes {
 public:
  explicit Passes(gpu::Device* device) : device_(device) {}
  ~Passes();
  Passes(const Passes&) = delete;
  Passes& operator=(const Passes&) = delete;

  // Compiles the shaders and makes the constants and samplers, once.
  Status Prepare();
  // The half-size targets for an output of `width` x `height` with depth
  // kept as `storage`; made again when either changes.
  Status PrepareTargets(uint32_t width, uint32_t height, DepthStorage storage);
  void Draw(gpu::DeviceContext* context, const InputData& input, const Parameters& parameters,
            gpu::RenderTargetView* output, uint32_t width, uint32_t height);

 private:
  enum Pixel { kLinearDepth, kHbao, kBlurAcross, kBlurDown, kUpsample, kPixelShaders };
  void Pass(gpu::DeviceContext* context, Pixel shader, gpu::RenderTargetView* target, uint32_t width,
            uint32_t height, std::initializer_list<gpu::ShaderResourceView*> inputs);
  void ReleaseTargets();

  gpu::Device* device_;
  bool prepared_ = false;
  gpu::VertexShader* vertexShader_ = nullptr;
  gpu::PixelShader* pixelShaders_[kPixelShaders] = {};
  gpu::Buffer* constants_ = nullptr;
  gpu::SamplerState* point_ = nullptr;
  gpu::SamplerState* linear_ = nullptr;
  PassTarget viewDepth_, occlusion_, blurred_;
  uint32_t width_ = 0, height_ = 0;
  DepthStorage storage_ = DepthStorage::FP16;
};

}  // namespace ssao
