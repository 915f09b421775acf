// DDS files come from the game folder, so the reader takes them as
// untrusted bytes: the header, the pixel format, the level placement and
// the device's copies of the levels out of the file's buffer. Each input is
// read whole and with a small maximum size; libFuzzer's buffer has the
// input's exact size, so any read past its end is caught.
#include <cstddef>
#include <cstdint>

#include "platform/gpu/device.h"
#include "render/dds_reader.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

gpu::Device* TheDevice() {
  static gpu::Device* device = [] {
    gpu::Device* d = nullptr;
    gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr, &d, nullptr,
                                  nullptr);
    return d;
  }();
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  for (const uint32_t maxSize : {0u, 16u}) {
    gpu::Resource* texture = nullptr;
    gpu::ShaderResourceView* view = nullptr;
    CreateDDSTextureFromMemory(TheDevice(), data, size, maxSize, gpu::Usage::Default,
                               gpu::BIND_SHADER_RESOURCE, 0, &texture, &view);
    gpu::ReleaseAndNull(view);
    gpu::ReleaseAndNull(texture);
  }
  return 0;
}
