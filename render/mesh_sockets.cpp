#include "render/mesh_sockets.h"

#include "engine/core/strings.h"
#include "engine/engine.h"

MeshSocketsMgr MeshSockets;

// The socket files live in the data containers, whose search this reader
// waits for; until then the table stays as it is.
void ReadMeshSockets() {}

bool GetMeshSocketPosition(HOBJECT object, const char* socket, math::Float3* out) {
  if (!object || !socket || !out || object->type != OBJ_MESH) return false;
  for (uint32_t f = 0; f < MeshSockets.m_nFiles; ++f) {
    const StrSocketFile& file = MeshSockets.m_Files[f];
    if (CompareNoCase(file.szMeshFileName, object->szFileName) != 0) continue;
    for (uint32_t s = 0; s < file.dwSockets; ++s) {
      const StrMeshSocket& entry = file.sockets[s];
      if (CompareNoCase(entry.szName, socket) == 0)
        return Engine.LocalToWorld(object, {entry.p1, entry.p3, entry.p2}, out);
    }
  }
  return false;
}
