#pragma once
// Named points of static meshes (a driver's seat, a wheel, a hitch, a
// light), read once at start-up from the socket files: the entries of the
// "GameData" container under "scripts\mesh_sockets", and the files in every
// sub-folder of a "mods" folder beside the program. A file names its mesh
// with "mesh_filename <mesh>" and adds "socket <name> a b c" lines; the
// point in the mesh's own space is (a, c, b).
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

struct StrMeshSocket {
  char szName[44] = {};                   // at most 43 characters
  float p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;  // as the file gives them
};

struct StrSocketFile {
  static constexpr uint32_t MAX_SOCKETS_IN_ONE_FILE = 90;
  char szMeshFileName[256] = {};
  uint32_t dwSockets = 0;
  StrMeshSocket sockets[MAX_SOCKETS_IN_ONE_FILE];
};

struct MeshSocketsMgr {
  static constexpr uint32_t MAX_FILES_WITH_SOCKETS = 1640;

  StrSocketFile m_Files[MAX_FILES_WITH_SOCKETS];
  uint32_t m_nFiles = 0;
};

extern MeshSocketsMgr MeshSockets;

// Reads every socket file (engine start-up), replacing what was read before.
void ReadMeshSockets();
// Reads the socket files whose names begin with the folder's: entries of
// "GameData", or the files below a "mods\..." folder on the disk.
void ReadSocketFolder(const char* folder);
// Fills the next table entry from the file; true when it named a mesh.
bool ReadSocketFile(const char* fileName);
// A socket of a mesh object in world space; false for any other object, or
// when no socket file of its mesh has the name.
bool GetMeshSocketPosition(HOBJECT object, const char* socket, math::Float3* out);
// The same point in the mesh's own space.
bool GetMeshSocketOffset(HOBJECT object, const char* socket, math::Float3* out);
