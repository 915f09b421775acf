#pragma once
// What the C++ side and the HLSL sources of game\shaders agree on: the
// constant-buffer, sampler and texture slots, and the byte layouts of the
// vertices and constant buffers. The sources cannot include files, so each
// declares the buffers it reads; the render tests check every declaration
// against the slots and sizes here.
#include <cstddef>
#include <cstdint>

#include "engine/core/orientation.h"

// --- constant-buffer slots (register bN) ---
constexpr uint32_t kSlotCBMatrices = 0;  // also CBMatricesSimple
constexpr uint32_t kSlotCBLightParams = 1;
constexpr uint32_t kSlotCBMatricesCube = 2;
constexpr uint32_t kSlotCBMovementParams = 3;
constexpr uint32_t kSlotCBBones = 3;  // a skinned mesh's bone palette, in the skinned effects' vertex stage
constexpr uint32_t kSlotCBMovementParamsShadow = 2;  // the sun-shadow pass
constexpr uint32_t kSlotCBWorld = 4;  // the object's world matrix (engine object buffers)
constexpr uint32_t kSlotCBDirtyWorn = 5;
constexpr uint32_t kSlotCBTempCB = 6;
constexpr uint32_t kSlotCBRash = 7;  // a vehicle load's rash values
constexpr uint32_t kSlotCBMatricesCubeProbe = 8;  // the probe's mesh pass
constexpr uint32_t kSlotCBTStep = 10;
constexpr uint32_t kSlotCBEditorLightStatic = 11;
// Pixel stage only: a texture's parameters (the cube matrices hold slot 2
// of the vertex and geometry stages), and the light level, which replaces
// the editor light after an effect is made current.
constexpr uint32_t kSlotCBTextureParams = 2;
constexpr uint32_t kSlotCBLightLevel = 11;

// --- sampler slots (register sN) of the pixel stage ---
constexpr uint32_t kSamplerSlotLinear = 0;
constexpr uint32_t kSamplerSlotAnisotropic = 1;
constexpr uint32_t kSamplerSlotPoint = 2;
constexpr uint32_t kSamplerSlotShadow = 3;
constexpr uint32_t kSamplerSlotLinear2 = 4;

// --- texture slots (register tN) ---
constexpr uint32_t kTextureSlotDiffuse = 0;
constexpr uint32_t kTextureSlotNormal = 1;
constexpr uint32_t kTextureSlotMetal = 2;
constexpr uint32_t kTextureSlotDetail = 3;
constexpr uint32_t kTextureSlotDirtSystem = 5;  // the system dirt texture
constexpr uint32_t kTextureSlotDirtSystemNormal = 6;
constexpr uint32_t kTextureSlotColorCompanion = 7;
constexpr uint32_t kTextureSlotDirtCompanion = 9;
constexpr uint32_t kTextureSlotNoise = 11;  // the grey noise texture

// --- constant-buffer layouts ---
struct CBMatricesData {
  Matrix4x4 camera;
  Matrix4x4 lightNear;
  Matrix4x4 lightFar;
  float up[3];
  float zero;
};
static_assert(sizeof(CBMatricesData) == 208);

struct CBMatricesCubeData {
  Matrix4x4 faces[6];
  Matrix4x4 projection;
};
static_assert(sizeof(CBMatricesCubeData) == 448);

struct CBLightParamsData {
  float values[11][4];  // laid out by the post-processing that writes it
};
static_assert(sizeof(CBLightParamsData) == 176);

// The dirt and wear of the object being drawn.
struct CBDirtyWornData {
  int32_t hasDirt;  // the texture has a "_dirty.dds" companion
  float dirt;
  float zero;
  float wear;
  int32_t hasColor;  // the texture has a "_color.dds" companion
  float color[3];
};
static_assert(sizeof(CBDirtyWornData) == 32);

