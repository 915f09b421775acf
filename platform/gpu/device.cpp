/*
 * Creates and validates what a device hands out: buffers, textures, views, states, input layouts,
 * shaders and the swap chain. A typical create call clears the caller's out, checks the
 * description, asks whether a failure is to be injected, builds the object and fills in the fields
 * later code reads, and lets the executor, where there is one, do its part. Hand then passes the
 * first reference to the caller. Device and objects share a DeviceCore, whose mutex guards the
 * list of live states and the pointer back to the device. CreateDeviceAndSwapChain ties adapter,
 * feature level, device, context and swap chain together.
 */
#include "platform/gpu/device.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include <cstdio>

#include "platform/gpu/context.h"
#include "platform/gpu/core.h"
#include "platform/gpu/exec.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/mode.h"
#include "platform/gpu/recorder.h"

namespace gpu {
namespace {

// A side of 16384, the largest that MaxTextureDimension returns, halves down to 1 in exactly 15
// levels.
constexpr uint32_t kMaxMipLevels = 15;
// Counted in CreateState for each kind of state by itself, over live objects only. The refusal
// text there repeats the number.
constexpr size_t kMaxUniqueStates = 4096;
constexpr uint32_t kMaxInputElements = 32;

std::string Str(uint32_t v) { return std::to_string(v); }

// Last step of the create calls: moves the creation reference to the caller. Without an out the
// finished object is released again, so it must not be used after this call.
template <typename T>
HRESULT Hand(T* object, T** out) {
  if (!out) {  // validation only, as the runtime does without an out
    object->Release();
    return S_FALSE;
  }
  *out = object;
  return S_OK;
}

// Counts the levels from the largest side down to 1, halving with rounding down: 256 x 64 gives 9,
// and 5 gives 3 (5, 2, 1). A size of 0 gives 1, so CreateTexture can call this before the size is
// checked.
uint32_t FullChain(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t largest = std::max({width, height, depth}), levels = 1;
  while (largest > 1) {
    largest /= 2;
    ++levels;
  }
  return levels;
}

// Usage, binding and CPU access rules shared by buffers and textures.
std::string CheckUsage(Usage usage, uint32_t bind, uint32_t cpu, bool hasInitial) {
  // Refusing unknown bits first leaves only read and write for the cases below to tell apart. An
  // empty string as the result means the combination is allowed.
  if (cpu & ~(CPU_ACCESS_READ | CPU_ACCESS_WRITE)) return "unknown CPU access flags";
  const bool target = bind & (BIND_RENDER_TARGET | BIND_DEPTH_STENCIL);
  switch (usage) {
    case Usage::Default:
      if (cpu) return "a default resource has no CPU access";
      return {};
    case Usage::Immutable:
      if (cpu) return "an immutable resource has no CPU access";
      if (!hasInitial) return "an immutable resource needs initial data";
      if (target) return "an immutable resource cannot be a target";
      return {};
    case Usage::Dynamic:
      // An equality and not a bit test: no access at all is refused, and so is read together with
      // write.
      if (cpu != CPU_ACCESS_WRITE) return "a dynamic resource needs CPU write access only";
      if (target) return "a dynamic resource cannot be a target";
      return {};
    case Usage::Staging:
      if (bind) return "a staging resource cannot be bound";
      if (!cpu) return "a staging resource needs CPU access";
      return {};
  }
  // Reached by an integer cast to Usage that matches no enumerator, since the switch has no
  // default case.
  return "unknown usage";
}

// The shape of any texture, for the checks they share.
struct TextureShape {
  ResourceDimension dimension;
  uint32_t width, height, depth, mipLevels, arraySize;
  Format format;
  SampleDesc samples;
  Usage usage;
  uint32_t bind, cpu, misc;
};
// The overloads put 1 where a dimension lacks something (height and depth of a 1D texture, array
// size of a 3D one), so the shared checks need no special cases. The level count may still be 0
// here; CreateTexture replaces it.
TextureShape ShapeOf(const Texture1DDesc& d) {
  return {ResourceDimension::Texture1D, d.width, 1, 1, d.mipLevels, d.arraySize, d.format, {}, d.usage, d.bindFlags,
          d.cpuAccessFlags, d.miscFlags};
}
TextureShape ShapeOf(const Texture2DDesc& d) {
  return {ResourceDimension::Texture2D, d.width, d.height, 1, d.mipLevels, d.arraySize, d.format, d.sampleDesc,
          d.usage, d.bindFlags, d.cpuAccessFlags, d.miscFlags};
}
TextureShape ShapeOf(const Texture3DDesc& d) {
  return {ResourceDimension::Texture3D, d.width, d.height, d.depth, d.mipLevels, 1, d.format, {}, d.usage,
          d.bindFlags, d.cpuAccessFlags, d.miscFlags};
}

// Counts typeless formats in, because a depth-stencil view can give them a depth format later.
// That is the way to a texture that is both depth target and shader resource, which CheckTexture
// refuses for a typed depth format.
bool DepthCapable(Format f) {
  return IsDepthFormat(f) || f == Format::R32G8X24_TYPELESS || f == Format::R32_TYPELESS ||
         f == Format::R24G8_TYPELESS || f == Format::R16_TYPELESS;
}

// Returns the first broken rule as text, or an empty string when all hold. The caller must have
// replaced a level count of 0 by the full chain, as 0 would pass the chain test below.
std::string CheckTexture(const TextureShape& t, FeatureLevel level, bool hasInitial) {
  const bool is3D = t.dimension == ResourceDimension::Texture3D;
  // The 3D limit is lower and holds for all three sides: 2048 instead of 16384 at level 11_0.
  const uint32_t maxSide = is3D ? MaxTexture3DDimension(level) : MaxTextureDimension(level);
  if (t.width == 0 || t.height == 0 || t.depth == 0) return "a size of 0";
  if (t.width > maxSide || t.height > maxSide || t.depth > maxSide)
    return "size " + Str(t.width) + " x " + Str(t.height) + " x " + Str(t.depth) + " above " + Str(maxSide);
  if (t.arraySize == 0 || t.arraySize > MaxTextureArraySize(level)) return "array size " + Str(t.arraySize);
  // The four palettised formats are refused by name, whatever bit size is reported for them.
  if (BitsPerPixel(t.format) == 0 || t.format == Format::P8 || t.format == Format::A8P8 ||
      t.format == Format::AI44 || t.format == Format::IA44)
    return "format " + Str(static_cast<uint32_t>(t.format)) + " is not a texture format";
  if (t.samples.count != 1 || t.samples.quality != 0) return "multisampling is not offered";
  // A 64 x 16 texture has a chain of 7 levels, so asking for 8 is refused.
  if (t.mipLevels > kMaxMipLevels || t.mipLevels > FullChain(t.width, t.height, t.depth))
    return "mip levels " + Str(t.mipLevels) + " beyond the chain";
  if (const std::string usage = CheckUsage(t.usage, t.bind, t.cpu, hasInitial); !usage.empty()) return usage;
  // A level count of 0 has become the full chain by now, so a dynamic texture larger than one
  // texel has to ask for one level explicitly.
  if (t.usage == Usage::Dynamic && (t.mipLevels != 1 || t.arraySize != 1))
    return "a dynamic texture has one level and one slice";
  if (t.bind & (BIND_VERTEX_BUFFER | BIND_INDEX_BUFFER | BIND_CONSTANT_BUFFER)) return "buffer bind flags on a texture";
  if (IsDepthFormat(t.format) && (t.bind & (BIND_SHADER_RESOURCE | BIND_RENDER_TARGET)))
    return "a depth format can only be bound as depth-stencil (use its typeless format)";
  if ((t.bind & BIND_DEPTH_STENCIL) && (is3D || !DepthCapable(t.format))) return "the format cannot hold depth";
  if ((t.bind & BIND_RENDER_TARGET) && BlockBytes(t.format)) return "a block-compressed format cannot be a target";
  // An array size of 0 was refused above, so the remainder test also demands at least 6 slices: 6
  // make one cube, 12 make two.
  if (t.misc & RESOURCE_MISC_TEXTURECUBE) {
    if (t.dimension != ResourceDimension::Texture2D || t.arraySize % 6 != 0 || t.width != t.height)
      return "a cube needs a square 2D texture with 6 slices per cube";
  }
  // Masking and then comparing demands both bits; a plain nonzero test would be content with
  // either one.
  if ((t.misc & RESOURCE_MISC_GENERATE_MIPS) &&
      (t.bind & (BIND_RENDER_TARGET | BIND_SHADER_RESOURCE)) != (BIND_RENDER_TARGET | BIND_SHADER_RESOURCE))
    return "mip generation needs render-target and shader-resource binding";
  return {};
}

// The table is indexed by the Stage value, so its order has to follow the enum. A stage added
// there needs an entry here, or the index runs past the end.
const char* CreateCall(Stage stage) {
  static constexpr const char* kCalls[] = {"CreateVertexShader", "CreatePixelShader", "CreateHullShader",
                                           "CreateDomainShader", "CreateGeometryShader"};
  return kCalls[static_cast<int>(stage)];
}

// These tests matter because a caller can cast any integer to the enum types. They rely on the
// enumerators being consecutive between the two ends named.
bool IsComparison(Comparison c) { return c >= Comparison::Never && c <= Comparison::Always; }
bool IsStencilOp(StencilOp o) { return o >= StencilOp::Keep && o <= StencilOp::Decr; }
// The blend factor pair does not follow on from SrcAlphaSat: in Direct3D 11 the values are 14 and
// 15 after 11. A single range would let the unused 12 and 13 through.
bool IsBlend(Blend b) { return (b >= Blend::Zero && b <= Blend::SrcAlphaSat) || b == Blend::BlendFactor || b == Blend::InvBlendFactor; }
bool IsColorBlend(Blend b) {
  return b == Blend::SrcColor || b == Blend::InvSrcColor || b == Blend::DestColor || b == Blend::InvDestColor;
}
bool IsBlendOp(BlendOp o) { return o >= BlendOp::Add && o <= BlendOp::Max; }
// Told by value, because the anisotropic filters of Direct3D 11, 0x55 and 0xD5, have bit 0x40 set,
// which the mask in IsFilter refuses.
bool IsAnisotropic(Filter f) { return f == Filter::Anisotropic || f == Filter::ComparisonAnisotropic; }
// The point and linear filters combine the bits 0x01 (mip), 0x04 (mag) and
// 0x10 (min), with 0x80 for comparison.
bool IsFilter(Filter f) { return IsAnisotropic(f) || (static_cast<uint32_t>(f) & ~0x95u) == 0; }
bool IsAddress(AddressMode a) { return a >= AddressMode::Wrap && a <= AddressMode::MirrorOnce; }

std::string CheckDesc(const SamplerDesc& d) {
  if (!IsFilter(d.filter)) return "unknown filter";
  if (!IsAddress(d.addressU) || !IsAddress(d.addressV) || !IsAddress(d.addressW)) return "unknown address mode";
  // The upper bound of 16 holds for every filter, while 0 is refused only if the filter is
  // anisotropic and would use it.
  if (d.maxAnisotropy > 16 || (IsAnisotropic(d.filter) && d.maxAnisotropy < 1)) return "anisotropy out of range";
  // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
  if (!(d.mipLODBias >= -16.0f && d.mipLODBias <= 15.99f)) return "mip bias out of range";
  if (!IsComparison(d.comparisonFunc)) return "unknown comparison";
  return {};
}
std::string CheckDesc(const RasterizerDesc& d) {
  if (d.fillMode != FillMode::Wireframe && d.fillMode != FillMode::Solid) return "unknown fill mode";
  if (d.cullMode < CullMode::None || d.cullMode > CullMode::Back) return "unknown cull mode";
  return {};
}
std::string CheckDesc(const BlendDesc& d) {
  // Without independent blending only entry 0 counts, so whatever the other entries hold is not
  // looked at.
  for (size_t i = 0; i < (d.independentBlendEnable ? d.renderTarget.size() : 1); ++i) {
    const RenderTargetBlendDesc& t = d.renderTarget[i];
    if (t.renderTargetWriteMask > COLOR_WRITE_ENABLE_ALL) return "write mask above 0xF";
    // With blending off the factors and operations are unused and may hold anything. The write
    // mask still applies, so it is checked before this point.
    if (!t.blendEnable) continue;
    if (!IsBlend(t.srcBlend) || !IsBlend(t.destBlend) || !IsBlend(t.srcBlendAlpha) || !IsBlend(t.destBlendAlpha))
      return "unknown blend";
    // An alpha factor is a single number, so factors that stand for a whole colour have no meaning
    // there.
    if (IsColorBlend(t.srcBlendAlpha) || IsColorBlend(t.destBlendAlpha)) return "a colour blend for alpha";
    if (!IsBlendOp(t.blendOp) || !IsBlendOp(t.blendOpAlpha)) return "unknown blend operation";
  }
  return {};
}
std::string CheckDesc(const DepthStencilDesc& d) {
  if (d.depthWriteMask != DepthWriteMask::Zero && d.depthWriteMask != DepthWriteMask::All) return "unknown write mask";
  if (!IsComparison(d.depthFunc)) return "unknown depth comparison";
  // Both faces are checked whether or not the stencil test is enabled, so an unused face needs
  // valid values too.
  for (const DepthStencilOpDesc* face : {&d.frontFace, &d.backFace})
    if (!IsStencilOp(face->stencilFailOp) || !IsStencilOp(face->stencilDepthFailOp) ||
        !IsStencilOp(face->stencilPassOp) || !IsComparison(face->stencilFunc))
      return "unknown stencil operation";
  return {};
}

}  // namespace

// Tests from the highest level down, so a level between two steps gets the limit of the lower one:
// 10_1 gives 8192 and 9_2 gives 2048.
uint32_t MaxTextureDimension(FeatureLevel level) {
  if (level >= FeatureLevel::Level_11_0) return 16384;
  if (level >= FeatureLevel::Level_10_0) return 8192;
  return level == FeatureLevel::Level_9_3 ? 4096 : 2048;
}
uint32_t MaxTexture3DDimension(FeatureLevel level) { return level >= FeatureLevel::Level_10_0 ? 2048 : 256; }
uint32_t MaxTextureArraySize(FeatureLevel level) {
  if (level >= FeatureLevel::Level_11_0) return 2048;
  return level >= FeatureLevel::Level_10_0 ? 512 : 256;
}

// --- children ---
DeviceChild::DeviceChild(ObjectKind kind, Device* device) : Object(kind), core_(device->core_) {}

// Takes the object off the list of live states, so that CreateState cannot find it after it is
// gone; for other kinds of object the erase finds nothing. Because this locks the core's mutex, no
// child may be released while that mutex is held. The core itself lives on, as the child shares
// ownership of it.
DeviceChild::~DeviceChild() {
  std::lock_guard lock(core_->mutex);
  std::erase(core_->states, static_cast<Object*>(this));
}

// The executor belongs to the core and not to the device, so a child that outlives its device can
// still reach it.
exec::Executor* DeviceChild::executor() const { return core_->executor.get(); }

// Gives null once the device is gone. The lock keeps the pointer from being cleared by ~Device
// between the read and the AddRef.
void DeviceChild::GetDevice(Device** device) {
  std::lock_guard lock(core_->mutex);
  *device = core_->device;
  if (*device) (*device)->AddRef();
}

Resource::Resource(ObjectKind kind, Device* device, ResourceDimension dimension)
    : DeviceChild(kind, device), dimension_(dimension) {}

// Makes the whole subresource one repeated texel without writing it out. The swap with an empty
// container gives the memory back, which a clear would not promise. The size has to fit the fill
// array.
void Resource::Subresource::SetFill(const uint8_t* texel, size_t size) {
  std::copy_n(texel, size, fill.begin());
  fillBytes = static_cast<uint8_t>(size);
  Bytes().swap(bytes);
}

// Gives the texels as real memory, writing out a pending fill first. Code that wants the contents
// has to come through here, since bytes is empty while a fill is pending.
Bytes& Resource::Subresource::Texels() {
  if (!fillBytes) return bytes;
  bytes.resize(Size());
  // One pass: the texel once, then the written part copied onto the rest.
  const size_t total = bytes.size();
  // The written part doubles on each pass: a texel of 4 bytes in 64 grows 4, 8, 16, 32, 64. The
  // min cuts the last copy short where the total is no such multiple, and the two ranges never
  // overlap.
  size_t done = std::min<size_t>(fillBytes, total);
  std::memcpy(bytes.data(), fill.data(), done);
  while (done < total) {
    const size_t n = std::min(done, total - done);
    std::memcpy(bytes.data() + done, bytes.data(), n);
    done += n;
  }
  // From here on bytes holds the contents, so the next call returns at once and does not overwrite
  // later changes with the fill.
  fillBytes = 0;
  return bytes;
}

// These constructors keep only the desc. Usage, flags, format and subresources are set by the
// device afterwards, so code that makes a resource directly has to set them as well.
Buffer::Buffer(Device* device, const BufferDesc& desc) : Resource(ObjectKind::Buffer, device, ResourceDimension::Buffer), desc_(desc) {}
Texture1D::Texture1D(Device* device, const Texture1DDesc& desc)
    : Resource(ObjectKind::Texture1D, device, ResourceDimension::Texture1D), desc_(desc) {}
Texture2D::Texture2D(Device* device, const Texture2DDesc& desc)
    : Resource(ObjectKind::Texture2D, device, ResourceDimension::Texture2D), desc_(desc) {}
Texture3D::Texture3D(Device* device, const Texture3DDesc& desc)
    : Resource(ObjectKind::Texture3D, device, ResourceDimension::Texture3D), desc_(desc) {}

// The view holds a reference on its resource for its whole life, so the resource stays valid even
// after the caller has released it.
View::View(ObjectKind kind, Device* device, Resource* resource) : DeviceChild(kind, device), resource_(resource) {
  resource_->AddRef();
}
View::~View() { resource_->Release(); }

// The caller gets a reference of its own and has to release it.
void View::GetResource(Resource** resource) {
  resource_->AddRef();
  *resource = resource_;
}

ShaderResourceView::ShaderResourceView(Device* device, Resource* resource, const ShaderResourceViewDesc& desc)
    : View(ObjectKind::ShaderResourceView, device, resource), desc_(desc) {}
RenderTargetView::RenderTargetView(Device* device, Resource* resource, const RenderTargetViewDesc& desc)
    : View(ObjectKind::RenderTargetView, device, resource), desc_(desc) {}
DepthStencilView::DepthStencilView(Device* device, Resource* resource, const DepthStencilViewDesc& desc)
    : View(ObjectKind::DepthStencilView, device, resource), desc_(desc) {}

InputLayout::InputLayout(Device* device, std::vector<Element> elements)
    : DeviceChild(ObjectKind::InputLayout, device), elements_(std::move(elements)) {}

// The resource list is worked out from the SPIR-V once, here, so later users of the shader need
// not parse it again.
Shader::Shader(ObjectKind kind, Device* device, const Bytecode& code)
    : DeviceChild(kind, device),
      stage_(code.stage),
      entry_(code.entry),
      profile_(code.profile),
      spirv_(code.spirv),
      inputs_(code.inputs),
      resources_(ShaderResources(code.spirv)) {}

// --- the device ---
Device::Device(Adapter* adapter, FeatureLevel level)
    : Object(ObjectKind::Device), adapter_(adapter), level_(level), core_(std::make_shared<DeviceCore>()) {
  adapter_->AddRef();
  core_->device = this;
  // The mode is looked at once for each device. A failed executor is no error: the reason goes to
  // stderr and the device goes on with a null executor, which the create calls test before they
  // use it.
  if (CurrentMode() == Mode::Execute) {
    std::string why;
    core_->executor = exec::Executor::Create(why);
    if (!core_->executor) std::fprintf(stderr, "gpu: drawing nothing (record-only): %s\n", why.c_str());
  }
  // Made last, when core and executor are in place. Plain new is used because the constructor is
  // private and open to friends only, which std::make_unique is not.
  context_.reset(new DeviceContext(this));
}

Device::~Device() {
  // Has to happen before the mutex is taken: releasing a binding can destroy the object, and
  // ~DeviceChild locks the same mutex, which is not recursive.
  context_->ClearState();  // drops the references the bindings hold
  {
    // Children that are still alive get null from GetDevice from now on, while the core they share
    // stays.
    std::lock_guard lock(core_->mutex);
    core_->device = nullptr;
  }
  adapter_->Release();
}

// The context has no count of its own, so the reference handed out with it is one on the device.
void Device::GetImmediateContext(DeviceContext** context) {
  AddRef();
  *context = context_.get();
}

HRESULT Device::CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** buffer) {
  const char* call = "CreateBuffer";
  if (buffer) *buffer = nullptr;
  if (!desc) return recorder::Refuse(call, "no desc", E_INVALIDARG);
  const BufferDesc& d = *desc;
  // Each check that follows overwrites the reason, so with several rules broken the last one found
  // is reported.
  std::string reason = CheckUsage(d.usage, d.bindFlags, d.cpuAccessFlags, initial != nullptr);
  if (d.byteWidth == 0) reason = "a size of 0";
  if (d.bindFlags & (BIND_RENDER_TARGET | BIND_DEPTH_STENCIL)) reason = "target bind flags on a buffer";
  // The size goes in steps of 16 bytes, one constant of four floats: 20 is refused, 32 is
  // accepted.
  if (d.bindFlags & BIND_CONSTANT_BUFFER) {
    if (d.bindFlags != BIND_CONSTANT_BUFFER) reason = "a constant buffer cannot be bound otherwise";
    if (d.byteWidth % 16 != 0) reason = "constant buffer size " + Str(d.byteWidth) + " not a multiple of 16";
    if (d.byteWidth > kMaxConstantBufferBytes) reason = "constant buffer size " + Str(d.byteWidth) + " above 65536";
  }
  if (initial && !initial->sysMem) reason = "initial data without memory";
  if (!reason.empty()) return recorder::Refuse(call, reason, E_INVALIDARG);
  if (ShouldFail(Fault::Buffer)) return recorder::Refuse(call, "failure injected", E_OUTOFMEMORY);
  auto* b = new Buffer(this, d);
  b->usage_ = d.usage;
  b->bindFlags_ = d.bindFlags;
  b->cpuAccessFlags_ = d.cpuAccessFlags;
  b->miscFlags_ = d.miscFlags;
  // A buffer is one subresource with a single row, so both pitches equal its size. Initial data
  // must therefore hold byteWidth bytes, and the pitches given with it are not read.
  Resource::Subresource s;
  s.width = d.byteWidth;
  s.rowPitch = s.depthPitch = d.byteWidth;
  s.bytes.resize(d.byteWidth);
  if (initial) std::memcpy(s.bytes.data(), initial->sysMem, d.byteWidth);
  else std::memset(s.bytes.data(), 0, d.byteWidth);
  b->subresources_.push_back(std::move(s));
  // Comes after the memory is filled, because the executor gets only the buffer and not the
  // caller's initial data.
  if (core_->executor) core_->executor->CreateBuffer(*b);
  return Hand(b, buffer);
}

