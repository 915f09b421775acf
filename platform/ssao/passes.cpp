/*
 * Computes ambient occlusion as a chain of draws, each reading what an earlier one wrote: linear
 * depth at half size, raw occlusion, then either a blur across and down or a plain upsample into
 * the caller's output. Prepare makes what does not depend on size and PrepareTargets what does;
 * both must have succeeded before Draw, which checks neither. Draw works out the half size again
 * by the same formula, so it needs the width and height last given to PrepareTargets.
 */
#include "platform/ssao/passes.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/resources.h"
#include "platform/gpu/states.h"
#include "platform/shader/compiler.h"

namespace ssao {
namespace {

constexpr const char* kSourceName = "ssao\\hbao.hlsl";
// In the order of the Pixel enum: Prepare compiles entry i into pixelShaders_[i], and Pass picks
// by the enum's value. A new pass needs its place in both.
constexpr const char* kPixelEntries[] = {"LinearDepthPS", "HbaoPS", "BlurAcrossPS", "BlurDownPS", "UpsamplePS"};

// The bytecode of one entry, or empty when it does not compile.
std::vector<uint8_t> Compile(const char* entry, const char* profile) {
  shader::Blob* code = nullptr;
  std::vector<uint8_t> bytes;
  if (shader::CompileFromSource(kHbaoSource, kSourceName, entry, profile, 0, 0, &code, nullptr) == S_OK) {
    const auto* begin = static_cast<const uint8_t*>(code->GetBufferPointer());
    // The bytes are copied out because the blob that owns them is released just below.
    bytes.assign(begin, begin + code->GetBufferSize());
  }
  gpu::ReleaseAndNull(code);
  return bytes;
}

gpu::SamplerState* MakeSampler(gpu::Device* device, gpu::Filter filter) {
  gpu::SamplerDesc desc;
  desc.filter = filter;
  // With clamping, a blur tap past the edge reads the edge texel. The choice of a far border for
  // depth is made in the shader's DepthAt, not by the sampler.
  desc.addressU = desc.addressV = desc.addressW = gpu::AddressMode::Clamp;
  gpu::SamplerState* sampler = nullptr;
  return SUCCEEDED(device->CreateSamplerState(&desc, &sampler)) ? sampler : nullptr;
}

// Stops at the first failure and leaves what it already made in `target`; PrepareTargets then
// clears all three targets together.
bool MakeTarget(gpu::Device* device, uint32_t width, uint32_t height, gpu::Format format, PassTarget* target) {
  gpu::Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  return SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &target->texture)) &&
         SUCCEEDED(device->CreateRenderTargetView(target->texture, nullptr, &target->rtv)) &&
         SUCCEEDED(device->CreateShaderResourceView(target->texture, nullptr, &target->srv));
}

void Release(PassTarget& target) {
  gpu::ReleaseAndNull(target.srv);
  gpu::ReleaseAndNull(target.rtv);
  gpu::ReleaseAndNull(target.texture);
}

}  // namespace

// The device is borrowed from the creator, so it is not released here.
Passes::~Passes() {
  ReleaseTargets();
  for (gpu::PixelShader*& shader : pixelShaders_) gpu::ReleaseAndNull(shader);
  gpu::ReleaseAndNull(vertexShader_);
  gpu::ReleaseAndNull(constants_);
  gpu::ReleaseAndNull(point_);
  gpu::ReleaseAndNull(linear_);
}

Status Passes::Prepare() {
  if (prepared_) return Status::Ok;
  const std::vector<uint8_t> vs = Compile("VS", "vs_5_0");
  if (vs.empty() || FAILED(device_->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertexShader_)))
    return Status::ShaderFailed;
  for (int i = 0; i < kPixelShaders; ++i) {
    const std::vector<uint8_t> ps = Compile(kPixelEntries[i], "ps_5_0");
    if (ps.empty() || FAILED(device_->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixelShaders_[i])))
      return Status::ShaderFailed;
  }
  gpu::BufferDesc desc;
  desc.byteWidth = sizeof(HbaoConstants);
  // Dynamic and CPU-writable because Draw rewrites the block up to three times in one call.
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  if (FAILED(device_->CreateBuffer(&desc, nullptr, &constants_))) return Status::GpuFailed;
  point_ = MakeSampler(device_, gpu::Filter::MinMagMipPoint);
  linear_ = MakeSampler(device_, gpu::Filter::MinMagMipLinear);
  if (!point_ || !linear_) return Status::GpuFailed;
  prepared_ = true;
  return Status::Ok;
}

