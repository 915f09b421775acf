// Save slots: the paths and the slot in use, the slot file's bytes, the
// pending save, a save and load round trip through the console, the slot
// list, and saves that fail or slots that are damaged, which must leave the
// previous save and the running game as they were.
#include "engine/save_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/frame/world_entry.h"
#include "engine/main_game.h"
#include "physics/physics_save.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "people/animals.h"
#include "player/action.h"
#include "player/player.h"
#include "render/camera.h"
#include "tests/support/hud_messages.h"
#include "tests/support/temp_dir.h"
#include "ui/menu.h"
#include "world/env.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// A world of two named meshes, and a second world of one (world files end
// their lines with a carriage return and a line feed).
constexpr const char* kTriangleX =
    "xof 0303txt 0032\n"
    "Mesh {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n";
constexpr const char* kFarm =
    "mesh meshes\\box.x\r\nname barn\r\nxpos 10\r\n"
    "mesh meshes\\box.x\r\nname barn_door\r\nxpos 12\r\n";
constexpr const char* kField = "mesh meshes\\box.x\r\nname field_gate\r\n";
constexpr const char* kWorld = "maps\\map1.map";
// The quests' block of a world without quests: the flags and the two bought
// names, then 512 entries of a selection byte, the 1884-byte record, two
// icon bytes and the end of an empty command list.
constexpr size_t kQuestBlockBytes = 3 + 2 * 256 + 512 * (1 + 1884 + 2 + 1);

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// After the mouse block, the materials' section (the 256 materials' values,
// then the end byte of its list of parts outside markers, empty in a world
// without building scripts), then the scaffolds' block: its end byte alone
// while no scaffold stands.
constexpr size_t kMaterialsSectionBytes = 256 * 4 + 1;
constexpr size_t kAfterTail = kMaterialsSectionBytes + 1;

// The player's block: 661 bytes and the controlled object's name.
size_t PlayerBlockBytes() { return 661 + std::strlen(Player.m_hObject ? Player.m_hObject->szName : ""); }

int32_t ObjectsInUse() {
  return static_cast<int32_t>(std::count_if(std::begin(Engine.m_Objects), std::end(Engine.m_Objects),
                                            [](const StrObject& o) { return o.bUsed; }));
}

class SaveSlots : public testing::Test {
 protected:
  void SetUp() override {
    os::UseVirtualClock(true);
    game.Write("meshes/box.x", kTriangleX);
    game.Write("maps/map1.map", kFarm);
    game.Write("maps/field.map", kField);
    game.Write("user/save/.keep", "");
    g_UserFolder = game.path() + "/user";
    Engine.Construct();
    Camera.m_fFar = 1024.0f;  // as the engine's start-up sets it
  }

  std::string Slot(const char* name) const { return game.Read(std::string("user/save/") + name); }
  void WriteSlot(const char* name, const std::vector<uint8_t>& bytes) const {
    game.Write(std::string("user/save/") + name, std::string(bytes.begin(), bytes.end()));
  }
  // Types the line into the console and presses Enter.
  static void Enter(const char* line) {
    std::strcpy(Console.m_szInput, line);
    Console.Interpret();
  }
  static bool Logged(const std::string& text) {
    for (int age = 0; age < EConsole::kLines; ++age)
      if (text == Console.GetLine(age)) return true;
    return false;
  }
  // Game frames of the given length until the pending save is written.
  static void RunFrames(int frames, float seconds) {
    Engine.m_fFrameTime = seconds;
    for (int i = 0; i < frames; ++i) SaveMgr.Update();
  }
  // Enters the world and writes slot 0 at once.
  void SaveInWorld() {
    ASSERT_TRUE(ProcessStartWorld(kWorld));
    ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  }

  TempDir game;
  ScopedCurrentDir cwd{game.path()};
};

}  // namespace

TEST_F(SaveSlots, PathsKeepTheSlotWithinTheTen) {
  SaveMgr.m_nCurrentSlot = 12;
  EXPECT_EQ(SaveMgr.GetSavPath(), g_UserFolder + "\\save\\save9.sav");
  EXPECT_EQ(SaveMgr.m_nCurrentSlot, 9);
  SaveMgr.m_nCurrentSlot = -1;
  EXPECT_EQ(SaveMgr.GetInvPath(), g_UserFolder + "\\save\\save9.inv");
  SaveMgr.m_nCurrentSlot = 3;
  EXPECT_EQ(SaveMgr.GetMtsPath(), g_UserFolder + "\\save\\save3.mts");
}

TEST_F(SaveSlots, CurrentGsBinHoldsTheSlotInUse) {
  SaveMgr.m_nCurrentSlot = 5;
  SaveMgr.ReadCurrentSlot();
  EXPECT_EQ(SaveMgr.m_nCurrentSlot, 0) << "without the file the slot is 0";
  SaveMgr.m_nCurrentSlot = 7;
  SaveMgr.WriteCurrentSlot();
  EXPECT_EQ(Bytes(Slot("CurrentGS.bin")), (std::vector<uint8_t>{7, 0, 0, 0}));
  SaveMgr.m_nCurrentSlot = 0;
  SaveMgr.ReadCurrentSlot();
  EXPECT_EQ(SaveMgr.m_nCurrentSlot, 7);
}

