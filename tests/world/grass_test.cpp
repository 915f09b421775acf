// Vegetation: the plant descriptions of "scripts\plants.txt", the crop and
// grass definitions and their template objects, the prefab of one field
// plant, the grass file and its faults, the worker's tables and their
// take-over, the rebuild schedule, the cut-grass states and file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/orientation.h"
#include "engine/core/save_stream.h"
#include "engine/save_mgr.h"
#include "platform/gpu/record.h"
#include "tests/world/vegetation_fixture.h"
#include "world/field_mgr.h"

namespace {

using vegetation_testing::Grass;
using vegetation_testing::kTuft;
using vegetation_testing::kWorld;
using vegetation_testing::PgrFile;
using vegetation_testing::Vegetation;

// --- plant descriptions ---

TEST_F(Vegetation, PlantValuesAreClampedToTheirRanges) {
  Plants(
      "LOD2 meshes\\early.x\n"
      "plant Tuft\n"
      "random_rotation 5\nrandom_position 12\nmove -3\nrandom_height 4\n"
      "LOD meshes\\a.x\nLOD1 meshes\\b.x\n"
      "plant Bush\n"
      "random_rotation -7\nrotate_lod_to_camera\n");
  // The count includes the default entry at index 0, so two plants give 3, with Tuft at index 1
  // and Bush at 2.
  ASSERT_EQ(PlantDsc.m_dwCount, 3u);
  const PlDsc& tuft = PlantDsc.m_Dsc[1];
  // Each script value lies outside its range and must come back at the nearest limit: rotation 5
  // becomes 1 and, for Bush, -7 becomes -1; position 12 becomes 10, move -3 becomes 0, height 4
  // becomes 1.
  EXPECT_EQ(tuft.nRandomRotation, 1);
  EXPECT_FLOAT_EQ(tuft.fRandomPosition, 10.0f);
  EXPECT_FLOAT_EQ(tuft.fMove, 0.0f);
  EXPECT_FLOAT_EQ(tuft.fRandomHeight, 1.0f);
  EXPECT_STREQ(tuft.szLOD1, "meshes\\b.x");  // LOD and LOD1 are one field; the later wins
  EXPECT_STREQ(tuft.szLOD2, "");             // the line before any plant changed nothing
  EXPECT_EQ(PlantDsc.m_Dsc[2].nRandomRotation, -1);
  EXPECT_TRUE(PlantDsc.m_Dsc[2].bRotateLODToCamera);
  EXPECT_STREQ(PlantDsc.m_Dsc[0].szName, "");
}

// FindPlDsc returns a pointer into the table itself and not null for a miss: unknown, empty and
// null names all get entry 0, so callers can read the result without a check.
TEST_F(Vegetation, LookupsIgnoreCaseAndUnknownNamesGetTheDefault) {
  Plants("plant Meshes\\Tuft.x\nrandom_position 3\n");
  EXPECT_EQ(PlantDsc.FindPlDsc("meshes\\TUFT.X"), &PlantDsc.m_Dsc[1]);
  for (const char* name : {"meshes\\other.x", "", static_cast<const char*>(nullptr)}) {
    const PlDsc* dsc = PlantDsc.FindPlDsc(name);
    EXPECT_EQ(dsc, &PlantDsc.m_Dsc[0]);
    EXPECT_EQ(dsc->nRandomRotation, 1);
    EXPECT_FLOAT_EQ(dsc->fRandomPosition, 2.0f);
    EXPECT_FLOAT_EQ(dsc->fRandomHeight, 0.0f);
    EXPECT_STREQ(dsc->szLOD1, "");
  }
}

// The default takes entry 0, so plants p0 to p253 fill entries 1 to 254 and the count stops at
// 255. The other 46 plants are dropped with a single log line, not one each.
TEST_F(Vegetation, AFullTableKeepsTheFirst254AndSaysSoOnce) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "plant p" + std::to_string(i) + "\n";
  Plants(text);
  EXPECT_EQ(PlantDsc.m_dwCount, 255u);
  EXPECT_STREQ(PlantDsc.m_Dsc[254].szName, "p253");
  EXPECT_EQ(CountLogged("MAX_PLANT_DSC EXCEEDED!"), 1);
}

// With the container gone the script can't be opened. The read must fail before it resets
// anything, so the default and "kept" still make 2 entries.
TEST_F(Vegetation, AMissingPlantScriptKeepsTheTable) {
  Plants("plant kept\n");
  EFileMgr::DeleteContainer("GameData");
  PlantDsc.ReadPlDsc();
  EXPECT_EQ(CountLogged("FAILED to ReadPlDsc"), 1);
  EXPECT_EQ(PlantDsc.m_dwCount, 2u);
}

