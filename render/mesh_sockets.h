#pragma once
// Named points of static meshes, read from the socket files at start-up.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

struct StrMeshSocket {
  char szName[44] = {};
  float p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;  // as the file gives them; the local point is (p1, p3, p2)
};

struct StrSocketFile {
  static constexpr uint32_t MAX_SOCKETS_IN_ONE_FILE = 90;
  char szMeshFileName[256] = {};
  uint32_t dwSockets = 0;
  StrMeshSocket sockets[MAX_SOCKETS_IN_ONE_FILE];
};

class MeshSocketsMgr {
 public:
  static constexpr uint32_t MAX_FILES_WITH_SOCKETS = 1640;

  StrSocketFile m_Files[MAX_FILES_WITH_SOCKETS];
  uint32_t m_nFiles = 0;
};

extern MeshSocketsMgr MeshSockets;

// Reads every socket file (engine start-up).
void ReadMeshSockets();
// A socket of a mesh object in world space; false for anything else, or
// when no socket file of its mesh has the name.
bool GetMeshSocketPosition(HOBJECT object, const char* socket, math::Float3* out);
