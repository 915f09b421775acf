/*
 * Builds the shader effects from a fixed table and binds them for drawing. For each row, the
 * bytecode of up to five stages comes from the container, from a cache file or from compiling the
 * HLSL source, and the finished effect takes the next free entry of g_EffectTable. That position
 * is its id, which g_EffectIds keeps per Fx value, with kNoEffect for one that could not be made.
 * Input layouts are created in the same walk, as they need the vertex bytecode of an effect.
 * CreateEffects needs the device to exist; SetEffect works with the ids it produced, until
 * ReleaseEffects drops everything.
 */
#include "render/shader_effects.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "platform/gpu/bytecode.h"
#include "platform/os/files.h"
#include "platform/shader/compiler.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/renderer.h"

// Entries 0 to m_dwNumEffects - 1 are in use. An entry keeps its bytecode as well as its shader
// objects, because the layouts are made from that bytecode.
EffectTable g_EffectTable;
// Every id starts as "not loaded".
std::array<uint32_t, kStartupEffects> g_EffectIds = [] {
  std::array<uint32_t, kStartupEffects> ids{};
  ids.fill(kNoEffect);
  return ids;
}();

// The layouts are null until CreateEffects reaches the effect each is made from. Creation and
// release both go through kLayouts, so a new layout needs a row there as well as a pointer here.
gpu::InputLayout* g_pLineVertexLayout = nullptr;
gpu::InputLayout* g_pArVertexLayout = nullptr;
gpu::InputLayout* g_pArInstancedVertexLayout = nullptr;
gpu::InputLayout* g_pSkinmeshVertexLayout = nullptr;
gpu::InputLayout* g_pSpriteVertexLayout = nullptr;
gpu::InputLayout* g_pTerrain2VertexLayout = nullptr;
gpu::InputLayout* g_pOmVertexLayout = nullptr;
gpu::InputLayout* g_pArInstancedPlantVertexLayout = nullptr;
gpu::InputLayout* g_pArFXVertexLayout = nullptr;
gpu::InputLayout* g_pTrackVertexLayout = nullptr;

