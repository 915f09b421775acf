// The building files: a slot's written from markers whole and as parts and
// read back, a new game's reading of the world's file, the index of a file's
// records and the mending of a slot's file cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/building_file.h"
#include "tests/player/building_fixture.h"

namespace building_testing {
namespace {

// Three 32-bit numbers, as in {31, 32, 1}, make up an id.
constexpr size_t kPesel = 12;
// One part of a building saved as parts takes 449 bytes. The layout test counts back from the end
// of the file with this sum, so it must change together with the saved fields.
constexpr size_t kLivePart = 1 + kPesel + 32 + 256 + 12 + 12 + 116 + 4 + 4;

// Holds one merged building and one still in parts, so that a single save contains both kinds of
// record. The tests rely on the order in which the markers are made: far is slot 0, near is slot
// 1.
class BuildingFile : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    Mesh("prefabs\\barn\\plank.x", 1.0f);
    MarkerObject("far", {0, 0, 0}, 5.0f)->pesel = {11, 12, 13};
    MarkerObject("near", {100, 0, 0}, 5.0f)->pesel = {21, 22, 23};
    BuildingMgr.OnEnterWorld();
    for (int i = 0; i < 3; ++i) WorldPart("prefabs\\barn\\plank.x", {-2.0f + 2 * i, 0, 0}, Name("f", i).c_str());
    for (int i = 0; i < 2; ++i) {
      HOBJECT o = WorldPart("prefabs\\barn\\plank.x", {98.0f + 4 * i, 0, 0}, Name("n", i).c_str());
      o->pesel = {31, 32, static_cast<uint32_t>(i)};
    }
    BuildingMgr.Update();
    StartWorker();
    CameraAt({100, 0, 0});  // the far marker lies 100 off
    // The worker's pass decides on the switch and the Update after it finishes the change, so both
    // must run before the states are checked.
    BuildingMgr.MTUpdate();
    BuildingMgr.Update();
    ASSERT_EQ(far().iStatus.load(), kMarkerWhole);
    ASSERT_EQ(near().iStatus.load(), kMarkerParts);
    SaveSlot(3, "maps\\test.map");
    CopyLeft(Engine.m_szCurrentWorld, "maps\\test.map", sizeof Engine.m_szCurrentWorld - 1);
    os::CreateDirectory("maps");
  }
  static std::string Name(const char* prefix, int i) { return prefix + std::to_string(i); }
  static BuildingMarker& far() { return BuildingMgr.m_Markers[0]; }
  static BuildingMarker& near() { return BuildingMgr.m_Markers[1]; }
  // The file's bytes as the world's own building file.
  void AsWorldFile(const std::vector<uint8_t>& bytes) {
    auto s = SaveStream::Open("maps\\test.map.bld", "wb");
    WriteBytes(s.get(), bytes.data(), bytes.size());
  }
  void WriteSlotFile(const std::vector<uint8_t>& bytes) {
    auto s = SaveStream::Open(SlotBld(), "wb");
    WriteBytes(s.get(), bytes.data(), bytes.size());
  }
};

TEST_F(BuildingFile, WholeAndPartBuildingsSaveAsABlockZeroRecordThenABlockOneRecord) {
  ASSERT_TRUE(BuildingMgr.Save());
  const std::vector<uint8_t> bytes = FileBytes(SlotBld());
  // The near marker's record: lead byte, 12-byte id, two parts of 449 and the zero ending them,
  // 912 bytes.
  const size_t block1 = 1 + kPesel + 2 * kLivePart + 1;
  // Keeps end0 from wrapping round, since 915 is taken from an unsigned size.
  ASSERT_GT(bytes.size(), block1 + 3);
  EXPECT_EQ(bytes[0], 1) << "a block-0 record leads";
  EXPECT_EQ(bytes[1], 11) << "the far marker's id";
  const size_t end0 = bytes.size() - 1 - block1 - 2;
  EXPECT_EQ(bytes[end0], 0) << "end of block 0";
  EXPECT_EQ(bytes[end0 + 1], 1) << "block 1 follows";
  EXPECT_EQ(bytes[end0 + 2], 1) << "the near marker's record";
  EXPECT_EQ(bytes[end0 + 3], 21);
  EXPECT_EQ(bytes[bytes.size() - 2], 0) << "end of its parts";
  EXPECT_EQ(bytes.back(), 0) << "end of block 1";
  EXPECT_FALSE(BuildingMgr.m_bStop);

  std::vector<BldIndexEntry> entries;
  // The index keeps the file's order, far with three parts and then near with two. The expected
  // block value is 1 for the whole building and 0 for the one in parts, so it does not give the
  // block's place in the file.
  ASSERT_EQ(EnumBld(SlotBld().c_str(), &entries), 2u);
  EXPECT_EQ(entries[0].block, 1);
  EXPECT_EQ(entries[0].parts, 3);
  EXPECT_EQ(entries[1].block, 0);
  EXPECT_EQ(entries[1].parts, 2);
  EXPECT_TRUE(entries[0].complete && entries[1].complete);
  // The end is the offset just after the record, which leaves the zero closing block 1.
  EXPECT_EQ(entries[1].end, bytes.size() - 1);
}

