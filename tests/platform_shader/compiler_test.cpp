#include "platform/shader/compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gpu/bytecode.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

std::string FixturePath(const std::string& name) {
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
  return std::string(root ? root : TILLHOLM_TEST_SOURCE_DIR) + "/tests/fixtures/shaders/" + name;
}

std::string Text(shader::Blob* blob) {
  return blob ? std::string(static_cast<const char*>(blob->GetBufferPointer())) : std::string();
}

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
  ASSERT_EQ(out.hr, S_OK) << Text(out.errors);
  const auto code = gpu::ReadBytecode(out.code->GetBufferPointer(), out.code->GetBufferSize());
  ASSERT_TRUE(code);
  EXPECT_EQ(code->stage, c.stage);
  EXPECT_EQ(code->profile, c.profile);
  EXPECT_EQ(code->entry, c.entry);
  EXPECT_EQ(code->spirv.front(), 0x07230203u);
}

INSTANTIATE_TEST_SUITE_P(Stages, EveryStage,
                         testing::Values(StageCase{"basic.hlsl", "VS", "vs_5_0", gpu::Stage::Vertex},
                                         StageCase{"basic.hlsl", "PS", "ps_5_0", gpu::Stage::Pixel},
                                         StageCase{"stages.hlsl", "HS", "hs_5_0", gpu::Stage::Hull},
                                         StageCase{"stages.hlsl", "DS", "ds_5_0", gpu::Stage::Domain},
                                         StageCase{"stages.hlsl", "GS", "gs_5_0", gpu::Stage::Geometry}),
                         [](const testing::TestParamInfo<StageCase>& p) {
                           return testing_support::CaseName(gpu::StageName(p.param.stage));
                         });

TEST(Compiler, SourceErrorFailsWithTheCompilersMessage) {
  Compiled out;
  Compile(out, FixturePath("broken.hlsl"), "VS", "vs_5_0");
  EXPECT_EQ(out.hr, E_FAIL);
  EXPECT_EQ(out.code, nullptr);
  const std::string message = Text(out.errors);
  EXPECT_NE(message.find("broken.hlsl"), std::string::npos) << message;
  EXPECT_NE(message.find("ERROR"), std::string::npos) << message;
}

TEST(Compiler, MissingEntryPointIsAnErrorNotAWarning) {
  Compiled out;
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

TEST(Compiler, MissingFileIsFileNotFoundWithoutMessage) {
  Compiled out;
  Compile(out, FixturePath("nothing_here.hlsl"), "VS", "vs_5_0");
  EXPECT_EQ(out.hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(out.code, nullptr);
  EXPECT_EQ(out.errors, nullptr);
}

TEST(Compiler, ProfilesOtherThanTheFiveAreRefused) {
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
  testing_support::ScopedCurrentDir current(dir.path());
  Compiled out;
  Compile(out, "SHADERS\\Mesh.hlsl", "PS", "ps_5_0");
  EXPECT_EQ(out.hr, S_OK) << Text(out.errors);
}

TEST(Compiler, VertexInputsAreReadFromTheSpirvSemantics) {
  Compiled full, quad;
  Compile(full, FixturePath("basic.hlsl"), "VS", "vs_5_0");
  Compile(quad, FixturePath("basic.hlsl"), "VSQuad", "vs_5_0");
  ASSERT_EQ(full.hr, S_OK);
  ASSERT_EQ(quad.hr, S_OK);
  const auto code = gpu::ReadBytecode(full.code->GetBufferPointer(), full.code->GetBufferSize());
  const std::vector<gpu::Semantic> expected = {{"POSITION", 0}, {"TEXCOORD", 0}, {"NORMAL", 0}};
  EXPECT_EQ(gpu::VertexInputs(code->spirv), expected);
  // SV_VertexID is a system value, not an input from a vertex buffer.
  const auto quadCode = gpu::ReadBytecode(quad.code->GetBufferPointer(), quad.code->GetBufferSize());
  EXPECT_TRUE(gpu::VertexInputs(quadCode->spirv).empty());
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
  copy->Release();
}

TEST(Blob, CreationCanBeToldToFailAndBlobsAreCountedAsLive) {
  gpu::FailNth(gpu::Fault::Blob, 2);
  shader::Blob* first = nullptr;
  shader::Blob* second = nullptr;
  EXPECT_EQ(shader::CreateBlob(16, &first), S_OK);
  EXPECT_EQ(shader::CreateBlob(16, &second), E_OUTOFMEMORY);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Blob), 1u);
  first->Release();
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Blob), 0u);
}

}  // namespace
