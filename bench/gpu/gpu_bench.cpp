// The GPU layer's costs, each against a baseline in the same run:
// - the sample map's frame in execute mode against record-only mode (the
//   program itself on a scratch copy of the game, a long run less a short
//   one over the frames between them);
// - the post-processing chain's cost per frame at 1024 x 768 on lavapipe
//   against the scene passes alone (the chain switched off by the command
//   file);
// - the cost of one draw in either mode;
// - clears and texture creation against the per-texel clear and the
//   zero-fill before the copy that the layer did before.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/display.h"
#include "platform/gpu/mode.h"
#include "platform/os/window.h"
#include "platform/shader/compiler.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- the sample map, run by the program ---
class ScratchGame {
 public:
  explicit ScratchGame(const std::string& name = "gpu")
      : path_(fs::temp_directory_path() / ("tillholm_bench_" + name + "_" + std::to_string(getpid()))) {
    fs::create_directories(path_ / "appdata");
    fs::copy(fs::path(TILLHOLM_SOURCE) / "game", path_ / "game", fs::copy_options::recursive);
  }
  ~ScratchGame() { fs::remove_all(path_); }
  // The command file's lines after the sample's own.
  void AppendCommands(const std::string& lines) const {
    std::ofstream(path_ / "game" / "ar.cfg", std::ios::app) << lines;
  }
  // The screen size of the video settings the first run wrote (their first
  // two numbers after the version); false when there are none.
  bool SetScreenSize(int32_t width, int32_t height) const {
    for (const auto& entry : fs::recursive_directory_iterator(path_ / "appdata")) {
      if (entry.path().filename() != "video.cfg") continue;
      std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
      const int32_t size[2] = {width, height};  // little-endian, as the file
      file.seekp(4);
      file.write(reinterpret_cast<const char*>(size), sizeof size);
      return file.good();
    }
    return false;
  }
  // Seconds of a run of `frames` frames; negative when the run failed.
  double Run(int frames, bool recordOnly) const {
    // A lock folder of its own: other runs of the program on this machine
    // would make it exit at once.
    const std::string command = "TILLHOLM_LOCK_DIR=\"" + path_.string() + "\" \"" + TILLHOLM_PROGRAM + "\" --game \"" +
                                (path_ / "game").string() +
                                "\" --appdata \"" + (path_ / "appdata").string() + "\" --fixed-step --frames " +
                                std::to_string(frames) + (recordOnly ? " --record-only" : "") + " > /dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  fs::path path_;
};

void BM_SampleMapFrame(benchmark::State& state) {
  const bool recordOnly = state.range(0) == 0;
  static ScratchGame game;
  // The program's start-up is about a second: the long run is long enough
  // for the frames to stand out of its noise.
  const int kShort = 60, kLong = recordOnly ? 3060 : 560;
  game.Run(kShort, recordOnly);  // the first run compiles and caches the shaders
  for (auto _ : state) {
    const double shortRun = game.Run(kShort, recordOnly), longRun = game.Run(kLong, recordOnly);
    if (!bench::Premise(state, shortRun >= 0 && longRun >= 0, "the program did not run the sample map")) return;
    state.SetIterationTime((longRun - shortRun) / (kLong - kShort));
  }
  state.SetLabel(recordOnly ? "record-only" : "execute");
}
BENCHMARK(BM_SampleMapFrame)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Arg 1: the whole frame with the post-processing chain; arg 0: the scene
// passes alone, the chain switched off ("DrawPostprocess 0"). Each has a
// game folder of its own at 1024 x 768.
void BM_PostProcessChain(benchmark::State& state) {
  const bool chain = state.range(0) == 1;
  ScratchGame game(chain ? "chain" : "scene");
  if (!chain) game.AppendCommands("\nDrawPostprocess 0\n");
  const int kShort = 60, kLong = 160;
  game.Run(kShort, false);  // compiles the shaders and writes the video settings
  if (!bench::Premise(state, game.SetScreenSize(1024, 768), "the first run wrote no video settings")) return;
  for (auto _ : state) {
    const double shortRun = game.Run(kShort, false), longRun = game.Run(kLong, false);
    if (!bench::Premise(state, shortRun >= 0 && longRun >= 0, "the program did not run the sample map")) return;
    state.SetIterationTime((longRun - shortRun) / (kLong - kShort));
  }
  state.SetLabel(chain ? "scene and chain" : "scene passes alone");
}
BENCHMARK(BM_PostProcessChain)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- a device of our own ---
os::LRESULT WindowProc(os::WindowHandle w, uint32_t m, os::WPARAM wp, os::LPARAM lp) {
  return os::DefWindowProc(w, m, wp, lp);
}

std::vector<uint8_t> Compile(const char* entry, const char* profile) {
  const std::string path = std::string(TILLHOLM_SOURCE) + "/tests/fixtures/shaders/images.hlsl";
  shader::Blob* code = nullptr;
  std::vector<uint8_t> bytes;
  if (shader::CompileFromFile(path, entry, profile, 0, 0, &code, nullptr) == S_OK) {
    const auto* begin = static_cast<const uint8_t*>(code->GetBufferPointer());
    bytes.assign(begin, begin + code->GetBufferSize());
  }
  gpu::ReleaseAndNull(code);
  return bytes;
}

struct Rig {
  explicit Rig(gpu::Mode mode) {
    gpu::RequestMode(mode);
    os::WindowClass wc;
    wc.procedure = WindowProc;
    wc.className = "GpuBenchWindow";
    os::RegisterClassEx(wc);
    window = os::CreateWindowEx(0, "GpuBenchWindow", "bench", os::WS_OVERLAPPED, 0, 0, 1024, 768, nullptr, nullptr,
                                nullptr, nullptr);
    gpu::SwapChainDesc desc;
    desc.bufferDesc.format = gpu::Format::R8G8B8A8_UNORM;
    desc.bufferUsage = gpu::USAGE_RENDER_TARGET_OUTPUT;
    desc.bufferCount = 2;
    desc.outputWindow = window;
    gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, &desc, &swapChain, &device,
                                  nullptr, &context);
  }
  ~Rig() {
    for (gpu::Object* o : kept) o->Release();
    gpu::ReleaseAndNull(swapChain);
    if (context) context->Release();
    gpu::ReleaseAndNull(device);
    os::DestroyWindow(window);
    gpu::RequestMode(gpu::Mode::RecordOnly);
  }
  template <typename T>
  T* Keep(T* o) {
    kept.push_back(o);
    return o;
  }
  os::WindowHandle window = nullptr;
  gpu::Device* device = nullptr;
  gpu::DeviceContext* context = nullptr;
  gpu::SwapChain* swapChain = nullptr;
  std::vector<gpu::Object*> kept;
};