TEST_F(Vegetation, LodObjectsLiveWhileTheWorldDoesAndALeaveAfterTheEngineEmptiedLeavesOthersAlone) {
  Plants(std::string("plant a\nLOD ") + kTuft + "\nplant b\n");
  PlantDsc.OnEnterWorld();
  HOBJECT lod = PlantDsc.m_Dsc[1].hLOD1;
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(PlantDsc.m_Dsc[2].hLOD1, nullptr);
  EXPECT_EQ(Engine.GetObjectFlags(lod) & 128u, 128u);
  // The engine deletes every object first; the slot goes to another object.
  Engine.DeleteObject(lod);
  const math::Float3 at{1, 2, 3};
  // The new object takes the slot just freed, so the handle still held in the plant table now
  // names somebody else's object.
  HOBJECT other = Engine.CreateObject(OBJ_MESH, "meshes\\wheat.x", 13, 0, &at, nullptr, nullptr);
  // The test rests on this reuse: were the slot a different one, a leave that deleted through its
  // old handle would go unnoticed below.
  ASSERT_EQ(other, lod);
  PlantDsc.OnLeaveWorld();
  EXPECT_TRUE(other->bUsed);
  EXPECT_EQ(PlantDsc.m_Dsc[1].hLOD1, nullptr);
  Engine.DeleteObject(other);
}

// --- crop and grass definitions ---

TEST_F(Vegetation, ANinthPrefabOfOneCropIsIgnoredAndOutOfRangeCropsGoToTen) {
  // A prefab line ahead of any crop line belongs to crop 0, which is why meshes\early.x is looked
  // for in group 3 of that crop.
  std::string text = "prefab3 meshes\\early.x\ncrop 2\n";
  for (int i = 0; i < 9; ++i) text += "prefab0 meshes\\w" + std::to_string(i) + ".x\n";
  // Both 15 and -1 are out of range and land in the same entry, 10. The two lines use different
  // groups, prefab1 in group 1 and prefab_cut in group 4, so each can be counted by itself.
  text += "crop 15\nprefab1 meshes\\high.x\ncrop -1\nprefab_cut meshes\\low.x\n";
  Crops(text);
  EXPECT_EQ(PGrsMgr.m_Crops[0].groups[3].dwCount, 1u);
  const CropPrefabGroup& wheat = PGrsMgr.m_Crops[2].groups[0];
  // Nine names were offered, w0 to w8. The group holds eight, so w7 is the last at index 7 and w8
  // is dropped.
  EXPECT_EQ(wheat.dwCount, 8u);
  EXPECT_STREQ(wheat.szNames[7], "meshes\\w7.x");
  EXPECT_EQ(PGrsMgr.m_Crops[10].groups[1].dwCount, 1u);
  EXPECT_EQ(PGrsMgr.m_Crops[10].groups[4].dwCount, 1u);
}

TEST_F(Vegetation, GrassPrefabsShareObjectsByNameAndStarsKeepTheirPlace) {
  GameData("scripts\\grass_other.txt", "world maps\\other.map\ntexture x.dds\nprefab meshes\\wheat.x\n");
  GameData("scripts\\grass_meadow.txt", std::string("prefab meshes\\before.x\n world  ") + kWorld +
                                            "  \ntexture a.dds\nprefab " + kTuft +
                                            "\nprefab *\nprefab MESHES\\TUFT.X\ntexture b.dds\nprefab meshes\\wheat.x\n");
  // The grass file is written before Enter, because entering the world is what reads it.
  WritePgr(Meadow());
  Enter();
  EXPECT_STREQ(PGrsMgr.m_szGrassDefsFile, "scripts\\grass_meadow.txt");
  // The list is tuft, star, tuft again, wheat. The prefab line above the first texture line
  // belongs to no definition and isn't counted.
  ASSERT_EQ(PGrsMgr.m_dwPrefabs, 4u);
  ASSERT_EQ(PGrsMgr.m_dwDefs, 2u);
  EXPECT_EQ(PGrsMgr.m_Defs[1].dwFirstPrefab, 3u);
  // A star takes up an index without naming a mesh, so the prefabs after it keep the numbers that
  // the grass file's kinds refer to.
  EXPECT_EQ(PGrsMgr.m_Prefabs[1].dwSlot, kNoPrefabSlot);
  // The second tuft differs from the first only in case, so its slot points back to index 0, where
  // the shared object is kept. Its own object entry stays null, which leaves one owner to delete
  // the object.
  EXPECT_EQ(PGrsMgr.m_Prefabs[2].dwSlot, 0u);
  EXPECT_EQ(PGrsMgr.m_hPrefabObjects[2], nullptr);
  ASSERT_NE(PGrsMgr.m_hPrefabObjects[0], nullptr);
  EXPECT_TRUE(PGrsMgr.m_hPrefabObjects[0]->bInstanceFlag);
  EXPECT_EQ(PGrsMgr.m_Prefabs[3].dwSlot, 3u);
}

