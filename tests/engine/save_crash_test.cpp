// The sample world's save slot under a crash: a child process runs the
// program's frames and saves the slot after every one, and is killed with
// SIGKILL at 30 moments drawn from a seeded generator. After each kill every
// file of the slot is whole and either the old version or the new; the
// slot loads, every file of it from the same save; and the next save leaves
// no temporary file. Also: a save of the sample world still loads, and
// saved again at once its files come out as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/frame/update_threads.h"
#include "engine/save_mgr.h"
#include "engine/core/settings.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "player/fireplace.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/scaffold.h"
#include "tests/engine/sample_game_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/terrain.h"
#include "world/wild_plants.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 30;
constexpr uint32_t kSeed = 20260060;
const char* const kSlotFiles[] = {"sav", "inv", "trn", "fld", "sks", "mts"};

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = testing_support::ReadHostFile(path.string());
  return {text.begin(), text.end()};
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The sample world with its terrain, its fields and its grass, entered and
// run until the sectors around the player are detailed.
class SampleSlot : public SampleGameFrame {
 protected:
  void SetUp() override {
    SampleGameFrame::SetUp();
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game/data/terrain";
    fs::create_directories(game / "data/terrain");
    for (const char* file : {"map1.bin", "map1.txt"})
      fs::copy_file(source / file, game / ("data/terrain/" + std::string(file)));
    FileMgr.DeleteContainer("GameTerrain");
    FileMgr.PackDirectory("GameTerrain", "data\\terrain", "txt", true);
    fs::create_directories(game / "user/save");
    g_UserFolder = game.path() + "/user";
    BeforeEntry();
    EnterSampleWorld(50);
    ASSERT_GT(Terrain.m_dwTerrainPhysics, 0u);
    ASSERT_GT(FieldMgr.m_dwFields, 0u);
    ASSERT_GT(FieldMgr.m_Fields[0].dwPlants, 0u);
    ASSERT_GT(PGrsMgr.m_dwCutDays, 0u);
    Materials.AddCutBush({-60.0f, 0.0f, 60.0f});  // its day marks the materials file
  }
  // What a fixture changes in the copied game before the world is entered.
  virtual void BeforeEntry() {}
  fs::path SaveFolder() const { return fs::path(game / "user/save"); }
  fs::path SlotFile(const char* extension) const { return SaveFolder() / (std::string("save0.") + extension); }
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SaveFolder()))
      if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    return names;
  }
};

class SaveCrash : public SampleSlot {
 protected:
  void SetUp() override {
    SampleSlot::SetUp();
    if (HasFatalFailure()) return;
    // A sector the player is not near (the start point's own are
    // detailed) keeps bytes that no detailed build refreshes; a grass cell
    // without grass is one the grass worker leaves alone.
    while (quietSector < Terrain.m_dwTerrainPhysics && Terrain.m_pTerrainPhysics[quietSector].bDetailed) ++quietSector;
    ASSERT_LT(quietSector, Terrain.m_dwTerrainPhysics);
    Terrain.m_pTerrainPhysics[quietSector].pDeformation = std::make_unique<int8_t[]>(ETerrain::kDetailedSamples);
    for (uint32_t i = 0; i < PGrsMgr.m_dwCutDays && !quietCell; ++i)
      if (PGrsMgr.m_pRecords[i].kind == 0 || PGrsMgr.m_pRecords[i].kind == 255) quietCell = i;
    ASSERT_NE(quietCell, 0u);
  }

