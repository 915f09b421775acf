// The building files: writing a slot's, reading the one of a world entry,
// the index of a file's records, the mending of a slot's file from the
// world's, and the reset of one building from the world's file.
#include "player/building_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/save_files.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/save_mgr.h"
#include "engine/worker_handles.h"
#include "platform/os/thread.h"
#include "platform/os/files.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "render/d3dmain.h"
#include "render/mesh_cache.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "ui/panel.h"

namespace {

// A lead byte stands before each record and each part, and an end byte closes a list. The file is
// the merged buildings, an end byte, a lead byte that announces the second block, the buildings in
// loose parts, and an end byte.
constexpr uint8_t kLead = 1;
constexpr uint8_t kEnd = 0;
constexpr int kPreloadMesh = 4;
constexpr uint32_t kHudColour = 0xffffffff;

// Three integers without a marker byte: time, random, slot. ReadPesel has to take them in the same
// order, since nothing in the file tells them apart.
void WritePesel(SaveStream* s, const Pesel& p) {
  WriteInt(s, static_cast<int32_t>(p.time));
  WriteInt(s, p.random);
  WriteInt(s, static_cast<int32_t>(p.slot));
}
void ReadPesel(SaveStream* s, Pesel* p) {
  ReadInt(s, &p->time);
  ReadInt(s, &p->random);
  ReadInt(s, &p->slot);
}

// A NUL-padded field of its full size; the last byte is always a terminator.
template <size_t N>
void WritePadded(SaveStream* s, const char* text) {
  char field[N] = {};
  CopyLeft(field, text, N - 1);
  WriteBytes(s, field, N);
}
// The last byte is overwritten after the read, so a damaged field without a terminator still ends
// inside its array.
template <size_t N>
void ReadPadded(SaveStream* s, char (&field)[N]) {
  ReadBytes(s, field, N);
  field[N - 1] = 0;
}

// The single reads are not checked as they are made. The stream remembers a short or out-of-range
// read, so one test after a group of reads covers them all.
bool Sound(SaveStream* s) { return !s->ShortRead() && !s->OutOfRange(); }

// A memory stream over a whole file, and where it stands.
struct BldFile {
  // The bytes stay here after Open: Position needs their number, and CheckSaveIntegrity copies
  // whole records straight out of them.
  std::vector<uint8_t> bytes;
  std::unique_ptr<SaveStream> stream;
  bool Open(const std::string& path) {
    if (!CSaveMgr::ReadWholeFile(path, &bytes)) return false;
    stream = std::make_unique<SaveStream>(bytes);
    return true;
  }
  // The place is derived from what is left: in a file of 1000 bytes with 400 remaining it is 600.
  uint32_t Position() { return static_cast<uint32_t>(bytes.size() - stream->Remaining()); }
};

std::string WorldBuildingFile() { return std::string(Engine.m_szCurrentWorld) + ".bld"; }

std::string SlotBuildingFile() {
  // The last three characters are swapped for the new extension, so the save path must end in an
  // extension of exactly three letters.
  std::string path = SaveMgr.GetSavPath();
  return path.replace(path.size() - 3, 3, "bld");
}

BuildingMarker* MarkerById(const Pesel& id) {
  // Null covers two cases, no object with this id and an object that is not a building marker.
  HOBJECT o = Engine.FindObjectById(id);
  return o ? o->pBuildingMarker : nullptr;
}

// A new static part object of a record; null when its mesh cannot be had.
HOBJECT CreatePart(const char* mesh, int32_t flags, int32_t flags2, const math::Float3& position,
                   const math::Float3& scale, const Orientation& orientation, const char* name) {
  HOBJECT o = Engine.CreateObject(OBJ_MESH, mesh, static_cast<uint32_t>(flags), static_cast<uint32_t>(flags2),
                                  &position, &scale, &orientation);
  if (!o) return nullptr;
  Engine.SetObjectName(o, name);
  o->bStatic = true;
  return o;
}

HOBJECT CreateStoredPart(const StoredPartRecord& p) {
  HOBJECT o = CreatePart(p.szMesh, p.nFlags, p.nFlags2, p.position, p.scale, p.orientation, p.szName);
  if (!o) return nullptr;
  o->fDrawDistance = static_cast<float>(p.nDrawDistance);
  Engine.SetObjectFlags3(o, static_cast<uint32_t>(p.nFlags3), ~0u);
  return o;
}

}  // namespace

