// The GPU layer's costs, each against a baseline in the same run:
// - the sample map's frame executed on this machine's Vulkan device
//   (lavapipe here) at 1280 x 720 and 1920 x 1080, at the Low and the High
//   preset, against the same frame recorded only; the executed frame's
//   passes (--frame-stats) as counters, in milliseconds of the device;
// - the cost of one draw in either mode;
// - a clear written out by a read-back, and texture creation, against the
//   plain memory work they do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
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

// --- the sample map, run by the program ---
struct PassLine {
  std::string pass;
  double deviceMs = 0;
};

// The passes of the program's --frame-stats table.
std::vector<PassLine> PassesOf(const std::string& out) {
  std::vector<PassLine> passes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    double device = 0, cpu = 0, record = 0;
    unsigned draws = 0, clears = 0, copies = 0;
    unsigned long long vertices = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %u %llu %u %u %n", &device, &cpu, &record, &draws, &vertices, &clears,
                    &copies, &used) == 7 && used > 0)
      passes.push_back({line.substr(static_cast<size_t>(used)), device});
    else if (line.ends_with("  all passes") && std::sscanf(line.c_str(), "%lf", &device) == 1)
      passes.push_back({"all passes", device});
  }
  return passes;
}

// The program's pace line (--frame-stats): wall and CPU milliseconds a
// frame over the frames before the timed one; false without one.
bool PaceOf(const std::string& out, double& wallMs, double& cpuMs) {
  const size_t at = out.find("Frames ");
  long first = 0, last = 0;
  double fps = 0;
  return at != std::string::npos &&
         std::sscanf(out.c_str() + at, "Frames %ld to %ld: %lf ms a frame (%lf frames a second), %lf ms of CPU",
                     &first, &last, &wallMs, &fps, &cpuMs) == 5;
}

// range: width, height, the preset (0 Low, 1 High), the mode (1 executed,
// 0 recorded only). Recorded only, two runs start the program on the sample
// map alike; the longer one's frames more are the time measured, frame by
// frame. Executed, one run times its frames within itself, between two
// presents after the world is drawn (a busy machine's load may change
// between two runs of seconds each); the CPU time is that of all the
// program's threads and the driver's (cpu_ms_per_frame: a CPU device's
// work, steadier on a busy machine).
void BM_SampleFrame(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  const bool high = state.range(2) == 1, execute = state.range(3) == 1;
  const bench::SampleGameRuns game("gpu", TILLHOLM_PROGRAM);
  if (!bench::Premise(state, game.Ok() && game.SetVideo(width, height, high ? 1.0f : 0.0f),
                      "the program did not run the sample map or wrote no video settings"))
    return;
  // An executed frame takes a tenth of a second to seconds on a CPU device:
  // its run paces frames 80 to 160, the world drawn since frame 60.
  const int shortRun = 60, longRun = execute ? 162 : 1060;
  const std::string options = execute ? "--frame-stats" : "--record-only";
  std::vector<PassLine> passes;
  double cpu = 0;
  for (auto _ : state) {
    if (execute) {
      const bench::SampleGameRuns::Run run = game.Go(longRun, options);
      double wallMs = 0, cpuMs = 0;
      if (!bench::Premise(state, run.seconds >= 0 && PaceOf(run.out, wallMs, cpuMs),
                          "the program did not run the sample map or printed no pace"))
        return;
      state.SetIterationTime(wallMs * 1e-3);
      cpu += cpuMs * 1e-3;
      passes = PassesOf(run.out);
      continue;
    }
    const bench::SampleGameRuns::Run a = game.Go(shortRun, options), b = game.Go(longRun, options);
    if (!bench::Premise(state, a.seconds >= 0 && b.seconds >= 0, "the program did not run the sample map")) return;
    state.SetIterationTime((b.seconds - a.seconds) / (longRun - shortRun));
    cpu += (b.cpuSeconds - a.cpuSeconds) / (longRun - shortRun);
  }
  state.counters["cpu_ms_per_frame"] = cpu * 1e3 / static_cast<double>(state.iterations());
  if (execute && !bench::Premise(state, !passes.empty(), "the program printed no passes")) return;
  std::string label = execute ? "executed" : "recorded only";
  if (execute) {
    double total = 0;
    for (const PassLine& p : passes) {
      if (p.pass == "all passes") total = p.deviceMs;
      else if (p.deviceMs >= 0.5) state.counters[p.pass] = p.deviceMs;
    }
    state.counters["all passes"] = total;
    std::erase_if(passes, [](const PassLine& p) { return p.pass == "all passes"; });
    std::sort(passes.begin(), passes.end(),
              [](const PassLine& a, const PassLine& b) { return a.deviceMs > b.deviceMs; });
    label += ", most costly:";
    for (size_t i = 0; i < std::min<size_t>(3, passes.size()); ++i) label += " " + passes[i].pass;
  }
  state.SetLabel(label);
}
BENCHMARK(BM_SampleFrame)
    ->ArgNames({"width", "height", "high", "executed"})
    ->ArgsProduct({{1280}, {720}, {0, 1}, {0, 1}})
    ->Args({1920, 1080, 0, 0})
    ->Args({1920, 1080, 0, 1})
    ->Args({1920, 1080, 1, 0})
    ->Args({1920, 1080, 1, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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

// Both modes make the same calls: a frame of `draws` small solid quads into
// the back buffer, presented; range(0) 1 also draws them on the device.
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

// Both sides write a 1024 x 768 colour into every texel once and copy the
// texels into memory of their own, once per iteration.
void BM_FillAndCopyFloor(benchmark::State& state) {
  std::vector<uint32_t> texels(size_t{kWidth} * kHeight), copy(texels.size());
  uint32_t grey = 0xFF808080u;
  benchmark::DoNotOptimize(grey);
  for (auto _ : state) {
    std::fill(texels.begin(), texels.end(), grey);
    std::memcpy(copy.data(), texels.data(), texels.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillAndCopyFloor)->Unit(benchmark::kMicrosecond);

// A clear of a 1024 x 768 target written out by its copy into a staging
// texture, mapped for reading: a clear alone writes nothing until its
// texels are read.
void BM_ClearAndRead(benchmark::State& state) {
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
    rig.context->CopyResource(staging, target);
    gpu::MappedSubresource mapped;
    rig.context->Map(staging, 0, gpu::Map::Read, 0, &mapped);
    benchmark::DoNotOptimize(mapped.data);
    rig.context->Unmap(staging, 0);
    rig.swapChain->Present(0, 0);  // the record of the frame stays small
  }
}
BENCHMARK(BM_ClearAndRead)->Unit(benchmark::kMicrosecond);

// A 2048 x 2048 texture (16 MB) made from data.
constexpr uint32_t kTextureSide = 2048;

// Both sides take 16 MB of memory of their own and copy the data into it.
void BM_CopyIntoNewMemoryFloor(benchmark::State& state) {
  const std::vector<uint8_t> data(size_t{kTextureSide} * kTextureSide * 4, 7);
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> memory(new uint8_t[data.size()]);
    std::memcpy(memory.get(), data.data(), data.size());
    benchmark::DoNotOptimize(memory.get());
  }
}
BENCHMARK(BM_CopyIntoNewMemoryFloor)->Unit(benchmark::kMicrosecond);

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