// Shared body of the three texture calls. ShapeOf is chosen by the type of the desc, and the
// checks run on the shape, while the texture keeps the desc itself.
template <typename T, typename Desc>
HRESULT Device::CreateTexture(const char* call, const Desc* desc, const SubresourceData* initial, T** texture) {
  if (texture) *texture = nullptr;
  if (!desc) return recorder::Refuse(call, "no desc", E_INVALIDARG);
  // A copy, because a level count of 0 is replaced by the full chain, both in the desc the texture
  // keeps and in the shape: 256 x 256 gets 9.
  Desc d = *desc;
  TextureShape shape = ShapeOf(d);
  if (d.mipLevels == 0) d.mipLevels = shape.mipLevels = FullChain(shape.width, shape.height, shape.depth);
  const std::string reason = CheckTexture(shape, level_, initial != nullptr);
  if (!reason.empty()) return recorder::Refuse(call, reason, E_INVALIDARG);
  // Initial data needs one entry for each subresource, so 3 levels and 2 slices take 6. All
  // entries are tested before anything is made, which leaves nothing to undo on a refusal.
  const uint32_t count = shape.mipLevels * shape.arraySize;
  for (uint32_t i = 0; initial && i < count; ++i)
    if (!initial[i].sysMem) return recorder::Refuse(call, "initial data without memory", E_INVALIDARG);
  if (ShouldFail(Fault::Texture) || TextureTooLarge(shape.width, shape.height, shape.depth))
    return recorder::Refuse(call, "failure injected", E_OUTOFMEMORY);
  auto* t = new T(this, d);
  // These fields have to be set before Allocate, which reads the format, the usage and the counts
  // of levels and slices from the resource.
  t->usage_ = shape.usage;
  t->bindFlags_ = shape.bind;
  t->cpuAccessFlags_ = shape.cpu;
  t->miscFlags_ = shape.misc;
  t->format_ = shape.format;
  t->mipLevels_ = shape.mipLevels;
  t->arraySize_ = shape.arraySize;
  Allocate(*t, shape.width, shape.height, shape.depth, initial);
  return Hand(t, texture);
}

