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
  uint32_t m_dwGeneration = 1;  // raised by every change of the table (MeshSocketsChanged)
};

// A socket that a caller reading it every frame keeps once it was looked up
// by name, found or missing, so that the frame costs no name search. It is
// looked up again when the name, the object or its mesh is another, or the
// table has changed.
struct MeshSocketRef {
  HOBJECT hObject = nullptr;
  const strMesh* pMesh = nullptr;
  uint32_t dwGeneration = 0;  // never the table's: a new reference looks up
  char szName[sizeof StrMeshSocket::szName] = {};  // as looked up; a longer name is never kept
  const StrMeshSocket* pSocket = nullptr;
};

extern MeshSocketsMgr MeshSockets;

// Reads every socket file (engine start-up), replacing what was read before.
void ReadMeshSockets();
// Reads the socket files whose names begin with the folder's: entries of
// "GameData", or the files below a "mods\..." folder on the disk.
void ReadSocketFolder(const char* folder);
// Fills the next table entry from the file; true when it named a mesh.
bool ReadSocketFile(const char* fileName);
// Raises the table's generation, so that kept references look their sockets
// up again; the reads call it, and so must code that edits the table in place.
void MeshSocketsChanged();
// A socket of a mesh object in world space; false for any other object, or
// when no socket file of its mesh has the name.
bool GetMeshSocketPosition(HOBJECT object, const char* socket, math::Float3* out);
// The same through the caller's kept reference for that socket name.
bool GetMeshSocketPosition(HOBJECT object, const char* socket, MeshSocketRef* kept, math::Float3* out);
// The same point in the mesh's own space.
bool GetMeshSocketOffset(HOBJECT object, const char* socket, math::Float3* out);