  // Marks every file of the next save with its number: the money in the
  // slot file, the owner of the inventory, a plant's height in the fields,
  // a deformation byte in the terrain, a cut day in the grass, a cut bush's
  // day in the materials file.
  void Mark(uint32_t save) const {
    Materials.m_pCutBushes[0].nDay = static_cast<int32_t>(save);
    g_PlayerData.money = static_cast<float>(save);
    Player.m_Inventory.ownerId = static_cast<int32_t>(save);
    FieldMgr.m_Fields[0].pPlants[0].fHeight = static_cast<float>(save);
    Terrain.m_pTerrainPhysics[quietSector].pDeformation[0] = static_cast<int8_t>(save % 100);
    PGrsMgr.m_pCutDays[quietCell].store(static_cast<uint8_t>(save % 100 + 1));
  }
  // The marks the game holds now (after a load), by file.
  std::map<std::string, uint32_t> LoadedMarks() const {
    return {{"sav", static_cast<uint32_t>(g_PlayerData.money)},
            {"inv", static_cast<uint32_t>(Player.m_Inventory.ownerId)},
            {"fld", static_cast<uint32_t>(FieldMgr.m_Fields[0].pPlants[0].fHeight)},
            {"trn", static_cast<uint32_t>(Terrain.m_pTerrainPhysics[quietSector].pDeformation[0])},
            {"sks", PGrsMgr.m_pCutDays[quietCell].load() - 1u},
            {"mts", static_cast<uint32_t>(Materials.m_pCutBushes[0].nDay)}};
  }
  // The mark a slot file on the disk holds, read from the bytes the format
  // lays out; -1 for a file that is not whole. Numbers marked modulo 100
  // come back so.
  int64_t DiskMark(const char* extension) const {
    const std::vector<uint8_t> b = ReadBytes(SlotFile(extension));
    const std::string e = extension;
    if (e == "sav") {
      size_t at = 4;
      at += 4 + At<uint32_t>(b, at);  // the world name
      at += 4 + At<uint32_t>(b, at);  // the title
      const int32_t w = At<int32_t>(b, at), h = At<int32_t>(b, at + 4);
      at += 9 + (b.size() > at + 8 && b[at + 8] ? static_cast<size_t>(w) * static_cast<size_t>(h) * 3 : 0) + 16;
      return b.size() > at + 268 ? static_cast<int64_t>(At<float>(b, at + 72)) : -1;
    }
    if (e == "inv") return b.size() == sizeof(InventoryBlock) ? At<int32_t>(b, 2304) : -1;
    if (e == "fld") return b.size() > 412 ? static_cast<int64_t>(At<float>(b, 8 + 396 + 4)) : -1;
    if (e == "sks") return b.size() == PGrsMgr.m_dwCutDays ? b[quietCell] - 1 : -1;
    if (e == "mts") {
      // Past the material sources (each record: three bytes, the holding
      // vehicle's name and the file as strings, 164 bytes of id, place,
      // crane values, count and reserved) and their end byte, the world
      // extras' lead and the fireplace's 33 bytes: the cut bushes' count,
      // then the first one's position and day.
      size_t at = 0;
      while (at < b.size() && b[at] == 1) {
        at += 3;
        at += 4 + At<uint32_t>(b, at);
        at += 4 + At<uint32_t>(b, at);
        at += 164;
      }
      at += 1 + 1 + 33;
      return b.size() > at + 20 && At<int32_t>(b, at) > 0 ? At<int32_t>(b, at + 16) : -1;
    }
    // The terrain: after the version and the count each sector's flag, then
    // its bytes when the flag is set.
    SaveStream whole(b);
    if (!ETerrain::IsWholeSave(&whole)) return -1;
    size_t at = 8;
    for (uint32_t i = 0; i < quietSector && at < b.size(); ++i) at += 1 + (b[at] ? ETerrain::kDetailedSamples : 0);
    return b.size() > at + 1 && b[at] == 1 ? static_cast<int8_t>(b[at + 1]) : -1;
  }
  static bool SameSave(int64_t mark, int64_t save, const char* extension) {
    const bool modulo = std::strcmp(extension, "trn") == 0 || std::strcmp(extension, "sks") == 0;
    return modulo ? mark == save % 100 : mark == save;
  }