// Lays out the subresources slice by slice, with the levels of a slice together. CalcSubresource
// numbers them in the same order, and initial data is listed so too: with 3 levels, level 2 of
// slice 1 is entry 5. All sizes are set in a first pass, so the executor sees the complete layout
// before CPU memory is filled.
void Device::Allocate(Resource& r, uint32_t width, uint32_t height, uint32_t depth, const SubresourceData* initial) {
  for (uint32_t slice = 0; slice < r.arraySize_; ++slice) {
    uint32_t w = width, h = height, d = depth;
    for (uint32_t mip = 0; mip < r.mipLevels_; ++mip) {
      const SurfaceInfo info = GetSurfaceInfo(r.format_, w, h);
      Resource::Subresource s;
      s.width = w;
      s.height = h;
      s.depth = d;
      s.rowPitch = static_cast<uint32_t>(info.rowBytes);
      // A planar level of odd height has more rows than its size rule
      // counts bytes for; the memory holds every row that is copied.
      s.depthPitch = static_cast<uint32_t>(std::max(info.levelBytes, info.rows * info.rowBytes));
      r.subresources_.push_back(std::move(s));
      // Sides are halved with rounding down but stay at least 1: 8 x 2 is followed by 4 x 1, 2 x 1
      // and 1 x 1.
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
      d = std::max(1u, d / 2);
    }
  }
  // The GPU takes the initial data straight from the caller; only what
  // stays in CPU memory is copied there.
  if (core_->executor) core_->executor->CreateTexture(r, width, height, depth, initial);
  // A resident texture keeps only the layout made above and no texels in CPU memory. A dynamic one
  // goes on and has its CPU copy filled too.
  if (exec::Executor::Resident(r) && r.usage_ != Usage::Dynamic) return;
  for (uint32_t i = 0; i < r.subresources_.size(); ++i) {
    Resource::Subresource& s = r.subresources_[i];
    // Kept as a fill of one zero byte, so a texture without initial data takes no texel memory
    // until Texels is called.
    if (!initial) {
      const uint8_t zero = 0;
      s.SetFill(&zero, 1);  // a new texture reads zero
      continue;
    }
    const SurfaceInfo info = GetSurfaceInfo(r.format_, s.width, s.height);
    s.bytes.resize(s.Size());
    const SubresourceData& src = initial[i];
    // A pitch of 0 stands for tightly packed rows. A missing slice pitch is built from the
    // caller's row pitch and not from ours: 256 bytes and 64 rows make 16384.
    const uint32_t pitch = src.sysMemPitch ? src.sysMemPitch : s.rowPitch;
    const uint32_t slicePitch = src.sysMemSlicePitch ? src.sysMemSlicePitch : pitch * static_cast<uint32_t>(info.rows);
    // A single copy is right only if both layouts agree and a slice is exactly its rows. The last
    // test keeps out levels whose depth pitch is larger than that.
    if (pitch == s.rowPitch && slicePitch == s.depthPitch && s.depthPitch == info.rows * s.rowPitch) {
      std::memcpy(s.bytes.data(), src.sysMem, s.bytes.size());
      continue;
    }
    // Copies our row length but steps through the source by the caller's pitches: rows of 12 bytes
    // at a pitch of 16 leave the last 4 bytes of each unread.
    for (uint32_t z = 0; z < s.depth; ++z)
      for (uint64_t row = 0; row < info.rows; ++row)
        std::memcpy(s.bytes.data() + z * s.depthPitch + row * s.rowPitch,
                    static_cast<const uint8_t*>(src.sysMem) + z * slicePitch + row * pitch, s.rowPitch);
  }
}

