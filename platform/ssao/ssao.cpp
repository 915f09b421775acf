/*
 * Creates ambient-occlusion contexts in memory from the caller's heap, draws their pass and
 * destroys them again. A new context holds only its device and heap functions; RenderAO checks its
 * arguments, makes the passes on first use, has them prepared for the target's size, draws, and
 * then records the call. Two atomics are shared by all contexts: the live count and the one-shot
 * creation failure.
 */
#include "platform/ssao/ssao.h"

#include <atomic>
#include <new>

#include "platform/gpu/resources.h"
#include "platform/ssao/passes.h"

namespace ssao {
namespace {

std::atomic<int> g_live{0};
std::atomic<bool> g_failNext{false};

bool ValidParameters(const Parameters& p) {
  return p.radius > 0.0f && p.powerExponent > 0.0f &&
         (p.blur.radius == BlurRadius::Radius2 || p.blur.radius == BlurRadius::Radius4);
}

}  // namespace

Status GFSDK_SSAO_CreateContext_D3D11(gpu::Device* device, Context** context, const CustomHeap* heap,
                                      const Version& version) {
  if (!context) return Status::NullArgument;
  *context = nullptr;
  if (!device || !heap || !heap->allocate || !heap->release) return Status::NullArgument;
  if (!(version == kInterfaceVersion)) return Status::VersionMismatch;
  // The exchange clears the flag as it reads it, so one request fails one creation; a call refused
  // above leaves it set.
  if (g_failNext.exchange(false)) return Status::AllocationFailed;
  void* memory = heap->allocate(sizeof(Context));
  if (!memory) return Status::AllocationFailed;
  *context = new (memory) Context(device, *heap);
  ++g_live;
  return Status::Ok;
}

Context::Context(gpu::Device* device, const CustomHeap& heap) : device_(device), heap_(heap) {}
Context::~Context() = default;

void Context::Release() {
  // The heap functions are copied out because the destructor ends heap_'s life before the memory
  // is given back.
  const CustomHeap heap = heap_;
  this->~Context();
  heap.release(this);
  --g_live;
}

Status Context::RenderAO(gpu::DeviceContext* context, const InputData& input, const Parameters& parameters,
                         const Output& output, uint32_t renderMask) {
  if (!context || !input.depth || !output.renderTarget) return Status::NullArgument;
  // Both bits of kRenderAO must be set: a mask of 7 passes, a mask of 1 is refused.
  if (input.normals || input.viewport.width <= 0.0f || input.viewport.height <= 0.0f ||
      (renderMask & kRenderAO) != kRenderAO || !ValidParameters(parameters))
    return Status::InvalidArgument;
  gpu::Resource* resource = output.renderTarget->resource();
  if (!resource || resource->Dimension() != gpu::ResourceDimension::Texture2D) return Status::InvalidArgument;
  gpu::Texture2DDesc desc;
  static_cast<gpu::Texture2D*>(resource)->GetDesc(&desc);

  if (!passes_) passes_ = std::make_unique<Passes>(device_);
  if (const Status s = passes_->Prepare(); s != Status::Ok) return s;
  if (const Status s = passes_->PrepareTargets(desc.width, desc.height, parameters.depthStorage); s != Status::Ok)
    return s;
  passes_->Draw(context, input, parameters, output.renderTarget, desc.width, desc.height);
  // Failed calls return before this point, so the record keeps describing the last pass drawn.
  ++record_.calls;
  record_.input = input;
  record_.parameters = parameters;
  record_.output = output;
  return Status::Ok;
}

int LiveContexts() { return g_live; }
void FailNextContext() { g_failNext = true; }

}  // namespace ssao
