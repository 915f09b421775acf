// Writing and loading a save slot: the header, then one block per manager in
// the fixed order that is the file format, then the slot's other files.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/program.h"
#include "engine/core/save_files.h"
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
#include "people/game_ai.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "physics/physics_save.h"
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

// The fastest the engine itself runs time (its fast-forward); a saved time
// speed beyond it, or not a number, is damage.
constexpr float kMaxSavedTimeSpeed = 100.0f;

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
  WritePlayerData(stream, g_PlayerData);
}

void ReadTail(SaveStream* stream, SlotTail* tail) {
  ReadBytes(stream, &tail->mouse, sizeof tail->mouse);
  ReadInt(stream, &tail->timeSpeed);
  ReadBytes(stream, tail->lighting, sizeof tail->lighting);
}

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The mouse within its limits, a time speed the engine can run, the
// switches 0 or 1.
bool IsSoundTail(const SlotTail& t) {
  const MouseState& m = t.mouse;
  return AllFinite({m.yaw, m.pitch, m.wheel, m.lookX, m.lookY, m.lookWheel, m.dx, m.dy, m.dz}) &&
         std::fabs(m.pitch) <= EMouse::kPitchLimit && t.timeSpeed >= 0.0f && t.timeSpeed <= kMaxSavedTimeSpeed &&
         t.lighting[0] <= 1 && t.lighting[1] <= 1 && t.lighting[2] <= 1;
}

// A world file of the game folder: a relative path without "..", ending in
// ".map". Any other file that exists (a script, a file outside the game)
// would be read as a world.
bool IsGameWorldFile(const char* name) {
  const std::string path = name;
  if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos) return false;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return path.size() > 4 && CompareNoCase(path.c_str() + path.size() - 4, ".map") == 0 && FileExists(name);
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
// be checked whole before the running world is left, and says whether its
// values are ones a writer could have left; it is null for the blocks whose
// owners write nothing yet, and an owner that gives its block content gives
// it a check as well.
struct SlotBlock {
  void (*save)(SaveStream*);
  void (*load)(SaveStream*);
  bool (*check)(SaveStream*);
};

const SlotBlock kBlocks[] = {
    {[](SaveStream* s) { MainGame.Save(s); }, [](SaveStream* s) { MainGame.Load(s); },
     [](SaveStream* s) {
       MainGameBlock block;
       CMainGame::ReadBlock(s, &block);
       return CMainGame::IsSoundBlock(block);
     }},
    {[](SaveStream* s) { Animals.Save(s); }, [](SaveStream* s) { Animals.Load(s); }, CAnimals::CheckBlock},
    {[](SaveStream* s) { Physics.Save(s); }, [](SaveStream* s) { Physics.Load(s); }, CheckPhysicsSaveSection},
    {[](SaveStream* s) { Player.Save(s); }, [](SaveStream* s) { Player.Load(s); }, CPlayer::CheckBlock},
    {[](SaveStream* s) { PGroundMgr.Save(s); }, [](SaveStream* s) { PGroundMgr.Load(s); },
     [](SaveStream* s) { return CPGroundMgr::CheckBlock(s, Physics.SavedPositionMin(), Physics.SavedPositionMax()); }},
    {[](SaveStream* s) { Action.Save(s); }, [](SaveStream* s) { Action.Load(s); }, CAction::CheckBlock},
    {[](SaveStream* s) { FieldMgr.SaveState(s); }, [](SaveStream* s) { FieldMgr.LoadState(s); },
     EFieldMgr::CheckState},
    {[](SaveStream* s) { Greenhouse.SaveBlock(s); }, [](SaveStream* s) { Greenhouse.LoadBlock(s); },
     CGrhouseMgr::CheckBlock},
    {[](SaveStream* s) { Trees.SaveBlock(s); }, [](SaveStream* s) { Trees.LoadBlock(s); }, COrchards::CheckBlock},
    {[](SaveStream* s) { PMgr.Save(s); }, [](SaveStream* s) { PMgr.Load(s); }, CPMgr::CheckBlock},
    {[](SaveStream* s) { QuestSystem.Save(s); }, [](SaveStream* s) { QuestSystem.Load(s); }, CQuestSystem::CheckBlock},
    {[](SaveStream* s) { Env.Save(s); }, [](SaveStream* s) { Env.Load(s); },
     [](SaveStream* s) {
       EnvSaveBlock block;
       EEnv::ReadBlock(s, &block);
       return EEnv::IsSoundBlock(block);
     }},
    {[](SaveStream* s) { EngineObject.Save(s); }, [](SaveStream* s) { EngineObject.Load(s); },
     [](SaveStream* s) {
       // No object's name is longer than the name the target keeps.
       char name[sizeof EngineObject.m_szDirectionTarget];
       ReadStringWithin(s, name, sizeof name);
       return true;
     }},
    {WriteTail, LoadTail,
     [](SaveStream* s) {
       SlotTail tail;
       ReadTail(s, &tail);
       return IsSoundTail(tail);
     }},
    {[](SaveStream* s) { Materials.Save(s); }, [](SaveStream* s) { Materials.Load(s); }, CMaterials::CheckSection},
    {[](SaveStream* s) { Scaffold.Save(s); }, [](SaveStream* s) { Scaffold.Load(s); }, CScaffold::CheckBlock},
};

