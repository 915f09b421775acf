/*
 * Compiles HLSL fixtures through the shader layer and checks what comes out: result codes, error
 * text, the bytecode container, and the SPIR-V inside it. Most tests fill a Compiled through
 * Compile, then unpack its code blob with ReadBytecode. The register and reflection tests go one
 * step further and list the module's resources, to see that each Direct3D register lands at a
 * fixed Vulkan binding and that buffer members keep their HLSL offsets. A compile that fails
 * leaves no code blob, so the result code is checked before the blob is read.
 */
#include "platform/shader/compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/bytecode.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "platform/gpu/reflection.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

// The environment variable wins over the path built into the test, so a source tree that has moved
// can still be used.
std::string FixturePath(const std::string& name) {
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
  return std::string(root ? root : TILLHOLM_TEST_SOURCE_DIR) + "/tests/fixtures/shaders/" + name;
}

// Reads up to the first zero byte, so it suits the error text and not bytecode. A null blob gives
// an empty string, which lets failure messages call it whether or not there was an error blob.
std::string Text(shader::Blob* blob) {
  return blob ? std::string(static_cast<const char*>(blob->GetBufferPointer())) : std::string();
}

// Owns both blobs and releases them at the end of the scope, also when an ASSERT leaves the test
// early. It is handed to Compile by reference, because a copy would release the same blobs a
// second time.
struct Compiled {
  HRESULT hr = E_FAIL;
  shader::Blob* code = nullptr;
  shader::Blob* errors = nullptr;
  ~Compiled() {
    gpu::ReleaseAndNull(code);
    gpu::ReleaseAndNull(errors);
  }
};

void Compile(Compiled& out, const std::string& path, const char* entry, const char* profile) {
  out.hr = shader::CompileFromFile(path, entry, profile,
                                   shader::COMPILE_ENABLE_STRICTNESS | shader::COMPILE_OPTIMIZATION_LEVEL3, 0, &out.code,
                                   &out.errors);
}

struct StageCase {
  const char* file;
  const char* entry;
  const char* profile;
  gpu::Stage stage;
};

class EveryStage : public testing::TestWithParam<StageCase> {};

TEST_P(EveryStage, CompilesToBytecodeThatNamesStageProfileAndEntry) {
  const StageCase& c = GetParam();
  Compiled out;
  Compile(out, FixturePath(c.file), c.entry, c.profile);
  // Must be an ASSERT: the next line reads through out.code, which is null after a failed compile.
  ASSERT_EQ(out.hr, S_OK) << Text(out.errors);
  const auto code = gpu::ReadBytecode(out.code->GetBufferPointer(), out.code->GetBufferSize());
  ASSERT_TRUE(code);
  EXPECT_EQ(code->stage, c.stage);
  EXPECT_EQ(code->profile, c.profile);
  EXPECT_EQ(code->entry, c.entry);
  // A SPIR-V module begins with this magic number, so the words were unpacked from the right place
  // and in the right byte order.
  EXPECT_EQ(code->spirv.front(), 0x07230203u);
}

INSTANTIATE_TEST_SUITE_P(Stages, EveryStage,
                         testing::Values(StageCase{"basic.hlsl", "VS", "vs_5_0", gpu::Stage::Vertex},
                                         StageCase{"basic.hlsl", "PS", "ps_5_0", gpu::Stage::Pixel},
                                         StageCase{"stages.hlsl", "HS", "hs_5_0", gpu::Stage::Hull},
                                         StageCase{"stages.hlsl", "DS", "ds_5_0", gpu::Stage::Domain},
                                         StageCase{"stages.hlsl", "GS", "gs_5_0", gpu::Stage::Geometry}),
                         [](const testing::TestParamInfo<StageCase>& p) {
                           // gtest needs a unique name for each case. The stage gives one, while
                           // the file would not, as several cases share it.
                           return testing_support::CaseName(gpu::StageName(p.param.stage));
                         });

TEST(Compiler, SourceErrorFailsWithTheCompilersMessage) {
  Compiled out;
  Compile(out, FixturePath("broken.hlsl"), "VS", "vs_5_0");
  EXPECT_EQ(out.hr, E_FAIL);
  EXPECT_EQ(out.code, nullptr);
  const std::string message = Text(out.errors);
  // The message has to name the source file and carry the compiler's own error mark, so that the
  // reader can tell where the failure lies.
  EXPECT_NE(message.find("broken.hlsl"), std::string::npos) << message;
  EXPECT_NE(message.find("ERROR"), std::string::npos) << message;
}

TEST(Compiler, MissingEntryPointIsAnErrorNotAWarning) {
  Compiled out;
  // The file itself is good and compiles with VS above, so the failure can only come from the
  // entry name.
  Compile(out, FixturePath("basic.hlsl"), "VSMissing", "vs_5_0");
  EXPECT_EQ(out.hr, E_FAIL);
  EXPECT_EQ(out.code, nullptr);
  EXPECT_NE(Text(out.errors).find("VSMissing"), std::string::npos) << Text(out.errors);
}

