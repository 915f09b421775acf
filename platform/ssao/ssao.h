#pragma once
// The ambient-occlusion library's interface as the renderer uses it: a
// context made for a device with the program's own heap and the interface
// version it was built against, and released again. The layer records the
// contexts alive and can be told to fail the next creation.
#include <cstddef>
#include <cstdint>

namespace gpu {
class Device;
}

namespace ssao {

enum class Status { Ok, NullArgument, VersionMismatch, AllocationFailed };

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

class Context {
 public:
  // Frees the context through the heap it was made with.
  void Release();
  gpu::Device* device() const { return device_; }

 private:
  friend Status GFSDK_SSAO_CreateContext_D3D11(gpu::Device*, Context**, const CustomHeap*, const Version&);
  Context(gpu::Device* device, const CustomHeap& heap) : device_(device), heap_(heap) {}
  gpu::Device* device_;
  CustomHeap heap_;
};

// Null device, out pointer or heap functions: NullArgument; another version:
// VersionMismatch; a failing heap or an injected failure: AllocationFailed.
// `*context` is null unless Ok.
Status GFSDK_SSAO_CreateContext_D3D11(gpu::Device* device, Context** context, const CustomHeap* heap,
                                      const Version& version);

// --- for tests ---
int LiveContexts();
// The next creation fails with AllocationFailed.
void FailNextContext();

}  // namespace ssao