TEST_F(SaveSlots, TheSlotFileHoldsTheHeaderBlocksAndTailInOrder) {
  g_PlayerData.money = 777.5f;
  g_PlayerData.reserved224[3] = 0x5A;
  Player.m_Inventory.items.AddById(42, 3);
  Player.m_Inventory.ownerId = 1000;
  Camera.m_fFar = 2400.0f;
  SaveMgr.m_MenuMouseState.buttons[0] = 1;
  SaveMgr.m_MenuMouseState.yaw = 1.25;
  g_Settings.GlobalTimeSpeed = 0.5f;
  g_Settings.DrawAmbientLitObjects = 0;
  ASSERT_TRUE(ProcessStartWorld(kWorld));
  EngineObject.SetDirectionTarget("barn");
  os::SystemTime before = os::GetLocalTime();
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);

  std::vector<uint8_t> sav = Bytes(Slot("save0.sav"));
  const std::string title = Player.GetSaveSummary();
  const size_t t = title.size();
  ASSERT_EQ(sav.size(),
            318 + t + 9 + kFarmAnimalsBlockBytes + 6 + PlayerBlockBytes() + 4 + ActionBlock::kBytes + 80 + 68 + 64 +
                1 + kQuestBlockBytes + EEnv::kSaveBlockBytes + 4 + 4 + 80 + 4 + 3 + kAfterTail);
  EXPECT_EQ(At<int32_t>(sav, 0), 57);
  EXPECT_EQ(At<uint32_t>(sav, 4), 13u);
  EXPECT_EQ(std::string(sav.begin() + 8, sav.begin() + 21), kWorld);
  EXPECT_EQ(At<uint32_t>(sav, 21), t);
  EXPECT_EQ(std::string(sav.begin() + 25, sav.begin() + 25 + t), title);
  EXPECT_EQ(At<int32_t>(sav, 25 + t), 0) << "no screen grab: no thumbnail";
  EXPECT_EQ(At<int32_t>(sav, 29 + t), 0);
  EXPECT_EQ(sav[33 + t], 0);
  os::SystemTime time = At<os::SystemTime>(sav, 34 + t);
  EXPECT_EQ(time.wYear, before.wYear);
  EXPECT_EQ(time.wMonth, before.wMonth);
  EXPECT_EQ(std::memcmp(sav.data() + 50 + t, &g_PlayerData, 268), 0) << "the status record, raw";
  size_t at = 318 + t;  // the game frame's block
  EXPECT_EQ(At<uint32_t>(sav, at), 0u) << "no music";
  EXPECT_EQ(At<float>(sav, at + 4), 2400.0f);
  EXPECT_EQ(sav[at + 8], 0) << "no camera move, no names";
  at += 9;  // the farm animals' block: a new game's cow feed and its maximum first
  EXPECT_EQ(At<float>(sav, at), 1000.0f);
  EXPECT_EQ(At<float>(sav, at + 4), 10000.0f);
  at += kFarmAnimalsBlockBytes;  // the physics section: six empty lists, each its end byte
  const auto physics = sav.begin() + static_cast<std::ptrdiff_t>(at);
  EXPECT_EQ(std::vector<uint8_t>(physics, physics + 6), std::vector<uint8_t>(6, 0));
  at += 6;  // the player's block, ending in a second copy of the status record
  at += PlayerBlockBytes();
  EXPECT_EQ(std::memcmp(sav.data() + at - 268, &g_PlayerData, 268), 0);
  // the ground effects' block: no items, its end mark
  EXPECT_EQ(At<int32_t>(sav, at), 2);
  at += 4;  // the action block: the home storage's inventory, the storages, the stocks
  EXPECT_EQ(At<int32_t>(sav, at + 2304), 1000) << "the home storage's owner";
  EXPECT_EQ(sav[at + 2372], 0) << "the silo not in use until it is repaired";
  EXPECT_EQ(sav[at + 2412], 1) << "the grain store in use";
  at += ActionBlock::kBytes;  // the fields' block: its value, no fields, the statistics
  EXPECT_EQ(At<float>(sav, at), 80.0f);
  EXPECT_EQ(At<int32_t>(sav, at + 4), 0);
  at += 80;  // the greenhouses' block: a new game's ten tomato seedlings, no planters
  EXPECT_EQ(At<int32_t>(sav, at + 4), 10);
  EXPECT_EQ(At<int32_t>(sav, at + 64), 0);
  at += 68;  // the orchard stock
  EXPECT_EQ(At<int32_t>(sav, at), 0);
  at += 64;  // the villagers' block of a world without villagers: its end byte
  EXPECT_EQ(sav[at], 0);
  at += 1;  // the quests' block, for a world without quests
  EXPECT_EQ(sav[at], 1) << "auto-activation allowed";
  EXPECT_EQ(std::vector<uint8_t>(sav.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                 sav.begin() + static_cast<std::ptrdiff_t>(at + kQuestBlockBytes)),
            std::vector<uint8_t>(kQuestBlockBytes - 1, 0));
  at += kQuestBlockBytes;  // the environment's block, with the hour of the world entry
  EXPECT_EQ(At<float>(sav, at + 105), 10.0f);
  at += EEnv::kSaveBlockBytes;  // the engine-object block
  EXPECT_EQ(At<uint32_t>(sav, at), 4u);
  EXPECT_EQ(std::string(sav.begin() + at + 4, sav.begin() + at + 8), "barn");
  at += 8;  // the mouse block, its first four bytes cleared
  EXPECT_EQ(sav[at], 0);
  EXPECT_EQ(At<double>(sav, at + 8), 1.25);
  EXPECT_EQ(At<float>(sav, at + 80), 0.5f);
  EXPECT_EQ(std::vector<uint8_t>(sav.begin() + at + 84, sav.begin() + at + 87), (std::vector<uint8_t>{1, 0, 1}));
  at += 87;  // the materials' section: each material's value as a reset leaves it, no part outside a marker
  for (size_t m = 0; m < 256; ++m) EXPECT_EQ(At<int32_t>(sav, at + 4 * m), 100) << m;
  EXPECT_EQ(sav[at + 1024], 0);
  EXPECT_EQ(sav[at + kMaterialsSectionBytes], 0) << "no scaffold built";

  std::vector<uint8_t> inv = Bytes(Slot("save0.inv"));
  ASSERT_EQ(inv.size(), 2372u);
  EXPECT_EQ(std::memcmp(inv.data(), &Player.m_Inventory, inv.size()), 0);
  EXPECT_FALSE(game.Exists("user/save/save0.sav.tmp"));
}