  // Frames and saves from `next` on, in a child process, until it is killed.
  [[noreturn]] void SaveEveryFrame(uint32_t next, int ready) const {
    for (uint32_t save = next;; ++save) {
      Mark(save);
      os::AdvanceVirtualClock(1.0 / 60.0);
      RunFrame();
      if (SaveMgr.WriteSave() != CSaveMgr::WriteResult::Written) _exit(3);
      if (save == next && write(ready, &save, sizeof save) != sizeof save) _exit(4);
    }
  }

  uint32_t quietCell = 0;
  uint32_t quietSector = 0;
};

// ThreadSanitizer's runtime keeps a thread of its own once the program has
// started one; it holds no lock of ours, so it is not counted.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SANITIZER_THREADS 1
#endif
#elif defined(__SANITIZE_THREAD__)
#define SANITIZER_THREADS 1
#endif
#ifndef SANITIZER_THREADS
#define SANITIZER_THREADS 0
#endif

// The threads of this process, but the sanitizer's.
size_t ThreadsOfThisProcess() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n - SANITIZER_THREADS;
}

}  // namespace

TEST_F(SaveCrash, EveryFileOfTheSlotIsWholeAndOfOneSaveAfterAKillAtAnyMoment) {
  uint32_t save = 1;
  Mark(save);
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  // The child forks off this process, so no thread of it may hold a lock then.
  StopUpdateThreads();
  ASSERT_EQ(ThreadsOfThisProcess(), 1u);

  // How long a frame and its save take, so that the kills fall over a few of them.
  const auto start = std::chrono::steady_clock::now();
  Mark(++save);
  Frame();
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  const auto cycle = std::chrono::steady_clock::now() - start;
  StopUpdateThreads();

  std::mt19937 random(kSeed);
  int killedWhileSaving = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      SaveEveryFrame(save + 1, ready[1]);
    }
    close(ready[1]);
    // Half the kills come while the child's first save runs, half in the
    // saves after it.
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(cycle * 3) *
                       std::uniform_real_distribution<double>(0.0, 1.0)(random);
    if (kill % 2) {
      uint32_t first = 0;
      ASSERT_EQ(read(ready[0], &first, sizeof first), static_cast<ssize_t>(sizeof first)) << "the child saved";
    }
    std::this_thread::sleep_for(delay);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;

    // On the disk: each file whole, of the slot file's save or of the one
    // before, which only a side file waiting to go in place can be.
    killedWhileSaving += !Temporaries().empty();
    const int64_t slot = DiskMark("sav");
    ASSERT_GE(slot, static_cast<int64_t>(save)) << "the slot file is whole and no older than the last save";
    for (const char* extension : kSlotFiles) {
      SCOPED_TRACE(extension);
      const int64_t mark = DiskMark(extension);
      ASSERT_GE(mark, 0) << "the file is whole";
      const bool waiting = fs::exists(SlotFile(extension).string() + ".tmp");
      EXPECT_TRUE(SameSave(mark, slot, extension) || (waiting && SameSave(mark, slot - 1, extension)))
          << "of the save " << mark << " beside a slot file of the save " << slot;
    }

    // Loaded: every file of the same save, the one whose slot file is there.
    ASSERT_TRUE(SaveMgr.LoadSave()) << Console.GetLine(0);
    for (const auto& [extension, mark] : LoadedMarks())
      EXPECT_TRUE(SameSave(mark, slot, extension.c_str())) << extension << " " << mark << " after the save " << slot;
    save = static_cast<uint32_t>(slot);
    ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << "no temporary outlives the next save";
  }
  EXPECT_GT(killedWhileSaving, 0) << "some kills fell inside a save";
  RecordProperty("KilledWhileSaving", killedWhileSaving);
}

// The materials' section and the scaffolds' block, the slot file's last,
// as the world holds them now.
size_t LastSectionsBytes() {
  SaveStream sections;
  Materials.Save(&sections);
  Scaffold.Save(&sections);
  return sections.Bytes().size();
}

