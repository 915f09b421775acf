/*
 * Writes the running game to one of a fixed number of slots and restores it from there. A save is
 * first requested, then written by a later update once a delay has run out. The slot file is a
 * header followed by blocks in a fixed order; terrain, cut grass, fields, buildings, materials and
 * inventory are saved by separate calls after it. Loading reads the slot file into memory and
 * checks it before it enters the saved world and applies the blocks. The current slot number,
 * shared by the path helpers, decides which files are used.
 */
#include "engine/save_mgr.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "engine/settings.h"
#include "engine/winmain.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/scaffold.h"
#include "render/camera.h"
#include "render/fx.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/greenhouse.h"
#include "world/ground_fx.h"
#include "world/orchards.h"
#include "world/terrain.h"

CSaveMgr SaveMgr;

namespace {

constexpr const char* kTemporarySuffix = ".tmp";

// The header of a slot file, fields 1 to 9, as read.
struct SlotHeader {
  int32_t version = 0;
  char world[sizeof Engine.m_szCurrentWorld] = {};
  char title[256] = {};
  int32_t width = 0;
  int32_t height = 0;
  uint8_t hasThumbnail = 0;
  // Three bytes a pixel; stays empty unless hasThumbnail is 1 and both sides are above zero.
  std::vector<uint8_t> pixels;
  os::SystemTime time{};
  PlayerData player{};
};

// The save manager's own fields after the engine-object block.
struct SlotTail {
  MouseState mouse{};
  float timeSpeed = 0.0f;
  uint8_t lighting[3] = {};  // DrawSkylightLitObjects, DrawAmbientLitObjects, UseSkyLight
};

// The old version passes only while the OldSave setting is on, so the same file can be a usable
// slot or an empty one depending on the settings.
bool VersionMatches(int32_t version) {
  return version == CSaveMgr::kVersion || (version == CSaveMgr::kOldVersion && g_Settings.OldSave);
}

// A string into a buffer of `capacity` bytes; false when it would not fit
// or the stream ends early.
bool ReadFittingString(SaveStream* stream, char* buffer, size_t capacity) {
  uint32_t n = 0;
  ReadInt(stream, &n);
  // The terminating zero needs a byte of its own, so n equal to capacity is refused: a 256-byte
  // title takes at most 255 characters.
  if (stream->ShortRead() || n >= capacity) return false;
  ReadBytes(stream, buffer, n);
  buffer[n] = 0;
  return !stream->ShortRead();
}

// Reads the header of a file of `fileSize` bytes; false when its version
// does not match, a text or the thumbnail would not fit, or the stream ends
// early.
bool ReadHeader(SaveStream* stream, size_t fileSize, SlotHeader* header) {
  // The version is stored in the header even when it is refused, which lets LoadSave tell a slot
  // of another version from a damaged one.
  ReadInt(stream, &header->version);
  if (stream->ShortRead() || !VersionMatches(header->version)) return false;
  if (!ReadFittingString(stream, header->world, sizeof header->world)) return false;
  if (!ReadFittingString(stream, header->title, sizeof header->title)) return false;
  ReadInt(stream, &header->width);
  ReadInt(stream, &header->height);
  ReadByte(stream, &header->hasThumbnail);
  // Negative sides must be turned away before the casts below, where they would become huge
  // unsigned numbers. The limits apply even when no thumbnail follows.
  if (header->width < 0 || header->height < 0 || header->width > CSaveMgr::kMaxThumbnailSide ||
      header->height > CSaveMgr::kMaxThumbnailSide)
    return false;
  if (header->hasThumbnail == 1 && header->width > 0 && header->height > 0) {
    size_t pixels = static_cast<size_t>(header->width) * static_cast<size_t>(header->height) * 3;
    // A thumbnail cannot be larger than the file that holds it, so a corrupt size is refused
    // before memory is allocated. A 320 x 200 picture, for example, needs a file of at least
    // 192,000 bytes.
    if (pixels > fileSize) return false;
    header->pixels.resize(pixels);
    ReadBytes(stream, header->pixels.data(), header->pixels.size());
  }
  // The time and the player data are raw memory images, so a change to the layout of either struct
  // changes the file format.
  ReadBytes(stream, &header->time, sizeof header->time);
  ReadBytes(stream, &header->player, sizeof header->player);
  return !stream->ShortRead();
}

void WriteHeader(SaveStream* stream) {
  const ScreenGrab& grab = Menu.m_ScreenGrab;
  // A grab whose buffer does not match its sides is saved without pixels. Its width and height are
  // still written, but the reader goes by the flag byte and expects no pixel data.
  bool hasThumbnail = grab.width > 0 && grab.height > 0 &&
                      grab.pixels.size() == static_cast<size_t>(grab.width) * static_cast<size_t>(grab.height) * 3;
  WriteInt(stream, CSaveMgr::kVersion);
  WriteString(stream, Engine.m_szCurrentWorld);
  WriteString(stream, Player.GetSaveSummary().c_str());
  WriteInt(stream, grab.width);
  WriteInt(stream, grab.height);
  WriteByte(stream, hasThumbnail ? 1 : 0);
  if (hasThumbnail) WriteBytes(stream, grab.pixels.data(), grab.pixels.size());
  os::SystemTime now = os::GetLocalTime();
  WriteBytes(stream, &now, sizeof now);
  WriteBytes(stream, &g_PlayerData, sizeof g_PlayerData);
}

// The check and the load share this reader, so both take the same bytes from the stream.
void ReadTail(SaveStream* stream, SlotTail* tail) {
  ReadBytes(stream, &tail->mouse, sizeof tail->mouse);
  ReadInt(stream, &tail->timeSpeed);
  ReadBytes(stream, tail->lighting, sizeof tail->lighting);
}

void WriteTail(SaveStream* stream) {
  // The buttons are cleared in a copy, so no press is carried into the loaded game and
  // m_MenuMouseState keeps its own.
  MouseState mouse = SaveMgr.m_MenuMouseState;
  std::memset(mouse.buttons, 0, sizeof mouse.buttons);
  WriteBytes(stream, &mouse, sizeof mouse);
  WriteFloat(stream, g_Settings.GlobalTimeSpeed);
  WriteByte(stream, g_Settings.DrawSkylightLitObjects);
  WriteByte(stream, g_Settings.DrawAmbientLitObjects);
  WriteByte(stream, g_Settings.UseSkyLight);
}

void LoadTail(SaveStream* stream) {
  SlotTail tail;
  ReadTail(stream, &tail);
  Mouse.m_State = tail.mouse;
  Mouse.SaveState();
  g_Settings.GlobalTimeSpeed = tail.timeSpeed;
  // Any non-zero byte becomes 1, so these settings hold 0 or 1 whatever the file contains.
  g_Settings.DrawSkylightLitObjects = tail.lighting[0] ? 1 : 0;
  g_Settings.DrawAmbientLitObjects = tail.lighting[1] ? 1 : 0;
  g_Settings.UseSkyLight = tail.lighting[2] ? 1 : 0;
}

// One block of the slot file after the header, written and read by its
// owner. There are no tags or lengths between blocks, so the order is the
// file format. `check` reads the block without applying it, so a slot can
// be checked whole before the running world is left; it is null for the
// blocks whose owners write nothing yet, and an owner that gives its block
// content gives it a check as well.
struct SlotBlock {
  void (*save)(SaveStream*);
  void (*load)(SaveStream*);
  // Must take exactly the bytes that save wrote, because the next check starts where this one
  // stops.
  void (*check)(SaveStream*);
};

// Saving, checking and loading all walk this table from the top. Moving a row that has content, or
// inserting one, shifts the blocks after it and makes existing slot files unreadable.
const SlotBlock kBlocks[] = {
    {[](SaveStream* s) { MainGame.Save(s); }, [](SaveStream* s) { MainGame.Load(s); },
     [](SaveStream* s) {
       // Reading into a local that is then dropped leaves the running game as it is.
       MainGameBlock block;
       CMainGame::ReadBlock(s, &block);
     }},
    {[](SaveStream* s) { Animals.Save(s); }, [](SaveStream* s) { Animals.Load(s); }, nullptr},
    {[](SaveStream* s) { Physics.Save(s); }, [](SaveStream* s) { Physics.Load(s); }, nullptr},
    {[](SaveStream* s) { Player.Save(s); }, [](SaveStream* s) { Player.Load(s); }, nullptr},
    {[](SaveStream* s) { PGroundMgr.Save(s); }, [](SaveStream* s) { PGroundMgr.Load(s); }, CPGroundMgr::SkipBlock},
    {[](SaveStream* s) { Action.Save(s); }, [](SaveStream* s) { Action.Load(s); }, nullptr},
    {[](SaveStream* s) { FieldMgr.SaveState(s); }, [](SaveStream* s) { FieldMgr.LoadState(s); },
     EFieldMgr::CheckState},
    {[](SaveStream* s) { Greenhouse.SaveBlock(s); }, [](SaveStream* s) { Greenhouse.LoadBlock(s); }, nullptr},
    {[](SaveStream* s) { Trees.Save(s); }, [](SaveStream* s) { Trees.Load(s); }, nullptr},
    {[](SaveStream* s) { PMgr.Save(s); }, [](SaveStream* s) { PMgr.Load(s); }, nullptr},
    {[](SaveStream* s) { QuestSystem.Save(s); }, [](SaveStream* s) { QuestSystem.Load(s); }, nullptr},
    {[](SaveStream* s) { Env.Save(s); }, [](SaveStream* s) { Env.Load(s); },
     [](SaveStream* s) {
       EnvSaveBlock block;
       EEnv::ReadBlock(s, &block);
     }},
    {[](SaveStream* s) { EngineObject.Save(s); }, [](SaveStream* s) { EngineObject.Load(s); },
     [](SaveStream* s) {
       char name[sizeof EngineObject.m_szDirectionTarget];
       ReadString(s, name, sizeof name);
     }},
    {WriteTail, LoadTail,
     [](SaveStream* s) {
       SlotTail tail;
       ReadTail(s, &tail);
     }},
    {[](SaveStream* s) { Materials.Save(s); }, [](SaveStream* s) { Materials.Load(s); }, nullptr},
    {[](SaveStream* s) { Scaffold.Save(s); }, [](SaveStream* s) { Scaffold.Load(s); }, nullptr},
};

// Also false when fewer bytes arrive than the file size promised. The buffer is already resized by
// then, so its content counts only on success.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  uint64_t size = 0;
  if (!os::GetFileSize(path, size)) return false;
  std::unique_ptr<SaveStream> file = SaveStream::Open(path, "rb");
  if (!file) return false;
  bytes->resize(size);
  return file->Read(bytes->data(), bytes->size()) == bytes->size();
}

