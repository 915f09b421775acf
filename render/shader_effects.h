#pragma once
// Shader effects and their compiled caches.

// In the developer layout the compiled-shader container is rebuilt.
void RebuildShaderContainer();