TEST_F(SaveSlots, AThumbnailIsStoredAfterItsSizeAndListedBack) {
  Menu.m_ScreenGrab = ScreenGrab{2, 1, {1, 2, 3, 4, 5, 6}};
  SaveInWorld();
  SaveMgr.RefreshSlotList();
  const SaveSlotInfo& slot = SaveMgr.m_Slots[0];
  ASSERT_EQ(slot.valid, 1);
  EXPECT_EQ(slot.thumbnailWidth, 2);
  EXPECT_EQ(slot.thumbnailHeight, 1);
  EXPECT_EQ(slot.thumbnail, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(slot.title, Player.GetSaveSummary());
  EXPECT_EQ(SaveMgr.m_Slots[1].valid, 0);
  EXPECT_TRUE(SaveMgr.AnySaveExists());
  EXPECT_EQ(SaveMgr.m_Slots[0].valid, 0) << "the list is cleared again";
}

TEST_F(SaveSlots, TheDescriptionIsTheSaveDate) {
  SaveInWorld();
  std::vector<uint8_t> sav = Bytes(Slot("save0.sav"));
  const size_t at = 34 + Player.GetSaveSummary().size();
  os::SystemTime time{2024, 3, 2, 5, 14, 7, 9, 0};
  std::memcpy(sav.data() + at, &time, sizeof time);
  WriteSlot("save0.sav", sav);
  SaveMgr.RefreshSlotList();
  // The texts of ">S02" and ">Mon03" are those of the language; none is loaded here.
  EXPECT_STREQ(SaveMgr.m_Slots[0].description, "  5, 2024; 14:07:09");
  EXPECT_EQ(SaveMgr.m_Slots[0].time.wMonth, 3);
}

TEST_F(SaveSlots, APendingSaveIsWrittenTwoSecondsAfterTheLastRequest) {
  testing_support::LoadSampleTexts();
  ASSERT_TRUE(ProcessStartWorld(kWorld));
  SaveMgr.Save();
  RunFrames(3, 0.5f);
  SaveMgr.Save();
  RunFrames(3, 0.5f);
  EXPECT_FALSE(game.Exists("user/save/save0.sav"));
  RunFrames(1, 0.5f);
  EXPECT_TRUE(game.Exists("user/save/save0.sav"));
  EXPECT_FALSE(SaveMgr.m_bSavePending);
  const std::vector<std::string> saved{TextMgr.GetText(">MSaved")};
  ASSERT_FALSE(saved[0].empty());
  EXPECT_EQ(testing_support::QueuedMessages(), saved);
  RunFrames(10, 0.5f);
  EXPECT_EQ(testing_support::QueuedMessages(), saved) << "written once";
  EXPECT_TRUE(Logged("CSaveMgr::Save() 0"));
}

TEST_F(SaveSlots, SavesAreRefusedWhileTheGameCannotBeSaved) {
  ASSERT_TRUE(ProcessStartWorld(kWorld));
  g_Settings.WideScreen = 1;
  SaveMgr.Save();
  RunFrames(5, 1.0f);
  EXPECT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Refused);
  g_Settings.WideScreen = 0;
  EngineObject.m_bZoomActive = true;
  SaveMgr.Save();
  EXPECT_FALSE(SaveMgr.m_bSavePending);
  EXPECT_FALSE(game.Exists("user/save/save0.sav"));
  EXPECT_TRUE(testing_support::QueuedMessages().empty());
}

TEST_F(SaveSlots, EnteringAWorldCancelsAPendingSave) {
  ASSERT_TRUE(ProcessStartWorld(kWorld));
  SaveMgr.Save();
  ASSERT_TRUE(ProcessStartWorld("maps\\field.map"));
  EXPECT_FALSE(SaveMgr.m_bSavePending);
  RunFrames(5, 1.0f);
  EXPECT_FALSE(game.Exists("user/save/save0.sav"));
}

// Money set and objects changed through the console come back as saved.
TEST_F(SaveSlots, ASaveAndLoadThroughTheConsoleRestoresMoneyAndObjects) {
  ASSERT_TRUE(ProcessStartWorld(kWorld));
  Enter("cash 1500");
  Enter("list barn");
  EngineObject.SetDirectionTarget("barn_door");
  Player.m_Inventory.items.AddById(99, 4);
  Mouse.m_State.yaw = 2.5;
  Menu.On(1);  // the menu keeps the mouse as the game had it
  Menu.Off();
  Mouse.m_State.yaw = 0.0;
  SaveMgr.m_nCurrentSlot = 2;
  SaveMgr.Save();
  RunFrames(4, 0.5f);
  ASSERT_TRUE(game.Exists("user/save/save2.sav"));

  Enter("cash 250");
  Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 13, 0, nullptr, nullptr, nullptr);
  Enter("runworld maps\\field.map");
  ASSERT_TRUE(ProcessStartWorld(Engine.m_szWorldToStart));
  Player.m_Inventory = InventoryBlock{};
  EXPECT_EQ(g_PlayerData.money, 1750.0f);
  ASSERT_NE(Engine.FindObject("field_gate"), nullptr);

  ASSERT_TRUE(SaveMgr.LoadSave());
  EXPECT_EQ(g_PlayerData.money, 1500.0f);
  EXPECT_STREQ(Engine.m_szCurrentWorld, kWorld);
  EXPECT_EQ(ObjectsInUse(), 2);
  EXPECT_NE(Engine.FindObject("barn"), nullptr);
  EXPECT_EQ(Engine.FindObject("field_gate"), nullptr);
  EXPECT_EQ(EngineObject.m_hDirectionTarget, Engine.FindObject("barn_door"));
  EXPECT_EQ(Player.m_Inventory.items.ids[0], 99u);
  EXPECT_EQ(Player.m_Inventory.items.counts[0], 4u);
  EXPECT_EQ(Mouse.m_State.yaw, 2.5);
  EXPECT_TRUE(SaveMgr.m_bFromSave);
  EXPECT_FALSE(SaveMgr.m_bLoading);
  EXPECT_EQ(SaveMgr.m_nLoadedVersion, 57);
  EXPECT_TRUE(Logged("Saved game loaded."));

  ASSERT_TRUE(ProcessStartWorld("maps\\field.map"));
  EXPECT_FALSE(SaveMgr.m_bFromSave) << "leaving the restored world ends the restored state";
}

