#include "render/mesh_sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "platform/os/files.h"

MeshSocketsMgr MeshSockets;

namespace {

constexpr size_t kSocketLine = 5000;

// The lines of one socket file: a container entry, or a loose file of a
// mods folder.
class SocketLines {
 public:
  explicit SocketLines(const char* fileName) {
    if (IsModsPath(fileName)) {
      m_pFile = os::OpenFile(fileName, "rt");
      m_bOpen = m_pFile != nullptr;
    } else {
      m_bOpen = FileMgr.OpenTextFile("gamedata", fileName);
    }
  }
  ~SocketLines() {
    if (m_pFile)
      std::fclose(m_pFile);
    else if (m_bOpen)
      FileMgr.CloseTextFile();
  }
  SocketLines(const SocketLines&) = delete;
  SocketLines& operator=(const SocketLines&) = delete;

  bool IsOpen() const { return m_bOpen; }
  // The next line with its text keys replaced; false at the end.
  bool Next(char* line) {
    line[0] = 0;
    if (m_pFile) {
      if (std::feof(m_pFile) || std::ferror(m_pFile)) return false;
      ReadFileLineWithKeys(m_pFile, line, kSocketLine);
      return true;
    }
    if (FileMgr.TextFileEof()) return false;
    FileMgr.ReadTextLineWithKeys(line, kSocketLine);
    return true;
  }

 private:
  std::FILE* m_pFile = nullptr;
  bool m_bOpen = false;
};

void ReportTooManyFiles() { Console.Print("ERROR in  MeshSocketsMgr.cpp: MAX_FILES_WITH_SOCKETS exceeded!"); }

// Reads the file into the table, counting it when it named a mesh; false
// (logged) when the table is full and the file is left out.
bool AddSocketFile(const char* fileName) {
  if (MeshSockets.m_nFiles >= MeshSocketsMgr::MAX_FILES_WITH_SOCKETS) {
    ReportTooManyFiles();
    return false;
  }
  if (ReadSocketFile(fileName)) ++MeshSockets.m_nFiles;
  return true;
}

// Every file below a folder on the disk, in listing order, a sub-folder's
// files where the sub-folder is listed; false when the table filled up.
bool ReadDiskFolder(const std::string& folder) {
  for (const os::FindEntry& entry : os::FindFiles(folder + "\\*")) {
    if (entry.name[0] == '.') continue;
    const std::string path = folder + "\\" + entry.name;
    if (!(entry.directory ? ReadDiskFolder(path) : AddSocketFile(path.c_str()))) return false;
  }
  return true;
}

// Every socket of the table by its mesh and name, compared as CompareNoCase
// compares them: the socket a search through the files in their order would
// find first (the first file of the mesh with the name, its first socket of
// that name). Built again on the first lookup after the table has changed,
// so that a frame's lookups cost no search through every file.
class SocketIndex {
 public:
  const StrMeshSocket* Find(const char* mesh, const char* socket) {
    if (m_dwGeneration != MeshSockets.m_dwGeneration || m_nFiles != MeshSockets.m_nFiles) Build();
    const std::string_view key = KeyOf(mesh, socket);
    const auto found = key.empty() ? m_Sockets.end() : m_Sockets.find(key);
    return found == m_Sockets.end() ? nullptr : found->second;
  }

 private:
  struct KeyHash {
    using is_transparent = void;  // found by a view of the kept key, without a string of its own
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  void Build() {
    m_Sockets.clear();
    for (uint32_t f = 0; f < MeshSockets.m_nFiles; ++f) {
      const StrSocketFile& file = MeshSockets.m_Files[f];
      for (uint32_t s = 0; s < file.dwSockets; ++s)
        m_Sockets.try_emplace(std::string(KeyOf(file.szMeshFileName, file.sockets[s].szName)),
                              &file.sockets[s]);  // an earlier one stays
    }
    m_dwGeneration = MeshSockets.m_dwGeneration;
    m_nFiles = MeshSockets.m_nFiles;
  }
  // The mesh name and the socket name folded as CompareNoCase folds them,
  // each ended by a 0; empty when either is longer than the table keeps its
  // names, as no entry can then be equal.
  std::string_view KeyOf(const char* mesh, const char* socket) {
    size_t length = 0;
    if (!Fold(mesh, sizeof StrSocketFile::szMeshFileName, &length) ||
        !Fold(socket, sizeof StrMeshSocket::szName, &length))
      return {};
    return {m_Key, length};
  }
  // Appends the folded name and its 0 to the key; false when the name does
  // not fit a field of that size.
  bool Fold(const char* name, size_t field, size_t* length) {
    for (size_t i = 0; name[i]; ++i) {
      if (i + 1 == field) return false;
      const auto c = static_cast<unsigned char>(name[i]);
      m_Key[(*length)++] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
    }
    m_Key[(*length)++] = 0;
    return true;
  }

