// Any bytes as the container "data\GameData.dat": lookups, reads, the prefix
// search and text reads stop at the end of the file or at damage, never
// reading past a buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/file_mgr.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data"});
    return true;
  }();
  (void)entered;
  fuzzing::WriteFile("data\\GameData.dat", data, size);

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