TEST(Compiler, SourcesCannotIncludeOtherFiles) {
  Compiled out;
  Compile(out, FixturePath("include.hlsl"), "VS", "vs_5_0");
  EXPECT_EQ(out.hr, E_FAIL);
  EXPECT_FALSE(Text(out.errors).empty());
}

// A texel offset that is not a constant passes the HLSL front end, but no
// Vulkan driver takes the module: the compile fails with the validator's word.
TEST(Compiler, AModuleVulkanWouldRefuseFailsTheCompile) {
  testing_support::TempDir dir;
  // The offset int2(x, 0) changes with the loop counter, which is what makes it no constant.
  dir.Write("offsets.hlsl",
            "Texture2D tx : register(t0);\n"
            "SamplerState s : register(s0);\n"
            "float4 PS(float4 pos : SV_Position) : SV_Target\n"
            "{\n"
            "    float4 total = 0;\n"
            "    for (int x = 0; x < 2; ++x) total += tx.Sample(s, pos.xy, int2(x, 0));\n"
            "    return total;\n"
            "}\n");
  Compiled out;
  Compile(out, dir.path() + "/offsets.hlsl", "PS", "ps_5_0");
  EXPECT_EQ(out.hr, E_FAIL);
  EXPECT_EQ(out.code, nullptr);
  // Two parts are looked for: the words that say Vulkan is the one refusing, and the validator's
  // own mention of the offset.
  EXPECT_NE(Text(out.errors).find("Vulkan refuses"), std::string::npos) << Text(out.errors);
  EXPECT_NE(Text(out.errors).find("Offset"), std::string::npos) << Text(out.errors);
}

TEST(Compiler, MissingFileIsFileNotFoundWithoutMessage) {
  Compiled out;
  Compile(out, FixturePath("nothing_here.hlsl"), "VS", "vs_5_0");
  // A missing file has its own code, apart from the E_FAIL of a bad source. There is no error blob
  // either, so a caller has to test errors for null before reading it.
  EXPECT_EQ(out.hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(out.code, nullptr);
  EXPECT_EQ(out.errors, nullptr);
}

TEST(Compiler, ProfilesOtherThanTheFiveAreRefused) {
  // File and entry are valid here, so the profile alone causes the refusal. Another stage, an
  // older shader model and the wrong letter case all fail, which means the profile is compared
  // exactly.
  for (const char* profile : {"cs_5_0", "vs_4_0", "VS_5_0", ""}) {
    Compiled out;
    Compile(out, FixturePath("basic.hlsl"), "VS", profile);
    EXPECT_EQ(out.hr, E_INVALIDARG) << profile;
    EXPECT_EQ(out.code, nullptr);
  }
}

TEST(Compiler, GamePathsWithBackslashesAndOtherCaseFindTheFile) {
  testing_support::TempDir dir;
  dir.Write("shaders/mesh.hlsl", testing_support::ReadHostFile(FixturePath("basic.hlsl")));
  // Makes the relative path below resolve inside dir. Declared after dir, it is undone first, so
  // the working directory is left before the folder is removed.
  testing_support::ScopedCurrentDir current(dir.path());
  Compiled out;
  // Differs from the stored shaders/mesh.hlsl in the separator, the folder's case and the file's
  // case, all at once.
  Compile(out, "SHADERS\\Mesh.hlsl", "PS", "ps_5_0");
  EXPECT_EQ(out.hr, S_OK) << Text(out.errors);
}

// The signature holds every vertex input the entry point declares, as
// Direct3D's does; the optimised module keeps only those it reads (VS
// multiplies its normal by 0).
TEST(Compiler, TheSignatureHoldsEveryDeclaredVertexInput) {
  Compiled full, quad;
  Compile(full, FixturePath("basic.hlsl"), "VS", "vs_5_0");
  Compile(quad, FixturePath("basic.hlsl"), "VSQuad", "vs_5_0");
  ASSERT_EQ(full.hr, S_OK);
  ASSERT_EQ(quad.hr, S_OK);
  const auto code = gpu::ReadBytecode(full.code->GetBufferPointer(), full.code->GetBufferSize());
  // Compared as a whole vector, so the order of declaration counts as well as the names and
  // indices.
  const std::vector<gpu::Semantic> declared = {{"POSITION", 0}, {"TEXCOORD", 0}, {"NORMAL", 0}};
  EXPECT_EQ(code->inputs, declared);
  // NORMAL is gone from the optimised module although the signature above still lists it, so the
  // signature cannot be rebuilt from the SPIR-V alone.
  const std::vector<gpu::Semantic> read = {{"POSITION", 0}, {"TEXCOORD", 0}};
  EXPECT_EQ(gpu::VertexInputs(code->spirv), read);
  // SV_VertexID is a system value, not an input from a vertex buffer.
  const auto quadCode = gpu::ReadBytecode(quad.code->GetBufferPointer(), quad.code->GetBufferSize());
  EXPECT_TRUE(quadCode->inputs.empty());
  // Only vertex shaders have a signature.
  Compiled pixel;
  Compile(pixel, FixturePath("basic.hlsl"), "PS", "ps_5_0");
  ASSERT_EQ(pixel.hr, S_OK);
  EXPECT_TRUE(gpu::ReadBytecode(pixel.code->GetBufferPointer(), pixel.code->GetBufferSize())->inputs.empty());
}

TEST(Blob, CompiledBytesReadBackIntoABlobAreTheSameBytecode) {
  Compiled out;
  Compile(out, FixturePath("basic.hlsl"), "PS", "ps_5_0");
  ASSERT_EQ(out.hr, S_OK);
  // As a cache file is read back: a blob of the stored size, filled from the bytes.
  shader::Blob* copy = nullptr;
  ASSERT_EQ(shader::CreateBlob(out.code->GetBufferSize(), &copy), S_OK);
  std::memcpy(copy->GetBufferPointer(), out.code->GetBufferPointer(), out.code->GetBufferSize());
  const auto code = gpu::ReadBytecode(copy->GetBufferPointer(), copy->GetBufferSize());
  ASSERT_TRUE(code);
  EXPECT_EQ(code->entry, "PS");
  // One byte short is no bytecode.
  EXPECT_FALSE(gpu::ReadBytecode(copy->GetBufferPointer(), copy->GetBufferSize() - 1));
  // Unlike the blobs in out, this one has no owner that releases it at the end of the scope.
  copy->Release();
}

TEST(Blob, CreationCanBeToldToFailAndBlobsAreCountedAsLive) {
  gpu::FailNth(gpu::Fault::Blob, 2);
  shader::Blob* first = nullptr;
  shader::Blob* second = nullptr;
  EXPECT_EQ(shader::CreateBlob(16, &first), S_OK);
  EXPECT_EQ(shader::CreateBlob(16, &second), E_OUTOFMEMORY);
  EXPECT_EQ(second, nullptr);
  // The refused creation is not counted and leaves its pointer null, so first is the one blob to
  // release.
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Blob), 1u);
  first->Release();
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Blob), 0u);
}

}  // namespace

