// Shader bytecode comes from cache files and the renderer's container, so
// the device reads it as untrusted bytes: the header, then what the SPIR-V
// module declares (vertex inputs, resources and constant-buffer members, and
// where its descriptor decorations lie).
#include <cstddef>
#include <cstdint>

#include "platform/gpu/bytecode.h"
#include "platform/gpu/reflection.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Reflect(const std::vector<uint32_t>& spirv) {
  gpu::VertexInputs(spirv);
  gpu::ShaderResources(spirv);
  for (const gpu::DescriptorDecoration& d : gpu::DescriptorDecorations(spirv))
    if (d.setWord >= spirv.size() || d.bindingWord >= spirv.size()) __builtin_trap();  // the words must be in the module
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  if (const auto code = gpu::ReadBytecode(data, size)) Reflect(code->spirv);
  // The module reader on its own, for inputs that are not behind a header.
  std::vector<uint32_t> words(size / 4);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = uint32_t{data[4 * i]} | uint32_t{data[4 * i + 1]} << 8 | uint32_t{data[4 * i + 2]} << 16 |
               uint32_t{data[4 * i + 3]} << 24;
  Reflect(words);
  return 0;
}