// The whole slot file: the header and every block, with nothing left over.
bool CheckSlot(const std::vector<uint8_t>& bytes, SlotHeader* header) {
  SaveStream stream(bytes);
  if (!ReadHeader(&stream, bytes.size(), header)) return false;
  for (const SlotBlock& block : kBlocks)
    if (block.check) block.check(&stream);
  // Short reads are tested once, after the last block. A single surplus byte also refuses the
  // file, so a row that writes data but has no check would make every new slot fail here.
  return !stream.ShortRead() && stream.AtEnd();
}

// Writes the file through a temporary one that is renamed over it once
// complete. Returns null, or what went wrong (the start of a log line).
const char* WriteWhole(const std::string& path, void (*write)(SaveStream*)) {
  std::string temporary = path + kTemporarySuffix;
  {
    // The previous file stays intact until the new one is closed without error and renamed over
    // it. The inner scope ends the stream before the temporary file is deleted, as Windows
    // normally refuses to delete an open file.
    std::unique_ptr<SaveStream> stream = SaveStream::Open(temporary, "wb");
    if (!stream) return "Can't open save output file ";
    write(stream.get());
    if (stream->Close() && os::ReplaceFile(temporary, path)) return nullptr;
  }
  os::DeleteFile(temporary);
  return "Can't write save output file ";
}

