#include "render/mesh_mgr.h"

#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"

EMeshMgr MeshMgr;

void EMeshMgr::Init() {}

void EMeshMgr::Release() { DeleteAllMeshes(); }

strMesh* EMeshMgr::FindMesh(const char* fileName) {
  if (!fileName) return nullptr;
  for (strMesh* mesh : m_pMeshes)
    if (mesh && CompareNoCase(mesh->szFileName, fileName) == 0) return mesh;
  return nullptr;
}

strMesh* EMeshMgr::GetMesh(const char* fileName) {
  if (!fileName || !fileName[0]) return nullptr;
  if (strMesh* mesh = FindMesh(fileName)) return mesh;
  int slot = 0;
  while (slot < kMaxMeshes && m_pMeshes[slot]) ++slot;
  if (slot == kMaxMeshes) {
    Console.Print("Too many different strmeshes!");
    return nullptr;
  }
  // The mesh readers fill the record; until then a readable file gives a
  // record without subsets.
  if (!FileExists(fileName)) {
    std::string line = std::string("*** Mesh ") + fileName + " failed!";
    LogError(line.c_str());
    Console.Print(line.c_str());
    return nullptr;
  }
  strMesh* mesh = new strMesh;
  mesh->iSlot = slot;
  CopyLeft(mesh->szFileName, fileName, sizeof mesh->szFileName - 1);
  m_pMeshes[slot] = mesh;
  return mesh;
}

void EMeshMgr::DeleteAllMeshes() {
  Console.Print("EMeshMgr::DeleteAllMeshes()");
  for (strMesh*& mesh : m_pMeshes) {
    delete mesh;
    mesh = nullptr;
  }
}

void EMeshMgr::UpdateRenderStats() {}
