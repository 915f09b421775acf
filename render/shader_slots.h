#pragma once
// What the C++ side and the HLSL sources of game\shaders agree on: the
// constant-buffer, sampler and texture slots, and the byte layouts of the
// vertices and constant buffers. The sources cannot include files, so each
// declares the buffers it reads; the shader contract test holds every
// member a compiled shader declares against the layout here that fills it.
// Matrices are stored transposed, as the shaders' mul(vector, matrix) reads
// them.
#include <cstddef>
#include <cstdint>

#include "engine/core/orientation.h"

// --- constant-buffer slots (register bN) ---
constexpr uint32_t kSlotCBMatrices = 0;  // also CBMatricesSimple
constexpr uint32_t kSlotCBLightParams = 1;
constexpr uint32_t kSlotCBMatricesCube = 2;
constexpr uint32_t kSlotCBMovementParams = 3;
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
// A skinned mesh's bone matrices (vertex stage).
constexpr uint32_t kSlotCBBones = 3;
// The post-processing's buffers: the sun flare (pixel), the Gaussian taps
// (pixel), the inverse view and tone-map parameters (pixel), the point
// lights (pixel), the texel size of the copy and anti-aliasing passes
// (vertex and pixel), and a projector's object constants (vertex and pixel)
// and matrices (pixel).
constexpr uint32_t kSlotCBSunFlare = 2;
constexpr uint32_t kSlotCBBloom = 3;
constexpr uint32_t kSlotCBInvView = 4;
constexpr uint32_t kSlotCBDeferredLights = 8;
constexpr uint32_t kSlotCBFXAA = 1;
constexpr uint32_t kSlotCBLWorld = 6;
constexpr uint32_t kSlotCBProjMatrices = 7;
// The water's constants (vertex and pixel), and the world x light matrix of
// the sun-shadow passes (vertex).
constexpr uint32_t kSlotCBWater = 5;
constexpr uint32_t kSlotCBShadowWorld = 0;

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
constexpr uint32_t kTextureSlotDissolve = 4;  // a building part's dissolve pattern
constexpr uint32_t kTextureSlotDirtSystem = 5;  // the system dirt texture
constexpr uint32_t kTextureSlotDirtSystemNormal = 6;
constexpr uint32_t kTextureSlotColorCompanion = 7;
constexpr uint32_t kTextureSlotDirtCompanion = 9;
constexpr uint32_t kTextureSlotSky = 10;    // the time of day's sky, which translucent surfaces reflect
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

// The scene's light parameters, 44 floats filled once a frame by the
// deferred lighting; the comments give the float index.
struct CBLightParamsData {
  float vSunDirection[3];  // 0..2, normalised
  float fUnused3;
  float vSkyAmbient[3];  // 4..6
  float fUnused7;
  float vGrassDensityTexel[2];  // 8, 9: 0.9765625 / the density map's width and height
  float fDeferredLights;        // 10: the point lights in use
  float fShadowSoftness;        // 11
  float vFogColour[3];          // 12..14
  float fUnused15;
  float vCameraPosition[3];  // 16..18
  float fUnused19;
  float vCameraForward[3];  // 20..22
  float fUnused23;
  float fFogNear;               // 24
  float fFogInverseRange;       // 25
  float fFogMax;                // 26
  float fFogCone;               // 27
  float fTreeNormalAdjustment;  // 28
  float fZero29;                // 29
  float fSkinmeshLightCoef;     // 30
  float fBloomCone;             // 31
  float fShadowBias;            // 32
  float fRainWetness;           // 33
  float fSkyBrightness;         // 34
  float fWeather;               // 35
  float fNightFactor;           // 36
  float fWorkProgress;          // 37: 0.01 x the part change's progress
  float fEnvColour0, fEnvColour1, fEnvColour2, fEnvColour3;  // 38..41
  float fSunRayDensity;         // 42
  float fHumidity;              // 43
};
static_assert(sizeof(CBLightParamsData) == 176 && offsetof(CBLightParamsData, fFogNear) == 96 &&
              offsetof(CBLightParamsData, fHumidity) == 172);

