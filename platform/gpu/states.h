/*
 * Describes pipeline states and vertex input elements, and defines the device children built from
 * them. Each state description is a plain value with usable defaults and a memberwise ==, by which
 * an equal one can be recognised; State<Desc, K> keeps a copy of it under its object kind. The
 * constructors are closed to outside callers, so Device makes the objects as a friend, and
 * exec::Executor reaches the GPU backing of states and shaders the same way. Layouts and shaders
 * show their contents through const accessors.
 */
#pragma once
// Pipeline state objects, input layouts and shaders. Creating a state with
// the description of one that is alive returns that object again with one
// more reference, as Direct3D 11 does.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/bytecode.h"
#include "platform/gpu/formats.h"
#include "platform/gpu/resources.h"

namespace gpu {

// The values are bit sets: 0x01 linear mip, 0x04 linear mag, 0x10 linear min, 0x40 anisotropic,
// 0x80 comparison. So MinLinearMagPointMipLinear is 0x10 | 0x01 = 0x11, and ComparisonAnisotropic
// is 0x80 | 0x55 = 0xD5.
enum class Filter : uint32_t {
  MinMagMipPoint = 0x00, MinMagPointMipLinear = 0x01, MinPointMagLinearMipPoint = 0x04,
  MinPointMagMipLinear = 0x05, MinLinearMagMipPoint = 0x10, MinLinearMagPointMipLinear = 0x11,
  MinMagLinearMipPoint = 0x14, MinMagMipLinear = 0x15, Anisotropic = 0x55,
  ComparisonMinMagMipPoint = 0x80, ComparisonMinMagPointMipLinear = 0x81,
  ComparisonMinPointMagLinearMipPoint = 0x84, ComparisonMinPointMagMipLinear = 0x85,
  ComparisonMinLinearMagMipPoint = 0x90, ComparisonMinLinearMagPointMipLinear = 0x91,
  ComparisonMinMagLinearMipPoint = 0x94, ComparisonMinMagMipLinear = 0x95, ComparisonAnisotropic = 0xD5,
};
enum class AddressMode : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class Comparison : uint32_t {
  Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8,
};

struct SamplerDesc {
  Filter filter = Filter::MinMagMipLinear;
  AddressMode addressU = AddressMode::Clamp, addressV = AddressMode::Clamp, addressW = AddressMode::Clamp;
  float mipLODBias = 0;
  uint32_t maxAnisotropy = 1;  // 1..16 for the anisotropic filters; 0..16 accepted for the others
  Comparison comparisonFunc = Comparison::Never;
  std::array<float, 4> borderColor{};
  // The upper limit is the largest finite float, so by default no mip level is cut off.
  float minLOD = 0, maxLOD = 3.402823466e+38f;
  // Floats compare by value: a description holding a NaN is unequal even to its own copy, while
  // 0.0 and -0.0 count as equal.
  bool operator==(const SamplerDesc&) const = default;
};

enum class FillMode : uint32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : uint32_t { None = 1, Front = 2, Back = 3 };

struct RasterizerDesc {
  FillMode fillMode = FillMode::Solid;
  CullMode cullMode = CullMode::Back;
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0, slopeScaledDepthBias = 0;
  bool depthClipEnable = true, scissorEnable = false, multisampleEnable = false, antialiasedLineEnable = false;
  bool operator==(const RasterizerDesc&) const = default;
};

// Direct3D 11 leaves 12 and 13 unassigned, so a range check from 1 to 15 is not enough to validate
// a raw number.
enum class Blend : uint32_t {
  Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6, DestAlpha = 7,
  InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11, BlendFactor = 14, InvBlendFactor = 15,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
constexpr uint8_t COLOR_WRITE_ENABLE_ALL = 0xF;

// With the default factors the result is source * 1 + destination * 0, so the source replaces the
// target even when blending is switched on.
struct RenderTargetBlendDesc {
  bool blendEnable = false;
  Blend srcBlend = Blend::One, destBlend = Blend::Zero;
  BlendOp blendOp = BlendOp::Add;
  Blend srcBlendAlpha = Blend::One, destBlendAlpha = Blend::Zero;
  BlendOp blendOpAlpha = BlendOp::Add;
  uint8_t renderTargetWriteMask = COLOR_WRITE_ENABLE_ALL;
  bool operator==(const RenderTargetBlendDesc&) const = default;
};

// Without independentBlendEnable Direct3D 11 applies renderTarget[0] to all targets, yet == still
// compares all the entries; two descriptions that differ only in renderTarget[3] are unequal.
struct BlendDesc {
  bool alphaToCoverageEnable = false, independentBlendEnable = false;
  std::array<RenderTargetBlendDesc, kRenderTargetSlots> renderTarget{};
  bool operator==(const BlendDesc&) const = default;
};

enum class DepthWriteMask : uint32_t { Zero = 0, All = 1 };
enum class StencilOp : uint32_t {
  Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6, Incr = 7, Decr = 8,
};

// By default the stencil test passes and leaves the stored value as it was.
struct DepthStencilOpDesc {
  StencilOp stencilFailOp = StencilOp::Keep, stencilDepthFailOp = StencilOp::Keep, stencilPassOp = StencilOp::Keep;
  Comparison stencilFunc = Comparison::Always;
  bool operator==(const DepthStencilOpDesc&) const = default;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  DepthWriteMask depthWriteMask = DepthWriteMask::All;
  Comparison depthFunc = Comparison::Less;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
  DepthStencilOpDesc frontFace, backFace;
  bool operator==(const DepthStencilDesc&) const = default;
};

// K makes states of different kinds distinct types and is also handed to DeviceChild, so the
// run-time kind agrees with the static type. No public member changes the description after
// construction.
template <typename Desc, ObjectKind K>
class State : public DeviceChild {
 public:
  // Copies through the pointer unchecked, so desc must point to a description.
  void GetDesc(Desc* desc) const { *desc = desc_; }
  const Desc& desc() const { return desc_; }

