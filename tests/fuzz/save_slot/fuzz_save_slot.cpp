// Any bytes as a save slot file: listed or left empty, loaded or refused,
// without a read or write outside a buffer. A refused load leaves the
// running world as it was; a listed slot keeps a terminated title and a
// thumbnail of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/program.h"
#include "engine/engine.h"
#include "engine/frame/world_entry.h"
#include "engine/save_mgr.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A game folder with one world ("maps\map1.map"), entered, and a per-user
// folder for the slots, named from the game folder (the current one): by
// its absolute path, each look-up of a slot file (some five an input)
// walked every folder of the scratch folder's path as well.
void EnterScratchGame() {
  static bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"maps", "meshes", "user", "user\\save"});
    fuzzing::WriteFile("meshes\\box.x", "xof 0303txt 0032\n");
    fuzzing::WriteFile("maps\\map1.map", "mesh meshes\\box.x\r\nname barn\r\n");
    // The side files a save of that world writes, whole, so that a slot
    // file that passes its check loads.
    fuzzing::WriteFile("user\\save\\save0.trn", std::string("\1\0\0\0\0\0\0\0", 8));
    fuzzing::WriteFile("user\\save\\save0.fld", std::string("\14\0\0\0\0\0\0\0", 8));
    fuzzing::WriteFile("user\\save\\save0.sks", "");
    g_UserFolder = "user";
    Engine.Construct();
    return true;
  }();
  (void)entered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchGame();
  if (!Engine.m_bWorldLoaded) ProcessStartWorld("maps\\map1.map");
  fuzzing::WriteFile(g_UserFolder + "\\save\\save0.sav", data, size);

  SaveMgr.ClearSlotList();
  SaveMgr.ReadSlotHeader(0);
  const SaveSlotInfo& slot = SaveMgr.m_Slots[0];
  Check(std::memchr(slot.title, 0, sizeof slot.title) != nullptr);
  Check(std::memchr(slot.description, 0, sizeof slot.description) != nullptr);
  if (!slot.thumbnail.empty())
    Check(slot.thumbnail.size() ==
          static_cast<size_t>(slot.thumbnailWidth) * static_cast<size_t>(slot.thumbnailHeight) * 3);

  std::string world = Engine.m_szCurrentWorld;
  SaveMgr.m_nCurrentSlot = 0;
  if (!SaveMgr.LoadSave()) Check(world == Engine.m_szCurrentWorld && Engine.m_bWorldLoaded);
  Check(!SaveMgr.m_bLoading);
  Check(std::memchr(Engine.m_szCurrentWorld, 0, sizeof Engine.m_szCurrentWorld) != nullptr);
  return 0;
}
