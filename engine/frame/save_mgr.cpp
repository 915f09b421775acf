// Writing and loading a save slot: the header, then one block per manager in
// the fixed order that is the file format, then the slot's other files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/frame/world_entry.h"
#include "engine/main_game.h"
#include "engine/mouse.h"
#include "engine/save_mgr.h"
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

namespace {

constexpr const char* kTemporarySuffix = ".tmp";

// The save manager's own fields after the engine-object block.
struct SlotTail {
  MouseState mouse{};
  float timeSpeed = 0.0f;
  uint8_t lighting[3] = {};  // DrawSkylightLitObjects, DrawAmbientLitObjects, UseSkyLight
};

void WriteHeader(SaveStream* stream) {
  const ScreenGrab& grab = Menu.m_ScreenGrab;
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

void ReadTail(SaveStream* stream, SlotTail* tail) {
  ReadBytes(stream, &tail->mouse, sizeof tail->mouse);
  ReadInt(stream, &tail->timeSpeed);
  ReadBytes(stream, tail->lighting, sizeof tail->lighting);
}

void WriteTail(SaveStream* stream) {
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
  void (*check)(SaveStream*);
};

const SlotBlock kBlocks[] = {
    {[](SaveStream* s) { MainGame.Save(s); }, [](SaveStream* s) { MainGame.Load(s); },
     [](SaveStream* s) {
       MainGameBlock block;
       CMainGame::ReadBlock(s, &block);
     }},
    {[](SaveStream* s) { Animals.Save(s); }, [](SaveStream* s) { Animals.Load(s); }, nullptr},
    {[](SaveStream* s) { Physics.Save(s); }, [](SaveStream* s) { Physics.Load(s); }, nullptr},
    {[](SaveStream* s) { Player.Save(s); }, [](SaveStream* s) { Player.Load(s); }, nullptr},
    {[](SaveStream* s) { PGroundMgr.Save(s); }, [](SaveStream* s) { PGroundMgr.Load(s); }, CPGroundMgr::SkipBlock},
    {[](SaveStream* s) { Action.Save(s); }, [](SaveStream* s) { Action.Load(s); }, nullptr},
    {[](SaveStream* s) { FieldMgr.SaveState(s); }, [](SaveStream* s) { FieldMgr.LoadState(s); }, nullptr},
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

// The whole slot file: the header and every block, with nothing left over.
bool CheckSlot(const std::vector<uint8_t>& bytes, SaveSlotHeader* header) {
  SaveStream stream(bytes);
  if (!CSaveMgr::ReadHeader(&stream, bytes.size(), header)) return false;
  for (const SlotBlock& block : kBlocks)
    if (block.check) block.check(&stream);
  return !stream.ShortRead() && stream.AtEnd();
}

// Writes the file through a temporary one that is renamed over it once
// complete. Returns null, or what went wrong (the start of a log line).
const char* WriteWhole(const std::string& path, void (*write)(SaveStream*)) {
  std::string temporary = path + kTemporarySuffix;
  {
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
  if (!CSaveMgr::ReadWholeFile(path, &bytes) || bytes.size() != sizeof(InventoryBlock)) return false;
  std::memcpy(&Player.m_Inventory, bytes.data(), sizeof(InventoryBlock));
  return true;
}

}  // namespace

void CSaveMgr::Update() {
  if (Action.m_bActionRunning || !m_bSavePending) return;
  m_fSaveDelay -= Engine.m_fFrameTime;
  if (m_fSaveDelay > 0.0f) return;
  WriteResult result = WriteSave();
  m_bSavePending = false;
  m_fSaveDelay = 0.0f;
  if (result == WriteResult::Written) AddPanelInfo("MSaved", EMenu::kTextColour);
  if (result == WriteResult::Failed) AddPanelInfo(m_szLastError.c_str(), EMenu::kTextColour);
}

CSaveMgr::WriteResult CSaveMgr::WriteSave() {
  if (EngineObject.m_bZoomActive || Action.m_bActionRunning || g_Settings.WideScreen) return WriteResult::Refused;
  m_bWriting = true;
  std::string path = GetSavPath();
  // Without a per-user folder the path would lead to the root of the disk.
  const char* failure =
      g_UserFolder.empty() ? "Can't open save output file " : WriteWhole(path, [](SaveStream* stream) {
        WriteHeader(stream);
        for (const SlotBlock& block : kBlocks) block.save(stream);
      });
  if (failure) {
    m_szLastError = failure + path;
    Console.Print(m_szLastError.c_str());
    m_bWriting = false;
    return WriteResult::Failed;
  }
  Terrain.Save();
  PGrsMgr.SaveCutGrass();
  FieldMgr.SaveFieldFile();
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
  return WriteResult::Written;
}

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
  SaveSlotHeader header;
  if (!CheckSlot(bytes, &header)) {
    // A slot of another version is only an empty slot; anything else is damaged.
    if (bytes.size() >= 4 && !VersionMatches(header.version)) {
      m_bLoading = false;
      return false;
    }
    return Refuse("Damaged save file ", path);
  }
  if (header.world[0] && header.world[0] != '*' && !FileExists(header.world))
    return Refuse("Save file names a missing world file ", header.world);

  g_Settings.UpdateModels = 1;
  m_nLoadedVersion = header.version;
  m_bFromSave = true;
  m_nFramesSinceLoad = 0;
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
  ReadHeader(&stream, size, &header);
  g_PlayerData = header.player;
  for (const SlotBlock& block : kBlocks) block.load(&stream);

  Terrain.Load();
  PGrsMgr.LoadCutGrass();
  Engine.m_fFrameTime = 0.0f;
  Mouse.RestoreState();
  Camera.BuildProjection();
  std::memset(Mouse.m_State.buttons, 0, sizeof Mouse.m_State.buttons);
  m_bLoading = false;
  g_Settings.WideScreen = 0;
  g_Settings.UpdateBezier = 1;
  g_Settings.UpdateModels = 1;

  Materials.LoadMts();
  if (!ReadInventory(GetInvPath())) Player.SetStartingInventory();
  Console.Print("Saved game loaded.");
  Console.PrintStrDouble("Loading time: ", Debug.GetMeasuredTime());
  return true;
}