// --- Direct3D's registers in the SPIR-V ---
namespace {

std::vector<gpu::ShaderResource> CompiledResources(const char* entry, const char* profile) {
  Compiled out;
  Compile(out, FixturePath("registers.hlsl"), entry, profile);
  // ASSERT macros return without a value and cannot be used in a function that returns one, hence
  // the EXPECT and the separate early return. Callers then get an empty list, and their own checks
  // on it fail.
  EXPECT_EQ(out.hr, S_OK) << Text(out.errors);
  if (out.hr != S_OK) return {};
  return gpu::ShaderResources(gpu::ReadBytecode(out.code->GetBufferPointer(), out.code->GetBufferSize())->spirv);
}

// The result points into the vector passed in, so that vector must be kept in a variable for as
// long as the pointer is used. Null means no resource has the name.
const gpu::ShaderResource* Named(const std::vector<gpu::ShaderResource>& resources, const std::string& name) {
  for (const gpu::ShaderResource& r : resources)
    if (r.name == name) return &r;
  return nullptr;
}

struct RegisterCase {
  const char* entry;
  const char* profile;
  uint32_t set;  // one descriptor set per stage
};

class Registers : public testing::TestWithParam<RegisterCase> {};

// b<n> at binding n, t<n> at 16 + n, s<n> at 144 + n, u<n> at 160 + n; a
// texture without a register takes the first free texture binding.
TEST_P(Registers, EveryClassKeepsItsRegisterInItsOwnBindingRange) {
  const RegisterCase& c = GetParam();
  // With the ranges above, texture binding 21 is 16 + 5, so t5, and sampler binding 146 is 144 +
  // 2, so s2. Constant buffers start at 0, so 3 and 1 are b3 and b1.
  std::map<std::string, std::pair<gpu::RegisterClass, uint32_t>> expected = {
      {"CBPacking", {gpu::RegisterClass::ConstantBuffer, 3}},
      {"CBLamps", {gpu::RegisterClass::ConstantBuffer, 1}},
      {"txColour", {gpu::RegisterClass::Texture, 21}},
      {"samPoint", {gpu::RegisterClass::Sampler, 146}}};
  // The pixel entry is expected to list four more resources. 161 is u1, 22 is t6 and 147 is s3;
  // txUnregistered gets 16, since t0 is free while t5 and t6 are taken.
  if (std::string(c.entry) == "PS") {
    expected["uvOutput"] = {gpu::RegisterClass::Uav, 161};
    expected["txUnregistered"] = {gpu::RegisterClass::Texture, 16};
    expected["txDepth"] = {gpu::RegisterClass::Texture, 22};
    expected["samShadow"] = {gpu::RegisterClass::Sampler, 147};
  }
  const std::vector<gpu::ShaderResource> resources = CompiledResources(c.entry, c.profile);
  // The loop below only looks for expected names; the equal count is what catches a resource that
  // should not be there.
  EXPECT_EQ(resources.size(), expected.size());
  for (const auto& [name, where] : expected) {
    const gpu::ShaderResource* r = Named(resources, name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->kind, where.first) << name;
    EXPECT_EQ(r->binding, where.second) << name;
    // Stages reuse the same binding numbers, as CBLamps does at 1, and stay apart only through
    // their set.
    EXPECT_EQ(r->set, c.set) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, Registers,
                         testing::Values(RegisterCase{"VS", "vs_5_0", 0}, RegisterCase{"HS", "hs_5_0", 1},
                                         RegisterCase{"DS", "ds_5_0", 2}, RegisterCase{"GS", "gs_5_0", 3},
                                         RegisterCase{"PS", "ps_5_0", 4}),
                         [](const testing::TestParamInfo<RegisterCase>& c) { return std::string(c.param.entry); });

}  // namespace

TEST(Reflection, ConstantBufferMembersFallWhereTheHlslPackingRulesPutThem) {
  const std::vector<gpu::ShaderResource> resources = CompiledResources("PS", "ps_5_0");
  const gpu::ShaderResource* packing = Named(resources, "CBPacking");
  ASSERT_NE(packing, nullptr);
  // The last member ends at 176 + 4 = 180, and the size is rounded up to whole 16-byte registers,
  // giving 192.
  EXPECT_EQ(packing->bytes, 192u);
  // fC fits in the 4 bytes left after vB, at 28. vE would run from 40 to 52 and cross the register
  // boundary at 48, so it moves there. mF starts on a fresh register, at 64 and not at 60.
  const std::vector<gpu::BufferMember> packed = {{"vA", 0, 16},  {"vB", 16, 12}, {"fC", 28, 4},    {"vD", 32, 8},
                                                 {"vE", 48, 12}, {"mF", 64, 64}, {"vG", 128, 48}, {"iH", 176, 4}};
  EXPECT_EQ(packing->members, packed);
  // Members of an array of structures follow it, at the first element's
  // offsets; a second use of the structure lists them again at its own.
  const gpu::ShaderResource* lamps = Named(resources, "CBLamps");
  ASSERT_NE(lamps, nullptr);
  EXPECT_EQ(lamps->bytes, 112u);
  // One structure takes 12 + 4 + 16 = 32 bytes, so the 64 bytes of vLamps hold two, though members
  // are listed for the first only. fCount ends at 68, and vSpare, being a structure, starts on the
  // next register at 80.
  const std::vector<gpu::BufferMember> nested = {{"vLamps", 0, 64},        {"vLamps.vAt", 0, 12},
                                                 {"vLamps.fRange", 12, 4}, {"vLamps.vTint", 16, 16},
                                                 {"fCount", 64, 4},        {"vSpare", 80, 32},
                                                 {"vSpare.vAt", 80, 12},   {"vSpare.fRange", 92, 4},
                                                 {"vSpare.vTint", 96, 16}};
  EXPECT_EQ(lamps->members, nested);
}

TEST(Reflection, BindingsReadBackAsTheRegisterTheyStandFor) {
  struct Case {
    uint32_t binding;
    // Empty when the binding lies outside the four ranges.
    std::optional<gpu::Register> reg;
  };
  using gpu::RegisterClass;
  // Takes the first and last binding of each range, where an off-by-one would show: 143 is 16 +
  // 127 and still a texture, 144 is already sampler 0. The last range ends at 160 + 127 = 287, so
  // 288 stands for no register.
  const Case cases[] = {{0, gpu::Register{RegisterClass::ConstantBuffer, 0}},
                        {15, gpu::Register{RegisterClass::ConstantBuffer, 15}},
                        {16, gpu::Register{RegisterClass::Texture, 0}},
                        {143, gpu::Register{RegisterClass::Texture, 127}},
                        {144, gpu::Register{RegisterClass::Sampler, 0}},
                        {159, gpu::Register{RegisterClass::Sampler, 15}},
                        {160, gpu::Register{RegisterClass::Uav, 0}},
                        {287, gpu::Register{RegisterClass::Uav, 127}},
                        {288, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(gpu::RegisterAt(c.binding), c.reg) << c.binding;
}