  uint32_t m_dwGeneration = 0;  // never the table's: the first lookup builds
  uint32_t m_nFiles = 0;        // the count too: a file is counted after its read raised the generation
  std::unordered_map<std::string, const StrMeshSocket*, KeyHash, std::equal_to<>> m_Sockets;
  char m_Key[sizeof StrSocketFile::szMeshFileName + sizeof StrMeshSocket::szName];
};

SocketIndex g_SocketIndex;

const StrMeshSocket* FindMeshSocket(HOBJECT object, const char* socket) {
  if (!object || !socket || object->type != OBJ_MESH) return nullptr;
  return g_SocketIndex.Find(object->szFileName, socket);
}

math::Float3 LocalPoint(const StrMeshSocket& socket) { return {socket.p1, socket.p3, socket.p2}; }

}  // namespace

void ReadMeshSockets() {
  MeshSocketsChanged();
  MeshSockets.m_nFiles = 0;
  ReadSocketFolder("scripts\\mesh_sockets");
  if (!ModsFolderExists()) return;
  Console.Print("  *** Katalog mods istnieje, przeszukuje sockety!");
  for (const os::FindEntry& entry : os::FindFiles("mods\\*.*")) {
    if (!entry.directory || entry.name[0] == '.') continue;
    char folder[512];
    std::snprintf(folder, sizeof folder, "%s\\%s", "mods", entry.name.c_str());
    ReadSocketFolder(folder);
  }
}

void ReadSocketFolder(const char* folder) {
  if (!folder) return;
  if (IsModsPath(folder)) {
    ReadDiskFolder(folder);
    return;
  }
  if (!FileMgr.StartSearch("GameData", folder)) {
    Console.PrintStr2("Search for socket files failed in ", folder);
    return;
  }
  do {
    const std::string name = FileMgr.FoundName();
    if (!AddSocketFile(name.c_str())) {
      FileMgr.EndSearch();
      return;
    }
  } while (FileMgr.NextSearch());
}

bool ReadSocketFile(const char* fileName) {
  if (!fileName) return false;
  MeshSocketsChanged();
  SocketLines lines(fileName);
  if (!lines.IsOpen()) {
    Console.PrintStr2("Failed to read socket from file ", fileName);
    return false;
  }
  StrSocketFile& entry = MeshSockets.m_Files[MeshSockets.m_nFiles];
  entry.szMeshFileName[0] = 0;
  entry.dwSockets = 0;
  std::string meshName;
  bool named = false;
  char line[kSocketLine + 1];
  while (lines.Next(line)) {
    if (IsKeyword(line, "mesh_filename")) {
      meshName = GetWord(line, 1);
      named = true;
    } else if (named && IsKeyword(line, "socket")) {
      StrMeshSocket& socket = entry.sockets[entry.dwSockets++];
      CopyLeft(socket.szName, GetWord(line, 1).c_str(), sizeof socket.szName - 1);
      socket.p1 = static_cast<float>(std::atof(GetWord(line, 2).c_str()));
      socket.p2 = static_cast<float>(std::atof(GetWord(line, 3).c_str()));
      socket.p3 = static_cast<float>(std::atof(GetWord(line, 4).c_str()));
    }
    if (entry.dwSockets == StrSocketFile::MAX_SOCKETS_IN_ONE_FILE) {
      Console.Print("ERROR in  MeshSocketsMgr.cpp: MAX_SOCKETS_IN_ONE_FILE exceeded!");
      break;
    }
  }
  CopyLeft(entry.szMeshFileName, meshName.c_str(), sizeof entry.szMeshFileName - 1);
  return named;
}

void MeshSocketsChanged() { ++MeshSockets.m_dwGeneration; }

bool GetMeshSocketPosition(HOBJECT object, const char* socket, math::Float3* out) {
  const StrMeshSocket* found = out ? FindMeshSocket(object, socket) : nullptr;
  return found && Engine.LocalToWorld(object, LocalPoint(*found), out);
}

bool GetMeshSocketPosition(HOBJECT object, const char* socket, MeshSocketRef* kept, math::Float3* out) {
  if (!kept || !socket || std::strlen(socket) >= sizeof kept->szName) return GetMeshSocketPosition(object, socket, out);
  if (!out || !object) return false;
  if (kept->hObject != object || kept->pMesh != object->pStrMesh || kept->dwGeneration != MeshSockets.m_dwGeneration ||
      std::strcmp(kept->szName, socket) != 0) {
    kept->hObject = object;
    kept->pMesh = object->pStrMesh;
    kept->dwGeneration = MeshSockets.m_dwGeneration;
    std::strcpy(kept->szName, socket);
    kept->pSocket = FindMeshSocket(object, socket);
  }
  return kept->pSocket && Engine.LocalToWorld(object, LocalPoint(*kept->pSocket), out);
}

bool GetMeshSocketOffset(HOBJECT object, const char* socket, math::Float3* out) {
  const StrMeshSocket* found = out ? FindMeshSocket(object, socket) : nullptr;
  if (found) *out = LocalPoint(*found);
  return found != nullptr;
}
