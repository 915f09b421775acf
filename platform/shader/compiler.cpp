#include "platform/shader/compiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/bytecode.h"
#include "platform/gpu/reflection.h"
#include "platform/os/files.h"

namespace shader {
namespace {

struct Profile {
  const char* name;
  gpu::Stage stage;
  EShLanguage language;
};
constexpr Profile kProfiles[] = {
    {"vs_5_0", gpu::Stage::Vertex, EShLangVertex},     {"ps_5_0", gpu::Stage::Pixel, EShLangFragment},
    {"hs_5_0", gpu::Stage::Hull, EShLangTessControl}, {"ds_5_0", gpu::Stage::Domain, EShLangTessEvaluation},
    {"gs_5_0", gpu::Stage::Geometry, EShLangGeometry},
};

// glslang links without complaint when the entry point is missing, but says so.
constexpr const char* kNoEntryWarning = "Entry point not found";

std::optional<std::string> ReadSource(std::string_view path) {
  std::FILE* file = os::OpenFile(path, "rb");
  if (!file) return std::nullopt;
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  return text;
}

// Puts `bytes` into a new blob in *out; false when the blob cannot be made.
bool ToBlob(const void* bytes, size_t size, Blob** out) {
  if (FAILED(CreateBlob(size, out))) return false;
  std::memcpy((*out)->GetBufferPointer(), bytes, size);
  return true;
}

void SetMessage(const std::string& text, Blob** errors) {
  if (errors && !text.empty()) ToBlob(text.c_str(), text.size() + 1, errors);
}

// Every vertex input the entry point declares, read or not: the module as
// written, before the optimiser drops what it never reads.
std::vector<gpu::Semantic> DeclaredInputs(const glslang::TIntermediate& intermediate) {
  std::vector<uint32_t> spirv;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(intermediate, spirv, &logger);
  return gpu::VertexInputs(spirv);
}

// What SPIRV-Tools' validator finds wrong with a module for Vulkan 1.1,
// empty when nothing: a driver given such a module may fail in any way, so
// the compile fails instead.
std::string ValidationErrors(const std::vector<uint32_t>& spirv) {
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
  std::string messages;
  tools.SetMessageConsumer([&messages](spv_message_level_t, const char*, const spv_position_t&, const char* text) {
    messages += text;
  });
  return tools.Validate(spirv) ? std::string() : messages.empty() ? "invalid module" : messages;
}

// glslang reads a texture sampled both plainly and by comparison through
// two variables, and maps the registers of the comparison one only: the
// plain one keeps its register as its binding, in set 0. Both go where the
// mapped one went.
void JoinSplitTextures(std::vector<uint32_t>& spirv, uint32_t stageSet) {
  const std::vector<gpu::DescriptorDecoration> decorations = gpu::DescriptorDecorations(spirv);
  std::map<std::string, size_t> mapped;  // name -> the binding word of a variable in the stage's set
  for (const gpu::DescriptorDecoration& d : decorations)
    if (spirv[d.setWord] == stageSet && !d.name.empty()) mapped[d.name] = d.bindingWord;
  for (const gpu::DescriptorDecoration& d : decorations) {
    auto twin = mapped.find(d.name);
    if (spirv[d.setWord] == stageSet || twin == mapped.end()) continue;
    spirv[d.setWord] = stageSet;
    spirv[d.bindingWord] = spirv[twin->second];
  }
}

// Direct3D's registers by the convention of platform/gpu/reflection.h: the
// stage's own descriptor set, each register class at its binding range. A
// resource without a register gets the first free binding of its class.
void KeepRegisters(glslang::TShader& shader, gpu::Stage stage) {
  using gpu::RegisterClass;
  shader.setHlslIoMapping(true);
  shader.setAutoMapBindings(true);
  shader.setResourceSetBinding({std::to_string(gpu::DescriptorSetOf(stage))});
  shader.setShiftBinding(glslang::EResUbo, gpu::BindingOf(RegisterClass::ConstantBuffer, 0));
  shader.setShiftBinding(glslang::EResTexture, gpu::BindingOf(RegisterClass::Texture, 0));
  shader.setShiftBinding(glslang::EResSampler, gpu::BindingOf(RegisterClass::Sampler, 0));
  shader.setShiftBinding(glslang::EResUav, gpu::BindingOf(RegisterClass::Uav, 0));
}

// The profile the call names, or null after putting the reason in *errors.
const Profile* CheckedProfile(const char* entry, const char* profile, Blob** errors) {
  const Profile* target = nullptr;
  for (const Profile& p : kProfiles)
    if (std::strcmp(p.name, profile) == 0) target = &p;
  if (!target) {
    SetMessage(std::string("unknown profile ") + profile, errors);
    return nullptr;
  }
  if (std::strlen(entry) == 0 || std::strlen(entry) > gpu::kMaxEntryChars) {
    SetMessage(std::string("bad entry point name ") + entry, errors);
    return nullptr;
  }
  return target;
}

}  // namespace

HRESULT CompileFromFile(std::string_view path, const char* entry, const char* profile, uint32_t flags,
                        uint32_t effectFlags, Blob** code, Blob** errors) {
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  if (!code || !entry || !profile) return E_INVALIDARG;
  if (!CheckedProfile(entry, profile, errors)) return E_INVALIDARG;
  const std::optional<std::string> source = ReadSource(path);
  if (!source) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return CompileFromSource(*source, path, entry, profile, flags, effectFlags, code, errors);
}

HRESULT CompileFromSource(std::string_view source, std::string_view name, const char* entry, const char* profile,
                          uint32_t, uint32_t, Blob** code, Blob** errors) {
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  if (!code || !entry || !profile) return E_INVALIDARG;
  const Profile* target = CheckedProfile(entry, profile, errors);
  if (!target) return E_INVALIDARG;

  static std::once_flag initialised;
  std::call_once(initialised, [] { glslang::InitializeProcess(); });

  const std::string sourceText(source), fileName(name);
  const char* text = sourceText.c_str();
  const char* names = fileName.c_str();
  const int length = static_cast<int>(sourceText.size());
  glslang::TShader shader(target->language);
  shader.setStringsWithLengthsAndNames(&text, &length, &names, 1);
  shader.setEntryPoint(entry);
  shader.setSourceEntryPoint(entry);
  shader.setEnvInput(glslang::EShSourceHlsl, target->language, glslang::EShClientVulkan, 100);
  // Vulkan 1.1 lays constant buffers out as Direct3D packs them (a float3
  // may follow a float inside one 16-byte register).
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
  shader.setEnvTargetHlslFunctionality1();  // keeps the semantics, for checking input layouts
  KeepRegisters(shader, target->stage);
  shader.setAutoMapLocations(true);
  const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules);
  if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
    SetMessage(shader.getInfoLog(), errors);
    return E_FAIL;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  const bool linked = program.link(messages);
  const std::string log = std::string(shader.getInfoLog()) + program.getInfoLog();
  if (!linked || log.find(kNoEntryWarning) != std::string::npos) {
    SetMessage(linked ? fileName + ": error: entry point " + entry + " not found\n" + log : log, errors);
    return E_FAIL;
  }
  // Without the mapping the registers' bindings would stay as written, b0,
  // t0 and s0 all at binding 0.
  if (!program.mapIO()) {
    SetMessage(log + program.getInfoLog(), errors);
    return E_FAIL;
  }
  const glslang::TIntermediate& intermediate = *program.getIntermediate(target->language);
  gpu::Bytecode bytecode{target->stage, target->name, entry, {}, {}};
  if (target->stage == gpu::Stage::Vertex) bytecode.inputs = DeclaredInputs(intermediate);
  spv::SpvBuildLogger logger;
  glslang::SpvOptions options;
  // The HLSL front end's output needs SPIRV-Tools' legalisation before a
  // driver takes it; the optimiser also drops the resources the entry point
  // never reads, so each module declares only its own.
  options.disableOptimizer = false;
  glslang::GlslangToSpv(intermediate, bytecode.spirv, &logger, &options);
  const std::string spirvMessages = logger.getAllMessages();
  if (bytecode.spirv.empty()) {
    SetMessage(log + spirvMessages, errors);
    return E_FAIL;
  }
  JoinSplitTextures(bytecode.spirv, gpu::DescriptorSetOf(target->stage));
  const std::string invalid = ValidationErrors(bytecode.spirv);
  if (!invalid.empty()) {
    SetMessage(fileName + ": error: " + entry + " compiles to SPIR-V that Vulkan refuses: " + invalid + "\n", errors);
    return E_FAIL;
  }
  const std::vector<uint8_t> bytes = gpu::WriteBytecode(bytecode);
  if (bytes.empty()) {
    SetMessage(fileName + ": error: a semantic of " + entry + " is longer than " +
                   std::to_string(gpu::kMaxSemanticChars) + " characters\n",
               errors);
    return E_FAIL;
  }
  if (!ToBlob(bytes.data(), bytes.size(), code)) return E_OUTOFMEMORY;
  SetMessage(log + spirvMessages, errors);
  return S_OK;
}

}  // namespace shader