// --- records ---

void WriteStoredPart(SaveStream* s, const StoredPartRecord& p) {
  WriteString(s, p.szMesh);
  WriteString(s, p.szName);
  WriteVector3(s, p.position);
  WriteVector3(s, p.scale);
  WriteOrientation(s, &p.orientation);
  WriteInt(s, p.nFlags);
  WriteInt(s, p.nFlags2);
  WriteInt(s, p.nFlags3);
  WriteInt(s, p.nDrawDistance);
}

// The layout differs from a stored part: names in fixed fields of 32 and 256 bytes, scale before
// position, an id of its own, and no third flags or draw distance. ReadBlock1Record depends on
// this order.
void WriteLivePart(SaveStream* s, const LivePartRecord& p) {
  WritePesel(s, p.pesel);
  WritePadded<32>(s, p.szName);
  WritePadded<256>(s, p.szMesh);
  WriteVector3(s, p.scale);
  WriteVector3(s, p.position);
  WriteOrientation(s, &p.orientation);
  WriteInt(s, p.nFlags);
  WriteInt(s, p.nFlags2);
}

bool ReadBlock0Record(SaveStream* s, const char* label, BldRecord* r) {
  *r = BldRecord{};
  ReadPesel(s, &r->marker);
  // The byte that ends the loop is the end byte of the part list and is used up by the test, so
  // the mesh body follows directly.
  while (r->stored.size() < MAX_BUILDING_MESHES && ReadChar(s) == kLead) {
    StoredPartRecord p;
    ReadStringWithin(s, p.szMesh, sizeof p.szMesh);
    ReadStringWithin(s, p.szName, sizeof p.szName);
    ReadVector3(s, &p.position);
    ReadVector3(s, &p.scale);
    ReadOrientation(s, &p.orientation);
    ReadInt(s, &p.nFlags);
    ReadInt(s, &p.nFlags2);
    ReadInt(s, &p.nFlags3);
    ReadInt(s, &p.nDrawDistance);
    ReadChar(s);  // the part's closing byte
    // Tested before the part is added, so a part cut off by the end of the file never gets into
    // the record.
    if (!Sound(s)) return false;
    r->stored.push_back(p);
  }
  if (!Sound(s)) return false;
  r->pMesh = std::make_unique<strMesh>();
  // What remains of the stream is handed over as the bound for the mesh body.
  uint64_t left = s->Remaining();
  return ReadArdBody(s, &left, label, r->pMesh.get(), false);
}

// Reads a building in loose parts. Unlike a merged one it has no mesh after the list, so the end
// byte is also the end of the record.
bool ReadBlock1Record(SaveStream* s, BldRecord* r) {
  *r = BldRecord{};
  ReadPesel(s, &r->marker);
  while (r->live.size() < MAX_BUILDING_MESHES && ReadChar(s) == kLead) {
    LivePartRecord p;
    ReadPesel(s, &p.pesel);
    ReadPadded(s, p.szName);
    ReadPadded(s, p.szMesh);
    ReadVector3(s, &p.scale);
    ReadVector3(s, &p.position);
    ReadOrientation(s, &p.orientation);
    ReadInt(s, &p.nFlags);
    ReadInt(s, &p.nFlags2);
    if (!Sound(s)) return false;
    r->live.push_back(p);
  }
  return Sound(s);
}

uint32_t EnumBld(const char* path, std::vector<BldIndexEntry>* entries) {
  Console.PrintStr2("EnumBld ", path);
  entries->clear();
  BldFile file;
  if (!file.Open(path)) {
    Console.PrintStr2("FAILED to open ", path);
    return 0;
  }
  SaveStream* s = file.stream.get();
  // Block 0 records give entries of block 1, block 1 records of block 0.
  bool ended = false;
  for (int32_t block = 1; block >= 0 && !ended; --block) {
    // One byte between the blocks tells whether a second one follows. Zero or a failed read means
    // there is none.
    if (block == 0 && ReadChar(s) <= 0) break;  // no block 1 announced
    while (!ended && ReadChar(s) == kLead) {
      // The entry is added before its record is read, so a record cut short still leaves an entry,
      // without the complete mark, that CheckSaveIntegrity can tell from a missing one.
      BldIndexEntry& e = entries->emplace_back();
      e.block = block;
      // The start lies behind the lead byte already read, and the end behind the record's last
      // byte. Whoever copies the range has to write a lead byte of his own.
      e.start = file.Position();
      BldRecord record;
      const bool whole = block == 1 ? ReadBlock0Record(s, path, &record) : ReadBlock1Record(s, &record);
      e.marker = record.marker;
      e.parts = static_cast<int32_t>(block == 1 ? record.stored.size() : record.live.size());
      if (!whole) {
        ended = true;  // the file ends inside the record
        break;
      }
      e.end = file.Position();
      e.complete = 1;
      if (entries->size() >= kMaxBldIndex) {
        Console.Print("dwBld EXCEEDED!");
        ended = true;
      }
    }
    if (s->ShortRead()) ended = true;
  }
  Console.Printf("EnumBld %s found building markers %u", path, static_cast<uint32_t>(entries->size()));
  return static_cast<uint32_t>(entries->size());
}

