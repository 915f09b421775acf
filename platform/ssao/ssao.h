#pragma once
// The ambient-occlusion library's interface as the renderer uses it: a
// context made for a device with the program's own heap and the interface
// version it was built against, its RenderAO pass and its release. RenderAO
// is a horizon-based pass of our own, drawn through the GPU layer: the
// hardware depth becomes linear view depth at half size, the occlusion is
// found along eight directions around each pixel's normal within the
// radius, blurred across with depth-aware weights and, back at full size,
// down into the caller's target (1 = open, 0 = occluded). The layer records
// the contexts alive and each context's last pass, and can be told to fail
// the next creation.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gpu/types.h"

namespace gpu {
class Device;
class DeviceContext;
class RenderTargetView;
class ShaderResourceView;
}  // namespace gpu

namespace ssao {

enum class Status { Ok, NullArgument, VersionMismatch, AllocationFailed, InvalidArgument, ShaderFailed, GpuFailed };

// The program's allocation and free functions; the context's memory comes
// from them.
struct CustomHeap {
  void* (*allocate)(size_t bytes) = nullptr;
  void (*release)(void* memory) = nullptr;
};

struct Version {
  uint32_t major = 0, minor = 0, branch = 0, revision = 0;
  bool operator==(const Version&) const = default;
};
// The interface this layer implements; a caller built against another is refused.
constexpr Version kInterfaceVersion{4, 0, 0, 0};

// What the pass reads: the hardware depth (a 0..1 view of the depth
// buffer), the projection it was drawn with (row-major, row vectors, as
// Direct3D builds it), the metres a view-space unit holds and the viewport
// of the depth to cover. Normals are not taken: they come from the depth.
struct InputData {
  gpu::ShaderResourceView* depth = nullptr;
  float projection[4][4] = {};
  float metersToViewSpaceUnits = 1.0f;
  gpu::Viewport viewport;
  gpu::ShaderResourceView* normals = nullptr;  // must stay null
};

enum class DepthStorage { FP16, FP32 };
enum class DepthClampMode { ClampToEdge, ClampToBorder };
enum class BlurRadius { Radius2 = 2, Radius4 = 4 };  // texels on each side, at half size

struct DepthThreshold {
  bool enable = false;
  float maxViewDepth = 0.0f;  // beyond it the occlusion fades out
  float sharpness = 100.0f;
};
struct BlurSharpnessProfile {
  bool enable = false;
  float foregroundSharpnessScale = 4.0f;
  float foregroundViewDepth = 0.0f;
  float backgroundViewDepth = 1.0f;
};
struct BlurParameters {
  bool enable = true;
  BlurRadius radius = BlurRadius::Radius4;
  float sharpness = 16.0f;  // how strongly depth steps stop the blur
  BlurSharpnessProfile sharpnessProfile;
};
struct Parameters {
  float radius = 1.0f;  // metres
  float bias = 0.1f;    // occluders flatter than this (as a sine) do not count
  float detailAO = 0.0f;
  float coarseAO = 1.0f;
  float powerExponent = 2.0f;
  DepthStorage depthStorage = DepthStorage::FP16;
  DepthClampMode depthClampMode = DepthClampMode::ClampToEdge;
  DepthThreshold depthThreshold;
  BlurParameters blur;
};

struct Output {
  gpu::RenderTargetView* renderTarget = nullptr;  // one channel is written
};

// The passes RenderAO draws.
constexpr uint32_t kRenderAO = 3;

// What a context's last RenderAO was asked.
struct RenderRecord {
  uint32_t calls = 0;  // passes drawn since the context was made
  InputData input;
  Parameters parameters;
  Output output;
};

class Passes;

class Context {
 public:
  // Frees the context and its GPU objects through the heap it was made with.
  void Release();
  gpu::Device* device() const { return device_; }
  // Draws the occlusion of `input` into `output`. The device's state is left
  // with the caller's render targets and viewports as they were; the
  // pixel shader, its slots 0..2, constant buffer 0 and samplers 0..1 and
  // the blend, depth and rasterizer states are the pass's. NullArgument
  // without a context, depth or target; InvalidArgument for normals, an
  // empty viewport, a mask without the AO passes, a radius or exponent at
  // or below 0 or blur radius of another size; ShaderFailed or GpuFailed
  // when the pass's shaders or targets cannot be made (on the first call,
  // or when the target's size changes).
  Status RenderAO(gpu::DeviceContext* context, const InputData& input, const Parameters& parameters,
                  const Output& output, uint32_t renderMask);
  const RenderRecord& lastRender() const { return record_; }

 private:
  friend Status GFSDK_SSAO_CreateContext_D3D11(gpu::Device*, Context**, const CustomHeap*, const Version&);
  Context(gpu::Device* device, const CustomHeap& heap);
  ~Context();
  gpu::Device* device_;
  CustomHeap heap_;
  std::unique_ptr<Passes> passes_;  // made on the first RenderAO
  RenderRecord record_;
};

// Null device, out pointer or heap functions: NullArgument; another version:
// VersionMismatch; a failing heap or an injected failure: AllocationFailed.
// `*context` is null unless Ok. The device is not used until RenderAO.
Status GFSDK_SSAO_CreateContext_D3D11(gpu::Device* device, Context** context, const CustomHeap* heap,
                                      const Version& version);

// --- for tests ---
int LiveContexts();
// The next creation fails with AllocationFailed.
void FailNextContext();

}  // namespace ssao
