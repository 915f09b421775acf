#include "render/shader_effects.h"

void RebuildShaderContainer() {}

void CreateEffects() {}
void ReleaseEffects() {}