gpu::Texture2DDesc TargetDesc(uint32_t width, uint32_t height, gpu::Format format, uint32_t bind) {
  gpu::Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.bindFlags = bind;
  return desc;
}

// A frame of `draws` small solid quads into the back buffer, presented.
void BM_DrawsPerFrame(benchmark::State& state) {
  const bool execute = state.range(0) == 1;
  const auto draws = static_cast<uint32_t>(state.range(1));
  Rig rig(execute ? gpu::Mode::Execute : gpu::Mode::RecordOnly);
  if (!bench::Premise(state, rig.device != nullptr, "no device")) return;
  gpu::Texture2D* back = nullptr;
  rig.swapChain->GetBuffer(0, &back);
  rig.Keep(back);
  gpu::RenderTargetView* view = nullptr;
  rig.device->CreateRenderTargetView(back, nullptr, &view);
  rig.Keep(view);
  const std::vector<uint8_t> vs = Compile("FlatVS", "vs_5_0"), ps = Compile("SolidPS", "ps_5_0");
  gpu::VertexShader* vertexShader = nullptr;
  gpu::PixelShader* pixelShader = nullptr;
  rig.device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertexShader);
  rig.device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixelShader);
  if (!bench::Premise(state, vertexShader && pixelShader, "the fixture shaders did not compile")) return;
  rig.Keep(vertexShader);
  rig.Keep(pixelShader);
  const gpu::InputElementDesc elements[] = {{"POSITION", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 0},
                                            {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 0, 16}};
  gpu::InputLayout* layout = nullptr;
  rig.device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &layout);
  rig.Keep(layout);
  const float quad[] = {-0.1f, 0.1f, 0.5f, 1, 0, 0, 0.1f, 0.1f, 0.5f, 1, 1, 0, -0.1f, -0.1f, 0.5f, 1, 0, 1,
                        -0.1f, -0.1f, 0.5f, 1, 0, 1, 0.1f, 0.1f, 0.5f, 1, 1, 0, 0.1f, -0.1f, 0.5f, 1, 1, 1};
  gpu::BufferDesc vbDesc{sizeof(quad), gpu::Usage::Immutable, gpu::BIND_VERTEX_BUFFER};
  const gpu::SubresourceData vbData{quad};
  gpu::Buffer* vertices = nullptr;
  rig.device->CreateBuffer(&vbDesc, &vbData, &vertices);
  rig.Keep(vertices);
  // A constant buffer changed before every draw, as the meshes' are.
  gpu::BufferDesc cbDesc{16, gpu::Usage::Default, gpu::BIND_CONSTANT_BUFFER};
  gpu::Buffer* colour = nullptr;
  rig.device->CreateBuffer(&cbDesc, nullptr, &colour);
  rig.Keep(colour);
  const uint32_t stride = 24, offset = 0;
  const gpu::Viewport viewport{0, 0, 1024, 768, 0, 1};
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  for (auto _ : state) {
    gpu::DeviceContext& c = *rig.context;
    c.OMSetRenderTargets(1, &view, nullptr);
    c.ClearRenderTargetView(view, grey);
    c.RSSetViewports(1, &viewport);
    c.IASetInputLayout(layout);
    c.IASetPrimitiveTopology(gpu::Topology::TriangleList);
    c.IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    c.VSSetShader(vertexShader);
    c.PSSetShader(pixelShader);
    c.SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &colour);
    for (uint32_t i = 0; i < draws; ++i) {
      const float rgba[4] = {static_cast<float>(i % 7) / 7, 0.5f, 0.25f, 1};
      c.UpdateSubresource(colour, 0, nullptr, rgba, 0, 0);
      c.Draw(6, 0);
    }
    rig.swapChain->Present(0, 0);
  }
  // What a frame costs in all, and per draw.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
  state.SetLabel(execute ? "execute" : "record-only");
}
BENCHMARK(BM_DrawsPerFrame)
    ->ArgsProduct({{0, 1}, {1, 100, 1000}})
    ->UseRealTime()  // execute mode's work runs on the driver's threads
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