// The parts of a slot file that a save right after its load writes again
// as they were: the header without its save time, the game frame's block,
// and the tail (mouse, time speed, lighting) with the sections after it.
// The blocks between take frames to form again after a load (the vehicles'
// couplings, the greenhouses' planters from frame 30): their round trips
// are their owners' tests.
std::vector<uint8_t> UnmovedParts(const std::vector<uint8_t>& slot, size_t title) {
  const size_t time = 34 + title, physics = 327 + title, tail = 87 + LastSectionsBytes();
  if (slot.size() < physics + tail) return slot;
  std::vector<uint8_t> parts(slot.begin(), slot.begin() + static_cast<std::ptrdiff_t>(physics));
  std::fill_n(parts.begin() + static_cast<std::ptrdiff_t>(time), 16, 0);
  parts.insert(parts.end(), slot.end() - static_cast<std::ptrdiff_t>(tail), slot.end());
  return parts;
}

TEST_F(SampleSlot, ASaveOfTheSampleWorldStillLoadsAndItsFilesSaveAgainAsTheyWere) {
  g_PlayerData.money = 4321.5f;
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  std::map<std::string, std::vector<uint8_t>> first;
  for (const char* extension : kSlotFiles) first[extension] = ReadBytes(SlotFile(extension));
  ASSERT_TRUE(SaveMgr.LoadSave()) << Console.GetLine(0);
  EXPECT_EQ(g_PlayerData.money, 4321.5f);
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  const size_t title = Player.GetSaveSummary().size();
  for (const char* extension : kSlotFiles) {
    std::vector<uint8_t> again = ReadBytes(SlotFile(extension)), before = first[extension];
    if (std::strcmp(extension, "sav") == 0) {
      again = UnmovedParts(again, title);
      before = UnmovedParts(before, title);
    }
    EXPECT_EQ(again.size(), before.size()) << extension;
    EXPECT_TRUE(again == before) << extension << " differs after a load";
  }
}

namespace {

// The sample world worked on before its save: its trailer a crane truck
// (no sockets for its load slots: what lies in one stays where it was put).
class WorkedSlot : public SampleSlot {
 protected:
  void BeforeEntry() override {
    const fs::path script = game / "scripts/vehicles/sample_trailer.txt";
    game.Write("scripts/vehicles/sample_trailer.txt", testing_support::ReadHostFile(script.string()) + "HDS\n");
    testing_support::ReadSampleScripts();
  }
  // A building part that belongs to no marker; null when the world has none.
  static HOBJECT PartOutsideMarkers() {
    for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
      if (o.type == OBJ_MESH && o.pBuilding && !o.pBuildingPart && !o.hBuildingMarker && Materials.NeedsRepair(&o))
        return &o;
    return nullptr;
  }
  static std::vector<uint8_t> PlayerBlock() {
    SaveStream block;
    Player.Save(&block);
    return block.Bytes();
  }
  static std::vector<uint8_t> LastSections() {
    SaveStream sections;
    Materials.Save(&sections);
    Scaffold.Save(&sections);
    return sections.Bytes();
  }
};

}  // namespace