// A texture's parameters, from its description and companions.
struct CBTextureParamsData {
  int32_t metalnessPresent;
  float metalness;  // 0 when not present
  int32_t glossinessPresent;
  float glossiness;  // 0 when not present
  float detailDensity;
  int32_t detailPresent;  // the description names a detail map
  float normalDensity;    // 0 without a description
  int32_t transparent;
  float tessellation[3];
  float zero[5];
};
static_assert(sizeof(CBTextureParamsData) == 64);

// The bone palette: 128 skinning matrices, each transposed for the shader,
// in world space (the object's transform is in them).
constexpr uint32_t kBonePaletteBytes = 128 * sizeof(Matrix4x4);
static_assert(kBonePaletteBytes == 8192);

struct CBFloat4Data {  // the editor light, the movement parameters, a fade step
  float values[4];
};
static_assert(sizeof(CBFloat4Data) == 16);

// --- vertex layouts ---
struct LineVertex {
  float position[3];
  float color[4];
};
static_assert(sizeof(LineVertex) == 28);

// The static mesh vertex is AR_VERTEX of the mesh manager (56 bytes).

struct SkinVertex {
  float position[3];
  uint32_t blendIndices[4];
  float blendWeights[4];
  float normal[3];
  float tangent[3];
  float binormal[3];
  float uv[2];
};
static_assert(sizeof(SkinVertex) == 88 && offsetof(SkinVertex, normal) == 44 && offsetof(SkinVertex, uv) == 80);

struct SpriteVertex {
  float position[3];
  float color[4];
  float uv[3];
};
static_assert(sizeof(SpriteVertex) == 40 && offsetof(SpriteVertex, uv) == 28);

struct Terrain2Vertex {
  float position[3];
  float normal[3];
  float colors[3][4];
  float uv[3];
};
static_assert(sizeof(Terrain2Vertex) == 84 && offsetof(Terrain2Vertex, uv) == 72);

struct OmVertex {
  float position[3];
  float normal[3];
  float uv[3];
};
static_assert(sizeof(OmVertex) == 36);

struct FXVertex {
  float position[3];
  float normal[3];
  float uv[3];
  float tangent[3];
  float binormal[3];
  float color[4];
};
static_assert(sizeof(FXVertex) == 76 && offsetof(FXVertex, color) == 60);

// Per instance: a 4 x 4 matrix row by row, for plants then a colour.
struct InstanceData {
  float transform[4][4];
};
static_assert(sizeof(InstanceData) == 64);
struct PlantInstanceData {
  float transform[4][4];
  float color[4];
};
static_assert(sizeof(PlantInstanceData) == 80);

// The buffers every shader may declare, with their slot and size, for the
// check of the HLSL declarations.
struct SharedBufferInfo {
  const char* name;
  uint32_t slot;
  uint32_t bytes;
};
constexpr SharedBufferInfo kSharedBuffers[] = {
    {"CBMatrices", kSlotCBMatrices, sizeof(CBMatricesData)},
    {"CBMatricesSimple", kSlotCBMatrices, sizeof(CBMatricesData)},
    {"CBMatricesCube", kSlotCBMatricesCube, sizeof(CBMatricesCubeData)},
    {"CBMatricesCubeProbe", kSlotCBMatricesCubeProbe, sizeof(CBMatricesCubeData)},
    {"CBLightParams", kSlotCBLightParams, sizeof(CBLightParamsData)},
    {"CBMovementParams", kSlotCBMovementParams, sizeof(CBFloat4Data)},
    {"CBMovementParamsShadow", kSlotCBMovementParamsShadow, sizeof(CBFloat4Data)},
    {"CBWorld", kSlotCBWorld, sizeof(Matrix4x4)},
    {"CBDirtyWorn", kSlotCBDirtyWorn, sizeof(CBDirtyWornData)},
    {"CBTempCB", kSlotCBTempCB, sizeof(CBFloat4Data)},
    {"CBTStep", kSlotCBTStep, sizeof(CBFloat4Data)},
    {"CBEditorLightStatic", kSlotCBEditorLightStatic, sizeof(CBFloat4Data)},
};
