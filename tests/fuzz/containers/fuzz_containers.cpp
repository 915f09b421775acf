// Any bytes as the container "data\GameData.dat": lookups, reads, the prefix
// search and text reads stop at the end of the file or at damage, never
// reading past a buffer.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/file_mgr.h"
#include "platform/os/env.h"
#include "platform/os/files.h"

namespace {

// A scratch game folder, made current once for the whole run.
void EnterScratchFolder() {
  static bool entered = [] {
    char folder[] = "/tmp/tillholm-fuzz-containers-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
    os::CreateDirectory("data");
    os::SetProgramFolder(folder);
    return true;
  }();
  (void)entered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchFolder();
  os::DeleteFile("!ConsoleLog.txt");
  {
    FilePtr file(os::OpenFile("data\\GameData.dat", "wb"));
    if (!file || std::fwrite(data, 1, size, file.get()) != size) std::abort();
  }

  uint32_t length = 0;
  if (auto file = EFileMgr::OpenFile("GameData", "scripts\\a.txt", length)) {
    std::string bytes(length, 0);
    file->ReadData(bytes.data(), length);
  }
  char buffer[64];
  EFileMgr::ReadFile("GameData", "scripts\\a.txt", buffer, sizeof buffer, size > 0 ? data[0] % 80 : 0);

  int steps = 0;
  for (bool found = FileMgr.StartSearch("GameData", ""); found; found = FileMgr.NextSearch()) {
    std::string name = FileMgr.FoundName();
    if (++steps > 4) continue;
    if (FileMgr.OpenTextFile("GameData", name.c_str())) {
      char line[256];
      while (!FileMgr.TextFileEof()) FileMgr.ReadTextLine(line, 255);
      FileMgr.CloseTextFile();
    }
  }
  return 0;
}
