// The slot files' names, the current slot, the slot list the menu shows
// and the save request. Writing and loading a slot, which runs every
// manager's block, is the application frame's (engine/frame/save_mgr.cpp).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/save_mgr.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "player/action.h"
#include "player/buildings.h"

// Builds slot file paths from the current slot number, fills the menu's list from the files'
// headers and takes save requests. RefreshSlotList rereads the slot number, empties the list and
// has ReadSlotHeader load each file into memory for ReadHeader to check, so a refused file keeps
// the empty entry. Save only sets the pending flag and the delay, which OnEnterWorld clears again.
CSaveMgr SaveMgr;

namespace {

// A string into a buffer of `capacity` bytes; false when it would not fit
// or the stream ends early.
bool ReadFittingString(SaveStream* stream, char* buffer, size_t capacity) {
  uint32_t n = 0;
  ReadInt(stream, &n);
  // A length equal to the capacity is refused too, as the closing zero needs a byte: a 256-byte
  // title holds at most 255 characters.
  if (stream->ShortRead() || n >= capacity) return false;
  ReadBytes(stream, buffer, n);
  buffer[n] = 0;
  return !stream->ShortRead();
}

std::string FormatSlotDate(const os::SystemTime& time) {
  char monthKey[16];
  // Month 3 looks up ">Mon03". The month comes from the file unchecked, but even ten digits fit
  // the 16 bytes.
  std::snprintf(monthKey, sizeof monthKey, ">Mon%02u", static_cast<unsigned>(time.wMonth));
  char text[256];
  std::snprintf(text, sizeof text, "%s %s %i, %i; %s:%s:%s", TextMgr.GetText(">S02"), TextMgr.GetText(monthKey),
                time.wDay, time.wYear, std::to_string(time.wHour).c_str(), TwoDigits(time.wMinute).c_str(),
                TwoDigits(time.wSecond).c_str());
  return text;
}

}  // namespace

bool CSaveMgr::VersionMatches(int32_t version) {
  return version == kVersion || (version == kOldVersion && g_Settings.OldSave);
}

bool CSaveMgr::ReadHeader(SaveStream* stream, size_t fileSize, SaveSlotHeader* header) {
  ReadInt(stream, &header->version);
  if (stream->ShortRead() || !VersionMatches(header->version)) return false;
  if (!ReadFittingString(stream, header->world, sizeof header->world)) return false;
  if (!ReadFittingString(stream, header->title, sizeof header->title)) return false;
  ReadInt(stream, &header->width);
  ReadInt(stream, &header->height);
  ReadByte(stream, &header->hasThumbnail);
  // Checked before the sizes are multiplied: a negative side would turn huge in the cast to
  // size_t, while 4096 x 4096 x 3 is 50,331,648 at most.
  if (header->width < 0 || header->height < 0 || header->width > kMaxThumbnailSide ||
      header->height > kMaxThumbnailSide)
    return false;
  if (header->hasThumbnail == 1 && header->width > 0 && header->height > 0) {
    size_t pixels = static_cast<size_t>(header->width) * static_cast<size_t>(header->height) * 3;
    // The pixels lie in the file itself, so a count above its size means damage. A 640 x 480
    // picture needs 921,600 bytes; a smaller file is refused before that memory is taken.
    if (pixels > fileSize) return false;
    header->pixels.resize(pixels);
    ReadBytes(stream, header->pixels.data(), header->pixels.size());
  }
  ReadBytes(stream, &header->time, sizeof header->time);
  ReadPlayerData(stream, &header->player);
  return !stream->ShortRead();
}

bool CSaveMgr::ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  // The size of the open file: a look-up of the path for its size as well
  // would cost a second search of its spelling.
  std::unique_ptr<SaveStream> file = SaveStream::Open(path, "rb");
  if (!file) return false;
  bytes->resize(file->Remaining());
  return file->Read(bytes->data(), bytes->size()) == bytes->size();
}

std::string CSaveMgr::SlotFilePath(const char* extension) {
  // The corrected number is stored, so merely asking for a path can change the current slot: 12 or
  // -1 becomes 9. ReadCurrentSlot takes the file's number as it is, and the range is enforced
  // here.
  if (m_nCurrentSlot > kSlots - 1 || m_nCurrentSlot < 0) m_nCurrentSlot = kSlots - 1;
  char path[512];
  std::snprintf(path, sizeof path, "%s\\save\\save%u.%s", g_UserFolder.c_str(), static_cast<unsigned>(m_nCurrentSlot),
                extension);
  return path;
}