// --- saving ---

std::string CBuildingMgr::BuildingFilePath(bool forWriting) {
  std::string slot = SlotBuildingFile();
  // Writing always goes to the slot. Reading takes the slot's file only when the game came from a
  // save and the file exists, otherwise the one delivered with the world.
  if (forWriting || (SaveMgr.m_bFromSave && FileExists(slot.c_str()))) return slot;
  return WorldBuildingFile();
}

void CBuildingMgr::PrepareSave() {
  // The flag stays set until the end of Save, so the two belong together: this call first, then
  // Save.
  m_bStop = true;
  // A worker pass under way ends before the markers are touched.
  if (g_hBuildingMgrUpdateMutex) {
    os::WaitForSingleObject(g_hBuildingMgrUpdateMutex, os::INFINITE_WAIT);
    os::ReleaseMutex(g_hBuildingMgrUpdateMutex);
  }
  for (uint32_t i = 0; i < m_nMarkers; ++i) {
    BuildingMarker& m = m_Markers[i];
    // The state is read once, so a marker just recreated is not judged again by its new state in
    // the second test.
    const int32_t state = m.iStatus.load(std::memory_order_acquire);
    if (state == kMarkerRestoring) RecreateAll(m);
    // A merge not yet shown: the parts are still objects, saved as such.
    if (state == kMarkerBuilt) ShowParts(m);
  }
}

bool CBuildingMgr::Save() {
  const std::string path = BuildingFilePath(true);
  // Only markers with a display object and at least one part are written, and of those only the
  // whole ones and the ones in parts. PrepareSave has to deal with the states in between, or such
  // buildings would be left out of both blocks.
  auto usable = [](const BuildingMarker& m) { return m.hMarker && m.hDisplay && m.nParts > 0; };
  const bool written = WriteSaveFile(path, [&](SaveStream* s) {
    for (uint32_t i = 0; i < m_nMarkers; ++i) {
      BuildingMarker& m = m_Markers[i];
      if (!usable(m) || m.iStatus.load() != kMarkerWhole) continue;
      WriteByte(s, kLead);
      WritePesel(s, m.hMarker->pesel);
      for (uint32_t j = 0; j < m.nParts; ++j) {
        const BuildingPart& slot = m.parts[j];
        // In a merged building only the slots that hold a description and no object belong to the
        // stored parts.
        if (slot.hObject || !slot.bStored) continue;
        WriteByte(s, kLead);
        WriteStoredPart(s, slot);
        WriteByte(s, kEnd);
      }
      WriteByte(s, kEnd);
      // The reader expects a mesh body after each part list, so a display without a mesh still
      // gets an empty one to keep the records aligned.
      static const strMesh kEmpty;
      WriteArdBody(s, m.hDisplay->pStrMesh ? m.hDisplay->pStrMesh : &kEmpty);
    }
    WriteByte(s, kEnd);
    // Announces the second block. It is written even when no building follows, and the list is
    // then just its end byte.
    WriteByte(s, kLead);
    for (uint32_t i = 0; i < m_nMarkers; ++i) {
      BuildingMarker& m = m_Markers[i];
      if (!usable(m) || m.iStatus.load() != kMarkerParts) continue;
      WriteByte(s, kLead);
      WritePesel(s, m.hMarker->pesel);
      for (uint32_t j = 0; j < m.nParts; ++j) {
        HOBJECT o = m.parts[j].hObject;
        if (!o) continue;
        LivePartRecord p;
        p.pesel = o->pesel;
        CopyLeft(p.szName, o->szName, sizeof p.szName - 1);
        CopyLeft(p.szMesh, o->szFileName, sizeof p.szMesh - 1);
        p.scale = o->scale;
        p.position = o->position;
        p.orientation = o->orientation;
        p.nFlags = static_cast<int32_t>(o->flags);
        p.nFlags2 = static_cast<int32_t>(o->flags2);
        WriteByte(s, kLead);
        WriteLivePart(s, p);
      }
      WriteByte(s, kEnd);
    }
    WriteByte(s, kEnd);
  });
  if (!written) Console.PrintStr2("FAILED to save CBuildingMgr file ", path.c_str());
  m_bStop = false;
  return written;
}