bool ReadInventory(const std::string& path) {
  std::vector<uint8_t> bytes;
  // The file is a raw image of the block, so any other size is refused and the inventory in memory
  // is left alone.
  if (!ReadWholeFile(path, &bytes) || bytes.size() != sizeof(InventoryBlock)) return false;
  std::memcpy(&Player.m_Inventory, bytes.data(), sizeof(InventoryBlock));
  return true;
}

std::string FormatSlotDate(const os::SystemTime& time) {
  char monthKey[16];
  // A wMonth of 3 gives the text key >Mon03.
  std::snprintf(monthKey, sizeof monthKey, ">Mon%02u", static_cast<unsigned>(time.wMonth));
  char text[256];
  // The temporary strings live until the call ends, so their c_str pointers stay valid for it.
  std::snprintf(text, sizeof text, "%s %s %i, %i; %s:%s:%s", TextMgr.GetText(">S02"), TextMgr.GetText(monthKey),
                time.wDay, time.wYear, std::to_string(time.wHour).c_str(), TwoDigits(time.wMinute).c_str(),
                TwoDigits(time.wSecond).c_str());
  return text;
}

}  // namespace

std::string CSaveMgr::SlotFilePath(const char* extension) {
  // Building a path can change the current slot: a number out of range, such as -1, is replaced in
  // the member itself by the last slot.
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
  // Slot 0 stands when the file is missing or too short. A number out of range is kept until
  // SlotFilePath replaces it.
  m_nCurrentSlot = 0;
  std::unique_ptr<SaveStream> stream = SaveStream::Open(g_UserFolder + "\\save\\CurrentGS.bin", "rb");
  int32_t slot = 0;
  ReadInt(stream.get(), &slot);
  if (stream && !stream->ShortRead()) m_nCurrentSlot = slot;
}

