#pragma once
// What the executor reads from a shader's SPIR-V module: the descriptors it
// really uses (set, binding, kind, image shape) and where its vertex inputs
// live, and the module made ready for a driver (the HLSL-only decorations
// that only the input-layout check needs taken out).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/bytecode.h"
#include "platform/gpu/reflection.h"  // the register convention: DescriptorSetOf, RegisterAt

namespace gpu {

enum class DescriptorKind { UniformBuffer, SampledImage, Sampler, Other };
enum class ImageShape { None, Tex1D, Tex1DArray, Tex2D, Tex2DArray, Cube, CubeArray, Tex3D, Buffer };

struct DescriptorBinding {
  uint32_t set = 0, binding = 0;
  uint32_t count = 1;  // array elements, each the next register
  DescriptorKind kind = DescriptorKind::Other;
  ImageShape shape = ImageShape::None;  // sampled images
  bool operator==(const DescriptorBinding&) const = default;
};
// The descriptors of the module's entry point, in set and binding order.
std::vector<DescriptorBinding> ReflectDescriptors(const std::vector<uint32_t>& spirv);

struct InputLocation {
  Semantic semantic;
  uint32_t location = 0;
};
// The vertex shader's inputs with their locations (system values left out).
std::vector<InputLocation> ReflectInputLocations(const std::vector<uint32_t>& spirv);

// The textures each sampler samples in the module, as (texture binding,
// sampler binding) pairs of the same set.
struct SamplerPair {
  uint32_t texture = 0, sampler = 0;
  bool operator==(const SamplerPair&) const = default;
};
std::vector<SamplerPair> ReflectSamplerPairs(const std::vector<uint32_t>& spirv);

// The name of the module's first entry point.
std::string ReflectEntryName(const std::vector<uint32_t>& spirv);

// The module without the SPV_GOOGLE extensions and their string decorations,
// which a driver need not offer.
std::vector<uint32_t> DriverModule(const std::vector<uint32_t>& spirv);

}  // namespace gpu