HRESULT Device::CreateTexture1D(const Texture1DDesc* desc, const SubresourceData* initial, Texture1D** texture) {
  return CreateTexture("CreateTexture1D", desc, initial, texture);
}
HRESULT Device::CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** texture) {
  return CreateTexture("CreateTexture2D", desc, initial, texture);
}
HRESULT Device::CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** texture) {
  return CreateTexture("CreateTexture3D", desc, initial, texture);
}

// --- views ---
namespace {

// What the view checks need to know about a resource of any kind. Slices are array slices and
// depth is that of level 0; a 3D texture has one slice, and the others have a depth of 1.
struct ResourceShape {
  ResourceDimension dimension;
  Format format;
  uint32_t bind, misc, mips, slices, depth;
};

ResourceShape ShapeOfResource(Resource* r) {
  // Starts as the shape of a buffer, with no format and one level and slice; the texture cases
  // replace it whole. The dimension decides which cast is valid.
  ResourceShape s{r->Dimension(), Format::UNKNOWN, 0, 0, 1, 1, 1};
  switch (r->Dimension()) {
    case ResourceDimension::Buffer: {
      BufferDesc d;
      static_cast<Buffer*>(r)->GetDesc(&d);
      s.bind = d.bindFlags;
      break;
    }
    case ResourceDimension::Texture1D: {
      Texture1DDesc d;
      static_cast<Texture1D*>(r)->GetDesc(&d);
      s = {s.dimension, d.format, d.bindFlags, d.miscFlags, d.mipLevels, d.arraySize, 1};
      break;
    }
    case ResourceDimension::Texture2D: {
      Texture2DDesc d;
      static_cast<Texture2D*>(r)->GetDesc(&d);
      s = {s.dimension, d.format, d.bindFlags, d.miscFlags, d.mipLevels, d.arraySize, 1};
      break;
    }
    case ResourceDimension::Texture3D: {
      Texture3DDesc d;
      static_cast<Texture3D*>(r)->GetDesc(&d);
      s = {s.dimension, d.format, d.bindFlags, d.miscFlags, d.mipLevels, 1, d.depth};
      break;
    }
  }
  return s;
}

// The view dimension a view without a desc gets.
ViewDimension WholeDimension(const ResourceShape& r) {
  // Several slices give the array form, so that a default view reaches all of them. A buffer ends
  // as Unknown, which DimensionFits refuses.
  switch (r.dimension) {
    case ResourceDimension::Texture1D: return r.slices > 1 ? ViewDimension::Texture1DArray : ViewDimension::Texture1D;
    case ResourceDimension::Texture2D: return r.slices > 1 ? ViewDimension::Texture2DArray : ViewDimension::Texture2D;
    case ResourceDimension::Texture3D: return ViewDimension::Texture3D;
    case ResourceDimension::Buffer: break;
  }
  return ViewDimension::Unknown;
}

// Compares the kind of texture only, not the slice count: a plain view of an array is accepted and
// gets slice 0 from SliceRange. Cube views also need a texture made with the cube flag.
bool DimensionFits(ViewDimension v, const ResourceShape& r) {
  switch (v) {
    case ViewDimension::Texture1D:
    case ViewDimension::Texture1DArray: return r.dimension == ResourceDimension::Texture1D;
    case ViewDimension::Texture2D:
    case ViewDimension::Texture2DArray: return r.dimension == ResourceDimension::Texture2D;
    case ViewDimension::TextureCube:
    case ViewDimension::TextureCubeArray:
      return r.dimension == ResourceDimension::Texture2D && (r.misc & RESOURCE_MISC_TEXTURECUBE);
    case ViewDimension::Texture3D: return r.dimension == ResourceDimension::Texture3D;
    case ViewDimension::Unknown: break;
  }
  return false;
}

// Cube arrays are not counted here, because their size is given in cubes; SliceRange converts it
// in a branch of its own.
bool IsArray(ViewDimension v) {
  return v == ViewDimension::Texture1DArray || v == ViewDimension::Texture2DArray;
}

// The slices a view names, checked against the resource; empty reason when fine.
std::string SliceRange(ViewDimension v, const ResourceShape& r, uint32_t first, uint32_t count, uint32_t& outFirst,
                       uint32_t& outCount) {
  // Plain and 3D views keep this one slice, whatever first and count say, and a single cube takes
  // the first 6.
  outFirst = 0;
  outCount = 1;
  if (v == ViewDimension::TextureCube) outCount = 6;
  if (v == ViewDimension::TextureCubeArray) {
    // The count is in cubes and becomes slices; ~0 takes as many whole cubes as fit, so 18 slices
    // from slice 6 on give 12. The product is taken in 64 bits and capped at one more than the
    // resource has, so a huge count fails the test below instead of wrapping round to a small one.
    outFirst = first;
    outCount = count == ~0u ? (r.slices - std::min(first, r.slices)) / 6 * 6
                           : static_cast<uint32_t>(std::min<uint64_t>(uint64_t{count} * 6, uint64_t{r.slices} + 1));
  }
  if (IsArray(v)) {
    // With ~0 the rest of the array is taken. The min keeps a start past the end from wrapping the
    // subtraction; the count is then 0 and is refused below.
    outFirst = first;
    outCount = count == ~0u ? r.slices - std::min(first, r.slices) : count;
  }
  // The start is tested before the subtraction, which therefore cannot go below 0. Comparing the
  // sum of start and count instead could overflow.
  if (outCount == 0 || outFirst >= r.slices || outCount > r.slices - outFirst)
    return "array slices " + Str(outFirst) + " + " + Str(outCount) + " beyond " + Str(r.slices);
  return {};
}

}  // namespace