 private:
  friend class Device;
  friend class exec::Executor;
  State(Device* device, const Desc& desc) : DeviceChild(K, device), desc_(desc) {}
  Desc desc_;
  exec::BackingPtr gpu_;  // samplers: the Vulkan sampler in execute mode
};
using SamplerState = State<SamplerDesc, ObjectKind::SamplerState>;
using RasterizerState = State<RasterizerDesc, ObjectKind::RasterizerState>;
using BlendState = State<BlendDesc, ObjectKind::BlendState>;
using DepthStencilState = State<DepthStencilDesc, ObjectKind::DepthStencilState>;

enum class InputClassification : uint32_t { PerVertexData = 0, PerInstanceData = 1 };
// A marker rather than an offset: after a 12-byte element at offset 0 of the same slot, it
// resolves to 12.
constexpr uint32_t APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;

struct InputElementDesc {
  // A borrowed pointer: the text must stay readable while the layout is made. The layout's own
  // Element holds a Semantic instead.
  const char* semanticName = nullptr;
  uint32_t semanticIndex = 0;
  Format format = Format::UNKNOWN;
  uint32_t inputSlot = 0;
  uint32_t alignedByteOffset = 0;  // APPEND_ALIGNED_ELEMENT: right after the slot's previous element
  InputClassification inputSlotClass = InputClassification::PerVertexData;
  // Instances drawn before the element advances; Direct3D 11 wants 0 for per-vertex data.
  uint32_t instanceDataStepRate = 0;
};

class InputLayout : public DeviceChild {
 public:
  // An element as the layout keeps it: semantic upper-cased, offset resolved.
  struct Element {
    Semantic semantic;
    Format format;
    // The offset is final here, so APPEND_ALIGNED_ELEMENT has already been replaced by a byte
    // position.
    uint32_t slot, offset, bytes;
    InputClassification classification;
    uint32_t stepRate;
  };
  const std::vector<Element>& elements() const { return elements_; }

 private:
  friend class Device;
  InputLayout(Device* device, std::vector<Element> elements);
  std::vector<Element> elements_;
};

// A shader of one stage, made from our bytecode; it keeps the SPIR-V
// module and what the module declares.
class Shader : public DeviceChild {
 public:
  Stage stage() const { return stage_; }
  const std::string& entry() const { return entry_; }
  const std::string& profile() const { return profile_; }
  const std::vector<uint32_t>& spirv() const { return spirv_; }
  const std::vector<Semantic>& inputs() const { return inputs_; }  // vertex shaders only
  const std::vector<ShaderResource>& resources() const { return resources_; }

 protected:
  Shader(ObjectKind kind, Device* device, const Bytecode& code);

 private:
  friend class Device;
  friend class exec::Executor;
  // It has no default value, so the constructor must set it before stage() is read.
  Stage stage_;
  std::string entry_, profile_;
  std::vector<uint32_t> spirv_;
  std::vector<Semantic> inputs_;
  std::vector<ShaderResource> resources_;
  exec::BackingPtr gpu_;  // the Vulkan shader module in execute mode
};

// Each pair of S and K is a type of its own, so a pixel shader cannot be passed where a vertex
// shader is expected.
template <Stage S, ObjectKind K>
class StageShader : public Shader {
 private:
  friend class Device;
  StageShader(Device* device, const Bytecode& code) : Shader(K, device, code) {}
};
using VertexShader = StageShader<Stage::Vertex, ObjectKind::VertexShader>;
using PixelShader = StageShader<Stage::Pixel, ObjectKind::PixelShader>;
using HullShader = StageShader<Stage::Hull, ObjectKind::HullShader>;
using DomainShader = StageShader<Stage::Domain, ObjectKind::DomainShader>;
using GeometryShader = StageShader<Stage::Geometry, ObjectKind::GeometryShader>;

}  // namespace gpu
