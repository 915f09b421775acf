#pragma once
// What a SPIR-V module of ours declares: the vertex inputs by semantic, and
// the resources it uses with their descriptor set, binding and (constant
// buffers) members. Direct3D's registers reach SPIR-V by one convention,
// which the shader compiler applies and the executor's pipeline layouts
// follow: one descriptor set per stage (vertex 0, hull 1, domain 2,
// geometry 3, pixel 4), and within a set b<n> at binding n, t<n> at 16 + n,
// s<n> at 144 + n and u<n> at 160 + n. Modules come from cache files too, so
// a broken one reads as far as it is sound and no further.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/types.h"

namespace gpu {

// A vertex input of a shader: its semantic name (upper case) and index.
struct Semantic {
  std::string name;
  uint32_t index = 0;
  bool operator==(const Semantic&) const = default;
};
// The inputs the vertex shader reads from vertex buffers (system values
// such as SV_VertexID left out), from the SPIR-V module's semantics.
std::vector<Semantic> VertexInputs(const std::vector<uint32_t>& spirv);
// "TEXCOORD3" -> {"TEXCOORD", 3}, upper-cased.
Semantic SplitSemantic(std::string_view semantic);

// Direct3D's register classes: b, t, s and u.
enum class RegisterClass : uint8_t { ConstantBuffer, Texture, Sampler, Uav };
constexpr int kRegisterClassCount = 4;
const char* RegisterClassName(RegisterClass kind);  // "b", "t", "s", "u"

uint32_t DescriptorSetOf(Stage stage);
// The binding of register `reg` of a class.
uint32_t BindingOf(RegisterClass kind, uint32_t reg);
// The class and register a binding stands for; nothing past the u range.
struct Register {
  RegisterClass kind;
  uint32_t index;
  bool operator==(const Register&) const = default;
};
std::optional<Register> RegisterAt(uint32_t binding);

constexpr uint32_t kNoBinding = 0xFFFFFFFFu;

// A member of a constant buffer: its byte offset and the bytes it spans (an
// array or matrix ends with its last element, as Direct3D packs them).
// Members of a nested structure follow it as "outer.inner", at offsets from
// the buffer's start (the first element's, for an array of structures).
struct BufferMember {
  std::string name;
  uint32_t offset = 0, size = 0;
  bool operator==(const BufferMember&) const = default;
};

struct ShaderResource {
  RegisterClass kind = RegisterClass::ConstantBuffer;
  std::string name;  // the cbuffer's name, else the variable's
  uint32_t set = kNoBinding, binding = kNoBinding;
  uint32_t bytes = 0;  // constant buffers: the block's size rounded up to 16
  std::vector<BufferMember> members;  // constant buffers only
};
// The module's resources in declaration order; a texture read both plainly
// and by comparison (two variables at one binding) comes once.
std::vector<ShaderResource> ShaderResources(const std::vector<uint32_t>& spirv);

// Where a variable's descriptor set and binding are written in a module:
// the word index of each decoration's literal, for a compiler that mends
// them.
struct DescriptorDecoration {
  uint32_t id = 0;
  std::string name;
  size_t setWord = 0, bindingWord = 0;
};
// The variables that carry both decorations, in id order.
std::vector<DescriptorDecoration> DescriptorDecorations(const std::vector<uint32_t>& spirv);

}  // namespace gpu
