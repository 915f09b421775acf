#pragma once
// The shader bytecode the device accepts: SPIR-V behind a small header that
// names the stage, the profile and the entry point, then the input
// signature. The shader compiler writes it; the device reads it back and
// refuses anything else.
//
//   offset      size  field
//   0           4     magic "THSB"
//   4           4     uint32 stage (Stage)
//   8           16    profile, NUL-padded ("vs_5_0")
//   24          64    entry point, NUL-padded
//   88          4     uint32 N: SPIR-V words that follow
//   92          4N    the SPIR-V module
//   92 + 4N     4     uint32 K: signature elements that follow (0 but for vertex shaders)
//   96 + 4N     36K   each: semantic name, NUL-padded (32), uint32 semantic index
//
// The signature holds every vertex input the entry point declares, as
// Direct3D's does: the optimised module keeps only those it reads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/reflection.h"  // what a module declares
#include "platform/gpu/types.h"

namespace gpu {

constexpr size_t kBytecodeHeaderBytes = 92;
constexpr size_t kMaxProfileChars = 15;
constexpr size_t kMaxEntryChars = 63;
constexpr size_t kMaxSemanticChars = 31;

struct Bytecode {
  Stage stage = Stage::Vertex;
  std::string profile;
  std::string entry;
  std::vector<uint32_t> spirv;
  std::vector<Semantic> inputs;  // the input signature
};

// The bytes of a shader; empty when the profile, the entry point or a
// semantic is too long for its field.
std::vector<uint8_t> WriteBytecode(const Bytecode& code);
// Nothing when the bytes are not our bytecode (wrong magic, stage or size,
// no SPIR-V module behind the header, or a broken signature).
std::optional<Bytecode> ReadBytecode(const void* bytes, size_t size);

}  // namespace gpu