// --- loading ---

void CBuildingMgr::Load() {
  const std::string path = BuildingFilePath(false);
  BldFile file;
  if (!file.Open(path)) {
    Console.PrintStr2("FAILED to load CBuildingMgr file ", path.c_str());
    return;
  }
  SaveStream* s = file.stream.get();
  bool whole = true;
  for (uint32_t n = 0; n < kMaxBldRecords && whole && ReadChar(s) == kLead; ++n) {
    BldRecord r;
    whole = ReadBlock0Record(s, path.c_str(), &r);
    if (!whole) break;  // a record cut or damaged is dropped, and the reading ends
    BuildingMarker* m = MarkerById(r.marker);
    if (!m) {
      // Without the marker the parts are still made as single objects, so the building stays
      // visible, but its merged mesh is dropped and nothing ties the parts together.
      for (const StoredPartRecord& p : r.stored) {
        if (CreateStoredPart(p))
          Console.PrintStr3("  Odczytano mesha ", p.szMesh, " ale nie znaleziono markera.");
        else
          Console.PrintStr2("CBuildingMgr::Recreate FAILED to recreate part from save file ", p.szMesh);
      }
      continue;
    }
    if (g_D3DMain.FastRender) m->hMarker->fDrawDistance = 1000.0f;
    // The loose parts the world brought along have to go first, or they would stand in the same
    // place as the merged mesh.
    if (m->iStatus.load() == kMarkerParts) DeleteLiveParts(*m);
    // The display is taken off the textures of its old mesh before the mesh is exchanged.
    // RegisterSubsetTextures enters it for the new ones further down.
    if (m->hDisplay) Renderer.RemoveObjectFromTextures(m->hDisplay);
    m->iStatus.store(kMarkerWhole, std::memory_order_release);
    m->nRestored = 0;
    for (const StoredPartRecord& p : r.stored) {
      // Looks for the first slot with neither an object nor a description. With slots 0 and 1
      // taken and two parts counted, the new part goes to slot 2 and the count becomes 3. A gap
      // further down is filled without raising it.
      uint32_t i = 0;
      while (i < m->nParts && (m->parts[i].hObject || m->parts[i].bStored)) ++i;
      if (i >= MAX_BUILDING_MESHES) {
        Console.PrintStr2("BuildingMgr.LoadWorld MAX_BUILDING_MESHES EXCEEDED for ", m->Name());
        break;
      }
      BuildingPart& slot = m->Slot(i);
      slot.pMarker = m;
      slot.bStored = true;
      // Only the description part of the slot is assigned, so the marker and the stored mark set
      // just above stay.
      static_cast<BuildingPartDescription&>(slot) = p;
      m->nParts = std::max(m->nParts, i + 1);
      Engine.PreloadResource(p.szMesh, kPreloadMesh);
    }
    if (HOBJECT d = m->hDisplay) {
      // The display's own mesh is noted only when none is noted yet, so a merged mesh put in later
      // does not take its place.
      if (!m->pDisplayOwnMesh) m->pDisplayOwnMesh = d->pStrMesh;
      if (strMesh* mesh = MeshMgr.AllocMesh()) {
        // The slot number belongs to the entry allocated from MeshMgr. The move would overwrite it
        // with that of the temporary mesh, so it is kept and put back.
        const int32_t slot = mesh->iSlot;
        *mesh = std::move(*r.pMesh);
        mesh->iSlot = slot;
        MeshMgr.CreateVideoObjects(mesh, false);
        d->pStrMesh = mesh;
        m->pMergedMesh = mesh;
        for (int32_t i = 0; i < mesh->dwSubsets; ++i)
          if (mesh->szSubsetTexture[static_cast<size_t>(i)].empty())
            Console.Printf("*** NO texture %s subset #%d", d->szName, i);
        RegisterSubsetTextures(d);
      }
      d->flags |= FLAG_VISIBLE;
    }
    RefreshCopy(*m);
  }
  // Block 1 only restores a saved game: a new game shows the world's parts.
  if (!whole || !SaveMgr.m_bFromSave || ReadChar(s) <= 0) return;
  while (ReadChar(s) == kLead) {
    BldRecord r;
    if (!ReadBlock1Record(s, &r)) break;
    BuildingMarker* m = MarkerById(r.marker);
    // A missing marker does not stop the record: its parts are still created below, only nothing
    // is cleared for them.
    if (!m) {
      Console.Print("Not found marker Pesel");
    } else {
      // The parts that came with the world are removed before those of the save are made,
      // otherwise the building would have both sets.
      DeleteLiveParts(*m);
      ShowParts(*m);
    }
    for (const LivePartRecord& p : r.live) {
      HOBJECT o = CreatePart(p.szMesh, p.nFlags, p.nFlags2, p.position, p.scale, p.orientation, p.szName);
      if (!o) continue;
      // The part gets its saved id back before SetupObject runs, so it is set up under the
      // identity it had when the game was saved.
      o->pesel = p.pesel;
      o->bFromWorldFile = true;  // set up as the world's own objects, so it joins its marker
      EngineObject.SetupObject(o);
    }
  }
}