// Saved on foot with a part repaired outside any marker, a pile in a crane
// truck's load slot, a cut bush, a burning fire, a picked wild plant and a
// built scaffold, then loaded and saved again at once: the materials
// section, the scaffolds' block and the materials file come out as they
// were, and the player's block but for the re-placing the load requests
// and byte 32 of the status record, which a new game's first save leaves.
TEST_F(WorkedSlot, AWorkedWorldsMaterialsComeBackFromItsSaveAsTheyWere) {
  HOBJECT wall = PartOutsideMarkers();
  ASSERT_NE(wall, nullptr) << "the sample has a building part outside the markers";
  const std::string broken = wall->szFileName;
  g_Settings.ForceHit = 1;
  Materials.StartPartChange(wall, kNoMaterial);
  Engine.m_fFrameTime = 0.1f;
  for (int i = 0; i < 100 && Materials.m_bChangeActive; ++i) Materials.UpdateChange();
  g_Settings.ForceHit = 0;
  ASSERT_NE(broken, wall->szFileName) << "repaired";

  HOBJECT trailer = Engine.FindObject("Trailer1");
  HOBJECT pile = Engine.FindObject("barn_planks");
  ASSERT_TRUE(trailer && trailer->hTruck && trailer->hTruck->pDsc && trailer->hTruck->pDsc->HDS);
  ASSERT_NE(pile, nullptr);
  HTRUCK& crane = *trailer->hTruck;
  Physics.RemoveObjectBody(pile);
  crane.hCraneSlotObjects[3] = pile;
  crane.fCraneTurn = 0.3f;
  crane.fCraneReach = 0.6f;
  pile->nMaterialCount = 7;

  Materials.AddCutBush({12.0f, 0.0f, 34.0f});
  Fireplace.Light(Engine.FindObject("fireplace"));
  ASSERT_NE(Fireplace.GetObject(), nullptr);
  RunUntilGameFrame(70);  // the wild plants near the camera stand from frame 60
  HOBJECT plant = nullptr;
  for (uint32_t i = 0; i < WildPlants.m_dwCount && !plant; ++i) plant = WildPlants.m_hObjects[i];
  ASSERT_NE(plant, nullptr) << "a wild plant near the start";
  WildPlants.PickUp(plant);
  ASSERT_FALSE(Scaffold.m_Records.empty() || !Scaffold.m_Records[0].bUsed);
  Scaffold.m_pSelected = &Scaffold.m_Records[0];
  Scaffold.Build();
  Frame();
  ASSERT_TRUE(Scaffold.m_Records[0].bBuilt);
  ASSERT_EQ(crane.hCraneSlotObjects[3], pile) << "the load stays in its slot";

  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  const std::vector<uint8_t> sav = ReadBytes(SlotFile("sav")), mts = ReadBytes(SlotFile("mts"));
  const std::vector<uint8_t> sections = LastSections(), player = PlayerBlock();
  ASSERT_GT(sav.size(), sections.size());
  ASSERT_TRUE(std::equal(sections.begin(), sections.end(), sav.end() - static_cast<std::ptrdiff_t>(sections.size())))
      << "the slot file ends in the two sections";
  ASSERT_EQ(sections.size(), 1024u + 17 + 1 + 14) << "the values, the one part's record, a built scaffold's";

  ASSERT_TRUE(SaveMgr.LoadSave()) << Console.GetLine(0);
  trailer = Engine.FindObject("Trailer1");
  ASSERT_TRUE(trailer && trailer->hTruck);
  EXPECT_EQ(trailer->hTruck->hCraneSlotObjects[3], Engine.FindObject("barn_planks")) << "the pile back in slot 3";
  EXPECT_NE(Fireplace.GetObject(), nullptr) << "the fire burns on";
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  const std::vector<uint8_t> again = ReadBytes(SlotFile("sav"));
  ASSERT_GT(again.size(), sections.size());
  EXPECT_TRUE(std::equal(sections.begin(), sections.end(), again.end() - static_cast<std::ptrdiff_t>(sections.size())))
      << "the materials section and the scaffolds' block";
  EXPECT_TRUE(ReadBytes(SlotFile("mts")) == mts) << "the materials file";

  std::vector<uint8_t> playerAgain = PlayerBlock();
  ASSERT_EQ(playerAgain.size(), player.size());
  // Field 24, the re-placing request: after the skills, the seedling, the
  // drive flag and progress, the controlled object's name and 57 bytes more.
  const size_t replacing = 114 + std::strlen(Player.m_hObject ? Player.m_hObject->szName : "");
  const size_t statusByte32 = player.size() - 268 + 32;
  EXPECT_EQ(playerAgain[replacing], 1) << "the load asks for re-placing";
  for (size_t at : {replacing, statusByte32}) playerAgain[at] = player[at];
  EXPECT_TRUE(playerAgain == player) << "the player's block";
}