TEST_F(SaveSlots, TheGameFrameBlockRestoresACameraMove) {
  ASSERT_TRUE(ProcessStartWorld(kWorld));
  MainGame.m_bCameraMove = true;
  std::strcpy(MainGame.m_szCameraMove[0], "barn");
  std::strcpy(MainGame.m_szCameraMove[1], "barn_door");
  Camera.m_fFar = 900.0f;
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  MainGame.m_bCameraMove = false;
  std::memset(MainGame.m_szCameraMove, 0, sizeof MainGame.m_szCameraMove);
  Camera.m_fFar = 100.0f;
  ASSERT_TRUE(SaveMgr.LoadSave());
  EXPECT_TRUE(MainGame.m_bCameraMove);
  EXPECT_STREQ(MainGame.m_szCameraMove[0], "barn");
  EXPECT_STREQ(MainGame.m_szCameraMove[1], "barn_door");
  EXPECT_STREQ(MainGame.m_szCameraMove[2], "");
  EXPECT_EQ(Camera.m_fFar, 900.0f);
}

// However little of the slot file is there, the load is refused before the
// running world is left.
TEST_F(SaveSlots, ASlotCutShortAtAnyByteIsRefusedWithTheGameUntouched) {
  Menu.m_ScreenGrab = ScreenGrab{1, 1, {9, 9, 9}};
  Enter("cash 300");
  SaveInWorld();
  const std::vector<uint8_t> whole = Bytes(Slot("save0.sav"));
  ASSERT_TRUE(ProcessStartWorld("maps\\field.map"));
  Enter("cash 50");
  const int32_t objects = ObjectsInUse();
  int worldSteps = 0;
  SetWorldStepObserver([&worldSteps](const char*) { ++worldSteps; });
  // The quests' block of a world without quests is 967 KB of empty entries,
  // all zeros: deep inside so long a run of zeros every cut reads alike, so
  // there only every 997th byte is cut (a prime: the cuts fall at every
  // place of an entry in turn); every byte within 4 KB of its ends is.
  constexpr size_t kDeep = 4096, kStride = 997;
  std::vector<bool> sampled(whole.size(), true);
  for (size_t from = 0; from < whole.size();) {
    size_t to = from;
    while (to < whole.size() && whole[to] == 0) ++to;
    for (size_t p = from + kDeep; p + kDeep < to; ++p) sampled[p] = (p - from) % kStride == 0;
    from = to + 1;
  }
  for (size_t size = 0; size < whole.size(); ++size) {
    if (!sampled[size]) continue;
    SCOPED_TRACE(size);
    WriteSlot("save0.sav", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)});
    ASSERT_FALSE(SaveMgr.LoadSave());
    EXPECT_STREQ(Engine.m_szCurrentWorld, "maps\\field.map");
    EXPECT_EQ(ObjectsInUse(), objects);
    EXPECT_EQ(g_PlayerData.money, 350.0f);
    EXPECT_FALSE(SaveMgr.m_bLoading);
    EXPECT_EQ(worldSteps, 0) << "the world was neither left nor entered";
    EXPECT_STREQ(Console.GetLine(0), ("Damaged save file " + SaveMgr.GetSavPath()).c_str());
  }
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  WriteSlot("save0.sav", longer);
  EXPECT_FALSE(SaveMgr.LoadSave()) << "bytes past the last block are damage too";
  SetWorldStepObserver(nullptr);
  WriteSlot("save0.sav", whole);
  EXPECT_TRUE(SaveMgr.LoadSave());
  EXPECT_EQ(g_PlayerData.money, 300.0f);
}

TEST_F(SaveSlots, SlotsWhoseSizesDoNotFitAreRefused) {
  SaveInWorld();
  const std::vector<uint8_t> whole = Bytes(Slot("save0.sav"));
  const size_t t = Player.GetSaveSummary().size();
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  };
  for (const Case& c : {Case{"a world name longer than its record", 4, 400}, Case{"a huge title", 21, -1},
                        Case{"a negative thumbnail width", 25 + t, -5},
                        Case{"a thumbnail side over the limit", 29 + t, CSaveMgr::kMaxThumbnailSide + 1}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = whole;
    std::memcpy(bytes.data() + c.offset, &c.value, sizeof c.value);
    WriteSlot("save0.sav", bytes);
    SaveMgr.RefreshSlotList();
    EXPECT_EQ(SaveMgr.m_Slots[0].valid, 0);
    EXPECT_FALSE(SaveMgr.LoadSave());
  }
}

TEST_F(SaveSlots, TheOldVersionLoadsOnlyAfterOldSave) {
  Enter("cash 10");
  SaveInWorld();
  std::vector<uint8_t> bytes = Bytes(Slot("save0.sav"));
  bytes[0] = 56;
  WriteSlot("save0.sav", bytes);
  SaveMgr.RefreshSlotList();
  EXPECT_EQ(SaveMgr.m_Slots[0].valid, 0);
  EXPECT_FALSE(SaveMgr.LoadSave());
  EXPECT_FALSE(Logged("Damaged save file " + SaveMgr.GetSavPath())) << "another version is only an empty slot";
  EXPECT_STREQ(Console.GetLine(0),
               ("Save file " + SaveMgr.GetSavPath() + " is of version 56; this game loads version 57").c_str());
  Console.ProcessCommand("OldSave", nullptr, false);
  SaveMgr.RefreshSlotList();
  EXPECT_EQ(SaveMgr.m_Slots[0].valid, 1);
  EXPECT_TRUE(SaveMgr.LoadSave());
  EXPECT_EQ(SaveMgr.m_nLoadedVersion, 56);
}

