// The field file ".fld" (version, count, then per field its 396-byte record,
// its plant count and its plants) and the manager's block of a save slot.
// Counts in a file are never trusted: the table holds 160 fields, a field
// keeps plants only when the file still holds them, and a file that ends
// early keeps its complete fields.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/program.h"
#include "engine/core/save_files.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "world/field_mgr.h"

namespace {

constexpr uint64_t kHeaderBytes = 8;
constexpr uint64_t kPlantBytes = 8;

void WriteUint(SaveStream* stream, uint32_t value) { WriteInt(stream, static_cast<int32_t>(value)); }

void WriteFieldRec(SaveStream* stream, const FieldRec& f) {
  WriteInt(stream, f.iValue);
  WriteByte(stream, f.bOwned);
  WriteByte(stream, f.bFlag5);
  WriteBytes(stream, f.padding6, sizeof f.padding6);
  WriteVector3(stream, f.vCentre);
  WriteVector3(stream, f.vMin);
  WriteVector3(stream, f.vMax);
  WriteBytes(stream, f.reserved44, sizeof f.reserved44);
  WriteUint(stream, f.dwColumns);
  WriteUint(stream, f.dwRows);
  WriteBytes(stream, f.reserved64, sizeof f.reserved64);
  WriteBytes(stream, f.szName, sizeof f.szName);
  WriteFloat(stream, f.fFactor116);
  WriteByte(stream, f.bWorkable);
  WriteBytes(stream, f.padding121, sizeof f.padding121);
  WriteInt(stream, f.iFlag124);
  WriteUint(stream, 0);  // the plant array's place
  WriteUint(stream, 0);  // and its count's: the count follows the record
  for (uint32_t plant : f.aHarvestList) WriteUint(stream, plant);
  WriteUint(stream, f.dwHarvestList);
}

// The record's bytes but the plant array's place and count, which are
// read past.
void ReadFieldRec(SaveStream* stream, FieldRec* f) {
  uint32_t ignored = 0;
  ReadInt(stream, &f->iValue);
  ReadByte(stream, &f->bOwned);
  ReadByte(stream, &f->bFlag5);
  ReadBytes(stream, f->padding6, sizeof f->padding6);
  ReadVector3(stream, &f->vCentre);
  ReadVector3(stream, &f->vMin);
  ReadVector3(stream, &f->vMax);
  ReadBytes(stream, f->reserved44, sizeof f->reserved44);
  ReadInt(stream, &f->dwColumns);
  ReadInt(stream, &f->dwRows);
  ReadBytes(stream, f->reserved64, sizeof f->reserved64);
  ReadBytes(stream, f->szName, sizeof f->szName);
  f->szName[sizeof f->szName - 1] = 0;  // a name that filled its bytes would run into the next member
  ReadInt(stream, &f->fFactor116);
  ReadByte(stream, &f->bWorkable);
  ReadBytes(stream, f->padding121, sizeof f->padding121);
  ReadInt(stream, &f->iFlag124);
  ReadInt(stream, &ignored);
  ReadInt(stream, &ignored);
  for (uint32_t& plant : f->aHarvestList) ReadInt(stream, &plant);
  ReadInt(stream, &f->dwHarvestList);
}

// One field's record in the save block.
struct BlockField {
  uint8_t bLinesMarked = 0, bWorkAllowed = 0, bOwned = 0, bFlag5 = 0;
  float fRipe = 0, fSpread = 0, fHectares = 0;
  float afCrop[kCropKinds] = {};
  float fHarvested = 0, fCultivated = 0, fPloughed = 0, fSown = 0;
  int32_t iValue = 0;
};

// Each share is of the field's plants, the area that of its rectangle:
// anything else is no block the manager wrote.
void ReadBlockField(SaveStream* stream, BlockField* b) {
  ReadByte(stream, &b->bLinesMarked);
  ReadByte(stream, &b->bWorkAllowed);
  ReadByte(stream, &b->bOwned);
  ReadByte(stream, &b->bFlag5);
  ReadWithin(stream, &b->fRipe, 0.0f, 1.0f);
  ReadWithin(stream, &b->fSpread, 0.0f, 1.0f);
  ReadWithin(stream, &b->fHectares, 0.0f, std::numeric_limits<float>::max());
  for (float& share : b->afCrop) ReadWithin(stream, &share, 0.0f, 1.0f);
  ReadWithin(stream, &b->fHarvested, 0.0f, 1.0f);
  ReadWithin(stream, &b->fCultivated, 0.0f, 1.0f);
  ReadWithin(stream, &b->fPloughed, 0.0f, 1.0f);
  ReadWithin(stream, &b->fSown, 0.0f, 1.0f);
  ReadInt(stream, &b->iValue);
}

// Reads a whole block: its value, then each field's record handed to
// `field` with its index, then the statistics. The count is the block's
// own; the reading stops at the end of the data.
template <typename Field>
void ReadBlock(SaveStream* stream, float* value, Field field, FieldStats* stats) {
  int32_t count = 0;
  ReadInt(stream, value);
  ReadWithin(stream, &count, 0, static_cast<int32_t>(MAX_FIELDS));
  for (int32_t i = 0; i < count && !stream->ShortRead(); ++i) {
    BlockField record;
    ReadBlockField(stream, &record);
    if (!stream->ShortRead()) field(static_cast<uint32_t>(i), record);
  }
  for (uint32_t& counter : stats->dwCounter) ReadInt(stream, &counter);
}

}  // namespace

