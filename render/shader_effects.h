#pragma once
// Shader effects: named sets of up to five shader stages compiled from
// "shaders\%s.hlsl", with their compiled caches ("shaders\%s%s.cvs", .cps,
// .chs, .cds, .cgs: an int32 byte count, then the bytecode) and their mirror
// in the "GameRenderer" container; the effects and input layouts made at
// start-up; and the effect that is current.
#include <array>
#include <cstdint>

#include "platform/gpu/context.h"
#include "platform/gpu/states.h"
#include "platform/os/result.h"
#include "platform/shader/blob.h"
#include "render/render_states.h"

constexpr uint32_t MAX_EFFECTS = 96;
constexpr uint32_t kNoEffect = 0xFFFFFFFFu;

// Where a stage's bytecode came from.
enum class StageSource : uint8_t { None, Compiled, Cache, Container };

struct ShaderEffect {
  char name[64] = {};
  // Per stage in the order vertex, pixel, hull, domain, geometry.
  shader::Blob* blobs[5] = {};
  StageSource sources[5] = {};
  gpu::VertexShader* vertexShader = nullptr;
  gpu::PixelShader* pixelShader = nullptr;
  gpu::HullShader* hullShader = nullptr;
  gpu::DomainShader* domainShader = nullptr;
  gpu::GeometryShader* geometryShader = nullptr;
};

struct EffectTable {
  ShaderEffect m_Effects[MAX_EFFECTS];
  uint32_t m_dwNumEffects = 0;
  RenderStates m_States;
  int32_t m_nCurrentFadeStep = -1;
  bool m_bShadersFromContainer = false;
  uint32_t m_dwCurrentEffect = kNoEffect;
};

extern EffectTable g_EffectTable;

// The effects made at start-up, in load order: in a run without failures
// each one's id is its value here.
enum class Fx : uint32_t {
  Line, LineFlat,
  Mesh, MeshPod, MeshNad, MeshPodTransparent, MeshNadTransparent, MeshPodTranslucent, MeshNadTranslucent,
  MeshKolor, MeshKolorScaffold, MeshScaffold, MeshFBIAM, MeshMachine, MeshSimple, MeshEnvProbe, MeshSimplest,
  MeshSimplestDepth, MeshPAutoMap, MeshMenu1, MeshTessellated, MeshTessellatedRash,
  InstancedMesh,
  Skinmesh, SkinmeshMirror, SkinmeshShadow, SkinmeshT,
  Rect, Rect3D,
  Terrain, TerrainGT, TerrainSimple, TerrainSimplePad, TerrainEnvProbe, TerrainT, TerrainTGT, TerrainTND,
  TerrainTGTND,
  Sky, SkyFastRender, SkyBright,
  OM, MeshTree, InstancedMeshTree, MeshPGrass, MeshPGrassSimple, MeshTransparent, MeshTransparentRTC,
  MeshTransparentIRTC, MeshTranslucent, MeshTranslucentBaleWrap, MeshRash, MeshOMTransparent,
  Water, WaterFastRender, WaterMesh, WaterSimple,
  ShadowMap, ShadowMapTerrain, ShadowMapTree,
  Sprite, SpriteTreshold, SpriteWaterNormals, SpriteMRT, SpriteNoLight, SpriteAdditive, LensFlare, Cable,
  PostProcessAA, DeferredProjector,
  Track, InstancedObject,
  Rain, RainGlass, Dust,
  Count
};
constexpr uint32_t kStartupEffects = static_cast<uint32_t>(Fx::Count);

// The id each start-up effect got (kNoEffect when its load failed).
extern std::array<uint32_t, kStartupEffects> g_EffectIds;
inline uint32_t EffectId(Fx fx) { return g_EffectIds[static_cast<uint32_t>(fx)]; }

// Sets the input layout made from a start-up effect's vertex shader (the
// mesh layout of Fx::Mesh, the tyre tracks' of Fx::Track); nothing for an
// effect that makes none. The layouts themselves are the renderer's own
// (render/gpu_objects.h).
void SetInputLayoutOf(gpu::DeviceContext* context, Fx effect);

// Construction state: no entries, every id kNoEffect, no states.
void InitEffectTable();
// Start-up: the source mode, every start-up effect and its layout, then the
// render states, the shared constant buffers and the fade steps.
void CreateEffects();
// Loads one effect; a null entry point leaves its stage out. The new id, or
// kNoEffect.
uint32_t LoadEffect(const char* name, const char* file, const char* vertex, const char* pixel, const char* hull,
                    const char* domain, const char* geometry);
// Compiles one entry point of a source; the compiler's messages go to the
// log and "!error.txt".
HRESULT CompileShaderFromFile(const char* path, const char* entry, const char* profile, shader::Blob** blob);
// Binds the effect's five stages (absent ones as null); ignores unknown ids.
void SetEffect(gpu::DeviceContext* context, uint32_t id);
void ReleaseEffects();
void ReleaseAllEffects();
void ResetEffectIds();
// In the developer layout the compiled-shader container is rebuilt.
void RebuildShaderContainer();

// Engine start-up and release: the effect table, its input layouts, states
// and shared constant buffers.
void CreateEffects();
void ReleaseEffects();