namespace {

constexpr const char* kRendererContainer = "GameRenderer";
constexpr const char* kRendererContainerFile = "data\\GameRenderer.dat";
// This one file stands for the whole set of sources: when it exists, CreateEffects uses loose
// files even if the container is there.
constexpr const char* kMeshSource = "shaders\\mesh.hlsl";

// --- the stages ---
struct StageInfo {
  const char* word;        // in messages: "vertex"
  const char* shortName;   // in messages: "vs"
  const char* extension;   // of the cache file
  const char* profile;
  const char* readingSource;  // logged before a compile, or null
  const char* blobFailure;
};
// Indexed by stage number, so the rows must keep the order of gpu::Stage, which is also the order
// of the entry points in EffectRow.
constexpr StageInfo kStages[gpu::kStageCount] = {
    {"vertex", "vs", "cvs", "vs_5_0", "Czytam VS z glownego pliku", "FATAL - can not create VS blob!"},
    {"pixel", "ps", "cps", "ps_5_0", nullptr, "FATAL - can not create PS blob!"},
    {"hull", "hs", "chs", "hs_5_0", "Czytam HS z glownego pliku", "FATAL - can not create HS blob!"},
    {"domain", "ds", "cds", "ds_5_0", "Czytam DS z glownego pliku", "FATAL - can not create DS blob!"},
    {"geometry", "gs", "cgs", "gs_5_0", "Czytam GS z glownego pliku", "FATAL - can not create GS blob!"},
};

// --- the start-up effects ---
struct EffectRow {
  Fx fx;
  // A label for the table entry, not a key: many rows share "mesh". Lookups go by the Fx value.
  const char* name;
  const char* file;
  // Entry point names in the order vertex, pixel, hull, domain, geometry, with null for a stage
  // the effect does not have.
  const char* stages[gpu::kStageCount];
};
constexpr const char* _ = nullptr;  // an absent stage
// Rows that name the same file and entry point share one cache file. Mesh, MeshMachine and
// MeshSimple, for example, all use shaders\meshVS.cvs, so after the first has compiled and written
// it, the later ones can read it. Each still gets a shader object of its own. The order of rows
// sets the ids, but as users go through g_EffectIds, rows may be moved.
constexpr EffectRow kEffects[] = {
    {Fx::Line, "line", "line", {"VS", "PS", _, _, _}},
    {Fx::LineFlat, "line", "line", {"VSFlat", "PS", _, _, _}},
    {Fx::Mesh, "mesh", "mesh", {"VS", "PS", _, _, _}},
    {Fx::MeshPod, "mesh", "mesh", {"VSPod", "PSPod", _, _, _}},
    {Fx::MeshNad, "mesh", "mesh", {"VSNad", "PSNad", _, _, _}},
    {Fx::MeshPodTransparent, "mesh", "mesh", {"VSPod", "PSPodTransparent", _, _, _}},
    {Fx::MeshNadTransparent, "mesh", "mesh", {"VSNad", "PSNadTransparent", _, _, _}},
    {Fx::MeshPodTranslucent, "mesh", "mesh", {"VSPod", "PSPodTranslucent", _, _, _}},
    {Fx::MeshNadTranslucent, "mesh", "mesh", {"VSNad", "PSNadTranslucent", _, _, _}},
    {Fx::MeshKolor, "mesh", "mesh", {"VSKolor", "PSKolor", _, _, _}},
    {Fx::MeshKolorScaffold, "mesh", "mesh", {"VSKolor", "PSScaffold", _, _, _}},
    {Fx::MeshScaffold, "mesh", "mesh", {"VSScaffold", "PSScaffold", _, _, _}},
    {Fx::MeshFBIAM, "mesh", "mesh", {"VSFBIAM", "PSFBIAM", _, _, _}},
    {Fx::MeshMachine, "mesh", "mesh", {"VS", "PSMachine", _, _, _}},
    {Fx::MeshSimple, "mesh", "mesh", {"VS", "PSSimple", _, _, _}},
    {Fx::MeshEnvProbe, "mesh", "mesh", {"VSCube", "PSEnvProbe", _, _, "GSCube"}},
    {Fx::MeshSimplest, "mesh", "mesh", {"VSSimplest", "PSSimplest", _, _, _}},
    {Fx::MeshSimplestDepth, "mesh", "mesh", {"VSSimplestDepth", "PSSimplestDepth", _, _, _}},
    {Fx::MeshPAutoMap, "mesh", "mesh", {"VSPAutoMap", "PSPAutoMap", _, _, _}},
    {Fx::MeshMenu1, "mesh", "mesh", {"VS", "PSMenu1", _, _, _}},
    {Fx::MeshTessellated, "mesh", "mesh", {"VST", "PS", "HST", "DST", _}},
    {Fx::MeshTessellatedRash, "mesh", "mesh", {"VSTRash", "PS", "HST", "DSTRash", _}},
    {Fx::InstancedMesh, "instancedmesh", "mesh", {"VS_I", "PS", _, _, _}},
    {Fx::Skinmesh, "skinmesh", "skinmesh", {"VS", "PS", _, _, _}},
    {Fx::SkinmeshMirror, "skinmesh", "skinmesh", {"VS", "PSMirror", _, _, _}},
    {Fx::SkinmeshShadow, "skinmesh", "skinmesh", {"VSShadow", "PSShadow", _, _, _}},
    {Fx::SkinmeshT, "skinmesh", "skinmesh", {"VS", "PST", _, _, _}},
    {Fx::Rect, "Rect", "Rect", {"VS", "PS", _, _, _}},
    {Fx::Rect3D, "Rect", "Rect", {"VS3D", "PS", _, _, _}},
    {Fx::Terrain, "Terrain", "terrain", {"VS", "PS", _, _, _}},
    {Fx::TerrainGT, "Terrain", "terrain", {"VS", "GTPS", _, _, _}},
    {Fx::TerrainSimple, "Terrain", "terrain", {"SimpleVS", "SimplePS", _, _, _}},
    {Fx::TerrainSimplePad, "Terrain", "terrain", {"SimpleVS", "SimplePadPS", _, _, _}},
    {Fx::TerrainEnvProbe, "TerrainEnvProbe", "terrain", {"CubeVS", "EnvProbePS", _, _, "CubeGS"}},
    {Fx::TerrainT, "TerrainT", "terrain", {"VST", "PST", "HST", "DST", _}},
    {Fx::TerrainTGT, "TerrainT", "terrain", {"VST", "GTPST", "HST", "DST", _}},
    {Fx::TerrainTND, "TerrainT", "terrain", {"VST", "PST", "HSTND", "DST", _}},
    {Fx::TerrainTGTND, "TerrainT", "terrain", {"VST", "GTPST", "HSTND", "DST", _}},
    {Fx::Sky, "Sky", "Sky", {"VS", "PS", _, _, _}},
    {Fx::SkyFastRender, "Sky", "Sky", {"VS", "PSFastRender", _, _, _}},
    {Fx::SkyBright, "SkyBright", "Sky", {"VS_Cube", "BrightPS", _, _, "GS_Cube"}},
    {Fx::OM, "OM", "Plant", {"OMVS", "OMPS", _, _, _}},
    {Fx::MeshTree, "meshTree", "mesh", {"TreeVS", "TreePS", _, _, _}},
    {Fx::InstancedMeshTree, "InstancedMeshTree", "mesh", {"TreeVS_I", "TreePS", _, _, _}},
    {Fx::MeshPGrass, "meshPGrass", "mesh", {"PGrassVS", "PGrassPS", _, _, _}},
    {Fx::MeshPGrassSimple, "meshPGrass", "mesh", {"PGrassVS", "PGrassSimplePS", _, _, _}},
    {Fx::MeshTransparent, "meshTransparent", "mesh", {"VS", "TransparentPS", _, _, _}},
    {Fx::MeshTransparentRTC, "meshTransparent", "mesh", {"VS_RTC", "TreePS", _, _, "GS_RTC"}},
    {Fx::MeshTransparentIRTC, "meshTransparentIRTC", "mesh", {"VS_I_RTC", "TreePS", _, _, "GS_RTC"}},
    {Fx::MeshTranslucent, "meshTranslucent", "mesh", {"VS", "TranslucentPS", _, _, _}},
    {Fx::MeshTranslucentBaleWrap, "meshTranslucentBaleWrap", "mesh", {"VSBaleWrap", "TranslucentPS", _, _, _}},
    {Fx::MeshRash, "meshRash", "mesh", {"RashVS", "RashPS", _, _, _}},
    {Fx::MeshOMTransparent, "meshOMTransparent", "mesh", {"OMMeshVS", "OMMeshPS", _, _, _}},
    {Fx::Water, "Water", "PostProcess", {"MeshVS", "WaterPS", _, _, _}},
    {Fx::WaterFastRender, "Water", "PostProcess", {"MeshVS", "WaterPSFastRender", _, _, _}},
    {Fx::WaterMesh, "Water", "PostProcess", {"WaterMeshVS", "WaterPS", _, _, _}},
    {Fx::WaterSimple, "Water", "PostProcess", {"MeshVS", "WaterSimplePS", _, _, _}},
    {Fx::ShadowMap, "ShadowMap", "Depth", {"ShadowMapVS", "ShadowMapPS", _, _, _}},
    {Fx::ShadowMapTerrain, "ShadowMap", "Depth", {"ShadowMapTerrainVS", "ShadowMapPS", _, _, _}},
    {Fx::ShadowMapTree, "ShadowMapTree", "Depth", {"ShadowMapTreeVS", "ShadowMapTreePS", _, _, _}},
    {Fx::Sprite, "Sprite", "Sprite", {"VS_FX", "PS", _, _, _}},
    {Fx::SpriteTreshold, "Sprite", "Sprite", {"VS_FX", "PSTreshold", _, _, _}},
    {Fx::SpriteWaterNormals, "Sprite", "Sprite", {"VS_FX", "PSWaterNormals", _, _, _}},
    {Fx::SpriteMRT, "Sprite", "Sprite", {"VS", "PSMRT", _, _, _}},
    {Fx::SpriteNoLight, "SpriteNoLight", "Sprite", {"VS", "PSNoLight", _, _, _}},
    {Fx::SpriteAdditive, "Sprite", "Sprite", {"VS_FX", "PSAdditive", _, _, _}},
    {Fx::LensFlare, "LensFlare", "Sprite", {"VS", "LensFlarePS", _, _, _}},
    {Fx::Cable, "Cable", "Sprite", {"CableVS", "CablePS", _, _, _}},
    {Fx::PostProcessAA, "PostProcessAA", "PostProcessAA", {"VS", "PS", _, _, _}},
    {Fx::DeferredProjector, "DeferredProjector", "PostProcess", {"LightVS", "ProjectorPS", _, _, _}},
    {Fx::Track, "Track", "Track", {"VS", "PS", _, _, _}},
    {Fx::InstancedObject, "InstancedObject", "InstancedObject", {"VS", "PS", _, _, _}},
    {Fx::Rain, "Rain", "Rain", {"VS", "PS", _, _, _}},
    {Fx::RainGlass, "RainGlass", "Rain", {"GlassVS", "GlassPS", _, _, _}},
    {Fx::Dust, "Dust", "Dust", {"VS", "PS", _, _, _}},
};
// Catches a missing or surplus row. It does not notice an Fx value listed twice, where the later
// row's id would replace the earlier one's.
static_assert(std::size(kEffects) == kStartupEffects);

// --- the input layouts ---
using gpu::Format;
using gpu::InputElementDesc;
// Elements of this class advance once per instance instead of once per vertex; the 1 that closes
// each of them below is that step.
constexpr auto kPerInstance = gpu::InputClassification::PerInstanceData;
// In these tables the last number of a per-vertex element is its byte offset and the number before
// it is the vertex buffer slot. Here the position takes 12 bytes, so the colour starts at 12 and
// the vertex is 28 bytes long. The vertex data filled by the program must match these offsets
// exactly.
constexpr InputElementDesc kLineElements[] = {
    {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
    {"COLOR", 0, Format::R32G32B32A32_FLOAT, 0, 12},
};
// Shared by the three mesh layouts, so that plain and instanced drawing can read the same vertex
// buffer. A vertex has 56 bytes.
#define AR_ELEMENTS                                                                                          \
  {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0}, {"NORMAL", 0, Format::R32G32B32_FLOAT, 0, 12},             \
      {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, 24}, {"TANGENT", 0, Format::R32G32B32_FLOAT, 0, 32},          \
      {"BINORMAL", 0, Format::R32G32B32_FLOAT, 0, 44}
// A 4 by 4 matrix as four rows of 16 bytes, read from slot 1. One instance therefore takes 64
// bytes.
#define INSTANCE_MATRIX                                                                                      \
  {"mTransform", 0, Format::R32G32B32A32_FLOAT, 1, 0, kPerInstance, 1},                                      \
      {"mTransform", 1, Format::R32G32B32A32_FLOAT, 1, 16, kPerInstance, 1},                                 \
      {"mTransform", 2, Format::R32G32B32A32_FLOAT, 1, 32, kPerInstance, 1},                                 \
      {"mTransform", 3, Format::R32G32B32A32_FLOAT, 1, 48, kPerInstance, 1}
constexpr InputElementDesc kArElements[] = {AR_ELEMENTS};
constexpr InputElementDesc kArInstancedElements[] = {AR_ELEMENTS, INSTANCE_MATRIX};
// The colour follows the matrix at offset 64, which makes an instance 80 bytes here. Instance data
// laid out for the 64-byte layout cannot be drawn with this one.
constexpr InputElementDesc kArInstancedPlantElements[] = {
    AR_ELEMENTS, INSTANCE_MATRIX, {"COLOR", 0, Format::R32G32B32A32_FLOAT, 1, 64, kPerInstance, 1}};
#undef AR_ELEMENTS
#undef INSTANCE_MATRIX
// Four bone indices as 32-bit integers, then four weights, each group 16 bytes long. That puts the
// normal at 12 + 16 + 16 = 44, and the vertex ends at 88 bytes.
constexpr InputElementDesc kSkinmeshElements[] = {
    {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},      {"BLENDINDICES", 0, Format::R32G32B32A32_UINT, 0, 12},
    {"BLENDWEIGHT", 0, Format::R32G32B32A32_FLOAT, 0, 28}, {"NORMAL", 0, Format::R32G32B32_FLOAT, 0, 44},
    {"TANGENT", 0, Format::R32G32B32_FLOAT, 0, 56},      {"BINORMAL", 0, Format::R32G32B32_FLOAT, 0, 68},
    {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, 80},
};
constexpr InputElementDesc kSpriteElements[] = {
    {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
    {"COLOR", 0, Format::R32G32B32A32_FLOAT, 0, 12},
    {"TEXCOORD", 0, Format::R32G32B32_FLOAT, 0, 28},
};
constexpr InputElementDesc kTerrain2Elements[] = {
    {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},   {"NORMAL", 0, Format::R32G32B32_FLOAT, 0, 12},
    {"COLOR", 0, Format::R32G32B32A32_FLOAT, 0, 24}, {"COLOR", 1, Format::R32G32B32A32_FLOAT, 0, 40},
    {"COLOR", 2, Format::R32G32B32A32_FLOAT, 0, 56}, {"TEXCOORD", 0, Format::R32G32B32_FLOAT, 0, 72},
};
constexpr InputElementDesc kOmElements[] = {
    {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
    {"NORMAL", 0, Format::R32G32B32_FLOAT, 0, 12},
    {"TEXCOORD", 0, Format::R32G32B32_FLOAT, 0, 24},
};
// Close to the mesh vertex but not interchangeable with it: the texture coordinate has three
// components, so the tangent starts at 36 instead of 32. With the colour at the end a vertex has
// 76 bytes.
constexpr InputElementDesc kFXElements[] = {
    {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},  {"NORMAL", 0, Format::R32G32B32_FLOAT, 0, 12},
    {"TEXCOORD", 0, Format::R32G32B32_FLOAT, 0, 24}, {"TANGENT", 0, Format::R32G32B32_FLOAT, 0, 36},
    {"BINORMAL", 0, Format::R32G32B32_FLOAT, 0, 48}, {"COLOR", 0, Format::R32G32B32A32_FLOAT, 0, 60},
};

// A string literal, so that it joins the literal written before it at compile time.
#define HARDWARE_HINT " \nMake sure you have proper video hardware, Windows 7/8 or better\n and latest drivers and DirectX installed!"
struct LayoutRow {
  Fx from;
  const char* name;
  const InputElementDesc* elements;
  uint32_t count;
  // The address of the global pointer, not its value. CreateLayout stores the new layout through
  // it, ReleaseEffects releases through it and SetInputLayoutOf reads it.
  gpu::InputLayout** out;
  const char* quitText;  // the program cannot go on without this effect; null when it can
};
// The array is taken by reference so that its length is deduced; the element count cannot get out
// of step with the table.
template <size_t N>
constexpr LayoutRow Layout(Fx from, const char* name, const InputElementDesc (&elements)[N], gpu::InputLayout** out,
                           const char* quitText) {
  return {from, name, elements, static_cast<uint32_t>(N), out, quitText};
}
// A layout is checked against the vertex shader it is created from, so each row names an effect
// whose vertex stage reads these elements. Other effects with the same inputs then use it too:
// g_pArVertexLayout, made from Fx::Mesh, also serves Fx::MeshSimple and Fx::MeshNad.
const LayoutRow kLayouts[] = {
    Layout(Fx::Line, "g_pLineVertexLayout", kLineElements, &g_pLineVertexLayout,
           "Line effect creation FAILED." HARDWARE_HINT),
    Layout(Fx::Mesh, "g_pArVertexLayout", kArElements, &g_pArVertexLayout, "Mesh effect creation FAILED." HARDWARE_HINT),
    Layout(Fx::InstancedMesh, "g_pArInstancedVertexLayout", kArInstancedElements, &g_pArInstancedVertexLayout,
           "Instanced mesh effect creation FAILED." HARDWARE_HINT),
    Layout(Fx::Skinmesh, "g_pSkinmeshVertexLayout", kSkinmeshElements, &g_pSkinmeshVertexLayout,
           "Skinmesh effect creation FAILED." HARDWARE_HINT),
    Layout(Fx::Rect, "g_pSpriteVertexLayout", kSpriteElements, &g_pSpriteVertexLayout, nullptr),
    Layout(Fx::TerrainT, "g_pTerrain2VertexLayout", kTerrain2Elements, &g_pTerrain2VertexLayout, nullptr),
    Layout(Fx::OM, "g_pOmVertexLayout", kOmElements, &g_pOmVertexLayout, nullptr),
    Layout(Fx::MeshPGrass, "g_pArInstancedPlantVertexLayout", kArInstancedPlantElements,
           &g_pArInstancedPlantVertexLayout, "Instanced plant effect creation FAILED." HARDWARE_HINT),
    Layout(Fx::Sprite, "g_pArFXVertexLayout", kFXElements, &g_pArFXVertexLayout, nullptr),
    // Tyre tracks use the effect vertex too.
    Layout(Fx::Track, "g_pTrackVertexLayout", kFXElements, &g_pTrackVertexLayout, nullptr),
};
#undef HARDWARE_HINT

// Null means that no layout is made from this effect, which is the usual case. The first match
// wins, so an effect can be the source of one layout at most.
const LayoutRow* LayoutMadeFrom(Fx fx) {
  for (const LayoutRow& row : kLayouts)
    if (row.from == fx) return &row;
  return nullptr;
}

void CreateLayout(const LayoutRow& row) {
  const uint32_t id = EffectId(row.from);
  // kNoEffect has to fail this range test, as the id of an effect that was not made arrives here
  // as well. Element 0 is the vertex stage.
  shader::Blob* code = id < MAX_EFFECTS ? g_EffectTable.m_Effects[id].blobs[0] : nullptr;
  if (!code) {
    // Without vertex bytecode, a row with a quit text ends the program and the others return
    // silently with their layout left null.
    if (row.quitText) Engine.QuitWithMessage(row.quitText);
    return;
  }
  // A layout refused by the device is logged but does not end the program, even for a row that has
  // a quit text.
  if (FAILED(g_D3DMain.g_pd3dDevice->CreateInputLayout(row.elements, row.count, code->GetBufferPointer(),
                                                       code->GetBufferSize(), row.out)))
    Console.PrintErrorf("FAILED to CreateInputLayout(%s)", row.name);
}

// --- one stage's bytecode ---
class StageLoader {
 public:
  // File and entry point are joined without a separator: "mesh" and "VSPod" for the vertex stage
  // give shaders\meshVSPod.cvs. The container uses the same path as the name of the entry, so
  // changing this scheme makes existing caches and containers unreadable.
  StageLoader(const char* file, const char* entry, int stage)
      : m_Info(kStages[stage]), m_szEntry(entry), m_Source("shaders\\" + std::string(file) + ".hlsl"),
        m_Cache("shaders\\" + std::string(file) + entry + "." + m_Info.extension) {}

  // The bytecode into *blob; false when the effect cannot be made.
  bool Load(bool sourceExists, shader::Blob** blob, StageSource* source) {
    *source = StageSource::None;
    // In container mode neither cache files nor sources are looked at, so a stage that cannot be
    // read there fails the effect instead of being compiled.
    if (g_EffectTable.m_bShadersFromContainer) return ReadFromContainer(blob, source);
    const bool cacheExists = FileExists(m_Cache.c_str());
    // Age matters just when there is a source to compile from. Without one the cache is used
    // however old it is.
    const bool stale = cacheExists && sourceExists && IsFileOlder(m_Cache.c_str(), m_Source.c_str());
    if (cacheExists && !stale && ReadCache(blob)) {
      *source = StageSource::Cache;
      return true;
    }
    // Reached with no cache or with one that could not be used. True with a null blob means "carry
    // on without this stage", and LoadEffect deals with it.
    if (!sourceExists) return true;  // the stage has no bytecode
    if (m_Info.readingSource) Console.Print(m_Info.readingSource);
    // A compile error fails the whole effect, even if its other stages have loaded.
    if (FAILED(CompileShaderFromFile(m_Source.c_str(), m_szEntry, m_Info.profile, blob))) {
      Console.PrintErrorf("Cannot compile %s shader %s from file %s.", m_Info.word, m_szEntry, m_Source.c_str());
      return false;
    }
    *source = StageSource::Compiled;
    // A cache that cannot be written is just logged. The bytecode in memory is used anyway, and
    // without a cache file the stage is compiled again at the next start.
    WriteCache(*blob);
    return true;
  }

  const std::string& source() const { return m_Source; }

 private:
  // The cache file's entry of the container, without its stored count.
  bool ReadFromContainer(shader::Blob** blob, StageSource* source) {
    // The stored entry begins with the 4-byte count that WriteCache puts there. An entry of 1004
    // bytes thus gives a blob of 1000, and one shorter than 4 is refused before the subtraction
    // could wrap around.
    uint32_t length = 0;
    if (!EFileMgr::GetRendererFileLength(m_Cache.c_str(), length) || length < sizeof(int32_t)) {
      Console.PrintErrorf("FAILED to read %s from container %s", m_Cache.c_str(), kRendererContainer);
      return false;
    }
    if (FAILED(shader::CreateBlob(length - sizeof(int32_t), blob))) {
      Console.Print(m_Info.blobFailure);
      return true;  // the stage is left without bytecode
    }
    // After a failed read the blob is released and its pointer cleared, so that ReleaseEntry,
    // which LoadEffect calls next, does not release it a second time.
    if (!EFileMgr::ReadFile(kRendererContainer, m_Cache.c_str(), (*blob)->GetBufferPointer(), length,
                            sizeof(int32_t))) {
      (*blob)->Release();
      *blob = nullptr;
      return false;
    }
    *source = StageSource::Container;
    return true;
  }

  // An unreadable or damaged cache is logged; with the source present the
  // stage is then compiled instead.
  bool ReadCache(shader::Blob** blob) {
    std::unique_ptr<SaveStream> stream = SaveStream::Open(m_Cache, "rb");
    if (!stream) {
      Console.PrintStr3("CANNOT open compiled ", m_Info.shortName, (" file " + m_Cache).c_str());
      return false;
    }
    int32_t bytes = 0;
    ReadInt(stream.get(), &bytes);
    const int length = FileLength(m_Cache.c_str());
    // The count comes from the file, so it is checked before memory is taken for it: a file of
    // 1004 bytes can hold 1000 at most. This also catches a file cut off while it was being
    // written.
    if (stream->ShortRead() || bytes <= 0 || bytes > length - 4) {
      Console.PrintStr3("CANNOT read compiled ", m_Info.shortName, (" file " + m_Cache).c_str());
      return false;
    }
    if (FAILED(shader::CreateBlob(static_cast<size_t>(bytes), blob))) {
      Console.Print(m_Info.blobFailure);
      return false;
    }
    ReadBytes(stream.get(), (*blob)->GetBufferPointer(), static_cast<size_t>(bytes));
    // Bytes the device would refuse (a cache of another compiler build) are
    // damage too; used as they are, the effect could not be made.
    if (!gpu::ReadBytecode((*blob)->GetBufferPointer(), (*blob)->GetBufferSize())) {
      Console.PrintStr3("CANNOT read compiled ", m_Info.shortName, (" file " + m_Cache).c_str());
      // The blob must be gone before returning, since Load may go on to compile into the same
      // pointer.
      SafeRelease(blob);
      return false;
    }
    return true;
  }

  void WriteCache(shader::Blob* blob) {
    std::unique_ptr<SaveStream> stream = SaveStream::Open(m_Cache, "wb");
    if (!stream) {
      Console.PrintStr2("CANNOT write file ", m_Cache.c_str());
      return;
    }
    // The file is a 4-byte size followed by the bytecode. ReadCache and ReadFromContainer both
    // rely on this layout.
    WriteInt(stream.get(), static_cast<int32_t>(blob->GetBufferSize()));
    WriteBytes(stream.get(), blob->GetBufferPointer(), blob->GetBufferSize());
    if (!stream->Close()) Console.PrintStr2("CANNOT write file ", m_Cache.c_str());
  }

  // Must stay declared before m_Cache: members are initialised in the order of declaration, and
  // the cache's name takes its extension from here.
  const StageInfo& m_Info;
  // Not copied, so the string must outlive the loader. LoadEffect keeps each loader for a single
  // stage.
  const char* m_szEntry;
  std::string m_Source, m_Cache;
};

// Makes the stage's shader object from its bytecode.
HRESULT CreateStageShader(ShaderEffect& e, int stage) {
  // The stage's blob must exist; LoadEffect skips stages without bytecode before it gets here.
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  const void* code = e.blobs[stage]->GetBufferPointer();
  const size_t size = e.blobs[stage]->GetBufferSize();
  switch (static_cast<gpu::Stage>(stage)) {
    case gpu::Stage::Vertex: return device->CreateVertexShader(code, size, nullptr, &e.vertexShader);
    case gpu::Stage::Pixel: return device->CreatePixelShader(code, size, nullptr, &e.pixelShader);
    case gpu::Stage::Hull: return device->CreateHullShader(code, size, nullptr, &e.hullShader);
    case gpu::Stage::Domain: return device->CreateDomainShader(code, size, nullptr, &e.domainShader);
    case gpu::Stage::Geometry: return device->CreateGeometryShader(code, size, nullptr, &e.geometryShader);
  }
  return E_INVALIDARG;
}

// Brings the entry back to empty, sources included. After a failed load the count has not moved,
// so the next effect uses this same entry and must not find remains of the last one.
void ReleaseEntry(ShaderEffect& e) {
  SafeRelease(&e.vertexShader);
  SafeRelease(&e.pixelShader);
  SafeRelease(&e.hullShader);
  SafeRelease(&e.domainShader);
  SafeRelease(&e.geometryShader);
  for (int stage = 0; stage < gpu::kStageCount; ++stage) {
    SafeRelease(&e.blobs[stage]);
    e.sources[stage] = StageSource::None;
  }
}

// One line telling where the bytecode of this start-up came from.
void LogStageSources() {
  // Indexed by the value of StageSource, so the message depends on compiled, cache and container
  // being 1, 2 and 3. Element 0 collects the stages without bytecode and is not printed.
  uint32_t counts[4] = {};
  for (uint32_t i = 0; i < g_EffectTable.m_dwNumEffects; ++i)
    for (StageSource s : g_EffectTable.m_Effects[i].sources) ++counts[static_cast<int>(s)];
  Console.Printf("Effects loaded: %u, stages compiled: %u, from caches: %u, from container: %u",
                 g_EffectTable.m_dwNumEffects, counts[1], counts[2], counts[3]);
}

}  // namespace

HRESULT CompileShaderFromFile(const char* path, const char* entry, const char* profile, shader::Blob** blob) {
  shader::Blob* errors = nullptr;
  const HRESULT hr = shader::CompileFromFile(path, entry, profile,
                                             shader::COMPILE_ENABLE_STRICTNESS | shader::COMPILE_OPTIMIZATION_LEVEL3,
                                             0, blob, &errors);
  // The compiler can also hand back a message blob with warnings when it succeeds. Those are not
  // printed, but the blob is released in both cases.
  if (FAILED(hr) && errors) {
    Console.PrintErrorf("Error compiling shader %s!", path);
    Console.PrintError(static_cast<const char*>(errors->GetBufferPointer()));
  }
  SafeRelease(&errors);
  return hr;
}

// Returns the id of the new effect, or kNoEffect. A null entry point leaves that stage out. The
// result is all or nothing: when one stage fails to compile or to become a shader, everything made
// for the effect so far is released.
uint32_t LoadEffect(const char* name, const char* file, const char* vertex, const char* pixel, const char* hull,
                    const char* domain, const char* geometry) {
  EffectTable& table = g_EffectTable;
  if (table.m_dwNumEffects >= MAX_EFFECTS) {
    Console.Print("MAX_EFFECTS exceeded!");
    Engine.QuitWithMessage("MAX_EFFECTS exceeded!");
    return kNoEffect;
  }
  // The entry after the last used one is filled in place, but it counts as taken just when the
  // return at the end raises m_dwNumEffects.
  ShaderEffect& e = table.m_Effects[table.m_dwNumEffects];
  std::snprintf(e.name, sizeof e.name, "%s", name);
  const char* const entries[gpu::kStageCount] = {vertex, pixel, hull, domain, geometry};
  // Asked once for all stages, as they share one source file. The path must be built the same way
  // as in StageLoader.
  const bool sourceExists = FileExists(("shaders\\" + std::string(file) + ".hlsl").c_str());
  for (int stage = 0; stage < gpu::kStageCount; ++stage) {
    if (!entries[stage]) continue;
    StageLoader loader(file, entries[stage], stage);
    if (!loader.Load(sourceExists, &e.blobs[stage], &e.sources[stage])) {
      ReleaseEntry(e);
      return kNoEffect;
    }
    if (!e.blobs[stage]) {
      // The effect is made all the same; no layout is made from it and its
      // draws are refused for the missing vertex shader.
      if (stage == 0) Console.PrintStr2("Brak plikow VS dla efektu ", file);
      continue;
    }
    if (FAILED(CreateStageShader(e, stage))) {
      Console.PrintErrorf("Cannot create %s shader %s from file %s.", kStages[stage].word, entries[stage],
                          loader.source().c_str());
      ReleaseEntry(e);
      return kNoEffect;
    }
  }
  // A failed effect leaves no gap: if the seventh row fails, the eighth gets id 6. Ids can
  // therefore differ from the Fx values, and callers have to translate with EffectId.
  return table.m_dwNumEffects++;
}

void CreateEffects() {
  if (!g_D3DMain.g_pd3dDevice) {
    Console.Print("FAILED to create the shader effects: there is no device");
    return;
  }
  // Has to be settled before the first LoadEffect, since it decides where each stage's bytecode is
  // sought.
  g_EffectTable.m_bShadersFromContainer = FileExists(kRendererContainerFile) && !FileExists(kMeshSource);
  for (const EffectRow& row : kEffects) {
    const auto& s = row.stages;
    g_EffectIds[static_cast<uint32_t>(row.fx)] = LoadEffect(row.name, row.file, s[0], s[1], s[2], s[3], s[4]);
    // Done right after the load, when the id that CreateLayout looks up has just been stored.
    if (const LayoutRow* layout = LayoutMadeFrom(row.fx)) CreateLayout(*layout);
  }
  LogStageSources();
  CreateRenderStates();
  CreateSharedConstantBuffers();
  CreateTSteps();
}

void SetEffect(gpu::DeviceContext* context, uint32_t id) {
  EffectTable& table = g_EffectTable;
  // With an unknown id nothing changes, so the effect set before stays bound and later draws would
  // use it. An effect that could not be made ends here too.
  if (id >= table.m_dwNumEffects || !context) return;
  table.m_dwCurrentEffect = id;
  // The fade step and the light level remembered for the previous effect no longer hold, so both
  // are forgotten and have to be set again.
  table.m_nCurrentFadeStep = -1;
  Renderer.ForgetLightLevel();
  ++Debug.m_nTechniqueSwitches;
  const ShaderEffect& e = table.m_Effects[id];
  // All five stages are set, the null ones too. Going from Fx::TerrainT to Fx::Mesh, the nulls
  // take away the hull and domain shaders, which would otherwise stay bound and tessellate the
  // mesh.
  context->PSSetShader(e.pixelShader);
  context->VSSetShader(e.vertexShader);
  context->DSSetShader(e.domainShader);
  context->HSSetShader(e.hullShader);
  context->GSSetShader(e.geometryShader);
}

void ReleaseAllEffects() {
  for (uint32_t i = 0; i < g_EffectTable.m_dwNumEffects; ++i) ReleaseEntry(g_EffectTable.m_Effects[i]);
  // With the count at 0, SetEffect refuses every id still held somewhere. The ids themselves are
  // reset separately, by ReleaseEffects.
  g_EffectTable.m_dwNumEffects = 0;
}

void ResetEffectIds() { g_EffectIds.fill(kNoEffect); }

// Takes the effect a layout was made from, not any effect that can use it: Fx::MeshSimple has no
// row, so the call would leave the current layout in place.
void SetInputLayoutOf(gpu::DeviceContext* context, Fx effect) {
  if (const LayoutRow* row = LayoutMadeFrom(effect)) context->IASetInputLayout(*row->out);
}

void ReleaseEffects() {
  ReleaseTSteps();
  // Walks the same table that created the layouts, so each one that exists is reached.
  for (const LayoutRow& row : kLayouts) SafeRelease(row.out);
  ReleaseSharedConstantBuffers();
  ReleaseAllEffects();
  ResetEffectIds();
  ReleaseRenderStates();
}

void InitEffectTable() {
  // Overwrites the pointers without releasing what they point to, so effects that are still loaded
  // have to go through ReleaseEffects first.
  g_EffectTable = EffectTable{};
  ResetEffectIds();
}

// Packs the cache files, not the sources. A stage gets into the container just if its cache file
// has been written before, by a start that compiled it. The old container is deleted when the
// sources are present, as the caches can then be made anew.
void RebuildShaderContainer() {
  if (FileExists(kMeshSource)) FileMgr.DeleteContainer(kRendererContainer);
  if (!os::DirectoryExists("shaders")) return;
  // These endings must match the extensions in kStages; a stage type missing here could not be
  // found in container mode.
  for (const char* ending : {"cps", "cvs", "chs", "cgs", "cds"})
    FileMgr.PackDirectory(kRendererContainer, "shaders", ending, false);
}
