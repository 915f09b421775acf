#pragma once
// A windowed device with its swap chain on the default adapter, the
// fixture shaders compiled, and helpers that make and read back resources.
// Everything a test makes through it is released at the end, and the test
// then checks that no object of the layer is left alive.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/display.h"
#include "platform/gpu/record.h"
#include "platform/shader/compiler.h"

namespace gpu_testing {

// The bytes of a fixture shader ("basic.hlsl", "VS", "vs_5_0").
std::vector<uint8_t> CompileFixture(const std::string& file, const char* entry, const char* profile);
// A compile's bytes (empty on failure, which fails the test naming the entry
// and the compiler's errors); releases both blobs.
std::vector<uint8_t> TakeCompiledBytes(HRESULT hr, shader::Blob* code, shader::Blob* errors, const char* entry);

// A window of the given client size for swap chains.
os::WindowHandle MakeWindow(int width, int height);

class DeviceTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Keeps an object for release at the end of the test.
  template <typename T>
  T* Keep(T* object) {
    if (object) kept_.push_back(object);
    return object;
  }

  gpu::Buffer* MakeBuffer(uint32_t bytes, gpu::Usage usage, uint32_t bind, uint32_t cpu = 0,
                          const void* data = nullptr);
  gpu::Texture2D* MakeTexture(const gpu::Texture2DDesc& desc, const gpu::SubresourceData* data = nullptr);
  gpu::Texture2DDesc RenderTargetDesc(uint32_t width, uint32_t height, gpu::Format format) const;
  // The bytes of one subresource, through a staging copy and a read map.
  std::vector<uint8_t> ReadBack(gpu::Texture2D* texture, uint32_t subresource);
  std::vector<uint8_t> ReadBack(gpu::Buffer* buffer);

  os::WindowHandle window_ = nullptr;
  gpu::Device* device_ = nullptr;
  gpu::DeviceContext* context_ = nullptr;
  gpu::SwapChain* swapChain_ = nullptr;

 private:
  std::vector<gpu::Object*> kept_;
};

}  // namespace gpu_testing