// Fills in the ranges once they are checked, and lists the index of each subresource the view
// covers. With 4 levels in the resource, levels 1 and 2 of slices 0 and 1 give 1, 2, 5 and 6.
template <typename T>
void Device::Describe(T& view, ViewDimension dimension, Format format, uint32_t firstMip, uint32_t mips,
                      uint32_t firstSlice, uint32_t slices) {
  Resource* r = view.resource();
  view.format_ = format;
  view.dimension_ = dimension;
  view.firstMip_ = firstMip;
  view.mips_ = mips;
  view.firstSlice_ = firstSlice;
  view.slices_ = slices;
  for (uint32_t slice = firstSlice; slice < firstSlice + slices; ++slice)
    for (uint32_t mip = firstMip; mip < firstMip + mips; ++mip)
      view.covered_.push_back(CalcSubresource(mip, slice, r->mipLevels_));
}

HRESULT Device::CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                         ShaderResourceView** view) {
  const char* call = "CreateShaderResourceView";
  if (view) *view = nullptr;
  if (!resource) return recorder::Refuse(call, "no resource", E_INVALIDARG);
  const ResourceShape r = ShapeOfResource(resource);
  if (r.dimension == ResourceDimension::Buffer) return recorder::Refuse(call, "buffer views are not offered", E_INVALIDARG);
  // Without a desc the view covers the whole resource in its own format; ~0 stands for all levels
  // or slices from the first one on.
  ShaderResourceViewDesc d = desc ? *desc : ShaderResourceViewDesc{r.format, WholeDimension(r), 0, ~0u, 0, ~0u};
  std::string reason;
  uint32_t firstSlice = 0, slices = 1;
  // Of 10 levels, ~0 from level 3 on gives 7. A start past the end gives 0 and is refused below.
  const uint32_t mips = d.mipLevels == ~0u ? r.mips - std::min(d.mostDetailedMip, r.mips) : d.mipLevels;
  // The first test that fails gives the reason. Depth formats are refused for reading, so a
  // typeless depth texture has to be viewed through a colour format.
  if (!(r.bind & BIND_SHADER_RESOURCE)) reason = "the resource is not bound as shader resource";
  else if (!ViewFormatFits(r.format, d.format) || IsDepthFormat(d.format))
    reason = "format " + Str(static_cast<uint32_t>(d.format)) + " does not fit the resource's " +
             Str(static_cast<uint32_t>(r.format));
  else if (!DimensionFits(d.viewDimension, r)) reason = "the view dimension does not fit the resource";
  else if (mips == 0 || d.mostDetailedMip >= r.mips || mips > r.mips - d.mostDetailedMip) reason = "mip levels beyond the resource";
  else reason = SliceRange(d.viewDimension, r, d.firstArraySlice, d.arraySize, firstSlice, slices);
  if (!reason.empty()) return recorder::Refuse(call, reason, E_INVALIDARG);
  if (ShouldFail(Fault::View)) return recorder::Refuse(call, "failure injected", E_OUTOFMEMORY);
  // The desc kept by the view carries the real number of levels in place of ~0.
  d.mipLevels = mips;
  auto* v = new ShaderResourceView(this, resource, d);
  Describe(*v, d.viewDimension, d.format, d.mostDetailedMip, mips, firstSlice, slices);
  if (core_->executor) core_->executor->CreateView(*v, ObjectKind::ShaderResourceView, 0, 1);
  return Hand(v, view);
}

