#include "render/renderer.h"

#include "engine/core/console.h"

ERenderer Renderer;

void ERenderer::Init() {}
void ERenderer::Release() {}
void ERenderer::OnEnterWorld() {}
void ERenderer::OnLeaveWorld() {}
void ERenderer::AddMeshTexture(HOBJECT, strMesh*, int) {}
void ERenderer::RemoveObjectFromTextures(HOBJECT) {}
void ERenderer::ResetPassFlags() {}
void ERenderer::Update() {}

int32_t ERenderer::AddTexture(const char*, bool) { return 0; }

bool ERenderer::GetTextureSize(int32_t, uint32_t*, uint32_t*) const { return false; }

void ERenderer::BindTexture(gpu::DeviceContext*, uint32_t, int32_t handle) {
  Console.PrintStrInt("Cannot find texture ", handle);
}