TEST_F(BuildingFile, ASavedGameReadsBothBlocksBackAndANewGameIgnoresBlockOne) {
  ASSERT_TRUE(BuildingMgr.Save());
  AsWorldFile(FileBytes(SlotBld()));
  BuildingMgr.RecreateAll(far());
  // Moving from 102 to 103 stays inside the near marker and shows later whether Load kept this
  // part or made it anew.
  Engine.SetObjectPosition(Engine.FindObject("n1"), {103, 0, 0}, false);
  BuildingMgr.Update();
  ASSERT_EQ(far().iStatus.load(), kMarkerParts);

  SaveMgr.m_bFromSave = false;
  BuildingMgr.Load();
  EXPECT_EQ(far().iStatus.load(), kMarkerWhole) << "block 0 makes it whole at once";
  EXPECT_EQ(Engine.FindObject("f1"), nullptr);
  EXPECT_NE(far().hDisplay->flags & FLAG_VISIBLE, 0u);
  EXPECT_EQ(Engine.FindObject("n1")->position.x, 103.0f) << "a new game keeps the world's parts";

  // Without this the whole state left by the first Load would already satisfy the next check.
  BuildingMgr.RecreateAll(far());
  SaveMgr.m_bFromSave = true;
  BuildingMgr.Load();
  EXPECT_EQ(far().iStatus.load(), kMarkerWhole);
  HOBJECT n1 = Engine.FindObject("n1");
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->position.x, 102.0f) << "the saved part, made anew";
  EXPECT_EQ(n1->pesel, (Pesel{31, 32, 1}));
  ASSERT_NE(n1->pBuildingPart, nullptr);
  EXPECT_EQ(n1->pBuildingPart->pMarker, &near());
  SaveMgr.m_bFromSave = false;
}

TEST_F(BuildingFile, ASlotFileCutInsideABlockZeroRecordIsMendedFromTheWorldsFile) {
  ASSERT_TRUE(BuildingMgr.Save());
  const std::vector<uint8_t> whole = FileBytes(SlotBld());
  AsWorldFile(whole);
  // Cut inside the far marker's record: the near marker is missing.
  WriteSlotFile(std::vector<uint8_t>(whole.begin(), whole.begin() + 40));
  // Forty bytes hold the lead byte, the id and 27 bytes of the first part, so the far record names
  // its marker but cannot be finished.
  EXPECT_EQ(BuildingMgr.CheckSaveIntegrity(), 2);
  EXPECT_TRUE(Logged("  building not read correctly: 0"));
  EXPECT_TRUE(Logged("**** Saved buildings: 1")) << "the world's record of the missing one; the cut one is dropped";
  std::vector<BldIndexEntry> entries;
  ASSERT_EQ(EnumBld(SlotBld().c_str(), &entries), 1u) << "the mended file parses";
  EXPECT_TRUE(entries[0].complete);
  EXPECT_EQ(entries[0].marker, (Pesel{21, 22, 23}));
  EXPECT_EQ(entries[0].block, 0);
  EXPECT_FALSE(os::FileExists("user\\save\\save3.tmp"));
}

TEST_F(BuildingFile, ARecordWhoseStringOverrunsItsFieldEndsTheReading) {
  ASSERT_TRUE(BuildingMgr.Save());
  std::vector<uint8_t> bytes = FileBytes(SlotBld());
  // The first stored part's mesh length, just after "01 id 01".
  bytes[1 + kPesel + 1] = 0x00;
  // The length is stored low byte first, so 00 10 reads as 0x1000.
  bytes[1 + kPesel + 2] = 0x10;  // 4096 characters
  AsWorldFile(bytes);
  BuildingMgr.RecreateAll(far());
  SaveMgr.m_bFromSave = false;
  BuildingMgr.Load();
  EXPECT_EQ(far().iStatus.load(), kMarkerParts) << "the record is dropped";
  EXPECT_NE(Engine.FindObject("f1"), nullptr);
  std::vector<BldIndexEntry> entries;
  // The near record behind the bad length is not reached, so the index holds the broken record
  // alone.
  EXPECT_EQ(EnumBld("maps\\test.map.bld", &entries), 1u);
  EXPECT_FALSE(entries[0].complete);
}

TEST_F(BuildingFile, AMissingFileLeavesTheBuildingsAsPlaced) {
  SaveMgr.m_bFromSave = false;
  BuildingMgr.Load();
  EXPECT_TRUE(Logged("FAILED to load CBuildingMgr file maps\\test.map.bld"));
  // This state comes from the worker pass in SetUp, not from a file.
  EXPECT_EQ(far().iStatus.load(), kMarkerWhole);
}

TEST_F(BuildingFile, TheResetOfABuildingTakesTheWorldsParts) {
  ASSERT_TRUE(BuildingMgr.Save());
  AsWorldFile(FileBytes(SlotBld()));
  HOBJECT n0 = Engine.FindObject("n0");
  Engine.SetObjectPosition(n0, {101, 1, 0}, false);
  BuildingMgr.m_pWBuildingMarker = &near();
  BuildingMgr.ResetCurrentBuilding();
  EXPECT_TRUE(Logged("Marker found in block 1"));
  HOBJECT made = Engine.FindObject("n0");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->position.x, 98.0f);
  EXPECT_EQ(near().nParts, 2u);
  BuildingMgr.m_pWBuildingMarker = &far();
  // The far building is merged, and the reset refuses it because it works on a building in parts.
  BuildingMgr.ResetCurrentBuilding();
  EXPECT_TRUE(Logged("!m_pWBuildingMarker iStatus NOT NULL, actually iStatus == 1"));
}

}  // namespace
}  // namespace building_testing
