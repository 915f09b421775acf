// Any bytes as the fields' block of a save, loaded into a world of two
// fields: the load applies no record beyond the fields it has, reads
// exactly what the save manager's check of the block reads, keeps its
// bytes 0 or 1, and what it loaded saves as a block the check reads whole
// and, where it accepted the bytes and the state before, accepts again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/two_fields.h"
#include "world/field_mgr.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void EnterWorld() {
  static bool entered = [] {
    fuzzing::EnterScratchFolder();
    for (const char* dir : {"maps", "user", "user\\save"}) os::CreateDirectory(dir);
    const std::string file = fuzzing::TwoFields();
    std::FILE* f = os::OpenFile("maps\\fuzz.fld", "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) std::abort();
    std::fclose(f);
    g_UserFolder = "user";
    Engine.Construct();
    std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "maps\\fuzz.map");
    FieldMgr.OnEnterWorld();
    if (FieldMgr.m_dwFields != 2) std::abort();
    return true;
  }();
  (void)entered;
}

size_t Unread(SaveStream& stream) {
  size_t left = 0;
  while (ReadChar(&stream) >= 0) ++left;
  return left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterWorld();
  const std::vector<uint8_t> bytes(data, data + size);
  SaveStream block(bytes);
  FieldMgr.LoadState(&block);
  SaveStream checked(bytes);
  const bool accepted = EFieldMgr::CheckState(&checked);
  Check(Unread(block) == Unread(checked));
  Check(FieldMgr.m_dwFields == 2);
  for (uint32_t f = 0; f < MAX_FIELDS; ++f) {
    const FieldInfo& info = FieldMgr.m_FieldInfo[f];
    Check(info.bLinesMarked <= 1 && info.bWorkAllowed <= 1);
    Check(FieldMgr.m_Fields[f].bOwned <= 1 && FieldMgr.m_Fields[f].bFlag5 <= 1);
    if (f >= 2) Check(info.iValue == 0 && !info.bWorkAllowed);
  }

  SaveStream saved;
  FieldMgr.SaveState(&saved);
  SaveStream again(saved.Bytes());
  const bool sound = EFieldMgr::CheckState(&again);
  Check(again.AtEnd() && !again.ShortRead());
  // What a block leaves unread stays from the inputs before.
  static bool soundBefore = true;
  Check(sound || !accepted || !soundBefore);
  soundBefore = sound;
  return 0;
}
