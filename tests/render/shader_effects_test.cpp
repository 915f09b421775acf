// The effect table: every start-up effect compiled from the game's sources,
// then read from the caches; stale caches, failing sources, missing entry
// points and the table's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/file_mgr.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "platform/os/clock.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/shader_effects.h"
#include "tests/render/render_fixture.h"

using render_testing::RenderTest;

namespace {

// Starts the device but loads no effects, so each test can first change sources, caches or the
// container and then load what it needs.
class Effects : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    render_testing::CopyGameShaders(game);
    ASSERT_EQ(StartDevice(), S_OK);
  }
  // Looks at every stage slot of every loaded effect, so it counts stages and not effects. The
  // comparison yields 0 or 1, which is added to the sum.
  static uint32_t StagesFrom(StageSource source) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < g_EffectTable.m_dwNumEffects; ++i)
      for (StageSource s : g_EffectTable.m_Effects[i].sources) n += s == source;
    return n;
  }
  // Makes the file's last-write time later than every cache's.
  void Touch(const std::string& name) {
    const auto path = std::filesystem::path(game / name);
    // Ten seconds are added to the file's own time, not to the present. That is enough as long as
    // the files it has to overtake were written within ten seconds of it, as they are in these
    // tests.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
  }
  // Takes the name without directory or extension, the same form LoadEffect is given.
  void WriteSource(const std::string& file, const std::string& text) { game.Write("shaders/" + file + ".hlsl", text); }
};

// The smallest source with both a vertex and a pixel entry point, for tests about loading where
// the content of the shader does not matter.
constexpr const char* kTiny =
    "float4 VS(float3 pos : POSITION) : SV_Position { return float4(pos, 1.0f); }\n"
    "float4 PS(float4 pos : SV_Position) : SV_Target { return pos; }\n";

}  // namespace

// Starts the effects twice in one game directory. The first start leaves cache files behind and
// the second has to live on them alone.
TEST_F(Effects, EveryStartupEffectCompilesFromSourceThenComesFromTheCaches) {
  CreateEffects();
  for (const std::string& line : Log()) EXPECT_EQ(line.find("Cannot"), std::string::npos) << line;
  ASSERT_EQ(g_EffectTable.m_dwNumEffects, kStartupEffects);
  // Ids are given out in load order, so with no failure each effect's id equals its index. One
  // failed effect would shift those after it.
  for (uint32_t i = 0; i < kStartupEffects; ++i) EXPECT_EQ(g_EffectIds[i], i);
  for (gpu::InputLayout* layout : {g_pLineVertexLayout, g_pArVertexLayout, g_pArInstancedVertexLayout,
                                   g_pSkinmeshVertexLayout, g_pSpriteVertexLayout, g_pTerrain2VertexLayout,
                                   g_pOmVertexLayout, g_pArInstancedPlantVertexLayout, g_pArFXVertexLayout,
                                   g_pTrackVertexLayout})
    EXPECT_NE(layout, nullptr);
  // Effects that share a file and an entry point share its cache: the
  // first compiles, the others read what it wrote.
  const uint32_t compiled = StagesFrom(StageSource::Compiled);
  // Kept as the total for the second start, which has to produce exactly as many stages.
  const uint32_t stages = compiled + StagesFrom(StageSource::Cache);
  EXPECT_GT(compiled, 100u);
  // Strictly more, so at least one stage of this first start was read from a cache written moments
  // earlier.
  EXPECT_GT(stages, compiled);
  // The cache name is the source name, the entry point and an extension for the stage: mesh, VSPod
  // and .cvs.
  EXPECT_TRUE(game.Exists("shaders/meshVSPod.cvs"));
  EXPECT_TRUE(game.Exists("shaders/meshGSCube.cgs"));
  EXPECT_TRUE(Logged("Czytam VS z glownego pliku"));
  EXPECT_FALSE(Engine.m_bQuit);

  // Clears the table and the ids but leaves the cache files, which is what the next CreateEffects
  // depends on.
  ReleaseEffects();
  EXPECT_EQ(EffectId(Fx::Line), kNoEffect);
  CreateEffects();
  EXPECT_EQ(g_EffectTable.m_dwNumEffects, kStartupEffects);
  EXPECT_EQ(StagesFrom(StageSource::Compiled), 0u);
  EXPECT_EQ(StagesFrom(StageSource::Cache), stages);
  EXPECT_TRUE(Logged("Effects loaded: " + std::to_string(kStartupEffects) +
                     ", stages compiled: 0, from caches: " + std::to_string(stages) +
                     ", from container: 0"));
}