std::string EFieldMgr::GetFieldFilePath(bool forWriting) const {
  const std::string slotFile =
      g_UserFolder + "\\save\\save" + std::to_string(static_cast<uint32_t>(SaveMgr.m_nCurrentSlot)) + ".fld";
  if (forWriting) return slotFile;
  const bool loadingSave = SaveMgr.m_bLoading || SaveMgr.m_bFromSave;
  if (loadingSave && FileExists(slotFile.c_str())) return slotFile;
  return ReplaceExtension(Engine.m_szCurrentWorld, ".fld");
}

bool EFieldMgr::LoadFieldFile() {
  const std::string path = GetFieldFilePath(false);
  std::unique_ptr<SaveStream> file = SaveStream::Open(path, "rb");
  if (!file) {
    Console.Print("No field file!");
    return false;
  }
  // The size of the open file: a second lookup by its path walked and
  // stat'ed the path again.
  if (!ReadFieldFile(file.get(), file->Remaining(), path)) return false;
  file.reset();
  CreateFieldMarkers();
  m_bFieldsLoaded = true;
  return true;
}

bool EFieldMgr::ReadFieldFile(SaveStream* stream, uint64_t size, const std::string& path) {
  uint32_t version = 0, count = 0;
  ReadInt(stream, &version);
  if (version != kFileVersion) {
    Console.PrintStrUint("Wrong version of grass format - ", version);
    Console.PrintStrUint("Proper grass format is ", kFileVersion);
    return false;
  }
  ReadInt(stream, &count);
  if (count > MAX_FIELDS)
    Console.Printf("Field file %s holds %u fields, the first %u are read", path.c_str(), count, MAX_FIELDS);
  count = std::min(count, MAX_FIELDS);
  uint64_t left = size > kHeaderBytes ? size - kHeaderBytes : 0;
  m_dwFields = 0;
  for (uint32_t dw = 0; dw < count; ++dw) {
    FieldRec& f = m_Fields[dw];
    if (f.pPlants) {
      Console.Print("Warning - removing pPlants");
      f.pPlants.reset();
    }
    f.dwPlants = 0;
    uint32_t plants = 0;
    ReadFieldRec(stream, &f);
    ReadInt(stream, &plants);
    if (stream->ShortRead()) {
      Console.Printf("Field file %s ends within field %u: %u fields kept", path.c_str(), dw, dw);
      break;
    }
    m_dwFields = dw + 1;
    left = left > FieldRec::kFileBytes + 4 ? left - FieldRec::kFileBytes - 4 : 0;
    std::fill(std::begin(f.aHarvestList), std::end(f.aHarvestList), 0u);
    f.dwHarvestList = 0;
    if (!plants) {
      Console.Print("NO dwPlants!");
      continue;
    }
    // A count the file cannot hold would allocate whatever it claims.
    if (plants * kPlantBytes > left) {
      Console.Printf("Field file %s: field %u claims %u plants, the file holds %u", path.c_str(), dw, plants,
                     static_cast<uint32_t>(left / kPlantBytes));
      break;
    }
    f.pPlants.reset(new (std::nothrow) PlantRec[plants]);
    if (!f.pPlants) {
      Console.PrintStrUint("FATAL! !m_Fields[dw].pPlants for field ", dw);
      Console.PrintStrUint("m_Fields[dw].dwPlants to allocate: ", plants);
      break;
    }
    for (uint32_t p = 0; p < plants; ++p) {
      ReadInt(stream, &f.pPlants[p].fHeight);
      ReadInt(stream, &f.pPlants[p].dwFlags);
    }
    f.dwPlants = plants;
    left -= plants * kPlantBytes;
    UpdateFieldStats(dw);
  }
  return true;
}

