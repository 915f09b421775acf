#pragma once
// The terrain's two constant buffers as its shaders read them.
#include "platform/math/matrix.h"

// Vertex and pixel slot 0 of the terrain passes, 96 bytes.
struct TerrainRenderParams {
  math::Matrix viewProjection;  // view x projection, transposed
  float inverseScaleA[4];       // 1 / scale of layers 0..3 (1 for a scale of 0 or below)
  float inverseScaleB[3];       // layers 4..6
  float unused;
};
static_assert(sizeof(TerrainRenderParams) == 96);

// Pixel slot 4: the world file's ten "AlbedoParams" values, then two zeros.
struct TerrainAlbedo {
  float near[4];  // values 0..3
  float far[4];   // values 4..7
  float last[2];  // values 8, 9
  float zero[2];
};
static_assert(sizeof(TerrainAlbedo) == 48);

// Vertex slot 0 of the terrain's shadow pass, in the sky's 128-byte buffer:
// a cascade's view and projection.
struct TerrainShadowMatrices {
  math::Matrix view, projection;  // transposed
};
static_assert(sizeof(TerrainShadowMatrices) == 128);