// Every definition of the world's script counts, those before its "world"
// line too, and the script is closed once read.
TEST_F(Vegetation, TheWorldsScriptIsReadWhole) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t defs, prefabs;
    const char* firstTexture;
  } cases[] = {
      {"the world line first", std::string("world ") + kWorld + "\ntexture a.dds\nprefab " + kTuft + "\nprefab *\n", 1,
       2, "a.dds"},
      {"a definition before it",
       std::string("texture early.dds\nprefab meshes\\wheat.x\nworld ") + kWorld + "\ntexture a.dds\nprefab " + kTuft +
           "\n",
       2, 2, "early.dds"},
      {"the world line twice",
       std::string("world ") + kWorld + "\ntexture a.dds\nworld " + kWorld + "\nprefab " + kTuft + "\n", 1, 1, "a.dds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameData("scripts\\grass_meadow.txt", c.text);
    Enter();
    EXPECT_EQ(PGrsMgr.m_dwDefs, c.defs);
    EXPECT_EQ(PGrsMgr.m_dwPrefabs, c.prefabs);
    EXPECT_STREQ(PGrsMgr.m_Defs[0].szTexture, c.firstTexture);
    // The last definition's first prefab plus its count must reach the end of the list, so no
    // prefab is left outside the definitions.
    EXPECT_EQ(PGrsMgr.m_Defs[c.defs - 1].dwFirstPrefab + PGrsMgr.m_Defs[c.defs - 1].dwPrefabs, c.prefabs);
    // Opening the script again shows whether the world's read closed it: a file left open would
    // make this call log the error counted below.
    ASSERT_TRUE(FileMgr.OpenTextFile("GameData", "scripts\\grass_meadow.txt"));
    FileMgr.CloseTextFile();
    EXPECT_EQ(CountLogged("ERROR: previous file still open for text read!"), 0);
    // Each case enters the world afresh, so it has to leave it again before the next script is
    // written and read.
    PGrsMgr.OnLeaveWorld();
  }
}

TEST_F(Vegetation, APlantPrefabNeedsAGrowingUnharvestedCrop) {
  Crops("crop 1\nprefab0 meshes\\wheat.x\nprefab_cut meshes\\stubble.x\n");
  GrassDefs(1);
  WritePgr(Meadow());
  Enter();
  PlantRec plant;
  // The crop code is the crop's index plus one: code 2 selects m_Crops[1], the "crop 1" of the
  // script.
  plant.dwFlags = PF_IN_FIELD | PF_ARABLE | WithStage(WithCropCode(0, 2), 1);
  char name[256] = {};
  math::Float3 at{10.25f, 3.0f, 20.5f};
  Orientation orientation;
  ASSERT_TRUE(PGrsMgr.GetPlantPrefab(&plant, name, &at, &orientation));
  EXPECT_STREQ(name, PGrsMgr.m_Crops[1].groups[0].hObjects[0]->szFileName);
  EXPECT_FLOAT_EQ(at.y, 3.0f);
  EXPECT_LT(std::fabs(at.x - 10.25f), 2.0f);  // within the default random position
  EXPECT_LT(std::fabs(at.z - 20.5f), 2.0f);

  // From here each call breaks one condition: first the harvested flag, then stage 0, then no
  // plant at all. The flags are rebuilt for the second so that the harvested bit is gone and only
  // the stage can cause the refusal.
  plant.dwFlags |= PF_HARVESTED;
  EXPECT_FALSE(PGrsMgr.GetPlantPrefab(&plant, name, &at, &orientation));
  plant.dwFlags = PF_IN_FIELD | PF_ARABLE | WithStage(WithCropCode(0, 2), 0);
  EXPECT_FALSE(PGrsMgr.GetPlantPrefab(&plant, name, &at, &orientation));
  EXPECT_FALSE(PGrsMgr.GetPlantPrefab(nullptr, name, &at, &orientation));
}