void CSaveMgr::ClearSlotList() {
  for (SaveSlotInfo& slot : m_Slots) {
    slot = SaveSlotInfo{};
    // This title remains for each slot whose header cannot be read, so the list must be cleared
    // before the headers are read, not after.
    CopyLeft(slot.title, TextMgr.GetText(">S00"), sizeof slot.title - 1);
  }
}

void CSaveMgr::ReadSlotHeader(int index) {
  if (index < 0 || index >= kSlots) return;
  SaveSlotInfo& slot = m_Slots[index];
  slot.thumbnail.clear();
  std::snprintf(slot.path, sizeof slot.path, "%s\\save\\save%u.sav", g_UserFolder.c_str(),
                static_cast<unsigned>(index));
  // Reset before the file is opened, so that each early return below leaves the slot marked as
  // empty.
  slot.valid = 0;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(slot.path, &bytes)) return;
  // Taken before the bytes are moved into the stream; ReadHeader needs it to limit the thumbnail.
  const size_t size = bytes.size();
  SaveStream stream(std::move(bytes));
  SlotHeader header;
  if (!ReadHeader(&stream, size, &header)) return;
  // Only the header has been checked. A slot listed as valid can still be refused by LoadSave when
  // a later block is damaged.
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
  // Rereads the current slot number and every slot file. The list is emptied again below, so a
  // caller that wants the details must refresh it itself.
  RefreshSlotList();
  bool any = false;
  for (const SaveSlotInfo& slot : m_Slots) any = any || slot.valid;
  ClearSlotList();
  return any;
}

void CSaveMgr::Save() {
  if (Action.m_bActionRunning || EngineObject.m_bZoomActive || g_Settings.WideScreen) return;
  Console.PrintStrUint("CSaveMgr::Save() ", Engine.m_nFrame);
  m_bSavePending = true;
  // A second request during the delay starts the countdown again.
  m_fSaveDelay = kSaveDelay;
  ClearVehicleSlots();
  BuildingMgr.PrepareSave();
}

void CSaveMgr::Update() {
  // A running action stops the countdown, so the remaining delay is waited out after it ends.
  if (Action.m_bActionRunning || !m_bSavePending) return;
  m_fSaveDelay -= Engine.m_fFrameTime;
  if (m_fSaveDelay > 0.0f) return;
  WriteResult result = WriteSave();
  // The request is dropped whatever the result, so a refused or failed write is not tried again. A
  // refusal shows no message on the panel.
  m_bSavePending = false;
  m_fSaveDelay = 0.0f;
  if (result == WriteResult::Written) AddPanelInfo("MSaved", EMenu::kTextColour);
  if (result == WriteResult::Failed) AddPanelInfo(m_szLastError.c_str(), EMenu::kTextColour);
}

CSaveMgr::WriteResult CSaveMgr::WriteSave() {
  // Tested again because zoom or wide screen may have been switched on during the delay since Save
  // tested them.
  if (EngineObject.m_bZoomActive || Action.m_bActionRunning || g_Settings.WideScreen) return WriteResult::Refused;
  m_bWriting = true;
  std::string path = GetSavPath();
  // Without a per-user folder the path would lead to the root of the disk.
  const char* failure =
      g_UserFolder.empty() ? "Can't open save output file " : WriteWhole(path, [](SaveStream* stream) {
        WriteHeader(stream);
        for (const SlotBlock& block : kBlocks) block.save(stream);
      });
  // Returning here leaves the separate terrain, field, building, material and inventory files
  // untouched when the slot file itself could not be written.
  if (failure) {
    m_szLastError = failure + path;
    Console.Print(m_szLastError.c_str());
    m_bWriting = false;
    return WriteResult::Failed;
  }
  Terrain.Save();
  PGrsMgr.SaveCutGrass();
  // The result is kept for later, so a failed field file does not stop the remaining files from
  // being written. If the inventory fails too, only that failure is reported.
  const bool fieldsWritten = FieldMgr.SaveFieldFile();
  BuildingMgr.Save();
  Materials.SaveMts();
  std::string inventory = GetInvPath();
  failure = WriteWhole(inventory,
                       [](SaveStream* stream) { WriteBytes(stream, &Player.m_Inventory, sizeof Player.m_Inventory); });
  std::memset(Mouse.m_State.buttons, 0, sizeof Mouse.m_State.buttons);
  m_bWriting = false;
  if (failure) {
    m_szLastError = failure + inventory;
    Console.Print(m_szLastError.c_str());
    return WriteResult::Failed;
  }
  if (!fieldsWritten) {
    m_szLastError = "Can't write save output file " + FieldMgr.GetFieldFilePath(true);
    Console.Print(m_szLastError.c_str());
    return WriteResult::Failed;
  }
  return WriteResult::Written;
}

