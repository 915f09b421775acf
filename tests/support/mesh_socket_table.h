#pragma once
// Sockets written straight into the mesh socket table, as a socket file's
// line would give them, for tests that place a mesh's sockets themselves.
#include <cstring>

#include "platform/math/vector.h"
#include "render/mesh_sockets.h"

namespace testing_support {

// A socket of the mesh at a point of the mesh's own space; the mesh gets
// its entry in the table with its first socket.
inline void AddMeshSocket(const char* mesh, const char* name, const math::Float3& point) {
  StrSocketFile* file = nullptr;
  for (uint32_t i = 0; i < MeshSockets.m_nFiles; ++i)
    if (std::strcmp(MeshSockets.m_Files[i].szMeshFileName, mesh) == 0) file = &MeshSockets.m_Files[i];
  if (!file) {
    file = &MeshSockets.m_Files[MeshSockets.m_nFiles++];
    *file = StrSocketFile{};
    std::strcpy(file->szMeshFileName, mesh);
  }
  StrMeshSocket& s = file->sockets[file->dwSockets++];
  std::strcpy(s.szName, name);
  // The files give a point as x, z, y.
  s.p1 = point.x;
  s.p2 = point.z;
  s.p3 = point.y;
  MeshSocketsChanged();
}

}  // namespace testing_support
