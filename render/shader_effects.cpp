#include "render/shader_effects.h"

void RebuildShaderContainer() {}