// The whole slot file: the header and every block, each with sound values,
// and nothing left over.
bool CheckSlot(const std::vector<uint8_t>& bytes, SaveSlotHeader* header) {
  SaveStream stream(bytes);
  if (!CSaveMgr::ReadHeader(&stream, bytes.size(), header) || !IsSoundPlayerData(header->player)) return false;
  for (const SlotBlock& block : kBlocks)
    if (block.check && !block.check(&stream)) return false;
  return !stream.ShortRead() && !stream.OutOfRange() && stream.AtEnd();
}

bool IsWholeFile(const std::string& path, bool (*whole)(SaveStream*)) {
  std::unique_ptr<SaveStream> file = SaveStream::Open(path, "rb");
  return file && whole(file.get());
}

// The first of the side files every save writes that is missing or not
// whole, empty when none is. Each save writes them all, so a slot without
// one lost it; loading the rest would lose what it held for good at the
// next save. The inventory alone may be missing: the player then starts
// with the starting inventory.
std::string DamagedSideFile(const SaveSlotHeader& header) {
  const std::string terrain = ETerrain::SavePath(), fields = FieldMgr.GetFieldFilePath(true);
  if (!IsWholeFile(terrain, ETerrain::IsWholeSave)) return terrain;
  if (!IsWholeFile(fields, EFieldMgr::IsWholeFieldFile)) return fields;
  const std::string grass = EPGrsMgr::CutGrassPath(), inventory = SaveMgr.GetInvPath();
  const char* world = header.world[0] == '*' ? "" : header.world;
  uint64_t size = 0;
  if (!os::GetFileSize(grass, size) || size != EPGrsMgr::CountGrassRecords(world)) return grass;
  if (os::GetFileSize(inventory, size) && size != sizeof(InventoryBlock)) return inventory;
  return {};
}

bool ReadInventory(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!CSaveMgr::ReadWholeFile(path, &bytes) || bytes.size() != sizeof(InventoryBlock)) return false;
  SaveStream stream(std::move(bytes));
  ReadInventoryBlock(&stream, &Player.m_Inventory);
  return true;
}

}  // namespace

void CSaveMgr::Update() {
  if (Action.m_bActionRunning || !m_bSavePending) return;
  m_fSaveDelay -= Engine.m_fFrameTime;
  if (m_fSaveDelay > 0.0f) return;
  WriteResult result = WriteSave();
  // A write refused or failed before the building file would otherwise
  // keep the building worker stopped for the rest of the game.
  BuildingMgr.m_bStop = false;
  m_bSavePending = false;
  m_fSaveDelay = 0.0f;
  if (result == WriteResult::Written) AddPanelInfo("MSaved", 0, nullptr, false, 0, EMenu::kTextColour);
  if (result == WriteResult::Failed) AddPanelInfo(m_szLastError.c_str(), 1, nullptr, false, 0, EMenu::kTextColour);
}

CSaveMgr::WriteResult CSaveMgr::WriteSave() {
  if (EngineObject.m_bZoomActive || Action.m_bActionRunning || g_Settings.WideScreen) return WriteResult::Refused;
  m_bWriting = true;
  const std::string path = GetSavPath();
  auto fail = [this](const char* failure, const std::string& subject) {
    m_szLastError = failure + subject;
    Console.Print(m_szLastError.c_str());
    m_bWriting = false;
    return WriteResult::Failed;
  };
  // Without a per-user folder the path would lead to the root of the disk.
  if (g_UserFolder.empty()) return fail("Can't open save output file ", path);
  SlotWrite slot(path, [](SaveStream* stream) {
    WriteHeader(stream);
    for (const SlotBlock& block : kBlocks) block.save(stream);
  });
  // A slot file that cannot be made leaves the side files as they were.
  if (!slot.Failed().empty())
    return fail(slot.FailedToOpen() ? "Can't open save output file " : "Can't write save output file ", path);
  Terrain.Save();
  PGrsMgr.SaveCutGrass();
  FieldMgr.SaveFieldFile();
  BuildingMgr.Save();
  Materials.SaveMts();
  WriteSaveFile(GetInvPath(), [](SaveStream* stream) { WriteInventoryBlock(stream, Player.m_Inventory); });
  std::memset(Mouse.m_State.buttons, 0, sizeof Mouse.m_State.buttons);
  if (!slot.Commit()) return fail("Can't write save output file ", slot.Failed());
  m_bWriting = false;
  return WriteResult::Written;
}

bool CSaveMgr::Refuse(const char* reason, const std::string& subject) {
  std::string message = reason + subject;
  Console.Print(message.c_str());
  AddPanelInfo(message.c_str(), 1, nullptr, false, 0, EMenu::kTextColour);
  m_bLoading = false;
  return false;
}

bool CSaveMgr::LoadSave() {
  Debug.GetMeasuredTime();
  m_bLoading = true;
  std::string path = GetSavPath();
  FinishSlotWrite(path);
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
      Console.Printf("Save file %s is of version %d; this game loads version %d", path.c_str(), header.version,
                     kVersion);
      m_bLoading = false;
      return false;
    }
    return Refuse("Damaged save file ", path);
  }
  if (header.world[0] && header.world[0] != '*' && !IsGameWorldFile(header.world))
    return Refuse(FileExists(header.world) ? "Save file names no world file of the game " :
                                             "Save file names a missing world file ",
                  header.world);
  if (const std::string side = DamagedSideFile(header); !side.empty()) return Refuse("Damaged save file ", side);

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