TEST_F(SaveSlots, ASlotWhoseWorldIsGoneIsRefusedBeforeLeaving) {
  SaveInWorld();
  std::filesystem::remove(game / "maps/map1.map");
  EXPECT_FALSE(SaveMgr.LoadSave());
  EXPECT_TRUE(Engine.m_bWorldLoaded);
  EXPECT_TRUE(Logged("Save file names a missing world file maps\\map1.map"));
}

TEST_F(SaveSlots, AFullDiskKeepsThePreviousSave) {
  Enter("cash 100");
  SaveInWorld();
  const std::string previous = Slot("save0.sav");
  Enter("cash 100");
  // Everything written to the temporary file is lost to a full disk.
  os::SimulateFullDisk(SaveMgr.GetSavPath() + ".tmp");
  SaveMgr.Save();
  RunFrames(4, 1.0f);
  os::ClearFullDisks();
  EXPECT_FALSE(game.Exists("user/save/save0.sav.tmp"));
  EXPECT_EQ(Slot("save0.sav"), previous);
  const std::string error = "Can't write save output file " + SaveMgr.GetSavPath();
  EXPECT_EQ(testing_support::QueuedMessages(), std::vector<std::string>{error}) << "no \"MSaved\"";
  EXPECT_TRUE(Logged(error));
  EXPECT_FALSE(SaveMgr.m_bWriting);
  ASSERT_TRUE(SaveMgr.LoadSave());
  EXPECT_EQ(g_PlayerData.money, 100.0f);
}

// The materials file written short: the save fails, and the slot and its
// materials file stay the previous save's pair.
TEST_F(SaveSlots, AMaterialsFileLostToAFullDiskFailsTheSave) {
  Enter("cash 100");
  SaveInWorld();
  const std::string slot = Slot("save0.sav"), materials = Slot("save0.mts");
  ASSERT_FALSE(materials.empty());
  Enter("cash 100");
  os::SimulateFullDisk(SaveMgr.GetMtsPath() + ".tmp");
  SaveMgr.Save();
  RunFrames(4, 1.0f);
  os::ClearFullDisks();
  const std::string error = "Can't write save output file " + SaveMgr.GetMtsPath();
  EXPECT_EQ(testing_support::QueuedMessages(), std::vector<std::string>{error}) << "no \"MSaved\"";
  EXPECT_EQ(Slot("save0.sav"), slot);
  EXPECT_EQ(Slot("save0.mts"), materials);
  EXPECT_FALSE(game.Exists("user/save/save0.mts.tmp"));
}

TEST_F(SaveSlots, ASlotThatCannotBeCreatedIsLogged) {
  ASSERT_TRUE(ProcessStartWorld(kWorld));
  std::filesystem::remove_all(game / "user/save");
  EXPECT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Failed);
  EXPECT_STREQ(Console.GetLine(0), ("Can't open save output file " + SaveMgr.GetSavPath()).c_str());
  g_UserFolder.clear();
  EXPECT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Failed) << "no per-user folder, no save at the disk's root";
}

TEST_F(SaveSlots, ASideFileThatCannotBeWrittenKeepsTheWholePreviousSlot) {
  Enter("cash 100");
  SaveInWorld();
  const std::string slot = Slot("save0.sav"), inventory = Slot("save0.inv"), fields = Slot("save0.fld");
  Enter("cash 100");
  Player.m_Inventory.items.AddById(5, 1);
  std::filesystem::create_directories(game / "user/save/save0.fld.tmp");  // a folder where the field file's twin goes
  SaveMgr.Save();
  RunFrames(4, 1.0f);
  const std::string error = "Can't write save output file " + g_UserFolder + "\\save\\save0.fld";
  EXPECT_EQ(testing_support::QueuedMessages(), std::vector<std::string>{error}) << "no \"MSaved\"";
  EXPECT_TRUE(Logged(error));
  EXPECT_TRUE(Logged("FAILED to write field file " + g_UserFolder + "\\save\\save0.fld"));
  EXPECT_EQ(Slot("save0.sav"), slot);
  EXPECT_EQ(Slot("save0.inv"), inventory) << "the other side files wait for the slot file, which stays the old one";
  EXPECT_EQ(Slot("save0.fld"), fields);
  for (const char* twin : {"sav", "inv", "trn", "sks", "mts"})
    EXPECT_FALSE(game.Exists(std::string("user/save/save0.") + twin + ".tmp")) << twin;
}

TEST_F(SaveSlots, DeletingASlotKeepsItsSideFiles) {
  SaveInWorld();
  SaveMgr.DeleteSave();
  EXPECT_FALSE(game.Exists("user/save/save0.sav"));
  EXPECT_TRUE(game.Exists("user/save/save0.inv"));
  EXPECT_FALSE(SaveMgr.AnySaveExists());
}

// --- values a writer could not have left ---

