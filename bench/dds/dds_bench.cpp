// Reading a 16 MB DDS file (4096 x 4096 BC3, one level) through the reader,
// which creates the texture and its view, against reading the same bytes
// with fread; and the reader's work on the bytes once they are in memory
// (the header, the levels and the device's copy into the texture). The file
// lies in a scratch folder and is read from the page cache after the first
// pass.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "render/dds_reader.h"
#include "tools/ddsgen/dds_writer.h"

namespace {

struct BigFile {
  std::string folder, path;
  size_t size = 0;

  BigFile() {
    std::string pattern = "/tmp/tillholm-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    path = folder + "/big.dds";
    ddsgen::DdsDesc desc;
    desc.format = gpu::Format::BC3_UNORM;
    desc.width = desc.height = 4096;
    if (!ddsgen::SaveDds(path, desc)) std::abort();
    size = ddsgen::WriteDds(desc).size();
  }
  ~BigFile() {
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
  }
};

const BigFile& File() {
  static const BigFile file;
  return file;
}

gpu::Device* MakeDevice() {
  gpu::Device* device = nullptr;
  gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr, &device, nullptr,
                                nullptr);
  return device;
}

std::vector<uint8_t> ReadAll(const std::string& path, size_t size) {
  std::vector<uint8_t> bytes(size);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || std::fread(bytes.data(), 1, size, f) != size) bytes.clear();
  if (f) std::fclose(f);
  return bytes;
}

void BM_LoadDDSTexture(benchmark::State& state) {
  gpu::Device* device = MakeDevice();
  if (!device) {
    state.SkipWithError("no device");
    return;
  }
  const std::u16string path(File().path.begin(), File().path.end());
  for (auto _ : state) {
    gpu::ShaderResourceView* view = nullptr;
    if (FAILED(LoadDDSTexture(device, path.c_str(), 0, &view))) {
      state.SkipWithError("the reader refused the file");
      break;
    }
    view->Release();
  }
  device->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().size));
}
BENCHMARK(BM_LoadDDSTexture)->Unit(benchmark::kMillisecond);

void BM_CreateDDSTextureFromMemory(benchmark::State& state) {
  gpu::Device* device = MakeDevice();
  const std::vector<uint8_t> bytes = ReadAll(File().path, File().size);
  if (!device || bytes.empty()) {
    state.SkipWithError("no device or no file");
    if (device) device->Release();
    return;
  }
  for (auto _ : state) {
    gpu::ShaderResourceView* view = nullptr;
    if (FAILED(CreateDDSTextureFromMemory(device, bytes.data(), bytes.size(), 0, gpu::Usage::Default,
                                          gpu::BIND_SHADER_RESOURCE, 0, nullptr, &view))) {
      state.SkipWithError("the reader refused the bytes");
      break;
    }
    view->Release();
  }
  device->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().size));
}
BENCHMARK(BM_CreateDDSTextureFromMemory)->Unit(benchmark::kMillisecond);

void BM_Fread(benchmark::State& state) {
  const size_t size = File().size;
  for (auto _ : state) {
    std::FILE* f = std::fopen(File().path.c_str(), "rb");
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    const size_t read = f ? std::fread(bytes.get(), 1, size, f) : 0;
    if (f) std::fclose(f);
    if (read != size) {
      state.SkipWithError("short read");
      break;
    }
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Fread)->Unit(benchmark::kMillisecond);

}  // namespace