TEST_F(Effects, CacheFileIsTheByteCountThenTheBytecode) {
  WriteSource("tiny", kTiny);
  const uint32_t id = LoadEffect("tiny", "tiny", "VS", "PS", nullptr, nullptr, nullptr);
  // Fatal, since the id is used as an index into the table below.
  ASSERT_EQ(id, 0u);
  const std::string cache = game.Read("shaders/tinyVS.cvs");
  // Makes sure there is a count to copy and that the subtraction below cannot wrap round.
  ASSERT_GT(cache.size(), 4u);
  int32_t count = 0;
  std::memcpy(&count, cache.data(), 4);
  EXPECT_EQ(static_cast<size_t>(count), cache.size() - 4);
  // Slot 0 is the vertex stage. Its blob holds the bytecode without the leading count, so it is
  // compared with the file from byte 4 on.
  shader::Blob* blob = g_EffectTable.m_Effects[id].blobs[0];
  EXPECT_EQ(cache.substr(4), std::string(static_cast<const char*>(blob->GetBufferPointer()), blob->GetBufferSize()));
}

TEST_F(Effects, StaleCachesAreRebuiltGeometryCachesToo) {
  WriteSource("probe", std::string(kTiny) +
                           "struct V { float4 pos : SV_Position; };\n"
                           "[maxvertexcount(3)] void GS(triangle V input[3], inout TriangleStream<V> s)\n"
                           "{ for (uint i = 0; i < 3; ++i) s.Append(input[i]); }\n");
  // This first load compiles the stages and writes their caches; the second one, after the
  // release, shows that the caches are used while the source is unchanged.
  LoadEffect("probe", "probe", "VS", "PS", nullptr, nullptr, "GS");
  // Empties the table, so the next load lands in entry 0 again.
  ReleaseAllEffects();
  LoadEffect("probe", "probe", "VS", "PS", nullptr, nullptr, "GS");
  EXPECT_EQ(g_EffectTable.m_Effects[0].sources[0], StageSource::Cache);
  EXPECT_EQ(g_EffectTable.m_Effects[0].sources[4], StageSource::Cache);
  ReleaseAllEffects();

  // Only the source's time changes, not its text, so recompiling can come from nothing but the
  // comparison of times.
  Touch("shaders/probe.hlsl");
  LoadEffect("probe", "probe", "VS", "PS", nullptr, nullptr, "GS");
  // Slots 0, 1 and 4 are vertex, pixel and geometry. Slots 2 and 3 are left out because this
  // effect has no hull or domain shader.
  for (int stage : {0, 1, 4}) EXPECT_EQ(g_EffectTable.m_Effects[0].sources[stage], StageSource::Compiled) << stage;
}

// The caches alone are enough for an effect: once they are written, the source may be missing.
TEST_F(Effects, CachesServeWhenTheSourceIsGone) {
  WriteSource("tiny", kTiny);
  LoadEffect("tiny", "tiny", "VS", "PS", nullptr, nullptr, nullptr);
  ReleaseAllEffects();
  std::filesystem::remove(game / "shaders/tiny.hlsl");
  EXPECT_EQ(LoadEffect("tiny", "tiny", "VS", "PS", nullptr, nullptr, nullptr), 0u);
  EXPECT_NE(g_EffectTable.m_Effects[0].vertexShader, nullptr);
  EXPECT_EQ(g_EffectTable.m_Effects[0].sources[1], StageSource::Cache);
}

