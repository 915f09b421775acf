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
#include "player/player.h"
#include "tests/engine/sample_game_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/terrain.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 30;
constexpr uint32_t kSeed = 20260060;
const char* const kSlotFiles[] = {"sav", "inv", "trn", "fld", "sks"};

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
    EnterSampleWorld(50);
    ASSERT_GT(Terrain.m_dwTerrainPhysics, 0u);
    ASSERT_GT(FieldMgr.m_dwFields, 0u);
    ASSERT_GT(FieldMgr.m_Fields[0].dwPlants, 0u);
    ASSERT_GT(PGrsMgr.m_dwCutDays, 0u);
  }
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
  // a deformation byte in the terrain, a cut day in the grass.
  void Mark(uint32_t save) const {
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
            {"sks", PGrsMgr.m_pCutDays[quietCell].load() - 1u}};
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

// The parts of a slot file that a save right after its load writes again
// as they were: the header without its save time, the game frame's block,
// and the tail (mouse, time speed, lighting). The blocks between take
// frames to form again after a load (the vehicles' couplings, the
// greenhouses' planters from frame 30): their round trips are their
// owners' tests.
std::vector<uint8_t> UnmovedParts(const std::vector<uint8_t>& slot, size_t title) {
  const size_t time = 34 + title, physics = 327 + title, tail = 87;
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