// --- the grass file ---

TEST_F(Vegetation, NineHundredInstancesFillTwoTablesAndTheTakeOverUploadsBothWhole) {
  GrassDefs(1);
  WritePgr(Meadow());
  Enter();
  Rebuild();
  ASSERT_TRUE(PGrsMgr.TablesReady());
  // The meadow has 30 x 30 = 900 records and a table holds 800 instances, so the first fills up
  // and 100 go to the second.
  EXPECT_EQ(PGrsMgr.m_pTables[0].dwWorkerCount, 800u);
  EXPECT_EQ(PGrsMgr.m_pTables[1].dwWorkerCount, 100u);
  EXPECT_EQ(UsedTables(), 2u);

  // The record's counter may already include earlier uploads, so the difference is tested: one
  // update for each used table.
  const uint32_t updates = gpu::GetRecord().frame.updates;
  PGrsMgr.CheckIfRebuild();
  EXPECT_EQ(gpu::GetRecord().frame.updates - updates, 2u);
  // The take-over clears the ready flag, which marks the worker's tables as used up until the next
  // build sets it again.
  EXPECT_FALSE(PGrsMgr.TablesReady());
  EXPECT_EQ(PGrsMgr.m_pTables[1].dwRenderCount, 100u);
  // 64000 bytes are 800 entries of 80. The second table has only 100 instances, but its buffer
  // must match the entries over the full length, the unused tail too.
  const std::vector<uint8_t> bytes = ReadBuffer(PGrsMgr.m_pTables[1].pBuffer, 64000);
  ASSERT_EQ(bytes.size(), 64000u);
  EXPECT_EQ(std::memcmp(bytes.data(), PGrsMgr.m_pTables[1].entries, 64000), 0);

  const gpu::FrameRecord& frame = DrawFrame([](gpu::DeviceContext* c) { PGrsMgr.Render(c); });
  const auto draws = Draws(frame, "EPGrsMgr::Render");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->instances, 800u);
  EXPECT_EQ(draws[1]->instances, 100u);
}

TEST_F(Vegetation, AMeshWhoseTableFillsAfterAnotherMeshStartedGetsTheNextFreeTable) {
  GameData("scripts\\grass_meadow.txt", std::string("world ") + kWorld +
                                             "\ntexture grass.dds\nprefab meshes\\tuft.x\nprefab meshes\\wheat.x\n");
  PgrFile file = Meadow();
  // A kind is the prefab's index plus one, so these fifty records are wheat and the tufts stand on
  // both sides of them: 800 before, 50 after.
  for (size_t i = 800; i < 850; ++i) file.records[i].kind = 2;
  WritePgr(file);
  Enter();
  Rebuild();
  const HOBJECT tuft = PGrsMgr.m_hPrefabObjects[0], wheat = PGrsMgr.m_hPrefabObjects[1];
  ASSERT_TRUE(tuft && wheat && tuft != wheat);
  // Tuft fills table 0 with exactly 800, then wheat claims table 1. The last 50 tufts can't
  // continue in table 1, which belongs to another mesh, so they open table 2.
  const std::pair<HOBJECT, uint32_t> expected[] = {{tuft, 800}, {wheat, 50}, {tuft, 50}};
  for (size_t t = 0; t < std::size(expected); ++t) {
    EXPECT_EQ(PGrsMgr.m_pTables[t].hWorkerMesh, expected[t].first) << t;
    EXPECT_EQ(PGrsMgr.m_pTables[t].dwWorkerCount, expected[t].second) << t;
  }
  EXPECT_EQ(UsedTables(), 3u);

  // The next build starts from empty tables: wheat alone takes the first.
  for (PgrRecord& r : file.records) r.kind = 2;
  WritePgr(file);
  // The old records are released before the changed file is read in their place; the world isn't
  // left, so the tables still hold the previous build when the next one starts.
  PGrsMgr.ClearPgr();
  PGrsMgr.ReadPgr();
  Rebuild();
  EXPECT_EQ(PGrsMgr.m_pTables[0].hWorkerMesh, wheat);
  EXPECT_EQ(PGrsMgr.m_pTables[1].hWorkerMesh, wheat);
  EXPECT_EQ(PGrsMgr.m_pTables[1].dwWorkerCount, 100u);
  // The earlier build left tuft in the third table. A null mesh here shows that the new build
  // cleared tables it didn't need.
  EXPECT_EQ(PGrsMgr.m_pTables[2].hWorkerMesh, nullptr);
}

