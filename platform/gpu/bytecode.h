#pragma once
// The shader bytecode the device accepts: SPIR-V behind a small header that
// names the stage, the profile and the entry point. The shader compiler
// writes it; the device reads it back and refuses anything else.
//
//   offset  size  field
//   0       4     magic "THSB"
//   4       4     uint32 stage (Stage)
//   8       16    profile, NUL-padded ("vs_5_0")
//   24      64    entry point, NUL-padded
//   88      4     uint32 N: SPIR-V words that follow
//   92      4N    the SPIR-V module
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/types.h"

namespace gpu {

constexpr size_t kBytecodeHeaderBytes = 92;
constexpr size_t kMaxProfileChars = 15;
constexpr size_t kMaxEntryChars = 63;

struct Bytecode {
  Stage stage = Stage::Vertex;
  std::string profile;
  std::string entry;
  std::vector<uint32_t> spirv;
};

// The bytes of a shader; empty when the profile or the entry point is too
// long for the header.
std::vector<uint8_t> WriteBytecode(const Bytecode& code);
// Nothing when the bytes are not our bytecode (wrong magic, stage or size,
// or no SPIR-V module behind the header).
std::optional<Bytecode> ReadBytecode(const void* bytes, size_t size);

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

}  // namespace gpu