// The sky dome's vertex parameters: the dome's world matrix and the matrix
// that takes it to the screen (or to the probe's faces), both transposed.
struct CBSkyVSData {
  Matrix4x4 world;
  Matrix4x4 worldViewProjection;
};
static_assert(sizeof(CBSkyVSData) == 128);

// The sky dome's pixel parameters, eleven float4 rows.
struct CBSkyPSData {
  float skyTint[4];
  float sunTint[4];
  float sunDirection[4];
  float fogTint[4];
  float cameraPosition[4];
  float skyFogHeight;  // times 1000
  float skyFogCoef;
  float sunDisc;
  float night;
  float presetBlend;
  float weather;  // raised to the power 1.2
  float lowSun;
  float subset;
  float desaturate;
  float brightness;
  float sunUV[2];
  float cloudOffset[2];
  float zero[2];
  float sunsetColor[4];
  float white[4];
};
static_assert(sizeof(CBSkyPSData) == 176 && offsetof(CBSkyPSData, skyFogHeight) == 80 &&
              offsetof(CBSkyPSData, sunUV) == 120 && offsetof(CBSkyPSData, sunsetColor) == 144);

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

struct CBFloat4Data {  // the editor light, a light level, the movement parameters, a fade step
  float values[4];
};
static_assert(sizeof(CBFloat4Data) == 16);

// The sun's screen position and the flare and sun-ray constants.
struct CBSunFlareData {
  float vSunPosition[2];  // screen x and y; 10, 10 while the sun is behind the camera
  float fSunZero;
  float fSunOne;
  float vSkyLight[3];  // SkyLightR, SkyLightG, SkyLightB
  float fSkyLightZero;
  float fSampleCount;  // 30
  float fExposure;     // 1.0
  float fSunDistance;  // 4700
  float fDecay;        // 0.986
  float fWeight;       // 0.009
  float fFlare;        // SunFlareMultiplier x (1 - weather)
  float fSampleStep;   // 1 / 30
  float fGamma;        // Gamma + 0.5
};
static_assert(sizeof(CBSunFlareData) == 64);

// The 15 taps of a Gaussian pass: offsets (x, y, 0, 0) and weights (w, w, w, 1).
struct CBBloomData {
  float vBloomOffsets[15][4];
  float vBloomWeights[15][4];
};
static_assert(sizeof(CBBloomData) == 480);

// The inverse of the camera's view x projection, the depth-of-field focus
// and range, and the tone-map parameters.
struct CBInvViewData {
  Matrix4x4 mInvViewProjection;
  float fDesaturation, fFocus, fRange;
  float fCinematicFilter;  // clamped to 0..1
  float fCineA, fCineB, fCineC, fCineD;
  float fCineE, fCineF, fCineLinearWhite, fFogDist;
};
static_assert(sizeof(CBInvViewData) == 112);

// 1 / width and 1 / height of the screen, for the copy and anti-aliasing passes.
struct CBFXAAData {
  float vInverseScreen[2];
  float vZero[2];
};
static_assert(sizeof(CBFXAAData) == 16);

// A projector's object constants: its world matrix, position, direction,
// colour x power, radius, power, cone angle and the cosine of half of it.
struct CBLWorldData {
  Matrix4x4 mProjectorWorld;
  float vProjectorPosition[3];
  float fUnused0;
  float vProjectorDirection[3];  // the final orientation's forward axis
  float fUnused1;
  float vProjectorColour[3];
  float fUnused2;
  float fProjectorRadius;
  float fProjectorPower;
  float fProjectorCone;  // radians
  float fProjectorCosHalfCone;
};
static_assert(sizeof(CBLWorldData) == 128 && offsetof(CBLWorldData, fProjectorRadius) == 112);

// A projector's view x projection and its view.
struct CBProjMatricesData {
  Matrix4x4 mProjectorViewProjection;
  Matrix4x4 mProjectorView;
};
static_assert(sizeof(CBProjMatricesData) == 128);

// The bone palette of a skinned mesh: every bone's skinning matrix.
constexpr int kBoneMatrices = 128;
struct CBBonesData {
  Matrix4x4 mBones[kBoneMatrices];
};
static_assert(sizeof(CBBonesData) == 8192);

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
