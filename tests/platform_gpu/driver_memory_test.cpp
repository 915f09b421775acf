// The program's full-screen pixel shaders drawn frame after frame on lavapipe
// with their constants written anew each frame, as the post-processing chain
// and the ambient occlusion draw them: the driver's memory must not grow.
// Lavapipe (Mesa 22.3) compiles a pixel shader anew with the constants folded
// in, and never frees the copy, whenever its constants change and a loop or
// branch hangs on them alone (megabytes a frame at full screen).
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gpu/mode.h"
#include "platform/shader/compiler.h"
#include "platform/ssao/passes.h"
#include "tests/platform_gpu/gpu_fixture.h"
#include "tests/support/case_name.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the heap has handed out and not had back.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

struct ShaderCase {
  const char* source;  // "game/shaders/..." of the source tree, or "ssao" for the occlusion's own
  const char* vertexEntry;
  bool quadLayout;  // the chain's quad vertices (position, uv) or the vertex ids
  const char* pixelEntry;
  float constant;  // every float of the constant buffers; the counts the loops run
};

std::string Describe(const ShaderCase& c) {
  return std::string(c.pixelEntry) + " with " + std::to_string(static_cast<int>(c.constant));
}

void PrintTo(const ShaderCase& c, std::ostream* out) { *out << Describe(c); }

std::vector<uint8_t> Compile(const char* source, const char* entry, const char* profile) {
  shader::Blob* code = nullptr;
  shader::Blob* errors = nullptr;
  HRESULT hr = E_FAIL;
  if (std::strcmp(source, "ssao") == 0) {
    hr = shader::CompileFromSource(ssao::kHbaoSource, "ssao\\hbao.hlsl", entry, profile, 0, 0, &code, &errors);
  } else {
    const std::string path = std::string(TILLHOLM_TEST_SOURCE_DIR) + "/" + source;
    hr = shader::CompileFromFile(path, entry, profile, 0, 0, &code, &errors);
  }
  return gpu_testing::TakeCompiledBytes(hr, code, errors, entry);
}

class DriverMemory : public gpu_testing::DeviceTest, public testing::WithParamInterface<ShaderCase> {
 protected:
  void SetUp() override {
    const std::string why = gpu::RequestMode(gpu::Mode::Execute);
    ASSERT_TRUE(why.empty()) << "no Vulkan device (tools/setup installs lavapipe): " << why;
    DeviceTest::SetUp();
  }
  void TearDown() override {
    DeviceTest::TearDown();
    gpu::RequestMode(gpu::Mode::RecordOnly);
  }
};

constexpr const char* kChain = "game/shaders/PostProcess.hlsl";
constexpr const char* kFxaa = "game/shaders/PostProcessAA.hlsl";
constexpr const char* kChainPixelShaders[] = {"DeferredPS", "DeferredPSFastRender", "DeferredNNPS", "DownScale2x2_Lum",
                                              "DownScale3x3", "Copy", "DownScale3x3_BrightPass", "Bloom",
                                              "SunFlarePS", "SunRaysPS", "HDRPS", "FinalCombine"};
constexpr const char* kOcclusionPixelShaders[] = {"LinearDepthPS", "HbaoPS", "BlurAcrossPS", "BlurDownPS",
                                                  "UpsamplePS"};
// No light and no ray sample, two of each, and the sample's 30 sun-ray
// samples: the driver's folding depends on the values.
constexpr float kConstants[] = {0.0f, 2.0f, 30.0f};

std::vector<ShaderCase> Cases() {
  std::vector<ShaderCase> cases;
  for (float constant : kConstants) {
    for (const char* entry : kChainPixelShaders) cases.push_back({kChain, "QuadVS", true, entry, constant});
    for (const char* entry : kOcclusionPixelShaders) cases.push_back({"ssao", "VS", false, entry, constant});
    cases.push_back({kFxaa, "VS", false, "PS", constant});
  }
  return cases;
}

TEST_P(DriverMemory, APixelShaderDrawnFrameAfterFrameKeepsNoMemory) {
  const ShaderCase& c = GetParam();
  const std::vector<uint8_t> vertexCode = Compile(c.source, c.vertexEntry, "vs_5_0");
  const std::vector<uint8_t> pixelCode = Compile(c.source, c.pixelEntry, "ps_5_0");
  gpu::VertexShader* vs = nullptr;
  gpu::PixelShader* ps = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(vertexCode.data(), vertexCode.size(), nullptr, &vs), S_OK);
  Keep(vs);
  ASSERT_EQ(device_->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, &ps), S_OK);
  Keep(ps);
  gpu::InputLayout* layout = nullptr;
  if (c.quadLayout) {
    const gpu::InputElementDesc elements[] = {{"POSITION", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 0},
                                              {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 0, 16}};
    ASSERT_EQ(device_->CreateInputLayout(elements, 2, vertexCode.data(), vertexCode.size(), &layout), S_OK);
    Keep(layout);
  }
  // One triangle over the target.
  const float triangle[] = {-1, 1, 0.5f, 1, 0, 0, 3, 1, 0.5f, 1, 2, 0, -1, -3, 0.5f, 1, 0, 2};
  gpu::Buffer* vertices =
      MakeBuffer(sizeof triangle, gpu::Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, triangle);
  constexpr uint32_t kConstantBytes = 4096;
  gpu::Buffer* constants =
      MakeBuffer(kConstantBytes, gpu::Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER, gpu::CPU_ACCESS_WRITE);
  gpu::RenderTargetView* target = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(MakeTexture(RenderTargetDesc(64, 64, gpu::Format::R8G8B8A8_UNORM)),
                                            nullptr, &target),
            S_OK);
  Keep(target);

  constexpr int kSettle = 3, kFrames = 8;
  size_t before = 0;
  for (int frame = 0; frame < kSettle + kFrames; ++frame) {
    if (frame == kSettle) before = HeapInUse();
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context_->Map(constants, 0, gpu::Map::WriteDiscard, 0, &mapped), S_OK);
    std::vector<float> values(kConstantBytes / sizeof(float), c.constant);
    std::memcpy(mapped.data, values.data(), kConstantBytes);
    context_->Unmap(constants, 0);
    gpu::Buffer* slots[gpu::kConstantBufferSlots];
    for (gpu::Buffer*& slot : slots) slot = constants;
    for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel})
      context_->SetConstantBuffers(stage, 0, gpu::kConstantBufferSlots, slots);
    context_->OMSetRenderTargets(1, &target, nullptr);
    const gpu::Viewport viewport{0, 0, 64, 64, 0, 1};
    context_->RSSetViewports(1, &viewport);
    context_->VSSetShader(vs);
    context_->PSSetShader(ps);
    context_->IASetInputLayout(layout);
    context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
    const uint32_t stride = sizeof(float) * 6, offset = 0;
    context_->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context_->Draw(3, 0);
    ASSERT_EQ(swapChain_->Present(0, 0), S_OK);
  }
  const double growth = (static_cast<double>(HeapInUse()) - static_cast<double>(before)) / kFrames;
  // A compiled copy is more than a megabyte; the layer's own bookkeeping of
  // a frame is a few kilobytes.
  EXPECT_LT(growth, 64.0 * 1024) << "bytes a frame";
}

INSTANTIATE_TEST_SUITE_P(ProgramShaders, DriverMemory, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ShaderCase>& param) {
                           return testing_support::CaseName(Describe(param.param));
                         });

}  // namespace
