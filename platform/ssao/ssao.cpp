#include "platform/ssao/ssao.h"

#include <atomic>
#include <new>

namespace ssao {
namespace {

std::atomic<int> g_live{0};
std::atomic<bool> g_failNext{false};

}  // namespace

Status GFSDK_SSAO_CreateContext_D3D11(gpu::Device* device, Context** context, const CustomHeap* heap,
                                      const Version& version) {
  if (!context) return Status::NullArgument;
  *context = nullptr;
  if (!device || !heap || !heap->allocate || !heap->release) return Status::NullArgument;
  if (!(version == kInterfaceVersion)) return Status::VersionMismatch;
  if (g_failNext.exchange(false)) return Status::AllocationFailed;
  void* memory = heap->allocate(sizeof(Context));
  if (!memory) return Status::AllocationFailed;
  *context = new (memory) Context(device, *heap);
  ++g_live;
  return Status::Ok;
}

void Context::Release() {
  const CustomHeap heap = heap_;
  this->~Context();
  heap.release(this);
  --g_live;
}

int LiveContexts() { return g_live; }
void FailNextContext() { g_failNext = true; }

}  // namespace ssao
