// The ambient-occlusion context: made through the caller's heap for the
// interface version it was built against, refused otherwise.
#include "platform/ssao/ssao.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Blocks handed out and not yet given back. Its address also serves as a non-null pointer that
// nobody may follow.
int g_allocations = 0;
void* Allocate(size_t bytes) {
  ++g_allocations;
  return std::malloc(bytes);
}
// Counts down even for null, so a stray free after a refused call would show as -1.
void Free(void* memory) {
  --g_allocations;
  std::free(memory);
}
// Plays a heap that has run out of memory.
void* NoMemory(size_t) { return nullptr; }

gpu::Device* FakeDevice() { return reinterpret_cast<gpu::Device*>(&g_allocations); }  // never used by the layer

TEST(Ssao, AContextComesFromTheCallersHeapAndGoesBackToIt) {
  const ssao::CustomHeap heap{Allocate, Free};
  ssao::Context* context = nullptr;
  ASSERT_EQ(ssao::GFSDK_SSAO_CreateContext_D3D11(FakeDevice(), &context, &heap, ssao::kInterfaceVersion),
            ssao::Status::Ok);
  ASSERT_NE(context, nullptr);
  // Exactly one block per context, taken through the caller's function; Release must return it
  // through the matching one.
  EXPECT_EQ(g_allocations, 1);
  EXPECT_EQ(ssao::LiveContexts(), 1);
  context->Release();
  EXPECT_EQ(g_allocations, 0);
  EXPECT_EQ(ssao::LiveContexts(), 0);
}

// Each case spoils one thing in an otherwise valid call, so the status can be put down to that
// alone.
TEST(Ssao, BadCallsAreRefusedAndLeaveNoContext) {
  // The empty heap is a valid pointer whose two functions are null, which must be refused like a
  // missing heap.
  const ssao::CustomHeap heap{Allocate, Free}, empty{}, full{NoMemory, Free};
  struct Case {
    const char* what;
    gpu::Device* device;
    const ssao::CustomHeap* heap;
    ssao::Version version;
    bool failNext;
    ssao::Status status;
  } cases[] = {
      {"no device", nullptr, &heap, ssao::kInterfaceVersion, false, ssao::Status::NullArgument},
      {"no heap", FakeDevice(), nullptr, ssao::kInterfaceVersion, false, ssao::Status::NullArgument},
      {"heap without functions", FakeDevice(), &empty, ssao::kInterfaceVersion, false, ssao::Status::NullArgument},
      {"other version", FakeDevice(), &heap, {3, 1, 0, 0}, false, ssao::Status::VersionMismatch},
      {"heap out of memory", FakeDevice(), &full, ssao::kInterfaceVersion, false, ssao::Status::AllocationFailed},
      {"injected failure", FakeDevice(), &heap, ssao::kInterfaceVersion, true, ssao::Status::AllocationFailed},
  };
  for (const Case& c : cases) {
    // Makes the next creation fail although the heap itself works.
    if (c.failNext) ssao::FailNextContext();
    auto* context = reinterpret_cast<ssao::Context*>(&g_allocations);  // anything but null, to see it cleared
    EXPECT_EQ(ssao::GFSDK_SSAO_CreateContext_D3D11(c.device, &context, c.heap, c.version), c.status) << c.what;
    EXPECT_EQ(context, nullptr) << c.what;
    EXPECT_EQ(ssao::LiveContexts(), 0) << c.what;
    EXPECT_EQ(g_allocations, 0) << c.what;
  }
  // With no place to store the context there is nothing to clear, so this case stands outside the
  // loop.
  EXPECT_EQ(ssao::GFSDK_SSAO_CreateContext_D3D11(FakeDevice(), nullptr, &heap, ssao::kInterfaceVersion),
            ssao::Status::NullArgument);
}

}  // namespace
