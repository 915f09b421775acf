#pragma once
// Shader effects and their compiled caches.

// In the developer layout the compiled-shader container is rebuilt.
void RebuildShaderContainer();

// Engine start-up and release: the effect table, its input layouts, states
// and shared constant buffers.
void CreateEffects();
void ReleaseEffects();
