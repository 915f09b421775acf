// Any bytes as a world's field file: the table keeps at most 160 fields, a
// field's plants are only what the file holds, names end within their
// bytes, lookups, work, growth, harvest and statistics stay inside the
// arrays, a file the save manager takes for whole loads every field it
// holds, and what was kept is saved, whole, and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"
#include "world/field_mgr.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void EnterScratchGame() {
  static bool entered = [] {
    fuzzing::EnterScratchFolder();
    for (const char* dir : {"maps", "prefabs", "prefabs\\special", "user", "user\\save"}) os::CreateDirectory(dir);
    fuzzing::WriteFile("prefabs\\special\\marker.x", testing_support::kTriangleX);
    // The marker's texture: a missing one is searched for, reported and
    // replaced by the white texture at every field's marker.
    std::ifstream white(TILLHOLM_SOURCE_DIR "/game/textures/misc/system_white.dds", std::ios::binary);
    const std::string texture{std::istreambuf_iterator<char>(white), std::istreambuf_iterator<char>()};
    if (texture.empty()) std::abort();
    fuzzing::WriteFile("plain.dds", texture);
    g_UserFolder = "user";
    Engine.Construct();
    std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "maps\\fuzz.map");
    MainGame.m_nFrame = EFieldMgr::kFirstWorkerFrame;
    return true;
  }();
  (void)entered;
}

void CheckShares(const FieldInfo& info) {
  for (float share : {info.fPloughed.Load(), info.fCultivated.Load(), info.fSown.Load(), info.fHarvested.Load(),
                      info.fSpread.Load(), info.fSprayed.Load(), info.fRipe.Load()})
    Check(share >= 0.0f && share <= 1.0f);
}

// Looks up points at each field's corners and centre, works and grows it.
void Exercise() {
  for (uint32_t f = 0; f < FieldMgr.m_dwFields; ++f) {
    const FieldRec& field = FieldMgr.m_Fields[f];
    const math::Float3 points[] = {field.vMin, field.vMax, field.vCentre, {field.vMin.x + 0.26f, 0, field.vMin.z}};
    for (const math::Float3& p : points) {
      uint32_t index = 0, column = 0, row = 0, found = 0;
      if (FieldMgr.GetPlantIndex(p, f, &index, &column, &row))
        Check(index < field.dwPlants && column < field.dwColumns && row < field.dwRows);
      if (PlantRec* plant = FieldMgr.FindPlantAt(p, &found, &index)) {
        Check(found < FieldMgr.m_dwFields && index < FieldMgr.m_Fields[found].dwPlants);
        Check(plant == &FieldMgr.m_Fields[found].pPlants[index]);
      }
      math::Float3 position;
      FieldMgr.GetPlantPosition(f, index, &position);
    }
    FieldMgr.QueueFieldWork(FW_PLOUGH | FW_SOW, f, field.vMin, field.vCentre, {1, 0, 0}, 3, true);
    FieldMgr.QueueFieldWork(FW_WHOLE_FIELD | FW_SPRAY, f, field.vCentre, field.vCentre, {0, 0, 1}, 0, false);
    FieldMgr.QueueHarvest(f, 0, true);
    FieldMgr.QueueHarvest(f, field.dwPlants, true);
  }
  FieldMgr.m_iCurrentField = 0;
  FieldMgr.HandOverWork();
  FieldMgr.ThreadUpdate();
  FieldMgr.ReplantForeignFields();
  for (uint32_t f = 0; f < FieldMgr.m_dwFields; ++f) CheckShares(FieldMgr.m_FieldInfo[f]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchGame();
  fuzzing::WriteFile("maps\\fuzz.fld", data, size);
  FieldMgr.OnEnterWorld();
  Check(FieldMgr.m_dwFields <= MAX_FIELDS);
  uint64_t plants = 0;
  for (uint32_t f = 0; f < FieldMgr.m_dwFields; ++f) {
    const FieldRec& field = FieldMgr.m_Fields[f];
    Check((field.dwPlants == 0) == !field.pPlants);
    Check(std::memchr(field.szName, 0, sizeof field.szName) != nullptr);
    plants += field.dwPlants;
  }
  Check(plants * 8 <= size);
  SaveStream checked(std::vector<uint8_t>(data, data + size));
  if (EFieldMgr::IsWholeFieldFile(&checked)) {
    uint32_t count = 0;
    std::memcpy(&count, data + 4, sizeof count);
    Check(FieldMgr.m_bFieldsLoaded && FieldMgr.m_dwFields == count && size == 8 + count * 400 + plants * 8);
  }

  uint32_t kept[MAX_FIELDS] = {};
  const uint32_t fields = FieldMgr.m_dwFields;
  for (uint32_t f = 0; f < fields; ++f) kept[f] = FieldMgr.m_Fields[f].dwPlants;
  Exercise();
  if (FieldMgr.m_bFieldsLoaded) {
    Check(FieldMgr.SaveFieldFile());
    std::unique_ptr<SaveStream> saved = SaveStream::Open(FieldMgr.GetFieldFilePath(true), "rb");
    Check(saved && EFieldMgr::IsWholeFieldFile(saved.get()));
    saved.reset();
    // Read back as a loaded save reads its slot's field file, where it was
    // written: moved over the input, it cost the file system a file made,
    // one deleted and a rename per input.
    FieldMgr.OnLeaveWorld();
    SaveMgr.m_bFromSave = true;
    FieldMgr.OnEnterWorld();
    SaveMgr.m_bFromSave = false;
    Check(FieldMgr.m_dwFields == fields);
    for (uint32_t f = 0; f < fields; ++f) Check(FieldMgr.m_Fields[f].dwPlants == kept[f]);
  }
  FieldMgr.OnLeaveWorld();
  return 0;
}