// --- the reset of one building ---

void CBuildingMgr::ResetCurrentBuilding() {
  BuildingMarker* m = m_pWBuildingMarker;
  if (!m) return Console.Print("!m_pWBuildingMarker");
  // Only a building standing in loose parts can be reset. In the other states its parts are not
  // all objects that could be deleted and made anew.
  if (const int32_t state = m->iStatus.load(); state != kMarkerParts)
    return Console.PrintStrInt("!m_pWBuildingMarker iStatus NOT NULL, actually iStatus == ", state);
  if (!m->hMarker) return Console.Print("!m_pWBuildingMarker->h");
  BldFile file;
  const std::string path = WorldBuildingFile();
  if (!file.Open(path)) return AddPanelInfo("Failed to synchronize with original data file.", 1, nullptr, false, 0, kHudColour);
  const Pesel id = m->hMarker->pesel;
  Console.Printf("Reset current building %u %d %u", id.time, id.random, id.slot);
  SaveStream* s = file.stream.get();
  BldRecord found;
  int32_t foundIn = -1;
  bool whole = true;
  while (whole && foundIn < 0 && ReadChar(s) == kLead) {
    whole = ReadBlock0Record(s, path.c_str(), &found);
    // Each read fills the same record afresh, so the loop must stop at the match for it to still
    // hold the building wanted.
    if (whole && found.marker == id) foundIn = 0;
  }
  if (foundIn < 0) Console.Print("End of block 0");
  // Block 1 is tried only after block 0 was read to its proper end, because after a damaged record
  // the position in the file means nothing.
  if (foundIn < 0 && whole && ReadChar(s) > 0) {
    while (whole && foundIn < 0 && ReadChar(s) == kLead) {
      whole = ReadBlock1Record(s, &found);
      if (whole && found.marker == id) foundIn = 1;
    }
    if (foundIn < 0) Console.Print("End of block 1");
  }
  if (foundIn >= 0) {
    Console.Print(foundIn == 0 ? "Marker found in block 0" : "Marker found in block 1");
    // Nothing is deleted until the record has been found, so a building the world's file does not
    // know keeps its present parts.
    DeleteLiveParts(*m);
    auto link = [&](HOBJECT o) {
      AddPart(*m, o, false);
      EngineObject.SetupObject(o);
      Materials.AssignBuildingPart(o);
    };
    // Only one of the two lists has entries, depending on the block the record came from, so one
    // of these loops does nothing.
    for (const StoredPartRecord& p : found.stored) {
      if (HOBJECT o = CreateStoredPart(p))
        link(o);
      else
        Console.PrintStr2("FAILED to reset/recreate 0 ", p.szMesh);
    }
    for (const LivePartRecord& p : found.live) {
      if (HOBJECT o = CreatePart(p.szMesh, p.nFlags, p.nFlags2, p.position, p.scale, p.orientation, p.szName))
        link(o);
      else
        Console.PrintStr2("FAILED to reset/recreate 1 ", p.szMesh);
    }
    RefreshCopy(*m);
  }
  AddPanelInfo(foundIn >= 0 ? "AT115" : "AT116", 0, nullptr, false, 0, kHudColour);
}