namespace {

// A field of the slot file that holds a number, as an offset from where its
// part of the file starts.
struct ValueField {
  size_t offset;
  size_t size;
};

// Where the clock and sky block starts, after a title of `t` characters, the
// farm animals' block, the physics section (its six lists empty, 6 bytes),
// the player's block, the fields' block (80
// bytes in a world without fields: its value, count and the 18 counters),
// the greenhouses' (68 bytes without planters), the orchards' (64) and the
// villagers' (its end byte, 1).
size_t EnvStart(size_t t) {
  return 331 + kFarmAnimalsBlockBytes + 6 + PlayerBlockBytes() + ActionBlock::kBytes + 80 + 68 + 64 + 1 +
         kQuestBlockBytes + t;
}

// Offsets of the fields that hold numbers in a slot without a thumbnail,
// a title of `t` characters and no direction target.
std::vector<ValueField> ValueFields(size_t fileSize, size_t t) {
  std::vector<ValueField> fields;
  for (size_t at : {60, 64, 72, 80, 84, 88, 96, 100, 104, 112}) fields.push_back({50 + t + at, 4});  // PlayerData
  fields.push_back({322 + t, 4});                                                                   // far distance
  const size_t env = EnvStart(t);
  for (size_t at = 0; at < 52; at += 4) fields.push_back({env + at, 4});
  fields.push_back({env + 53, 8});  // the weather blend
  for (size_t at = 89; at < 137; at += 4) fields.push_back({env + at, 4});
  for (size_t at = 141; at < 165; at += 4) fields.push_back({env + at, 4});
  const size_t end = fileSize - kAfterTail, mouse = end - 87;
  for (size_t at = 8; at < 80; at += 8) fields.push_back({mouse + at, 8});
  fields.push_back({end - 7, 4});  // the time speed
  for (size_t at = 3; at > 0; --at) fields.push_back({end - at, 1});
  return fields;
}

bool LoadedValuesAreFinite() {
  const PlayerData& p = g_PlayerData;
  const MouseState& m = Mouse.m_State;
  for (double v : {static_cast<double>(p.worldSeconds), static_cast<double>(p.humidity), static_cast<double>(p.money),
                   static_cast<double>(p.eat), static_cast<double>(p.sleep), static_cast<double>(p.condition),
                   static_cast<double>(p.weather[0]), static_cast<double>(p.highlight),
                   static_cast<double>(Camera.m_fFar), static_cast<double>(Env.m_fHour),
                   static_cast<double>(Env.m_fWeather), static_cast<double>(Env.m_fClockSpeed),
                   static_cast<double>(Env.m_vSkyLightDir.x), static_cast<double>(Env.m_vFogColor.y),
                   Env.m_dWeatherBlend, m.yaw, m.pitch, m.lookX, m.dz,
                   static_cast<double>(g_Settings.GlobalTimeSpeed)})
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

TEST_F(SaveSlots, SlotsWithFlippedBitsInTheirValuesAreRefusedOrLoadFiniteValues) {
  SaveInWorld();
  const std::vector<uint8_t> whole = Bytes(Slot("save0.sav"));
  const std::vector<ValueField> fields = ValueFields(whole.size(), Player.GetSaveSummary().size());
  std::mt19937 random(20261227);
  int refused = 0, loaded = 0;
  for (int round = 0; round < 30; ++round) {
    std::vector<uint8_t> bytes = whole;
    // Two flips in one slot, anywhere in its number fields.
    for (int flip = 0; flip < 2; ++flip) {
      const ValueField& field = fields[random() % fields.size()];
      const size_t bit = random() % (field.size * 8);
      bytes[field.offset + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    SCOPED_TRACE(round);
    WriteSlot("save0.sav", bytes);
    g_Settings.GlobalTimeSpeed = 1.0f;
    if (SaveMgr.LoadSave()) {
      ++loaded;
      EXPECT_TRUE(LoadedValuesAreFinite());
    } else {
      ++refused;
      EXPECT_STREQ(Console.GetLine(0), ("Damaged save file " + SaveMgr.GetSavPath()).c_str());
    }
  }
  EXPECT_GT(refused, 0) << "flips in exponents make numbers no writer leaves";
  EXPECT_GT(loaded, 0) << "flips in low bits leave sound numbers";
}

TEST_F(SaveSlots, ValuesBeyondTheirLimitsRefuseTheSlot) {
  SaveInWorld();
  const std::vector<uint8_t> whole = Bytes(Slot("save0.sav"));
  const size_t size = whole.size() - kAfterTail, t = Player.GetSaveSummary().size();
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> value;
  };
  auto asBytes = []<typename T>(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  const Case cases[] = {
      {"a time speed that is not a number", size - 7, asBytes(std::nanf(""))},
      {"a time speed of 1e30", size - 7, asBytes(1e30f)},
      {"a negative time speed", size - 7, asBytes(-1.0f)},
      {"a lighting switch of 2", size - 2, {2}},
      {"the mouse pitched past straight up", size - 87 + 16, asBytes(3.0)},
      {"an hour past midnight", EnvStart(t) + 105, asBytes(25.0f)},
      {"a month of a longer year", EnvStart(t) + 69, asBytes(uint32_t{6})},
      {"money that is not a number", 50 + t + 72, asBytes(std::numeric_limits<float>::infinity())},
      {"a weekday past Sunday", 50 + t + 216, asBytes(int32_t{7})},
      {"a camera-move switch of 5", 326 + t, {5}},
      {"hen feed that is not a number", 327 + t + 8, asBytes(std::nanf(""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = whole;
    std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    WriteSlot("save0.sav", bytes);
    EXPECT_FALSE(SaveMgr.LoadSave());
    EXPECT_STREQ(Console.GetLine(0), ("Damaged save file " + SaveMgr.GetSavPath()).c_str());
  }
  std::vector<uint8_t> fast = whole;
  std::copy_n(asBytes(100.0f).begin(), 4, fast.begin() + static_cast<std::ptrdiff_t>(size - 7));
  WriteSlot("save0.sav", fast);
  EXPECT_TRUE(SaveMgr.LoadSave()) << "the engine's own fast-forward is a speed a save may hold";
  EXPECT_EQ(g_Settings.GlobalTimeSpeed, 100.0f);
}

TEST_F(SaveSlots, ASlotNamingAFileThatIsNoWorldOfTheGameIsRefused) {
  SaveInWorld();
  std::vector<uint8_t> bytes = Bytes(Slot("save0.sav"));
  // "maps\\map1.map" becomes "maps\\map1.txt", a file that exists.
  game.Write("maps/map1.txt", "mesh meshes\\box.x\r\n");
  std::memcpy(bytes.data() + 8 + 10, "txt", 3);
  WriteSlot("save0.sav", bytes);
  EXPECT_FALSE(SaveMgr.LoadSave());
  EXPECT_TRUE(Engine.m_bWorldLoaded);
  EXPECT_STREQ(Engine.m_szCurrentWorld, kWorld);
  EXPECT_TRUE(Logged("Save file names no world file of the game maps\\map1.txt"));
}

TEST_F(SaveSlots, TheSlotFileAndTheInventoryArePutInPlaceTogether) {
  Player.m_Inventory.items.AddById(7, 1);
  SaveInWorld();
  // A run killed while saving left both temporaries: they are removed, and
  // the slot written afresh.
  game.Write("user/save/save0.sav.tmp", "half a slot");
  game.Write("user/save/save0.inv.tmp", "half an inventory");
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  EXPECT_FALSE(game.Exists("user/save/save0.sav.tmp"));
  EXPECT_FALSE(game.Exists("user/save/save0.inv.tmp"));
  ASSERT_TRUE(SaveMgr.LoadSave());

  // Killed after the slot file went in place but before its inventory: the
  // inventory left as a temporary is the slot's partner and is taken.
  InventoryBlock newer{};
  newer.items.AddById(8, 2);
  game.Write("user/save/save0.inv.tmp", std::string(reinterpret_cast<const char*>(&newer), sizeof newer));
  Player.m_Inventory = InventoryBlock{};
  ASSERT_TRUE(SaveMgr.LoadSave());
  EXPECT_EQ(Player.m_Inventory.items.ids[0], 8u);
  EXPECT_FALSE(game.Exists("user/save/save0.inv.tmp"));
  EXPECT_EQ(Slot("save0.inv").size(), sizeof(InventoryBlock));

  // The inventory cannot be written: the slot file stays the previous one.
  const std::string previous = Slot("save0.sav");
  g_PlayerData.money += 10.0f;
  os::SimulateFullDisk(SaveMgr.GetInvPath() + ".tmp");
  EXPECT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Failed);
  os::ClearFullDisks();
  EXPECT_EQ(Slot("save0.sav"), previous);
  EXPECT_FALSE(game.Exists("user/save/save0.sav.tmp"));
  EXPECT_FALSE(game.Exists("user/save/save0.inv.tmp"));
}

// --- the side files ---

namespace {

// A slot written in one world and loaded from another must either load or
// leave that other world, its money and its objects as they were.
class DamagedSlots : public SaveSlots {
 protected:
  void SetUp() override {
    SaveSlots::SetUp();
    Enter("cash 300");
    SaveInWorld();
    ASSERT_TRUE(ProcessStartWorld("maps\\field.map"));
    Enter("cash 50");
    objects = ObjectsInUse();
    SetWorldStepObserver([this](const char*) { ++worldSteps; });
  }
  void TearDown() override { SetWorldStepObserver(nullptr); }
  // The load is refused with the damaged-save line naming `file`, and the
  // running game is untouched.
  void ExpectRefused(const std::string& file) {
    EXPECT_FALSE(SaveMgr.LoadSave());
    EXPECT_STREQ(Console.GetLine(0), ("Damaged save file " + file).c_str());
    EXPECT_STREQ(Engine.m_szCurrentWorld, "maps\\field.map");
    EXPECT_EQ(ObjectsInUse(), objects);
    EXPECT_EQ(g_PlayerData.money, 350.0f);
    EXPECT_EQ(worldSteps, 0) << "the world was neither left nor entered";
  }
  std::string Path(const char* extension) const { return g_UserFolder + "\\save\\save0." + extension; }

  int32_t objects = 0;
  int worldSteps = 0;
};

// A slot file with `bytes` in place of the `removed` bytes at `offset`.
std::vector<uint8_t> Spliced(std::vector<uint8_t> slot, size_t offset, size_t removed,
                             const std::vector<uint8_t>& bytes) {
  slot.erase(slot.begin() + static_cast<std::ptrdiff_t>(offset),
             slot.begin() + static_cast<std::ptrdiff_t>(offset + removed));
  slot.insert(slot.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin(), bytes.end());
  return slot;
}

template <typename T>
std::vector<uint8_t> AsBytes(T value) {
  std::vector<uint8_t> b(sizeof value);
  std::memcpy(b.data(), &value, sizeof value);
  return b;
}

}  // namespace

TEST_F(SaveSlots, EverySaveWritesEverySideFileEvenOfAWorldWithoutThem) {
  SaveInWorld();
  EXPECT_EQ(Bytes(Slot("save0.trn")), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0})) << "version 1, no sectors";
  EXPECT_EQ(Bytes(Slot("save0.fld")), (std::vector<uint8_t>{12, 0, 0, 0, 0, 0, 0, 0})) << "version 12, no fields";
  EXPECT_TRUE(game.Exists("user/save/save0.sks"));
  EXPECT_EQ(Slot("save0.sks"), "") << "no grass, no cut days";
}

TEST_F(DamagedSlots, ASideFileMissingOrCutShortRefusesTheSlot) {
  struct Case {
    const char* what;
    const char* extension;
    std::vector<uint8_t> bytes;  // the file's bytes; none for a missing file
    bool missing;
  };
  const Case cases[] = {
      {"the terrain file missing", "trn", {}, true},
      {"the terrain file cut short", "trn", {1, 0, 0, 0, 0, 0, 0}, false},
      {"a terrain file claiming a sector it lacks", "trn", {1, 0, 0, 0, 1, 0, 0, 0, 1, 5}, false},
      {"the field file missing", "fld", {}, true},
      {"the field file cut short", "fld", {12, 0, 0, 0}, false},
      {"a field file claiming a field it lacks", "fld", {12, 0, 0, 0, 1, 0, 0, 0}, false},
      {"the cut-grass file missing", "sks", {}, true},
      {"a cut-grass file of more cells than the world has", "sks", {3}, false},
      {"an inventory of another size", "inv", std::vector<uint8_t>(2371, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("save0.") + c.extension, whole = Slot(name.c_str());
    if (c.missing)
      std::filesystem::remove(game / ("user/save/" + name));
    else
      WriteSlot(name.c_str(), c.bytes);
    ExpectRefused(Path(c.extension));
    WriteSlot(name.c_str(), Bytes(whole));
  }
  ASSERT_TRUE(SaveMgr.LoadSave()) << "the slot whole again";
  EXPECT_EQ(g_PlayerData.money, 300.0f);
}

TEST_F(DamagedSlots, AMissingInventoryGivesTheStartingOneAndLoads) {
  std::filesystem::remove(game / "user/save/save0.inv");
  SetWorldStepObserver(nullptr);
  ASSERT_TRUE(SaveMgr.LoadSave());
  EXPECT_EQ(g_PlayerData.money, 300.0f);
}

// One value no writer of this game leaves, in each section of the slot
// file that reads numbers.
TEST_F(DamagedSlots, AValueOutOfItsRangeInAnySectionRefusesTheSlot) {
  const std::vector<uint8_t> whole = Bytes(Slot("save0.sav"));
  const size_t t = Player.GetSaveSummary().size();
  const size_t animals = 327 + t, physics = animals + kFarmAnimalsBlockBytes, player = physics + 6;
  const size_t action = player + PlayerBlockBytes() + 4;
  const size_t playerPosition = player + PlayerBlockBytes() - 316;  // the feet, before three vectors and the record
  const size_t fields = action + ActionBlock::kBytes;
  const size_t greenhouses = fields + 80, villagers = greenhouses + 68 + 64, env = EnvStart(t);

  PhysicsSaveSection bales;
  bales.roundBales.push_back({1, "meshes\\box.x", {3e38f, 0.0f, 0.0f}, Orientation{}, 0.0f});
  SaveStream baleSection;
  WritePhysicsSaveSection(&baleSection, bales);

  SaveStream fieldBlock;  // one field whose ripe share is twice the field
  WriteFloat(&fieldBlock, 80.0f);
  WriteInt(&fieldBlock, 1);
  WriteInt(&fieldBlock, 0);
  WriteFloat(&fieldBlock, 2.0f);
  for (int i = 0; i < 15; ++i) WriteFloat(&fieldBlock, 0.0f);
  WriteInt(&fieldBlock, 0);
  for (int i = 0; i < 18; ++i) WriteInt(&fieldBlock, 0);

  // A length of 64 and its 64 letters, built whole (GCC 12 at -O3 takes a
  // resize past a 4-byte vector for a copy out of its bounds).
  std::vector<uint8_t> longName(sizeof(uint32_t) + 64, 'n');
  const uint32_t longNameLength = 64;
  std::memcpy(longName.data(), &longNameLength, sizeof longNameLength);
  struct Case {
    const char* what;
    std::vector<uint8_t> slot;
  };
  const Case cases[] = {
      {"player data: money of 3e38", Spliced(whole, 50 + t + 72, 4, AsBytes(3e38f))},
      {"main game: a far plane at 0", Spliced(whole, 322 + t, 4, AsBytes(0.0f))},
      {"farm animals: a cow with 9 units of milk", Spliced(whole, animals + 24 + 16, 4, AsBytes(int32_t{9}))},
      {"physics: a bale at x = 3e38", Spliced(whole, physics, 6, baleSection.Bytes())},
      {"player: a progress value of 150", Spliced(whole, player, 4, AsBytes(150.0f))},
      {"player: the feet at x = NaN", Spliced(whole, playerPosition, 4, AsBytes(std::nanf("")))},
      {"player: the record's copy with a weekday of 9", Spliced(whole, action - 4 - 268 + 216, 4, AsBytes(int32_t{9}))},
      {"actions: the silo holding past its capacity", Spliced(whole, action + 2372 + 4, 4, AsBytes(1e9f))},
      {"actions: a storage of crop kind 7", Spliced(whole, action + 2372 + 40 + 12, 4, AsBytes(int32_t{7}))},
      {"actions: fertiliser that is no number", Spliced(whole, action + 3012 + 40, 4, AsBytes(std::nanf("")))},
      {"fields: a share of 2", Spliced(whole, fields, 80, fieldBlock.Bytes())},
      {"greenhouses: -5 seedlings", Spliced(whole, greenhouses, 4, AsBytes(int32_t{-5}))},
      {"villagers: a record introduced by 2", Spliced(whole, villagers, 1, {2})},
      {"environment: a clock running 1e30 times", Spliced(whole, env + 121, 4, AsBytes(1e30f))},
      {"engine objects: a target name longer than any object's",
       Spliced(whole, env + EEnv::kSaveBlockBytes, 4, longName)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSlot("save0.sav", c.slot);
    ExpectRefused(SaveMgr.GetSavPath());
  }
  // The same bale where a bale may lie loads.
  bales.roundBales[0].position = {3.0f, 0.0f, 4.0f};
  SaveStream sound;
  WritePhysicsSaveSection(&sound, bales);
  WriteSlot("save0.sav", Spliced(whole, physics, 6, sound.Bytes()));
  SetWorldStepObserver(nullptr);
  ASSERT_TRUE(SaveMgr.LoadSave());
  EXPECT_EQ(g_PlayerData.money, 300.0f);
}
