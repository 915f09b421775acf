#include "render/renderer.h"

ERenderer Renderer;

void ERenderer::ResetPassFlags() {}
void ERenderer::Update() {}