// --- the mending of a slot's file ---

int32_t CBuildingMgr::CheckSaveIntegrity() {
  Console.Print("*** checking save integrity");
  // The world of the slot, from its header: the slot may hold another world
  // than the one running, and "maps\map1.map" is only the first.
  std::vector<uint8_t> slotBytes;
  SaveSlotHeader header;
  if (!CSaveMgr::ReadWholeFile(SaveMgr.GetSavPath(), &slotBytes)) return 0;
  // The size has to be taken here, since the next line moves the bytes away.
  const size_t size = slotBytes.size();
  SaveStream headerStream(std::move(slotBytes));
  if (!CSaveMgr::ReadHeader(&headerStream, size, &header)) return 0;
  const std::string worldPath = std::string(header.world) + ".bld";
  const std::string slotPath = SlotBuildingFile();
  std::vector<BldIndexEntry> world, slot;
  EnumBld(worldPath.c_str(), &world);
  EnumBld(slotPath.c_str(), &slot);
  auto inSlot = [&slot](const Pesel& id) -> const BldIndexEntry* {
    for (const BldIndexEntry& e : slot)
      if (e.marker == id) return &e;
    return nullptr;
  };
  int32_t missing = 0;
  for (const BldIndexEntry& w : world) {
    const BldIndexEntry* e = inSlot(w.marker);
    if (e && !e->complete) Console.PrintStrInt("  building not read correctly: ", static_cast<int32_t>(e - slot.data()));
    // Counts the world's buildings that the slot lacks or holds only in part. With 40 in the
    // world, 37 whole in the slot and 1 cut short, the result is 3.
    if (!e || !e->complete) ++missing;
  }
  // With nothing missing the slot's file is left untouched. The same 0 is also returned when the
  // header cannot be read or the new file cannot be written.
  if (missing == 0) return 0;

  BldFile worldFile, slotFile;
  worldFile.Open(worldPath);
  slotFile.Open(slotPath);
  std::string temporary = slotPath;
  // The new file is built beside the old one under the extension tmp, as the slot's own file is
  // still the source of the records.
  temporary.replace(temporary.size() - 3, 3, "tmp");
  std::unique_ptr<SaveStream> out = SaveStream::Open(temporary, "wb");
  if (!out) {
    Console.PrintStr2("FAILED to write ", temporary.c_str());
    return 0;
  }
  // Copies a record byte for byte without decoding it. The indexed range leaves out the lead byte,
  // so it is written first.
  auto copy = [&out](const BldFile& from, const BldIndexEntry& e) {
    WriteByte(out.get(), kLead);
    WriteBytes(out.get(), from.bytes.data() + e.start, e.end - e.start);
  };
  std::vector<bool> copied(world.size(), false);
  uint32_t records = 0;
  // The numbers are those of EnumBld: 1 stands for the merged buildings, which come first in the
  // file, and 0 for those in parts.
  for (int32_t block : {1, 0}) {
    for (size_t i = 0; i < world.size(); ++i) {
      const BldIndexEntry& w = world[i];
      const BldIndexEntry* e = inSlot(w.marker);
      if (copied[i]) continue;
      // A whole record of the slot is kept as the player left it. The world's own is taken only
      // where the slot has no entry for the building.
      if (!e && w.block == block && w.complete) {
        copy(worldFile, w);
      } else if (e && e->complete && e->block == block) {
        copy(slotFile, *e);
      } else {
        continue;
      }
      copied[i] = true;
      ++records;
    }
    WriteByte(out.get(), kEnd);
    // After the first block this byte announces the second. After the second it is only a closing
    // zero.
    WriteByte(out.get(), block == 1 ? kLead : kEnd);
  }
  // The slot's file is replaced only once the new one is completely written and closed. On a
  // failure the temporary file is removed and the old one stays.
  if (!out->Close()) {
    Console.PrintStr2("FAILED to write ", temporary.c_str());
    os::DeleteFile(temporary);
    return 0;
  }
  os::CopyFile(temporary, slotPath, false);
  os::DeleteFile(temporary);
  Console.PrintStrUint("**** Saved buildings: ", records);
  return missing;
}
