// Reading a 16 MB DDS file (4096 x 4096 BC3, one level) through the reader,
// which creates the texture and its view, against reading the same bytes
// with fread; and the reader's work on the bytes once they are in memory
// (the header, the levels and the device's copy into the texture). The file
// lies in a scratch folder and is read from the page cache after the first
// pass. The scratch folder is removed at exit. Where the load's time goes:
// the read (as fread's) and the device's copy of every texel into the
// texture's own memory (as the in-memory benchmark's), one pass over the
// bytes each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/gpu/device.h"
#include "render/dds_reader.h"
#include "tools/ddsgen/dds_writer.h"

namespace {

// The file in a scratch folder, removed at exit.
class BigFile {
 public:
  BigFile() : folder_("dds") {
    if (!folder_.Ok()) return;
    path_ = (folder_.Path() / "big.dds").string();
    ddsgen::DdsDesc desc;
    desc.format = gpu::Format::BC3_UNORM;
    desc.width = desc.height = 4096;
    if (ddsgen::SaveDds(path_, desc)) size_ = ddsgen::WriteDds(desc).size();
  }
  bool Ready(benchmark::State& state) const {
    return bench::Premise(state, size_ > 0, "the 16 MB DDS file could not be written");
  }
  const std::string& Path() const { return path_; }
  size_t Size() const { return size_; }

 private:
  bench::ScratchFolder folder_;
  std::string path_;
  size_t size_ = 0;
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

// Both read the 16 MB file from the page cache into a buffer kept from read
// to read; the reader also makes the texture of it.
void BM_LoadDDSTexture(benchmark::State& state) {
  if (!File().Ready(state)) return;
  gpu::Device* device = MakeDevice();
  if (!bench::Premise(state, device != nullptr, "no device")) return;
  const std::u16string path(File().Path().begin(), File().Path().end());
  for (auto _ : state) {
    gpu::ShaderResourceView* view = nullptr;
    if (!bench::Premise(state, SUCCEEDED(LoadDDSTexture(device, path.c_str(), 0, &view)), "the reader refused the file"))
      break;
    view->Release();
  }
  device->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().Size()));
}
BENCHMARK(BM_LoadDDSTexture)->Unit(benchmark::kMillisecond);

// The bytes already in memory: the header, the levels and the texture made
// of them (new memory and a copy of every texel), against new memory and
// the copy alone (BM_Memcpy16MB).
void BM_CreateDDSTextureFromMemory(benchmark::State& state) {
  if (!File().Ready(state)) return;
  gpu::Device* device = MakeDevice();
  const std::vector<uint8_t> bytes = ReadAll(File().Path(), File().Size());
  if (!bench::Premise(state, device && !bytes.empty(), "no device or no file")) {
    if (device) device->Release();
    return;
  }
  for (auto _ : state) {
    gpu::ShaderResourceView* view = nullptr;
    if (!bench::Premise(state,
                        SUCCEEDED(CreateDDSTextureFromMemory(device, bytes.data(), bytes.size(), 0, gpu::Usage::Default,
                                                             gpu::BIND_SHADER_RESOURCE, 0, nullptr, &view)),
                        "the reader refused the bytes"))
      break;
    view->Release();
  }
  device->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().Size()));
}
BENCHMARK(BM_CreateDDSTextureFromMemory)->Unit(benchmark::kMillisecond);

void BM_Fread(benchmark::State& state) {
  if (!File().Ready(state)) return;
  const size_t size = File().Size();
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  for (auto _ : state) {
    std::FILE* f = std::fopen(File().Path().c_str(), "rb");
    const size_t read = f ? std::fread(bytes.get(), 1, size, f) : 0;
    if (f) std::fclose(f);
    if (!bench::Premise(state, read == size, "short read")) break;
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Fread)->Unit(benchmark::kMillisecond);

void BM_Memcpy16MB(benchmark::State& state) {
  if (!File().Ready(state)) return;
  const std::vector<uint8_t> bytes = ReadAll(File().Path(), File().Size());
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);  // as a new texture's memory
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Memcpy16MB)->Unit(benchmark::kMillisecond);

}  // namespace