TEST_F(Vegetation, ACameraMoveOfLessThanAUnitRebuildsNothing) {
  GrassDefs(1);
  WritePgr(Meadow());
  Enter();
  Rebuild();
  // The flag is lowered by hand so that it can only be up again if a tick really built.
  PGrsMgr.m_bReady = false;
  Camera.PublishPosition({15.9f, Camera.m_vPosition.y, Camera.m_vPosition.z});
  PGrsMgr.ThreadUpdate();
  EXPECT_FALSE(PGrsMgr.TablesReady());
  // This step is only 0.1 from the last one and still rebuilds, so the distance is measured from
  // where the last build was made, not from the last published position.
  Camera.PublishPosition({16.0f, Camera.m_vPosition.y, Camera.m_vPosition.z});
  PGrsMgr.ThreadUpdate();
  EXPECT_TRUE(PGrsMgr.TablesReady());
}

TEST_F(Vegetation, TheFirstThirtyWorldFramesBuildNothingAndTheNextThirtyAlwaysRebuild) {
  GrassDefs(1);
  WritePgr(Meadow());
  Enter();
  // Frame 30 is still within the quiet period: no build may start, even though the records are
  // loaded.
  MainGame.m_nFrame = 30;
  PGrsMgr.ThreadUpdate();
  EXPECT_FALSE(PGrsMgr.TablesReady());
  MainGame.m_nFrame = 45;
  // The camera stands still between the two ticks, so the second build can only come from the
  // frame number.
  for (int tick = 0; tick < 2; ++tick) {
    PGrsMgr.ThreadUpdate();
    EXPECT_TRUE(PGrsMgr.TablesReady()) << tick;
    PGrsMgr.m_bReady = false;
  }
}

// One grass file and what must be left of it after reading. The file's bytes are shortened by cut;
// records is the number that must survive.
struct PgrFault {
  const char* name;
  PgrFile file;
  size_t cut;  // bytes taken off the end
  const char* logged;
  uint32_t records;
};

class GrassFileFaults : public Vegetation, public testing::WithParamInterface<PgrFault> {};

TEST_P(GrassFileFaults, KeepOnlyWhatTheFileHolds) {
  const PgrFault& c = GetParam();
  GrassDefs(1);
  const std::string bytes = c.file.Bytes();
  game.Write("maps/meadow.map.pgr", bytes.substr(0, bytes.size() - c.cut));
  Enter();
  if (c.logged[0]) {
    EXPECT_EQ(CountLogged(c.logged), 1);
  }
  // The header's count is corrected to the records in use, and the cut-day table gets the same
  // length, so an index valid for one is valid for the other.
  EXPECT_EQ(PGrsMgr.m_Header.dwRecords, c.records);
  EXPECT_EQ(PGrsMgr.m_dwCutDays, c.records);
  EXPECT_EQ(PGrsMgr.m_bGrassFileRead, c.logged[0] == 0);
}

// The header claims a million records but ten follow. Uncut, ten are kept; with 8 bytes off the
// end the tenth is only half there and nine remain. Taking 10 * 16 + 20 bytes removes all records
// and the header's last 20 bytes, so the file is refused.
PgrFile OverCounted() {
  PgrFile file;
  file.records.assign(10, Grass(1));
  file.count = 1000000;
  return file;
}
PgrFile WrongVersion() {
  PgrFile file;
  file.version = 3;
  return file;
}

INSTANTIATE_TEST_SUITE_P(Vegetation, GrassFileFaults,
                         testing::Values(PgrFault{"OverCounted", OverCounted(), 0, "", 10},
                                         PgrFault{"CutInARecord", OverCounted(), 8, "", 9},
                                         PgrFault{"ShortHeader", OverCounted(), 10 * 16 + 20,
                                                  "INVALID PGrsMgr file version", 0},
                                         PgrFault{"WrongVersion", WrongVersion(), 0, "INVALID PGrsMgr file version",
                                                  0}),
                         [](const auto& param) { return std::string(param.param.name); });

// Every field of a record, the height's raw bits among them, as the file
// lays them out.
PgrRecord Marked(uint8_t n) {
  // Each field gets its own value from n, so a swapped or shifted field shows. For n = 5: fHeight
  // -7.5, unused5[2] 0xA5, offset 0x85, height -5 and unused13[0] 0xF5. Negative and high values
  // also catch a wrong sign.
  PgrRecord r;
  r.fHeight = -1.5f * n;
  r.kind = n;
  r.unused5[2] = static_cast<uint8_t>(0xA0 + n);
  r.offset = static_cast<uint8_t>(0x80 | n);
  r.height = static_cast<int8_t>(-n);
  r.rgb[0] = 1, r.rgb[1] = n, r.rgb[2] = 255;
  r.unused13[0] = static_cast<uint8_t>(0xF0 + n);
  return r;
}