HRESULT Device::CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** view) {
  const char* call = "CreateRenderTargetView";
  if (view) *view = nullptr;
  if (!resource) return recorder::Refuse(call, "no resource", E_INVALIDARG);
  const ResourceShape r = ShapeOfResource(resource);
  RenderTargetViewDesc d = desc ? *desc : RenderTargetViewDesc{r.format, WholeDimension(r), 0, 0, ~0u};
  std::string reason;
  // A 3D target keeps these values: its resource has a single array slice, so the view is listed
  // as covering the whole level.
  uint32_t firstSlice = 0, slices = 1;
  // DimensionFits accepts cube views of a cube texture, so targets need this extra test. The faces
  // of a cube are drawn to through a 2D array view.
  const bool cube = d.viewDimension == ViewDimension::TextureCube || d.viewDimension == ViewDimension::TextureCubeArray;
  if (!(r.bind & BIND_RENDER_TARGET)) reason = "the resource is not bound as render target";
  else if (!ViewFormatFits(r.format, d.format) || !IsColorEncodable(d.format))
    reason = "format " + Str(static_cast<uint32_t>(d.format)) + " does not fit the resource's " +
             Str(static_cast<uint32_t>(r.format));
  else if (cube || !DimensionFits(d.viewDimension, r)) reason = "the view dimension does not fit the resource";
  else if (d.mipSlice >= r.mips) reason = "mip slice beyond the resource";
  else if (d.viewDimension != ViewDimension::Texture3D)
    reason = SliceRange(d.viewDimension, r, d.firstArraySlice, d.arraySize, firstSlice, slices);
  if (!reason.empty()) return recorder::Refuse(call, reason, E_INVALIDARG);
  if (ShouldFail(Fault::View)) return recorder::Refuse(call, "failure injected", E_OUTOFMEMORY);
  auto* v = new RenderTargetView(this, resource, d);
  Describe(*v, d.viewDimension, d.format, d.mipSlice, 1, firstSlice, slices);
  if (core_->executor) {
    // A 3D target's slices are depth slices of its level.
    const uint32_t levelDepth = std::max(1u, r.depth >> d.mipSlice);
    const uint32_t first = std::min(d.firstArraySlice, levelDepth - 1);
    core_->executor->CreateView(*v, ObjectKind::RenderTargetView, first, std::min(d.arraySize, levelDepth - first));
  }
  return Hand(v, view);
}

HRESULT Device::CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** view) {
  const char* call = "CreateDepthStencilView";
  if (view) *view = nullptr;
  if (!resource) return recorder::Refuse(call, "no resource", E_INVALIDARG);
  const ResourceShape r = ShapeOfResource(resource);
  DepthStencilViewDesc d = desc ? *desc : DepthStencilViewDesc{r.format, WholeDimension(r), 0, 0, 0, ~0u};
  std::string reason;
  uint32_t firstSlice = 0, slices = 1;
  // The view has to name a real depth format, so a typeless texture needs a desc, with D32_FLOAT
  // for R32_TYPELESS, for instance.
  if (!(r.bind & BIND_DEPTH_STENCIL)) reason = "the resource is not bound as depth-stencil";
  else if (!ViewFormatFits(r.format, d.format) || !IsDepthFormat(d.format))
    reason = "format " + Str(static_cast<uint32_t>(d.format)) + " does not fit the resource's " +
             Str(static_cast<uint32_t>(r.format));
  else if (d.viewDimension == ViewDimension::Texture3D || d.viewDimension == ViewDimension::TextureCube ||
           d.viewDimension == ViewDimension::TextureCubeArray || !DimensionFits(d.viewDimension, r))
    reason = "the view dimension does not fit the resource";
  else if (d.mipSlice >= r.mips) reason = "mip slice beyond the resource";
  else reason = SliceRange(d.viewDimension, r, d.firstArraySlice, d.arraySize, firstSlice, slices);
  if (!reason.empty()) return recorder::Refuse(call, reason, E_INVALIDARG);
  if (ShouldFail(Fault::View)) return recorder::Refuse(call, "failure injected", E_OUTOFMEMORY);
  auto* v = new DepthStencilView(this, resource, d);
  Describe(*v, d.viewDimension, d.format, d.mipSlice, 1, firstSlice, slices);
  if (core_->executor) core_->executor->CreateView(*v, ObjectKind::DepthStencilView, 0, 1);
  return Hand(v, view);
}