// --- clears and creation, record-only ---
constexpr uint32_t kWidth = 1024, kHeight = 768;

// The baselines: what the layer did before, a memcpy per texel and a
// zero-fill before the copy.
void BM_ClearPerTexelBaseline(benchmark::State& state) {
  std::vector<uint8_t> memory(size_t{kWidth} * kHeight * 4, 0);
  const uint8_t pixel[16] = {128, 128, 128, 255};
  size_t bytes = 4;  // known at run time only, as the format's texel size was
  benchmark::DoNotOptimize(bytes);
  for (auto _ : state) {
    for (size_t at = 0; at + bytes <= memory.size(); at += bytes) std::memcpy(memory.data() + at, pixel, bytes);
    benchmark::DoNotOptimize(memory.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearPerTexelBaseline)->Unit(benchmark::kMicrosecond);

// A clear of a 1024 x 768 target, then (range 1) a read of its texels,
// which writes the clear out.
void BM_Clear(benchmark::State& state) {
  const bool read = state.range(0) == 1;
  Rig rig(gpu::Mode::RecordOnly);
  gpu::Texture2D* target = nullptr;
  auto desc = TargetDesc(kWidth, kHeight, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET);
  rig.device->CreateTexture2D(&desc, nullptr, &target);
  rig.Keep(target);
  gpu::RenderTargetView* view = nullptr;
  rig.device->CreateRenderTargetView(target, nullptr, &view);
  rig.Keep(view);
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  gpu::Texture2D* staging = nullptr;
  rig.device->CreateTexture2D(&desc, nullptr, &staging);
  rig.Keep(staging);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  for (auto _ : state) {
    rig.context->ClearRenderTargetView(view, grey);
    if (!read) continue;
    rig.context->CopyResource(staging, target);
    gpu::MappedSubresource mapped;
    rig.context->Map(staging, 0, gpu::Map::Read, 0, &mapped);
    benchmark::DoNotOptimize(mapped.data);
    rig.context->Unmap(staging, 0);
    rig.swapChain->Present(0, 0);  // the record of the frame stays small
  }
  state.SetLabel(read ? "clear and read" : "clear");
}
BENCHMARK(BM_Clear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ClearDepthPerTexelBaseline(benchmark::State& state) {
  std::vector<uint8_t> memory(size_t{kWidth} * kHeight * 4, 0);
  for (auto _ : state) {
    for (size_t at = 0; at + 4 <= memory.size(); at += 4) {
      uint32_t v;
      std::memcpy(&v, memory.data() + at, 4);
      v = (v & 0xFF000000u) | static_cast<uint32_t>(1.0 * 16777215.0 + 0.5);
      std::memcpy(memory.data() + at, &v, 4);
    }
    benchmark::DoNotOptimize(memory.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearDepthPerTexelBaseline)->Unit(benchmark::kMicrosecond);

void BM_ClearDepth(benchmark::State& state) {
  Rig rig(gpu::Mode::RecordOnly);
  gpu::Texture2D* depth = nullptr;
  const auto desc = TargetDesc(kWidth, kHeight, gpu::Format::D24_UNORM_S8_UINT, gpu::BIND_DEPTH_STENCIL);
  rig.device->CreateTexture2D(&desc, nullptr, &depth);
  rig.Keep(depth);
  gpu::DepthStencilView* view = nullptr;
  rig.device->CreateDepthStencilView(depth, nullptr, &view);
  rig.Keep(view);
  for (auto _ : state) {
    rig.context->ClearDepthStencilView(view, gpu::CLEAR_DEPTH, 1.0f, 0);
    rig.swapChain->Present(0, 0);
  }
}
BENCHMARK(BM_ClearDepth)->Unit(benchmark::kMicrosecond);

// A 2048 x 2048 texture (16 MB) made from data.
constexpr uint32_t kTextureSide = 2048;

void BM_CreateTextureZeroFillBaseline(benchmark::State& state) {
  const std::vector<uint8_t> data(size_t{kTextureSide} * kTextureSide * 4, 7);
  for (auto _ : state) {
    std::vector<uint8_t> memory;
    memory.assign(data.size(), 0);
    std::memcpy(memory.data(), data.data(), data.size());
    benchmark::DoNotOptimize(memory.data());
  }
}
BENCHMARK(BM_CreateTextureZeroFillBaseline)->Unit(benchmark::kMicrosecond);

void BM_CreateTexture(benchmark::State& state) {
  Rig rig(gpu::Mode::RecordOnly);
  const std::vector<uint8_t> data(size_t{kTextureSide} * kTextureSide * 4, 7);
  const auto desc = TargetDesc(kTextureSide, kTextureSide, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE);
  const gpu::SubresourceData initial{data.data(), kTextureSide * 4};
  for (auto _ : state) {
    gpu::Texture2D* texture = nullptr;
    rig.device->CreateTexture2D(&desc, &initial, &texture);
    benchmark::DoNotOptimize(texture);
    gpu::ReleaseAndNull(texture);
  }
}
BENCHMARK(BM_CreateTexture)->Unit(benchmark::kMicrosecond);

}  // namespace
