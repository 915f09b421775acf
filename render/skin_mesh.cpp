#include "render/skin_mesh.h"

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"

ESkinMeshMgr SkinMeshMgr;

// The model readers fill the mesh; until then a readable file makes one
// without bones or sockets.
void ESkinMesh::Create(const char* fileName, HOBJECT) { m_bCreated = FileExists(fileName); }

void ESkinMesh::Release() { m_bCreated = false; }

bool ESkinMesh::GetSocketPosition(const char*, math::Float3*) const { return false; }

void ESkinMeshMgr::Init() { Console.RenderLoadingScreen(true); }
void ESkinMeshMgr::Release() {}
void ESkinMeshMgr::PreLoadWorld() {}
void ESkinMeshMgr::FreeAll() {}

int ESkinMesh::RenderSubset(gpu::DeviceContext*, int) { return 0; }