std::string CSaveMgr::GetSavPath() { return SlotFilePath("sav"); }
std::string CSaveMgr::GetInvPath() { return SlotFilePath("inv"); }
std::string CSaveMgr::GetMtsPath() { return SlotFilePath("mts"); }

void CSaveMgr::WriteCurrentSlot() {
  std::unique_ptr<SaveStream> stream = SaveStream::Open(g_UserFolder + "\\save\\CurrentGS.bin", "wb");
  WriteInt(stream.get(), m_nCurrentSlot);
}

void CSaveMgr::ReadCurrentSlot() {
  m_nCurrentSlot = 0;
  std::unique_ptr<SaveStream> stream = SaveStream::Open(g_UserFolder + "\\save\\CurrentGS.bin", "rb");
  int32_t slot = 0;
  ReadInt(stream.get(), &slot);
  // The number is read into a local first, so a file cut short leaves slot 0 and not a partly read
  // value.
  if (stream && !stream->ShortRead()) m_nCurrentSlot = slot;
}

void CSaveMgr::ClearSlotList() {
  for (SaveSlotInfo& slot : m_Slots) {
    slot = SaveSlotInfo{};
    CopyLeft(slot.title, TextMgr.GetText(">S00"), sizeof slot.title - 1);
  }
}

void CSaveMgr::ReadSlotHeader(int index) {
  if (index < 0 || index >= kSlots) return;
  SaveSlotInfo& slot = m_Slots[index];
  slot.thumbnail.clear();
  std::snprintf(slot.path, sizeof slot.path, "%s\\save\\save%u.sav", g_UserFolder.c_str(),
                static_cast<unsigned>(index));
  // Both early returns below leave valid at 0 but do not touch the title, date or picture size, so
  // the list must be cleared beforehand, as RefreshSlotList does.
  slot.valid = 0;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(slot.path, &bytes)) return;
  // Taken before the move, which hands the bytes to the stream.
  const size_t size = bytes.size();
  SaveStream stream(std::move(bytes));
  SaveSlotHeader header;
  if (!ReadHeader(&stream, size, &header)) return;
  slot.valid = 1;
  CopyLeft(slot.title, header.title, sizeof slot.title - 1);
  slot.thumbnailWidth = header.width;
  slot.thumbnailHeight = header.height;
  slot.thumbnail = std::move(header.pixels);
  slot.time = header.time;
  CopyLeft(slot.description, FormatSlotDate(header.time).c_str(), sizeof slot.description - 1);
}

void CSaveMgr::RefreshSlotList() {
  ReadCurrentSlot();
  ClearSlotList();
  for (int i = 0; i < kSlots; ++i) ReadSlotHeader(i);
}

bool CSaveMgr::AnySaveExists() {
  // This also reloads m_nCurrentSlot, so a slot chosen but not yet stored by WriteCurrentSlot is
  // lost.
  RefreshSlotList();
  bool any = false;
  for (const SaveSlotInfo& slot : m_Slots) any = any || slot.valid;
  ClearSlotList();
  return any;
}

bool CSaveMgr::Save() {
  if (Action.m_bActionRunning || EngineObject.m_bZoomActive || g_Settings.WideScreen) {
    Console.Printf("CSaveMgr::Save() refused: %s", Action.m_bActionRunning ? "an action runs"
                                                   : EngineObject.m_bZoomActive ? "the camera zoom is on"
                                                                                : "WideScreen is on");
    return false;
  }
  Console.PrintStrUint("CSaveMgr::Save() ", Engine.m_nFrame);
  m_bSavePending = true;
  // A second request while one is pending starts the full delay again.
  m_fSaveDelay = kSaveDelay;
  ClearVehicleSlots();
  BuildingMgr.PrepareSave();
  return true;
}

// An out-of-range current slot becomes 9 in GetSavPath, so save9.sav is then the file deleted.
void CSaveMgr::DeleteSave() { os::DeleteFile(GetSavPath()); }

void CSaveMgr::OnEnterWorld() {
  m_bSavePending = false;
  m_fSaveDelay = 0.0f;
}

void CSaveMgr::OnLeaveWorld() {
  if (!m_bLoading) m_bFromSave = false;
}