// --- states ---
template <typename T, typename Desc>
HRESULT Device::CreateState(const char* call, const Desc* desc, T** state) {
  if (state) *state = nullptr;
  if (!desc) return recorder::Refuse(call, "no desc", E_INVALIDARG);
  if (const std::string reason = CheckDesc(*desc); !reason.empty()) return recorder::Refuse(call, reason, E_INVALIDARG);
  // Returns before the search, the limit and the injected failure, so a call without an out learns
  // only whether the desc is valid.
  if (!state) return S_FALSE;  // validation only
  // Held from the search to the push, so two threads that ask for the same desc get one object.
  // Nothing done under it may destroy a device child, whose destructor takes the same mutex.
  std::lock_guard lock(core_->mutex);
  size_t sameKind = 0;
  for (Object* o : core_->states) {
    // The list mixes all kinds of state; the cast picks those of kind T, and only they count
    // towards the limit.
    auto* existing = dynamic_cast<T*>(o);
    if (!existing) continue;
    ++sameKind;
    // A match returns before the limit is tested, so a desc already in use still succeeds when
    // 4096 states are alive.
    if (existing->desc() == *desc) {
      existing->AddRef();
      return Hand(existing, state);
    }
  }
  if (sameKind >= kMaxUniqueStates)
    return recorder::Refuse(call, "4096 unique states", D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS);
  if (ShouldFail(Fault::State)) return recorder::Refuse(call, "failure injected", E_OUTOFMEMORY);
  auto* s = new T(this, *desc);
  // The list takes no reference, or states would never die; ~DeviceChild removes the entry.
  core_->states.push_back(s);
  if constexpr (std::is_same_v<T, SamplerState>)
    if (core_->executor) core_->executor->CreateSampler(*s);
  return Hand(s, state);
}

HRESULT Device::CreateSamplerState(const SamplerDesc* desc, SamplerState** state) {
  return CreateState("CreateSamplerState", desc, state);
}
HRESULT Device::CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** state) {
  return CreateState("CreateRasterizerState", desc, state);
}
HRESULT Device::CreateBlendState(const BlendDesc* desc, BlendState** state) {
  return CreateState("CreateBlendState", desc, state);
}
HRESULT Device::CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** state) {
  return CreateState("CreateDepthStencilState", desc, state);
}

// --- input layouts and shaders ---
HRESULT Device::CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* bytecode, size_t size,
                                  InputLayout** layout) {
  const char* call = "CreateInputLayout";
  if (layout) *layout = nullptr;
  const std::optional<Bytecode> code = ReadBytecode(bytecode, size);
  // The bytecode serves only to check the elements against the shader's inputs; the layout does
  // not keep it.
  if (!code || code->stage != Stage::Vertex) return recorder::Refuse(call, "not vertex shader bytecode", E_INVALIDARG);
  // An empty list is accepted, with or without a pointer, and suits a shader that reads no inputs.
  if (count > kMaxInputElements || (count > 0 && !elements)) return recorder::Refuse(call, "bad element list", E_INVALIDARG);
  std::vector<InputLayout::Element> kept;
  // For each slot, the byte just past the element placed there last, which is where an appended
  // element goes.
  std::array<uint32_t, kVertexBufferSlots> next{};
  for (uint32_t i = 0; i < count; ++i) {
    const InputElementDesc& e = elements[i];
    const std::string at = "element " + Str(i) + ": ";
    if (!e.semanticName || !*e.semanticName) return recorder::Refuse(call, at + "no semantic", E_INVALIDARG);
    if (!IsColorEncodable(e.format)) return recorder::Refuse(call, at + "not a vertex format", E_INVALIDARG);
    if (e.inputSlot >= kVertexBufferSlots) return recorder::Refuse(call, at + "slot above 31", E_INVALIDARG);
    // A per-vertex element must have a step rate of 0, while a per-instance one may have any. Any
    // other class is refused.
    if (e.inputSlotClass == InputClassification::PerVertexData ? e.instanceDataStepRate != 0
                                                              : e.inputSlotClass != InputClassification::PerInstanceData)
      return recorder::Refuse(call, at + "bad classification or step rate", E_INVALIDARG);
    Semantic semantic = SplitSemantic(e.semanticName);
    // The index split off the name and the one in the desc add up, so 1 in the name and 2 in the
    // desc make 3. Both the duplicate test and the match with the shader use the sum.
    semantic.index += e.semanticIndex;
    for (const auto& other : kept)
      if (other.semantic == semantic) return recorder::Refuse(call, at + "semantic given twice", E_INVALIDARG);
    const uint32_t bytes = BitsPerPixel(e.format) / 8;
    // Appended elements of 12, 8 and 4 bytes in one slot land at 0, 12 and 20. An explicit offset
    // also moves the point where the next append in that slot starts.
    const uint32_t offset = e.alignedByteOffset == APPEND_ALIGNED_ELEMENT ? next[e.inputSlot] : e.alignedByteOffset;
    next[e.inputSlot] = offset + bytes;
    kept.push_back({semantic, e.format, e.inputSlot, offset, bytes, e.inputSlotClass, e.instanceDataStepRate});
  }
  // Every input of the shader needs an element, but elements that the shader does not read are
  // allowed.
  for (const Semantic& input : code->inputs) {
    const bool found = std::any_of(kept.begin(), kept.end(), [&](const auto& e) { return e.semantic == input; });
    if (!found)
      return recorder::Refuse(call, "the vertex shader " + code->entry + " reads " + input.name + Str(input.index) +
                                        ", which the layout lacks",
                              E_INVALIDARG);
  }
  if (ShouldFail(Fault::InputLayout)) return recorder::Refuse(call, "failure injected", E_OUTOFMEMORY);
  return Hand(new InputLayout(this, std::move(kept)), layout);
}

template <typename T>
HRESULT Device::CreateShader(const char* call, Stage stage, const void* bytecode, size_t size, void* classLinkage,
                             T** shader) {
  if (shader) *shader = nullptr;
  if (classLinkage) return recorder::Refuse(call, "class linkage is not offered", E_INVALIDARG);
  const std::optional<Bytecode> code = ReadBytecode(bytecode, size);
  if (!code) return recorder::Refuse(call, "not shader bytecode", E_INVALIDARG);
  // The object type T is fixed by the caller, so without this test pixel bytecode could end up in
  // a VertexShader object.
  if (code->stage != stage)
    return recorder::Refuse(call, std::string("bytecode of a ") + StageName(code->stage) + " shader", E_INVALIDARG);
  if (ShouldFail(Fault::Shader)) return recorder::Refuse(call, "failure injected", E_OUTOFMEMORY);
  auto* made = new T(this, *code);
  if (core_->executor) core_->executor->CreateShader(*made);
  return Hand(made, shader);
}

HRESULT Device::CreateVertexShader(const void* bytecode, size_t size, void* linkage, VertexShader** shader) {
  return CreateShader(CreateCall(Stage::Vertex), Stage::Vertex, bytecode, size, linkage, shader);
}
HRESULT Device::CreatePixelShader(const void* bytecode, size_t size, void* linkage, PixelShader** shader) {
  return CreateShader(CreateCall(Stage::Pixel), Stage::Pixel, bytecode, size, linkage, shader);
}
HRESULT Device::CreateHullShader(const void* bytecode, size_t size, void* linkage, HullShader** shader) {
  return CreateShader(CreateCall(Stage::Hull), Stage::Hull, bytecode, size, linkage, shader);
}
HRESULT Device::CreateDomainShader(const void* bytecode, size_t size, void* linkage, DomainShader** shader) {
  return CreateShader(CreateCall(Stage::Domain), Stage::Domain, bytecode, size, linkage, shader);
}
HRESULT Device::CreateGeometryShader(const void* bytecode, size_t size, void* linkage, GeometryShader** shader) {
  return CreateShader(CreateCall(Stage::Geometry), Stage::Geometry, bytecode, size, linkage, shader);
}