// A count past the file's end, and whole bytes that are no bytecode (the
// cache of another build of the compiler).
TEST_F(Effects, DamagedCacheIsCompiledAgainFromTheSource) {
  // The length 8 is passed because the zero bytes would otherwise end the string early. Read with
  // the low byte first, the first count is 65535 with only 4 bytes after it; the second count is 4
  // and fits, so there only the content is wrong.
  for (const std::string& damaged : {std::string("\xff\xff\x00\x00junk", 8), std::string("\x04\x00\x00\x00junk", 8)}) {
    WriteSource("tiny", kTiny);
    game.Write("shaders/tinyVS.cvs", damaged);
    // Makes the cache newer than the source. Otherwise it could be rebuilt for being stale, and
    // the test would not show that the damage was noticed.
    Touch("shaders/tinyVS.cvs");
    ASSERT_EQ(LoadEffect("tiny", "tiny", "VS", "PS", nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(g_EffectTable.m_Effects[0].sources[0], StageSource::Compiled);
    EXPECT_NE(g_EffectTable.m_Effects[0].vertexShader, nullptr);
    ReleaseAllEffects();
  }
  const auto log = Log();
  // One line for each of the two damaged files: the bad count and the bad content are reported
  // alike.
  EXPECT_EQ(std::count(log.begin(), log.end(), "CANNOT read compiled vs file shaders\\tinyVS.cvs"), 2);
}

// A source error and a missing entry point both fail the effect with the
// compiler's message in the log and "!error.txt"; the entry is reused.
TEST_F(Effects, CompileFailuresFailTheEffectWithTheCompilersMessage) {
  struct Case {
    const char* source;
    // Used as the vertex entry point, and so also part of the name of the cache that must not
    // appear.
    const char* entry;
    const char* message;  // part of the compiler's text
  };
  // The first source lacks the semicolon after its return; the second is valid but has no function
  // of the name asked for.
  const Case cases[] = {
      {"float4 VS(float3 pos : POSITION) : SV_Position\n{\n    return float4(pos, 1.0f)\n}\n", "VS", "error"},
      {kTiny, "VSMissing", "entry point VSMissing not found"},
  };
  for (const Case& c : cases) {
    WriteSource("bad", c.source);
    EXPECT_EQ(LoadEffect("bad", "bad", c.entry, "PS", nullptr, nullptr, nullptr), kNoEffect);
    // A failed load leaves no entry behind, so the second case starts from an empty table too.
    EXPECT_EQ(g_EffectTable.m_dwNumEffects, 0u);
    EXPECT_TRUE(Logged("Error compiling shader shaders\\bad.hlsl!")) << c.entry;
    EXPECT_TRUE(Logged(std::string("Cannot compile vertex shader ") + c.entry + " from file shaders\\bad.hlsl."));
    EXPECT_NE(game.Read("!error.txt").find(c.message), std::string::npos) << game.Read("!error.txt");
    // No cache may be left by a failure, as a later load could take it in place of compiling.
    EXPECT_FALSE(game.Exists(std::string("shaders/bad") + c.entry + ".cvs"));
  }
}

TEST_F(Effects, ABrokenMainEffectEndsTheProgramWithItsText) {
  // Written before CreateEffects, so that the line effect is compiled from this text, which lacks
  // a semicolon.
  WriteSource("line", "float4 VS(float3 pos : POSITION) : SV_Position { return pos }\n");
  CreateEffects();
  EXPECT_EQ(EffectId(Fx::Line), kNoEffect);
  EXPECT_EQ(g_pLineVertexLayout, nullptr);
  EXPECT_TRUE(Engine.m_bQuit);
  EXPECT_STREQ(Engine.m_szQuitMessage,
               "Line effect creation FAILED. \nMake sure you have proper video hardware, Windows 7/8 or better\n and "
               "latest drivers and DirectX installed!");
  // The rest is made all the same, one id lower.
  EXPECT_EQ(EffectId(Fx::LineFlat), kNoEffect);
  // Ids go only to effects that were made, in load order, so with the line effect gone the mesh
  // effect gets the first one.
  EXPECT_EQ(EffectId(Fx::Mesh), 0u);
}

// A vertex stage that cannot be had is logged, and the effect is made all
// the same without a vertex shader; no input layout is made from the
// missing bytecode.
TEST_F(Effects, AnEffectWithoutItsVertexShaderIsMadeWithoutIt) {
  // Done before the first CreateEffects, when no cache has been written yet, so the vertex stage
  // can come from nowhere. An absent file is treated more mildly than a broken one, which fails
  // the whole effect.
  std::filesystem::remove(game / "shaders/Rect.hlsl");
  CreateEffects();
  EXPECT_TRUE(Logged("Brak plikow VS dla efektu Rect"));
  // Fatal, because the id indexes the table on the next line.
  ASSERT_NE(EffectId(Fx::Rect), kNoEffect);
  EXPECT_EQ(g_EffectTable.m_Effects[EffectId(Fx::Rect)].blobs[0], nullptr);
  EXPECT_EQ(g_pSpriteVertexLayout, nullptr);
  EXPECT_FALSE(Engine.m_bQuit);
  EXPECT_EQ(g_EffectTable.m_dwNumEffects, kStartupEffects);
}

TEST_F(Effects, ARefusedShaderObjectFailsTheEffect) {
  WriteSource("tiny", kTiny);
  // The second shader object is refused. The vertex shader is made first, so the fault falls on
  // the pixel shader, after the effect is already half built.
  gpu::FailNth(gpu::Fault::Shader, 2);
  EXPECT_EQ(LoadEffect("tiny", "tiny", "VS", "PS", nullptr, nullptr, nullptr), kNoEffect);
  EXPECT_TRUE(Logged("Cannot create pixel shader PS from file shaders\\tiny.hlsl."));
  // The fault is used up, so the same load now succeeds, and id 0 shows that the failed attempt
  // kept no entry.
  EXPECT_EQ(LoadEffect("tiny", "tiny", "VS", "PS", nullptr, nullptr, nullptr), 0u);
}

TEST_F(Effects, TheNinetySeventhLoadFailsAndAsksTheProgramToEnd) {
  WriteSource("tiny", kTiny);
  // Fills the table to its last entry; repeated loads of the same effect each take an entry of
  // their own.
  for (uint32_t i = 0; i < MAX_EFFECTS; ++i) ASSERT_EQ(LoadEffect("tiny", "tiny", "VS", "PS", nullptr, nullptr, nullptr), i);
  // A full table is no error yet; only the load after it is.
  EXPECT_FALSE(Engine.m_bQuit);
  EXPECT_EQ(LoadEffect("tiny", "tiny", "VS", "PS", nullptr, nullptr, nullptr), kNoEffect);
  EXPECT_TRUE(Engine.m_bQuit);
  EXPECT_STREQ(Engine.m_szQuitMessage, "MAX_EFFECTS exceeded!");
}

TEST_F(Effects, SetEffectBindsEveryStageAndIgnoresUnknownIds) {
  CreateEffects();
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // Taken as a baseline, so the test counts only its own switches.
  const uint32_t before = Debug.m_nTechniqueSwitches;
  SetEffect(context, kNoEffect);
  // The number of effects is the first id past the end, the nearest invalid one.
  SetEffect(context, g_EffectTable.m_dwNumEffects);
  EXPECT_EQ(Debug.m_nTechniqueSwitches, before);

  // The probe's mesh effect has a geometry stage; the next effect has none,
  // so the geometry shader is unbound.
  const gpu::Viewport viewport{0, 0, 8, 8, 0, 1};
  context->RSSetViewports(1, &viewport);
  context->IASetInputLayout(g_pArVertexLayout);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  gpu::Buffer* vertices = nullptr;
  // Three vertices of 56 bytes, 168 in all, which is what Draw(3, 0) covers at that stride. Their
  // contents are left unset, as only the recorded bindings are examined.
  ASSERT_EQ(g_D3DMain.CreateVertexBuffer(3 * 56, &vertices, gpu::Usage::Default, 0), S_OK);
  const uint32_t stride = 56, offset = 0;
  context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  // The effect with a geometry shader has to come first: in the other order nothing would show
  // that SetEffect removes one left by the effect before.
  for (Fx fx : {Fx::MeshEnvProbe, Fx::Mesh}) {
    SetEffect(context, EffectId(fx));
    context->Draw(3, 0);
  }
  const auto& draws = gpu::GetRecord().frame.draws;
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].StageOf(gpu::Stage::Geometry).entry, "GSCube");
  // A shader number of 0 in the record means that nothing is bound to the stage.
  EXPECT_EQ(draws[1].StageOf(gpu::Stage::Geometry).shader, 0u);
  EXPECT_EQ(draws[1].StageOf(gpu::Stage::Vertex).entry, "VS");
  EXPECT_EQ(draws[1].StageOf(gpu::Stage::Pixel).entry, "PS");
  EXPECT_EQ(g_EffectTable.m_dwCurrentEffect, EffectId(Fx::Mesh));
  // One switch for each valid id; the two refused ids above added none.
  EXPECT_EQ(Debug.m_nTechniqueSwitches, before + 2);
  SafeRelease(&vertices);
}

