/*
 * Turns the plant script into a table of records, looks records up by name and manages the hidden
 * mesh objects made from their LOD files. Init fills the table; after that OnEnterWorld creates
 * the objects for records 1 and up, and OnLeaveWorld clears their handles. Record 0 holds only
 * defaults and is the answer when a lookup finds nothing.
 */
#include "world/plants.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"

CPlantDsc PlantDsc;

namespace {

constexpr size_t kLineLength = 512;
constexpr uint32_t kTemplateFlags = 128;  // hidden, passed over by segment queries
constexpr math::Float3 kTemplatePlace{0.0f, -999.0f, 0.0f};
constexpr uint32_t kLastReadable = MAX_PLANT_DSC - 1;  // record 255 is never filled

HOBJECT CreateTemplate(const char* file) {
  if (!file[0]) return nullptr;
  return Engine.CreateObject(OBJ_MESH, file, kTemplateFlags, 0, &kTemplatePlace, nullptr, nullptr);
}

// Deletes the template only while the handle still names it: the engine
// deletes every object before this step, so the slot may hold another
// object by now, which a plain delete would take away.
void DeleteTemplate(HOBJECT& object, const char* file) {
  if (object && object->bUsed && CompareNoCase(object->szFileName, file) == 0) Engine.DeleteObject(object);
  object = nullptr;
}

void ReadValueLine(PlDsc& dsc, const char* line) {
  if (IsKeyword(line, "LOD") || IsKeyword(line, "LOD1")) {
    GetWordInto(dsc.szLOD1, line, 1);
  } else if (IsKeyword(line, "LOD2")) {
    GetWordInto(dsc.szLOD2, line, 1);
  } else if (IsKeyword(line, "move")) {
    dsc.fMove = std::clamp(GetWordFloat(line, 1), 0.0f, 1.0f);
  } else if (IsKeyword(line, "random_position")) {
    dsc.fRandomPosition = std::clamp(GetWordFloat(line, 1), 0.0f, 10.0f);
  } else if (IsKeyword(line, "random_rotation")) {
    // The cast drops the fraction left by the clamp, so 0.5 and -0.7 both give 0, while 3 gives 1
    // and -3 gives -1.
    dsc.nRandomRotation = static_cast<int32_t>(std::clamp(GetWordFloat(line, 1), -1.0f, 1.0f));
  } else if (IsKeyword(line, "random_height")) {
    dsc.fRandomHeight = std::clamp(GetWordFloat(line, 1), 0.0f, 1.0f);
  } else if (IsKeyword(line, "rotate_lod_to_camera")) {
    dsc.bRotateLODToCamera = true;
  }
}

}  // namespace

void CPlantDsc::Init() { ReadPlDsc(); }

void CPlantDsc::ReadPlDsc() {
  if (!FileMgr.OpenTextFile("GameData", "scripts\\plants.txt")) {
    Console.Print("FAILED to ReadPlDsc");
    return;
  }
  // Reset only once the file is open, so a failed open keeps the old table. Resetting a record
  // also nulls its template handles, so this must not run while a world's templates exist.
  m_Dsc[0] = PlDsc{};
  m_dwCount = 1;
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    if (IsKeyword(line, "plant")) {
      // The count starts at 1 and stops at 255, so 254 plants fit, in records 1 to 254; one more
      // plant line ends the read.
      if (m_dwCount >= kLastReadable) {
        Console.Print("MAX_PLANT_DSC EXCEEDED!");
        break;
      }
      PlDsc& dsc = m_Dsc[m_dwCount++];
      dsc = PlDsc{};
      GetWordInto(dsc.szName, line, 1);
    } else if (m_dwCount > 1) {
      ReadValueLine(m_Dsc[m_dwCount - 1], line);
    }
  }
  FileMgr.CloseTextFile();
}

PlDsc* CPlantDsc::FindPlDsc(const char* name) {
  if (!name || !name[0]) return &m_Dsc[0];
  // Record 0 has an empty name and cannot match here; of two records with the same name the lower
  // index wins.
  for (uint32_t i = 0; i < m_dwCount; ++i)
    if (CompareNoCase(m_Dsc[i].szName, name) == 0) return &m_Dsc[i];
  return &m_Dsc[0];
}

void CPlantDsc::OnEnterWorld() {
  for (uint32_t i = 1; i < m_dwCount; ++i) {
    m_Dsc[i].hLOD1 = CreateTemplate(m_Dsc[i].szLOD1);
    m_Dsc[i].hLOD2 = CreateTemplate(m_Dsc[i].szLOD2);
  }
}

void CPlantDsc::OnLeaveWorld() {
  for (uint32_t i = 1; i < m_dwCount; ++i) {
    DeleteTemplate(m_Dsc[i].hLOD1, m_Dsc[i].szLOD1);
    DeleteTemplate(m_Dsc[i].hLOD2, m_Dsc[i].szLOD2);
  }
}
