#pragma once
// Failure injection for the graphics layers, so that the callers' failure
// paths and log lines can be tested: a creation of a kind can be told to
// fail, and textures above a size can be refused as a driver out of memory
// would refuse them.
#include <cstdint>

namespace gpu {

enum class Fault {
  Factory,      // CreateDXGIFactory1: E_FAIL
  Device,       // device and swap chain creation: E_FAIL
  Buffer,       // E_OUTOFMEMORY
  Texture,      // 1D, 2D and 3D textures: E_OUTOFMEMORY
  View,         // shader-resource, render-target and depth-stencil views: E_OUTOFMEMORY
  State,        // sampler, rasterizer, blend and depth-stencil states: E_OUTOFMEMORY
  Shader,       // the five shader stages: E_OUTOFMEMORY
  InputLayout,  // E_OUTOFMEMORY
  Blob,         // blob creation of the shader compiler: E_OUTOFMEMORY
  Count
};

// From the n-th next creation of this kind on (1 = the very next one),
// `times` creations in a row fail.
void FailNth(Fault kind, int n, int times = 1);
// Textures with a width, height or depth above `size` fail with
// E_OUTOFMEMORY; 0 lifts the limit.
void FailTexturesAbove(uint32_t size);
// Forget every pending failure and the texture limit.
void ClearFaults();

// Called by the creators: true when this creation is to fail.
bool ShouldFail(Fault kind);
bool TextureTooLarge(uint32_t width, uint32_t height, uint32_t depth);

}  // namespace gpu