Status Passes::PrepareTargets(uint32_t width, uint32_t height, DepthStorage storage) {
  // One view stands for all three targets, since a failed build releases the whole set. The
  // comparison is on the full size, so going from 1920 to 1921 wide rebuilds although both halve
  // to 960.
  if (viewDepth_.srv && width == width_ && height == height_ && storage == storage_) return Status::Ok;
  ReleaseTargets();
  // Halves round down, 1921 to 960, and a side of one texel stays 1 because a texture cannot have
  // a size of 0.
  const uint32_t halfWidth = std::max(1u, width / 2), halfHeight = std::max(1u, height / 2);
  const gpu::Format depth = storage == DepthStorage::FP16 ? gpu::Format::R16_FLOAT : gpu::Format::R32_FLOAT;
  if (!MakeTarget(device_, halfWidth, halfHeight, depth, &viewDepth_) ||
      !MakeTarget(device_, halfWidth, halfHeight, gpu::Format::R16_FLOAT, &occlusion_) ||
      !MakeTarget(device_, halfWidth, halfHeight, gpu::Format::R16_FLOAT, &blurred_)) {
    ReleaseTargets();
    return Status::GpuFailed;
  }
  // Recorded after all three targets exist, so a failed build is tried again on the next call.
  width_ = width;
  height_ = height;
  storage_ = storage;
  return Status::Ok;
}

void Passes::ReleaseTargets() {
  for (PassTarget* target : {&viewDepth_, &occlusion_, &blurred_}) Release(*target);
  width_ = height_ = 0;
}

void Passes::Pass(gpu::DeviceContext* context, Pixel shader, gpu::RenderTargetView* target, uint32_t width,
                  uint32_t height, std::initializer_list<gpu::ShaderResourceView*> inputs) {
  // The order of `inputs` decides the registers: the first becomes t0 (txFirst), the second t1,
  // the third t2. The shaders give these different meanings from pass to pass.
  context->PSSetShader(pixelShaders_[shader]);
  context->OMSetRenderTargets(1, &target, nullptr);
  const gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  context->RSSetViewports(1, &viewport);
  context->SetShaderResources(gpu::Stage::Pixel, 0, static_cast<uint32_t>(inputs.size()), inputs.begin());
  context->Draw(3, 0);  // one triangle over the target
  // Unbinds the inputs, because Direct3D does not let a texture be read and rendered to at once:
  // viewDepth_ is read here and is a target again in the next Draw. The array's three slots are
  // the upper limit for `inputs`.
  gpu::ShaderResourceView* none[3] = {};
  context->SetShaderResources(gpu::Stage::Pixel, 0, static_cast<uint32_t>(inputs.size()), none);
}