TEST_F(Effects, TheShippedGameReadsItsEffectsFromTheContainer) {
  // The loose sources win over a shipped container.
  game.Write("data/GameRenderer.dat", "shipped");
  CreateEffects();
  // The file written above is no real container, so a start that preferred it could not make the
  // effects.
  EXPECT_FALSE(g_EffectTable.m_bShadersFromContainer);
  ASSERT_EQ(g_EffectTable.m_dwNumEffects, kStartupEffects);

  // The developer layout packs the caches; without the sources the next
  // start takes every stage from the container.
  RebuildShaderContainer();
  ReleaseEffects();
  // Removes sources and caches together, since both lie in this directory. It has to follow
  // RebuildShaderContainer, which packs those caches.
  std::filesystem::remove_all(game / "shaders");
  CreateEffects();
  EXPECT_TRUE(g_EffectTable.m_bShadersFromContainer);
  EXPECT_EQ(g_EffectTable.m_dwNumEffects, kStartupEffects);
  EXPECT_GT(StagesFrom(StageSource::Container), 0u);
  // Both counts are unsigned, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(StagesFrom(StageSource::Compiled) + StagesFrom(StageSource::Cache), 0u);
  for (const std::string& line : Log()) EXPECT_EQ(line.find("FAILED"), std::string::npos) << line;
}

TEST_F(Effects, AnEntryMissingFromTheContainerFailsItsEffect) {
  // A shipped game whose container holds none of the compiled stages.
  std::filesystem::remove_all(game / "shaders");
  // Any file will do: it only gives the container an entry that is not a shader.
  game.Write("other.bin", "x");
  std::filesystem::create_directory(game / "data");
  FileMgr.AddFile("GameRenderer", "other.bin", false);
  CreateEffects();
  ASSERT_TRUE(g_EffectTable.m_bShadersFromContainer);
  EXPECT_EQ(g_EffectTable.m_dwNumEffects, 0u);
  // Kept in a variable so that begin and end below belong to the same list.
  auto log = Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    // rfind with position 0 can only match at the start of the line, so this asks for a prefix;
    // the middle of the line, which names the stage's file, is left open.
    return l.rfind("FAILED to read shaders\\", 0) == 0 && l.find(" from container GameRenderer") != std::string::npos;
  }));
  EXPECT_TRUE(Engine.m_bQuit) << "the main effects cannot be made";
}
