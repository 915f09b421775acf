#pragma once
// Files of a fuzz run's scratch game: loose files written from bytes or
// text, and the GameData container packed from a list of them.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/file_mgr.h"
#include "platform/os/files.h"

namespace fuzzing {

inline void WriteGameFile(const char* path, std::string_view bytes) {
  std::FILE* f = os::OpenFile(path, "wb");
  if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) std::abort();
  std::fclose(f);
}

inline void PackGameData(std::initializer_list<const char*> files) {
  EFileMgr::DeleteContainer("GameData");
  for (const char* file : files) EFileMgr::AddFile("GameData", file, true);
}

}  // namespace fuzzing