void Passes::Draw(gpu::DeviceContext* context, const InputData& input, const Parameters& parameters,
                  gpu::RenderTargetView* output, uint32_t width, uint32_t height) {
  const float(&p)[4][4] = input.projection;
  HbaoConstants c{};
  c.projection[0] = p[0][0];
  c.projection[1] = p[1][1];
  c.projection[2] = p[2][0];
  c.projection[3] = p[2][1];
  // With clip w equal to view z, depth = P22 + P32 / z, which the shader solves for z. For a near
  // plane at 1 and a far plane at 100, P22 is 1.0101 and P32 is -1.0101, so depth 0 gives z = 1
  // and depth 0.5 gives about 1.98.
  c.depthToView[0] = p[2][2];
  c.depthToView[1] = p[3][2];
  const uint32_t halfWidth = std::max(1u, width / 2), halfHeight = std::max(1u, height / 2);
  c.halfSize[0] = static_cast<float>(halfWidth);
  c.halfSize[1] = static_cast<float>(halfHeight);
  c.fullSize[0] = static_cast<float>(width);
  c.fullSize[1] = static_cast<float>(height);
  // Brings the radius into the units of the reconstructed depths: 2 metres at 100 units per metre
  // become 200.
  c.radius = parameters.radius * input.metersToViewSpaceUnits;
  c.bias = parameters.bias;
  c.powerExponent = parameters.powerExponent;
  c.coarseAO = parameters.coarseAO;
  c.detailAO = parameters.detailAO;
  c.blurSharpness = parameters.blur.sharpness;
  // When disabled, both fields keep the zero from the initializer, and the shader takes a
  // maxViewDepth of 0 as no threshold.
  if (parameters.depthThreshold.enable) {
    c.maxViewDepth = parameters.depthThreshold.maxViewDepth;
    c.thresholdSharpness = parameters.depthThreshold.sharpness;
  }
  c.viewport[0] = input.viewport.topLeftX;
  c.viewport[1] = input.viewport.topLeftY;
  c.viewport[2] = input.viewport.width;
  c.viewport[3] = input.viewport.height;
  c.blurRadius = static_cast<int32_t>(parameters.blur.radius);
  c.clampToBorder = parameters.depthClampMode == DepthClampMode::ClampToBorder;
  // Sends the whole block each time, not just the new step, because WriteDiscard drops the
  // buffer's old contents. Draws already issued still see the values they were recorded with.
  auto upload = [&](float stepX, float stepY) {
    c.blurStep[0] = stepX;
    c.blurStep[1] = stepY;
    gpu::MappedSubresource mapped;
    if (SUCCEEDED(context->Map(constants_, 0, gpu::Map::WriteDiscard, 0, &mapped))) {
      std::memcpy(mapped.data, &c, sizeof c);
      context->Unmap(constants_, 0);
    }
  };

  // The caller's targets and viewports come back afterwards.
  gpu::RenderTargetView* targets[gpu::kRenderTargetSlots] = {};
  gpu::DepthStencilView* depth = nullptr;
  // The getters hand out references, which the releases at the end of Draw give back.
  context->OMGetRenderTargets(gpu::kRenderTargetSlots, targets, &depth);
  gpu::Viewport viewports[gpu::kViewportSlots];
  // Goes in as the array's capacity and comes back as the number of viewports set, which the
  // restore uses.
  uint32_t viewportCount = gpu::kViewportSlots;
  context->RSGetViewports(&viewportCount, viewports);

  context->BeginEvent("RenderAO");
  // No layout or vertex buffer is needed: the vertex shader builds its three corners from the
  // vertex id alone.
  context->IASetInputLayout(nullptr);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  context->VSSetShader(vertexShader_);
  // Geometry or tessellation shaders left bound by the caller would otherwise run on the triangle.
  context->GSSetShader(nullptr);
  context->HSSetShader(nullptr);
  context->DSSetShader(nullptr);
  // Null selects the default states: no blending, so results replace what the target held, and
  // back faces culled, which the triangle passes because its corners run clockwise on screen.
  context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
  context->OMSetDepthStencilState(nullptr, 0);
  context->RSSetState(nullptr);
  context->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &constants_);
  gpu::SamplerState* samplers[2] = {point_, linear_};
  context->SetSamplers(gpu::Stage::Pixel, 0, 2, samplers);
  // The step is zero here because neither of the first two passes nor the upsample reads it.
  upload(0, 0);
  Pass(context, kLinearDepth, viewDepth_.rtv, halfWidth, halfHeight, {input.depth});
  Pass(context, kHbao, occlusion_.rtv, halfWidth, halfHeight, {viewDepth_.srv});
  if (parameters.blur.enable) {
    // One half-size texel in texture coordinates, 1/960 for a target 960 wide; the pass multiplies
    // it by the tap's index.
    upload(1.0f / static_cast<float>(halfWidth), 0);
    Pass(context, kBlurAcross, blurred_.rtv, halfWidth, halfHeight, {occlusion_.srv, viewDepth_.srv});
    upload(0, 1.0f / static_cast<float>(halfHeight));
    // Takes the full-size depth as well, so the weights follow edges at the output's resolution
    // while the occlusion comes from the half-size texture.
    Pass(context, kBlurDown, output, width, height, {blurred_.srv, viewDepth_.srv, input.depth});
  } else {
    Pass(context, kUpsample, output, width, height, {occlusion_.srv});
  }
  context->EndEvent();

  // Comes after the last Pass has unbound input.depth, so a depth buffer sharing that texture can
  // be bound for writing again.
  context->OMSetRenderTargets(gpu::kRenderTargetSlots, targets, depth);
  context->RSSetViewports(viewportCount, viewports);
  for (gpu::RenderTargetView*& target : targets) gpu::ReleaseAndNull(target);
  gpu::ReleaseAndNull(depth);
}

}  // namespace ssao