// Comparing raw bytes takes in the unused fields and tells 0.0 from -0.0, which a float comparison
// would not.
bool SameBytes(const PgrRecord& a, const PgrRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(Vegetation, RecordsAreReadAsTheFileHoldsThem) {
  GrassDefs(1);
  PgrFile file;
  for (uint8_t n = 1; n <= 5; ++n) file.records.push_back(Marked(n));
  WritePgr(file);
  Enter();
  ASSERT_EQ(PGrsMgr.m_Header.dwRecords, 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(SameBytes(PGrsMgr.m_pRecords[i], file.records[i])) << i;
}

// A stream that ends before the records it was asked for, as a file cut
// after its size was taken: each record reads as its height (4 bytes) and
// then the rest (12 bytes), and a read that runs short zeroes its part.
TEST(GrassRecords, AStreamCutShortZeroesWhatItNoLongerHolds) {
  struct Case {
    const char* name;
    size_t cut;  // bytes taken off two records
    bool secondHeight, secondRest;
  } cases[] = {
      {"whole", 0, true, true},          {"one byte of the rest gone", 1, true, false},
      {"only the height left", 12, true, false}, {"three bytes of the height", 13, false, false},
      {"the second record gone", 16, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PgrRecord first = Marked(7), second = Marked(9);
    std::vector<uint8_t> bytes(2 * sizeof(PgrRecord));
    std::memcpy(bytes.data(), &first, sizeof first);
    std::memcpy(bytes.data() + sizeof first, &second, sizeof second);
    // Two records are 32 bytes. Cut by 12, 20 are left: the first record and the second's height.
    // Cut by 13, only three height bytes are left, so the whole height reads as zero, not as a
    // partly filled float.
    bytes.resize(bytes.size() - c.cut);
    SaveStream stream(std::move(bytes));
    PgrRecord read[3];
    // Three records are asked for while the stream never holds more than two. That is why the
    // third must be zero and ShortRead true even in the "whole" case.
    ReadPgrRecords(&stream, read, 3);
    EXPECT_TRUE(SameBytes(read[0], first));
    EXPECT_EQ(read[1].fHeight, c.secondHeight ? second.fHeight : 0.0f);
    PgrRecord rest = second;
    rest.fHeight = read[1].fHeight;
    EXPECT_TRUE(SameBytes(read[1], c.secondRest ? rest : PgrRecord{.fHeight = read[1].fHeight}));
    EXPECT_TRUE(SameBytes(read[2], PgrRecord{}));
    EXPECT_TRUE(stream.ShortRead());
  }
}

// The meadow's grid, every cell in reach, but records for three rows and
// five cells of the fourth only.
TEST_F(Vegetation, AGridLargerThanItsFileBuildsEveryRecordItHolds) {
  GrassDefs(1);
  PgrFile file = Meadow();
  file.records.resize(95);
  WritePgr(file);
  Enter();
  Rebuild();
  EXPECT_EQ(Instances(), 95u);
}

// A grid wider and longer than the reach, its file ending inside a row, a
// few of its cells empty: a build takes exactly the cells of the window
// of 48 cells (the low detail level's radius) each way of the camera's cell
// that lie within the radius and that the file holds with grass in them,
// counted here over the whole grid.
TEST_F(Vegetation, ABuildTakesEveryCellInReachThatTheFileHoldsWithGrass) {
  // kRecords is 120 * 40 + 37 = 4837: rows 0 to 39 are complete and row 40 ends after its first 37
  // cells.
  constexpr uint32_t kColumns = 120, kRows = 100, kRecords = kColumns * 40 + 37, kReach = 48;
  struct Case {
    const char* name;
    float x, z;
    uint32_t column, row;  // the camera's cell, clamped to the grid
  } cases[] = {
      {"amid the records", 60.5f, 20.5f, 60, 20},
      {"over the row the file ends in", 30.5f, 40.5f, 30, 40},
      {"past the last record of its row", 100.5f, 40.5f, 100, 40},
      {"past the records", 60.5f, 70.5f, 60, 70},
      {"before the grid's corner", -10.0f, -10.0f, 0, 0},
      {"past the grid's far edge", 130.0f, 20.5f, 120, 20},
  };
  GrassDefs(1);
  PgrFile file;
  file.columns = kColumns;
  file.rows = kRows;
  file.maxX = kColumns;
  file.maxZ = kRows;
  // Seven cells to a pattern, shifted a cell each row: no column is all empty.
  for (uint32_t i = 0; i < kRecords; ++i) file.records.push_back(Grass(i % 7 == 0 ? 0 : i % 7 == 3 ? 255 : 1));
  WritePgr(file);
  g_D3DMain.m_VideoSettings.VegetationDetail = 0;
  Enter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera.PublishPosition({c.x, 0.0f, c.z});
    uint32_t expected = 0;
    for (uint32_t row = 0; row < kRows; ++row)
      for (uint32_t column = 0; column < kColumns; ++column) {
        const uint32_t index = row * kColumns + column;
        const uint8_t kind = index < kRecords ? file.records[index].kind : 0;
        // The window is half open: for camera column 60 it runs from 12 to 107. Adding kReach on
        // the left side avoids a subtraction, which would wrap around in unsigned numbers for a
        // camera at column 0.
        const bool inWindow = column + kReach >= c.column && column < c.column + kReach && row + kReach >= c.row &&
                              row < c.row + kReach;
        // The radius is measured from the camera's true position to the cell's corner, not from
        // its clamped cell, so a camera outside the grid reaches fewer cells.
        const float dx = static_cast<float>(column) - c.x, dz = static_cast<float>(row) - c.z;
        expected += kind != 0 && kind != 255 && inWindow && dx * dx + dz * dz <= 48.0f * 48.0f;
      }
    Rebuild();
    EXPECT_EQ(Instances(), expected);
  }
}

// Cells of one unit (the default density) on the meadow's 30 x 30 grid; a
// header of infinite or undefined edges still gives a cell within the grid.
TEST_F(Vegetation, GridCellsAreClampedToTheGrid) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float minX, maxX, x;
    uint32_t column;
  } cases[] = {
      {"inside", 0, 30, 12.5f, 12},          {"before the grid", 0, 30, -3, 0},
      {"past the grid", 0, 30, 31, 30},       {"on the far edge", 0, 30, 30, 30},
      {"infinite on an infinite edge", kInf, kNaN, kInf, 0},
      {"undefined position", 0, 30, kNaN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PGrsMgr.m_Header.fMinX = c.minX;
    PGrsMgr.m_Header.fMaxX = c.maxX;
    PGrsMgr.m_Header.fMinZ = 0;
    PGrsMgr.m_Header.fMaxZ = 30;
    PGrsMgr.m_Header.dwColumns = PGrsMgr.m_Header.dwRows = 30;
    const math::Float3 at{c.x, 0, 4.5f};
    // 99 lies outside the grid, so an output that GetGridCell failed to write would be noticed.
    uint32_t column = 99, row = 99;
    PGrsMgr.GetGridCell(&at, &column, &row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, 4u);
  }
}

TEST_F(Vegetation, AMissingGrassFileIsLoggedAndNothingIsBuilt) {
  GrassDefs(1);
  Enter();
  EXPECT_EQ(CountLogged("PGrsMgr FAILED to read from maps\\meadow.map.pgr"), 1);
  Rebuild();
  EXPECT_FALSE(PGrsMgr.TablesReady());
}

TEST_F(Vegetation, AKindBeyondThePrefabListDrawsNoGrass) {
  GrassDefs(2);
  PgrFile file = Meadow();
  // Two prefabs allow kinds 1 and 2. Kind 3 must be skipped and not read past the list, so only
  // record 0 is drawn.
  for (PgrRecord& r : file.records) r.kind = 3;
  file.records[0].kind = 2;
  WritePgr(file);
  Enter();
  Rebuild();
  EXPECT_EQ(Instances(), 1u);
}

// Cut on day 10 (stored 11): hidden through day 40, the regrowth prefab
// through day 70, then normal with the byte cleared; a stored day after
// today is last year's and is cleared.
struct CutCase {
  const char* name;
  uint32_t today;
  uint8_t stored;
  uint32_t instances;
  bool regrowth;
  uint8_t storedAfter;
};

class CutGrass : public Vegetation, public testing::WithParamInterface<CutCase> {};

TEST_P(CutGrass, HidesThenRegrowsThenShowsAgain) {
  const CutCase& c = GetParam();
  GameData("scripts\\grass_meadow.txt", [] {
    std::string text = std::string("world ") + kWorld + "\ntexture a.dds\n";
    // Wheat ends up at index 31. The repeated tufts share the first one's object, so the regrowth
    // mesh can't be mistaken for the normal one.
    for (int i = 0; i < 31; ++i) text += std::string("prefab ") + kTuft + "\n";
    return text + "prefab meshes\\wheat.x\n";
  }());
  PgrFile file;
  // A single cell under the camera makes the instance count a plain yes or no.
  file.columns = file.rows = 1;
  file.records.assign(1, Grass(1));
  WritePgr(file);
  Enter();
  Camera.PublishPosition({0, 0, 0});
  Env.m_dwDayOfYear = c.today;
  // The cut-day table gets its length when the grass file is read, so the byte can only be set
  // after Enter.
  PGrsMgr.m_pCutDays[0] = c.stored;
  Rebuild();
  EXPECT_EQ(Instances(), c.instances);
  if (c.instances) {
    EXPECT_EQ(PGrsMgr.m_pTables[0].hWorkerMesh, PGrsMgr.m_hPrefabObjects[c.regrowth ? kRegrowthPrefab : 0]);
  }
  // The build itself clears the byte once the grass is back to normal; while it is hidden or
  // regrowing the day must stay, since later builds count from it.
  EXPECT_EQ(PGrsMgr.m_pCutDays[0].load(), c.storedAfter);
}

INSTANTIATE_TEST_SUITE_P(Vegetation, CutGrass,
                         testing::Values(CutCase{"Day10", 10, 11, 0, false, 11},
                                         CutCase{"Day40", 40, 11, 0, false, 11},
                                         CutCase{"Day41", 41, 11, 1, true, 11},
                                         CutCase{"Day70", 70, 11, 1, true, 11},
                                         CutCase{"Day71", 71, 11, 1, false, 0},
                                         CutCase{"LastYear", 5, 150, 1, false, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Vegetation, CutDaysGoToTheSlotFileAndAMissingFileLeavesAllUncut) {
  GrassDefs(1);
  WritePgr(Meadow());
  Enter();
  PGrsMgr.m_pCutDays[7] = 42;
  PGrsMgr.SaveCutGrass();
  // Zeroing the day between save and load proves that the 42 below comes from the file and not
  // from memory.
  PGrsMgr.m_pCutDays[7] = 0;
  PGrsMgr.LoadCutGrass();
  ASSERT_EQ(PGrsMgr.m_dwCutDays, 900u);
  EXPECT_EQ(PGrsMgr.m_pCutDays[7].load(), 42);
  // Slot 3 has no file, so the load must reset the 42 from slot 0. The slot is put back at the end
  // because SaveMgr is shared with the other tests.
  SaveMgr.m_nCurrentSlot = 3;
  PGrsMgr.LoadCutGrass();
  EXPECT_EQ(PGrsMgr.m_pCutDays[7].load(), 0);
  SaveMgr.m_nCurrentSlot = 0;
}

// The slot file holds one day a record: a short file leaves the rest
// uncut, bytes past the records are ignored, and each load reads the file
// as it is then.
TEST_F(Vegetation, ACutGrassFileIsReadUpToTheRecordsItHas) {
  GrassDefs(1);
  WritePgr(Meadow());
  Enter();
  // Length 3 comes after 1000 on purpose: days left over from the longer file would show up beyond
  // the third record.
  for (const size_t length : {size_t{0}, size_t{5}, size_t{900}, size_t{1000}, size_t{3}}) {
    std::string bytes(length, '\0');
    // The values run from 1 to 200 and are never 0, so a day that was read can't be taken for an
    // uncut record.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(1 + i % 200);
    game.Write("user/save/save0.sks", bytes);
    PGrsMgr.LoadCutGrass();
    ASSERT_EQ(PGrsMgr.m_dwCutDays, 900u);
    for (uint32_t i = 0; i < 900; ++i) {
      const uint8_t expected = i < length ? static_cast<uint8_t>(1 + i % 200) : 0;
      ASSERT_EQ(PGrsMgr.m_pCutDays[i].load(), expected) << "length " << length << ", record " << i;
    }
  }
}

TEST_F(Vegetation, AFifthBendInAFrameIsIgnored) {
  PGrsMgr.ClearBendQueue();
  for (int i = 0; i < 5; ++i) PGrsMgr.AddBend({static_cast<float>(i), 0, 0});
  EXPECT_EQ(PGrsMgr.m_Bends.count, 4);
  // The fourth point still holds x = 3, so the fifth bend was dropped and did not overwrite the
  // last place.
  EXPECT_FLOAT_EQ(PGrsMgr.m_Bends.points[3][0], 3.0f);
}

}  // namespace