// --- device and swap chain creation ---
HRESULT Device::CreateSwapChain(const SwapChainDesc& desc, SwapChain** swapChain) {
  const char* call = "CreateSwapChain";
  SwapChainDesc d = desc;
  os::Rect client{};
  // A live window is required even if the desc gives both sizes.
  if (!d.outputWindow || !os::IsWindow(d.outputWindow) || !os::GetClientRect(d.outputWindow, client))
    return recorder::Refuse(call, "no output window", DXGI_ERROR_INVALID_CALL);
  // Each side that is 0 is taken from the client area by itself, so a given height of 600 stays
  // beside a width of 0. An empty client area leaves 0, which is refused below.
  if (d.bufferDesc.width == 0) d.bufferDesc.width = static_cast<uint32_t>(std::max(0, client.right - client.left));
  if (d.bufferDesc.height == 0) d.bufferDesc.height = static_cast<uint32_t>(std::max(0, client.bottom - client.top));
  std::string reason;
  if (d.bufferCount < 1 || d.bufferCount > 16) reason = "buffer count " + Str(d.bufferCount);
  if (!IsDisplayFormat(d.bufferDesc.format)) reason = "not a display format";
  if (d.sampleDesc.count != 1 || d.sampleDesc.quality != 0) reason = "multisampling is not offered";
  if (d.swapEffect != SwapEffect::Discard && d.swapEffect != SwapEffect::Sequential) reason = "unknown swap effect";
  if (d.bufferDesc.width == 0 || d.bufferDesc.height == 0 || d.bufferDesc.width > MaxTextureDimension(level_) ||
      d.bufferDesc.height > MaxTextureDimension(level_))
    reason = "buffer size " + Str(d.bufferDesc.width) + " x " + Str(d.bufferDesc.height);
  if (!reason.empty()) return recorder::Refuse(call, reason, DXGI_ERROR_INVALID_CALL);
  if (!d.windowed && adapter_->config().outputs.empty())
    return recorder::Refuse(call, "full screen without an output", DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  // One texture serves as back buffer whatever the buffer count says; the count is checked and
  // handed on in the desc.
  Texture2DDesc back;
  back.width = d.bufferDesc.width;
  back.height = d.bufferDesc.height;
  back.format = d.bufferDesc.format;
  back.bindFlags = BIND_RENDER_TARGET | (d.bufferUsage & USAGE_SHADER_INPUT ? BIND_SHADER_RESOURCE : 0);
  // Made without CreateTexture, so neither its checks nor its injected failures apply. The format
  // has to be set by hand before Allocate, which sizes the memory from it.
  auto* buffer = new Texture2D(this, back);
  buffer->bindFlags_ = back.bindFlags;
  buffer->format_ = back.format;
  Allocate(*buffer, back.width, back.height, 1, nullptr);
  *swapChain = new SwapChain(this, d, buffer);
  return S_OK;
}

// The outs for objects are cleared first, so they are null after a failure. The unnamed argument
// is ignored.
HRESULT CreateDeviceAndSwapChain(Adapter* adapter, DriverType driverType, uint32_t, const FeatureLevel* levels,
                                 uint32_t levelCount, const SwapChainDesc* desc, SwapChain** swapChain,
                                 Device** device, FeatureLevel* obtained, DeviceContext** context) {
  const char* call = "CreateDeviceAndSwapChain";
  if (swapChain) *swapChain = nullptr;
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  // As in Direct3D 11, an explicit adapter goes with driver type unknown; without one, only
  // hardware is accepted here.
  if (adapter ? driverType != DriverType::Unknown : driverType != DriverType::Hardware)
    return recorder::Refuse(call, "an adapter needs driver type unknown, no adapter hardware", E_INVALIDARG);
  if ((levels && levelCount == 0) || (swapChain && !desc))
    return recorder::Refuse(call, "bad feature levels or no swap chain desc", E_INVALIDARG);
  Factory* factory = nullptr;
  if (FAILED(CreateDXGIFactory1(&factory))) return E_FAIL;
  const bool knows11_1 = factory->runtimeKnowsLevel11_1();
  Adapter* firstAdapter = nullptr;  // ours to release; the device holds a reference of its own
  if (!adapter) factory->EnumAdapters(0, &firstAdapter);
  factory->Release();
  // Gives the enumerated adapter back on each of the return paths below. For an adapter passed in
  // by the caller it holds null, as that reference is not ours.
  struct Releaser {
    Adapter* held;
    ~Releaser() { ReleaseAndNull(held); }
  } release{firstAdapter};
  if (!adapter) adapter = firstAdapter;
  if (!adapter) return recorder::Refuse(call, "no adapter", DXGI_ERROR_UNSUPPORTED);

  // Level 11_1 is left out, so a caller has to list it to get it.
  static constexpr FeatureLevel kDefaultLevels[] = {FeatureLevel::Level_11_0, FeatureLevel::Level_10_1,
                                                    FeatureLevel::Level_10_0, FeatureLevel::Level_9_3,
                                                    FeatureLevel::Level_9_2, FeatureLevel::Level_9_1};
  if (!levels) {
    levels = kDefaultLevels;
    levelCount = static_cast<uint32_t>(std::size(kDefaultLevels));
  }
  const FeatureLevel* end = levels + levelCount;
  // Refuses the whole list even when it also holds lower levels, so a caller has to try again
  // without 11_1.
  if (!knows11_1 && std::find(levels, end, FeatureLevel::Level_11_1) != end)
    return recorder::Refuse(call, "the runtime does not know feature level 11_1", E_INVALIDARG);
  // Takes the first level in the caller's order that the adapter reaches, not the highest: 10_0
  // listed before 11_0 gives 10_0.
  const FeatureLevel* level = std::find_if(levels, end, [&](FeatureLevel l) { return l <= adapter->config().maxFeatureLevel; });
  if (level == end) return recorder::Refuse(call, "no listed feature level is supported", DXGI_ERROR_UNSUPPORTED);
  if (ShouldFail(Fault::Device)) return recorder::Refuse(call, "failure injected", E_FAIL);

  auto* created = new Device(adapter, *level);
  if (swapChain) {
    // The device holds only its creation reference for us at this point, so one Release undoes the
    // call before any other out is written.
    if (const HRESULT hr = created->CreateSwapChain(*desc, swapChain); FAILED(hr)) {
      created->Release();
      return hr;
    }
  }
  if (obtained) *obtained = *level;
  // Comes before the creation reference is given up below: a caller that asks only for the context
  // then still holds the device through it.
  if (context) created->GetImmediateContext(context);
  if (device) *device = created;
  else created->Release();
  return S_OK;
}

}  // namespace gpu
