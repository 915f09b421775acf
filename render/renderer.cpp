#include "render/renderer.h"

ERenderer Renderer;

void ERenderer::Init() {}
void ERenderer::Release() {}
void ERenderer::OnEnterWorld() {}
void ERenderer::OnLeaveWorld() {}
void ERenderer::AddMeshTexture(HOBJECT, strMesh*, int) {}
void ERenderer::RemoveObjectFromTextures(HOBJECT) {}
void ERenderer::ResetPassFlags() {}
void ERenderer::Update() {}
