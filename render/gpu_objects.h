#pragma once
// The renderer's shared GPU objects: the vertex layouts of the start-up
// effects and the constant buffers the passes bind. Private to the renderer
// and the frame render (the layering check holds them there); other code
// draws through the renderer's functions.
#include "platform/gpu/context.h"
#include "render/render_states.h"

// The input layouts made from the start-up effects' vertex shaders
// (render/shader_effects.cpp).
extern gpu::InputLayout* g_pLineVertexLayout;
extern gpu::InputLayout* g_pArVertexLayout;
extern gpu::InputLayout* g_pArInstancedVertexLayout;
extern gpu::InputLayout* g_pSkinmeshVertexLayout;
extern gpu::InputLayout* g_pSpriteVertexLayout;
extern gpu::InputLayout* g_pTerrain2VertexLayout;
extern gpu::InputLayout* g_pOmVertexLayout;
extern gpu::InputLayout* g_pArInstancedPlantVertexLayout;
extern gpu::InputLayout* g_pArFXVertexLayout;
extern gpu::InputLayout* g_pTrackVertexLayout;

// The shared constant buffers, null when they could not be made
// (render/render_states.cpp).
extern gpu::Buffer* CBMatrices;
extern gpu::Buffer* CBMatricesSimple;
extern gpu::Buffer* CBMatricesCube;
extern gpu::Buffer* g_pCBLightParams;
extern gpu::Buffer* CBDirtyWorn;
extern gpu::Buffer* g_pCBEditorLightStatic;
extern gpu::Buffer* g_pCBMovementParams;
extern gpu::Buffer* g_pCBMovementParamsZero;
// Fade step i holds i / 64 (step 63 holds 1.0).
extern gpu::Buffer* g_TSteps[kFadeSteps];

// The engine's object constant buffers: the world matrix, the sun-shadow
// pass's own, and a projector's light parameters (render/object_cbs.cpp).
extern gpu::Buffer* CBWorld;
extern gpu::Buffer* m_pCBSkyShadowWorldView;
extern gpu::Buffer* CBLWorld;
