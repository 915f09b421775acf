#pragma once
// The fixed pipeline states and shared constant buffers of the renderer,
// made once at start-up and only selected afterwards, and the 64 fade-step
// buffers that carry an object's fade to the pixel shader.
#include <cstdint>

#include "engine/object.h"
#include "platform/gpu/context.h"
#include "platform/gpu/states.h"

constexpr int kFadeSteps = 64;

// Held by the effect table.
struct RenderStates {
  gpu::RasterizerState* cullBack = nullptr;
  gpu::RasterizerState* cullFront = nullptr;
  gpu::RasterizerState* cullNone = nullptr;
  gpu::RasterizerState* cullNoneBiased = nullptr;
  gpu::RasterizerState* wireframe = nullptr;
  gpu::BlendState* opaque = nullptr;
  gpu::BlendState* alpha = nullptr;
  gpu::BlendState* alpha2 = nullptr;
  gpu::BlendState* additive = nullptr;
  gpu::DepthStencilState* testAndWrite = nullptr;
  gpu::DepthStencilState* testOnly = nullptr;
  gpu::DepthStencilState* writeOnly = nullptr;
  gpu::DepthStencilState* off = nullptr;
  gpu::DepthStencilState* offGreater = nullptr;
};

// Creation and release, run by the effects' start-up and release.
void CreateRenderStates();
void ReleaseRenderStates();
void CreateSharedConstantBuffers();
void ReleaseSharedConstantBuffers();
// The shared 176-byte scene buffer of per-frame values, for the passes of
// other subsystems that bind it themselves.
gpu::Buffer* SharedSceneBuffer();
void CreateTSteps();
void ReleaseTSteps();

// cull: front or back faces by `front`; no culling: biased when biasMode is 1.
void SetRasterizerState(gpu::DeviceContext* context, bool cull, int biasMode, bool front);
void SetRasterizerStateWireframe(gpu::DeviceContext* context, bool wireframe);
// 0 opaque, 1 alpha, 2 alpha 2, 3 additive; any other mode changes nothing.
void SetBlendState(gpu::DeviceContext* context, int mode);
void SetDepthStencilState(gpu::DeviceContext* context, bool test, bool write);
// Binds the fade step of a value 0..1 to pixel slot 10 unless it is bound.
void SetFadeStep(float value);
// The step a fade value falls on.
int FadeStepOf(float value);
// Detail levels of an object: -1 the base mesh, 0 the first, 1 the second.
// The index of a level in the object's detail-level fields.
int DetailLevelIndex(int level);
// The level a camera distance asks for, the switch distances times the
// factor: the second level beyond its distance, else the first beyond its
// own, else the base mesh.
int DetailLevelForDistance(const strMesh* mesh, float distance, float factor);
// Binds the fade step of the object at a detail level: its appear fade,
// else its disappear fade, else its override, else the level's fade.
void SetObjectFade(HOBJECT object, int level);
// Once per frame: appear and disappear fades advance, and every mesh object
// cross-fades to the detail level of its camera distance.
void UpdateDetailFades();
// Once per frame before drawing: no fade step and no effect are bound, then
// the detail fades are updated.
void ResetRenderStateCache();