// Ends the loading state and returns false, so LoadSave can return the call directly. It suits
// only refusals made before the world is left, as it does not reset m_bFromSave.
bool CSaveMgr::Refuse(const char* reason, const std::string& subject) {
  std::string message = reason + subject;
  Console.Print(message.c_str());
  AddPanelInfo(message.c_str(), EMenu::kTextColour);
  m_bLoading = false;
  return false;
}

bool CSaveMgr::LoadSave() {
  Debug.GetMeasuredTime();
  m_bLoading = true;
  std::string path = GetSavPath();
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    m_bLoading = false;
    return false;
  }
  // Everything is checked before the running world is left.
  SlotHeader header;
  // On failure the header holds whatever was read before the fault. A file under four bytes has no
  // complete version number, so it counts as damaged and not as a slot of another version.
  if (!CheckSlot(bytes, &header)) {
    // A slot of another version is only an empty slot; anything else is damaged.
    if (bytes.size() >= 4 && !VersionMatches(header.version)) {
      m_bLoading = false;
      return false;
    }
    return Refuse("Damaged save file ", path);
  }
  // An empty name, or one that starts with an asterisk, goes on without a file test.
  if (header.world[0] && header.world[0] != '*' && !FileExists(header.world))
    return Refuse("Save file names a missing world file ", header.world);

  // From here the running world is given up; if the new one cannot be entered, the function
  // returns false without bringing the old one back.
  g_Settings.UpdateModels = 1;
  m_nLoadedVersion = header.version;
  m_bFromSave = true;
  m_nFramesSinceLoad = 0;
  // While this frame number is below 15, SetObjectFX keeps an effect's name but creates no
  // instance.
  MainGame.m_nFrame = 9;
  Camera.m_fFieldOfView = g_Settings.FOV;
  PMgr.DeleteAllNPCs();
  FX.DeleteAllInstances();
  FreeAIVariables();

  bool entered = ProcessStartWorld(header.world);
  MainGame.m_nFrame = 0;
  Engine.m_bRenderWorld = false;
  if (!entered) {
    m_bFromSave = false;
    m_bLoading = false;
    return false;
  }

  const size_t size = bytes.size();
  SaveStream stream(std::move(bytes));
  // The same bytes have already passed CheckSlot; reading the header again brings the new stream
  // to the first block.
  ReadHeader(&stream, size, &header);
  // Assigned after the world has started, so the saved player data replaces anything the start put
  // there.
  g_PlayerData = header.player;
  for (const SlotBlock& block : kBlocks) block.load(&stream);

  Terrain.Load();
  PGrsMgr.LoadCutGrass();
  Engine.m_fFrameTime = 0.0f;
  Mouse.RestoreState();
  Camera.BuildProjection();
  // Has to follow RestoreState, which could bring pressed buttons back.
  std::memset(Mouse.m_State.buttons, 0, sizeof Mouse.m_State.buttons);
  m_bLoading = false;
  g_Settings.WideScreen = 0;
  g_Settings.UpdateBezier = 1;
  g_Settings.UpdateModels = 1;

  Materials.LoadMts();
  // A missing inventory file, or one of the wrong size, does not fail the load; the player gets
  // the starting inventory instead.
  if (!ReadInventory(GetInvPath())) Player.SetStartingInventory();
  Console.Print("Saved game loaded.");
  Console.PrintStrDouble("Loading time: ", Debug.GetMeasuredTime());
  return true;
}

// Removing the .sav file is enough to make the slot count as empty, since ReadSlotHeader looks at
// no other file.
void CSaveMgr::DeleteSave() { os::DeleteFile(GetSavPath()); }

void CSaveMgr::OnEnterWorld() {
  // Cancels a request made in the previous world, which would otherwise be written from the new
  // one when the delay ran out.
  m_bSavePending = false;
  m_fSaveDelay = 0.0f;
}

void CSaveMgr::OnLeaveWorld() {
  // LoadSave sets m_bFromSave before it starts the new world, so leaving the old one during a load
  // must not clear it.
  if (!m_bLoading) m_bFromSave = false;
}
