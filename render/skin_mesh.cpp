#include "render/skin_mesh.h"

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"

ESkinMeshMgr SkinMeshMgr;

// The model readers fill the mesh; until then a readable file makes one
// without bones or sockets.
void ESkinMesh::Create(const char* fileName, HOBJECT) { m_bCreated = FileExists(fileName); }

void ESkinMesh::Release() { m_bCreated = false; }

void ESkinMesh::Animate() {}

void ESkinMesh::SetAnimation(const char* name, bool loop, float, float) {
  CopyLeft(m_szAnimation, name ? name : "", sizeof m_szAnimation - 1);
  m_bLoop = loop;
}

bool ESkinMesh::GetSocketPosition(const char*, math::Float3*) const { return false; }

void ESkinMeshMgr::Init() { Console.RenderLoadingScreen(true); }
void ESkinMeshMgr::Release() {}
void ESkinMeshMgr::PreLoadWorld() {}
void ESkinMeshMgr::FreeAll() {}

int ESkinMesh::RenderSubset(gpu::DeviceContext*, int) { return 0; }
void ESkinMesh::DrawSkeleton(gpu::DeviceContext*) { ++m_nSkeletonDrawings; }
