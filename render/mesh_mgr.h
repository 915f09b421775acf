#pragma once
// The static mesh manager: one record per mesh file, shared by every object
// that shows it.
#include <cstdint>

#include "platform/math/vector.h"

struct strMesh {
  int32_t iSlot = 0;
  char szFileName[256] = {};  // as asked for; compared without regard to case
  bool bFromArd = false;      // read from the binary cache
  int32_t dwSubsets = 0;
  math::Float3 vMin;  // bounds of all vertices
  math::Float3 vMax;
  float fRadius = 0.0f;  // the largest distance of a vertex from the origin
};

class EMeshMgr {
 public:
  static constexpr int kMaxMeshes = 4600;

  void Init();
  void Release();
  // The loaded record of the file, loading it when new; null for an empty
  // name, a full table or a file that cannot be read.
  strMesh* GetMesh(const char* fileName);
  // The loaded record of the file; nothing is loaded.
  strMesh* FindMesh(const char* fileName);
  void DeleteAllMeshes();
  void UpdateRenderStats();

 private:
  strMesh* m_pMeshes[kMaxMeshes] = {};
};

extern EMeshMgr MeshMgr;