bool EFieldMgr::SaveFieldFile() {
  const std::string path = GetFieldFilePath(true);
  // Without a per-user folder the path would lead to the root of the disk.
  if (!g_UserFolder.empty() && WriteSaveFile(path, [this](SaveStream* stream) {
        WriteUint(stream, kFileVersion);
        WriteUint(stream, m_dwFields);
        for (uint32_t f = 0; f < m_dwFields; ++f) {
          const FieldRec& field = m_Fields[f];
          const uint32_t plants = field.pPlants ? field.dwPlants : 0;
          WriteFieldRec(stream, field);
          WriteUint(stream, plants);
          for (uint32_t p = 0; p < plants; ++p) {
            WriteFloat(stream, field.pPlants[p].fHeight);
            WriteUint(stream, PlantFlags(field.pPlants[p]));
          }
        }
      }))
    return true;
  // Skipped in silence, a save would seem whole and load last time's fields.
  Console.Printf("FAILED to write field file %s", path.c_str());
  LogErrorf("FAILED to write field file %s", path.c_str());
  return false;
}

bool EFieldMgr::IsWholeFieldFile(SaveStream* stream) {
  uint32_t version = 0, count = 0;
  ReadInt(stream, &version);
  ReadInt(stream, &count);
  if (version != kFileVersion || count > MAX_FIELDS) return false;
  for (uint32_t f = 0; f < count && !stream->ShortRead(); ++f) {
    FieldRec record;
    uint32_t plants = 0;
    ReadFieldRec(stream, &record);
    ReadInt(stream, &plants);
    if (plants > stream->Remaining() / kPlantBytes) return false;
    for (uint32_t p = 0; p < plants; ++p) {
      PlantRec plant;
      ReadInt(stream, &plant.fHeight);
      ReadInt(stream, &plant.dwFlags);
    }
  }
  return !stream->ShortRead() && stream->AtEnd();
}

void EFieldMgr::SaveState(SaveStream* stream) {
  if (!stream) return;
  WriteFloat(stream, fBlockValue);
  WriteUint(stream, m_dwFields);
  // The field file is written with the slot's other files, once a save: a
  // second write here put it on the disk before the slot file it belongs to.
  for (uint32_t f = 0; f < m_dwFields; ++f) {
    const FieldInfo& info = m_FieldInfo[f];
    WriteByte(stream, info.bLinesMarked ? 1 : 0);
    WriteByte(stream, info.bWorkAllowed ? 1 : 0);
    WriteByte(stream, m_Fields[f].bOwned ? 1 : 0);
    WriteByte(stream, m_Fields[f].bFlag5 ? 1 : 0);
    WriteFloat(stream, info.fRipe);
    WriteFloat(stream, info.fSpread);
    WriteFloat(stream, info.fHectares);
    for (const RelaxedAtomic<float>& share : info.afCrop) WriteFloat(stream, share);
    WriteFloat(stream, info.fHarvested);
    WriteFloat(stream, info.fCultivated);
    WriteFloat(stream, info.fPloughed);
    WriteFloat(stream, info.fSown);
    WriteInt(stream, info.iValue);
  }
  for (uint32_t counter : m_Stats.dwCounter) WriteUint(stream, counter);
}

void EFieldMgr::LoadState(SaveStream* stream) {
  if (!stream) return;
  // Records beyond the fields loaded are read past: they have no field here.
  ReadBlock(
      stream, &fBlockValue,
      [this](uint32_t f, const BlockField& b) {
        if (f >= m_dwFields) return;
        FieldInfo& info = m_FieldInfo[f];
        info.bLinesMarked = b.bLinesMarked ? 1 : 0;
        info.bWorkAllowed = b.bWorkAllowed ? 1 : 0;
        m_Fields[f].bOwned = b.bOwned ? 1 : 0;
        m_Fields[f].bFlag5 = b.bFlag5 ? 1 : 0;
        info.fRipe = b.fRipe;
        info.fSpread = b.fSpread;
        info.fHectares = b.fHectares;
        std::copy(std::begin(b.afCrop), std::end(b.afCrop), info.afCrop);
        info.fHarvested = b.fHarvested;
        info.fCultivated = b.fCultivated;
        info.fPloughed = b.fPloughed;
        info.fSown = b.fSown;
        info.iValue = b.iValue;
      },
      &m_Stats);
}

bool EFieldMgr::CheckState(SaveStream* stream) {
  float value = 0.0f;
  FieldStats stats;
  ReadBlock(stream, &value, [](uint32_t, const BlockField&) {}, &stats);
  return std::isfinite(value) && !stream->OutOfRange();
}
