/*
 * Brings up a window, a device and its swap chain for a test, makes buffers and textures on that
 * device, and copies them back into byte vectors. SetUp fills the fields that the other methods
 * use, so it has to succeed first. What MakeBuffer and MakeTexture create goes through Keep, and
 * TearDown releases that list before the swap chain, context and device, then counts what is still
 * alive. The shader helpers turn a compile's result into bytes.
 */
#include "tests/platform_gpu/gpu_fixture.h"

#include <cstdlib>
#include <cstring>

#include "platform/shader/compiler.h"

namespace gpu_testing {

std::vector<uint8_t> CompileFixture(const std::string& file, const char* entry, const char* profile) {
  // The environment variable wins over the path built into the program, so the tests can run
  // against a source tree that has moved.
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
  const std::string path = std::string(root ? root : TILLHOLM_TEST_SOURCE_DIR) + "/tests/fixtures/shaders/" + file;
  shader::Blob* code = nullptr;
  shader::Blob* errors = nullptr;
  const HRESULT hr = shader::CompileFromFile(path, entry, profile, 0, 0, &code, &errors);
  return TakeCompiledBytes(hr, code, errors, entry);
}

std::vector<uint8_t> TakeCompiledBytes(HRESULT hr, shader::Blob* code, shader::Blob* errors, const char* entry) {
  // A non-fatal check, so that the code below still releases both blobs when the compile failed.
  EXPECT_EQ(hr, S_OK) << entry << ": " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  std::vector<uint8_t> bytes;
  if (code) {
    const auto* begin = static_cast<const uint8_t*>(code->GetBufferPointer());
    bytes.assign(begin, begin + code->GetBufferSize());
  }
  gpu::ReleaseAndNull(code);
  gpu::ReleaseAndNull(errors);
  return bytes;
}

namespace {
os::LRESULT TestWindowProc(os::WindowHandle w, uint32_t m, os::WPARAM wp, os::LPARAM lp) {
  return os::DefWindowProc(w, m, wp, lp);
}
}  // namespace

os::WindowHandle MakeWindow(int width, int height) {
  os::WindowClass wc;
  wc.procedure = TestWindowProc;
  wc.className = "GpuTestWindow";
  // The class name is the same for each window, so later calls find it registered and the result
  // is not checked.
  os::RegisterClassEx(wc);  // 0 when a test registered it before
  return os::CreateWindowEx(0, "GpuTestWindow", "gpu test", os::WS_OVERLAPPED, 0, 0, width, height, nullptr, nullptr,
                            nullptr, nullptr);
}

void DeviceTest::SetUp() {
  window_ = MakeWindow(1280, 720);
  ASSERT_NE(window_, nullptr);
  gpu::SwapChainDesc desc;
  desc.bufferDesc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bufferUsage = gpu::USAGE_RENDER_TARGET_OUTPUT;
  desc.bufferCount = 2;
  desc.outputWindow = window_;
  const gpu::FeatureLevel levels[] = {gpu::FeatureLevel::Level_11_1, gpu::FeatureLevel::Level_11_0};
  ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, levels, 2, &desc, &swapChain_,
                                          &device_, nullptr, &context_),
            S_OK);
}

void DeviceTest::TearDown() {
  // Newest first, so that a view goes before the texture it was made from.
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) (*it)->Release();
  gpu::ReleaseAndNull(swapChain_);
  if (context_) context_->Release();
  gpu::ReleaseAndNull(device_);
  // This count means something only after the releases above; an object a test made without Keep
  // and did not release shows up here.
  EXPECT_EQ(gpu::GetRecord().LiveTotal(), 0u) << "objects of the layer left alive";
  os::DestroyWindow(window_);
}

gpu::Buffer* DeviceTest::MakeBuffer(uint32_t bytes, gpu::Usage usage, uint32_t bind, uint32_t cpu, const void* data) {
  gpu::BufferDesc desc{bytes, usage, bind, cpu};
  const gpu::SubresourceData initial{data};
  gpu::Buffer* buffer = nullptr;
  EXPECT_EQ(device_->CreateBuffer(&desc, data ? &initial : nullptr, &buffer), S_OK);
  return Keep(buffer);
}

gpu::Texture2D* DeviceTest::MakeTexture(const gpu::Texture2DDesc& desc, const gpu::SubresourceData* data) {
  gpu::Texture2D* texture = nullptr;
  EXPECT_EQ(device_->CreateTexture2D(&desc, data, &texture), S_OK);
  return Keep(texture);
}

gpu::Texture2DDesc DeviceTest::RenderTargetDesc(uint32_t width, uint32_t height, gpu::Format format) const {
  gpu::Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  return desc;
}

std::vector<uint8_t> DeviceTest::ReadBack(gpu::Texture2D* texture, uint32_t subresource) {
  gpu::Texture2DDesc desc;
  texture->GetDesc(&desc);
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  // Flags such as mip generation do not go with a staging texture; the cube flag is kept so the
  // copy has the same kind of layout as its source.
  desc.miscFlags &= gpu::RESOURCE_MISC_TEXTURECUBE;
  gpu::Texture2D* staging = nullptr;
  EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, &staging), S_OK);
  if (!staging) return {};
  context_->CopyResource(staging, texture);
  gpu::MappedSubresource mapped;
  std::vector<uint8_t> bytes;
  if (context_->Map(staging, subresource, gpu::Map::Read, 0, &mapped) == S_OK) {
    // The remainder gives the mip level within its array slice. For a 4 x 4 texture with 3 levels,
    // subresource 2 is 4 >> 2 = 1 texel wide; the maximum keeps narrow textures from reaching 0.
    const uint32_t width = std::max(1u, desc.width >> (subresource % desc.mipLevels));
    const uint32_t height = std::max(1u, desc.height >> (subresource % desc.mipLevels));
    const auto info = gpu::GetSurfaceInfo(desc.format, width, height);
    const auto* begin = static_cast<const uint8_t*>(mapped.data);
    // The mapped rows may be padded to rowPitch. Copying rowBytes of each packs them tightly,
    // which callers that index pixels by width count on.
    for (uint64_t row = 0; row < info.rows; ++row)
      bytes.insert(bytes.end(), begin + row * mapped.rowPitch, begin + row * mapped.rowPitch + info.rowBytes);
    context_->Unmap(staging, subresource);
  }
  staging->Release();
  return bytes;
}

std::vector<uint8_t> DeviceTest::ReadBack(gpu::Buffer* buffer) {
  gpu::BufferDesc desc;
  buffer->GetDesc(&desc);
  // The right side is built from the old byteWidth before the assignment, so the size survives
  // while usage, binding and access are replaced.
  desc = {desc.byteWidth, gpu::Usage::Staging, 0, gpu::CPU_ACCESS_READ};
  gpu::Buffer* staging = nullptr;
  EXPECT_EQ(device_->CreateBuffer(&desc, nullptr, &staging), S_OK);
  if (!staging) return {};
  context_->CopyResource(staging, buffer);
  gpu::MappedSubresource mapped;
  std::vector<uint8_t> bytes;
  if (context_->Map(staging, 0, gpu::Map::Read, 0, &mapped) == S_OK) {
    const auto* begin = static_cast<const uint8_t*>(mapped.data);
    bytes.assign(begin, begin + desc.byteWidth);
    context_->Unmap(staging, 0);
  }
  staging->Release();
  return bytes;
}

}  // namespace gpu_testing
