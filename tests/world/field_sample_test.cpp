// The sample map's fields (game/maps/map1.fld from tools/make-sample-fields)
// under the real frames: three fields with their markers, the player's two
// spared by the new year, the neighbour's sown with wheat and growing, the
// farm yard and its road outside every field, and a save's field file in the
// slot's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/frame/update_threads.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "engine/worker_handles.h"
#include "platform/os/thread.h"
#include "tests/engine/game_frame_fixture.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

class SampleMapFields : public GameFrame {
 protected:
  // The sample folders are copied into the test's own game folder, so the saves and logs of a run
  // do not touch the source tree. TILLHOLM_SOURCE_DIR must be set, since no path can be built from
  // the null that getenv gives for a missing variable.
  void SetUp() override {
    GameFrame::SetUp();
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : {"maps", "prefabs"})
      fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // This has to come before the first frame is run, as the tests only run frames and never enter
    // the world themselves.
    Engine.SetWorldToStart("maps\\map1.map");
  }
  std::string Log() const { return game.Read("!ConsoleLog.txt"); }
};

}  // namespace

TEST_F(SampleMapFields, AreThreeFieldsWithMarkersAndNothingMissing) {
  RunUntilGameFrame(2);
  ASSERT_EQ(FieldMgr.m_dwFields, 3u);
  const char* names[] = {"home_field", "neighbour_field", "meadow"};
  const uint8_t owned[] = {1, 0, 1};
  // One hectare is 10000 square metres, so these are 2500, 2500 and 480.
  const float hectares[] = {0.25f, 0.25f, 0.048f};
  for (uint32_t f = 0; f < 3; ++f) {
    EXPECT_STREQ(FieldMgr.m_Fields[f].szName, names[f]);
    EXPECT_EQ(FieldMgr.m_Fields[f].bOwned, owned[f]) << names[f];
    ASSERT_NE(FieldMgr.m_FieldInfo[f].hMarker, nullptr) << names[f];
    EXPECT_STREQ(FieldMgr.m_FieldInfo[f].hMarker->szName, names[f]);
    EXPECT_FLOAT_EQ(FieldMgr.m_FieldInfo[f].fHectares, hectares[f]) << names[f];
  }
  // A share of exactly 1 means that every plant counted has the state, not just most of them.
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].fPloughed, 1.0f);
  EXPECT_EQ(FieldMgr.m_FieldInfo[1].afCrop[0], 1.0f) << "wheat";
  EXPECT_EQ(FieldMgr.m_FieldInfo[2].afCrop[7], 1.0f) << "the perennial grass";
  EXPECT_EQ(Log().find("No field file!"), std::string::npos);
  EXPECT_EQ(Log().find("NO dwPlants!"), std::string::npos);
  uint32_t field = 0;
  for (const math::Float3& p : {math::Float3{0, 0, 0}, {10, 0, -25}, {0, 0, 120}, {-14, 0, 6}})
    EXPECT_FALSE(FieldMgr.FindFieldAt(p, &field)) << "the yard and its road: " << p.x << ", " << p.z;
}

TEST_F(SampleMapFields, TheNeighboursWheatGrowsAndOnlyItIsReplantedAtTheNewYear) {
  RunUntilGameFrame(40);  // the field worker's first frame
  // Set only after the frames have run, so the day given to the tick below is 40.
  Env.m_dwDayOfYear = 40;
  // The field worker exists by now; holding its mutex keeps it from ticking while the test runs a
  // tick on this thread.
  os::WaitForSingleObject(g_hFUpdateMutex, os::INFINITE_WAIT);
  FieldMgr.ThreadUpdate();
  EXPECT_EQ(Stage(PlantFlags(FieldMgr.m_Fields[1].pPlants[0])), 2u) << "wheat at day 40";
  os::ReleaseMutex(g_hFUpdateMutex);
  FieldMgr.ReplantForeignFields();
  // Fields 0 and 2 are owned, so one queue entry, for field 1, is all the new year may add.
  ASSERT_EQ(FieldMgr.m_dwWorkQueue, 1u);
  EXPECT_EQ(FieldMgr.m_WorkQueue[0].field, 1u);
}

TEST_F(SampleMapFields, ASaveWritesTheThreeFieldsToTheSlotsFieldFile) {
  // The folder must exist before the save, as the slot's files are opened inside it.
  std::filesystem::create_directories(game / "user/save");  // the per-user folder WinMain would make
  g_UserFolder = "user";
  RunUntilGameFrame(40);  // the field worker's first frame
  SaveMgr.Save();
  // Save only marks the save as pending; the frames that follow carry it out.
  ASSERT_TRUE(SaveMgr.m_bSavePending);
  // The limit of 1000 frames turns a save that never ends into a failed check instead of a hanging
  // test.
  for (int guard = 0; SaveMgr.m_bSavePending && guard < 1000; ++guard) Frame();
  ASSERT_FALSE(SaveMgr.m_bSavePending);
  const std::string path = g_UserFolder + "\\save\\save" + std::to_string(SaveMgr.m_nCurrentSlot) + ".fld";
  std::unique_ptr<SaveStream> file = SaveStream::Open(path, "rb");
  ASSERT_NE(file, nullptr) << path;
  int32_t version = 0, fields = 0;
  // The file opens with the version and then the number of fields, so the two reads must keep this
  // order.
  ReadInt(file.get(), &version);
  ReadInt(file.get(), &fields);
  EXPECT_EQ(version, 12);
  EXPECT_EQ(fields, 3);
  EXPECT_EQ(Log().find("FAILED to write field file"), std::string::npos);
}
