// The field file: every member of the record at its offset, a file saved
// again byte for byte, the wrong version, a missing file, a field without
// plants, the counts a file cannot be trusted with, the path of a slot's
// file and the world's, the write failure; the save block and its check.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "tests/world/field_fixture.h"
#include "world/field_mgr.h"

namespace {

// One field in the save block: four bytes, seventeen floats and an int32.
constexpr size_t kBlockField = 4 + 17 * 4 + 4;

using field_testing::Arable;
using field_testing::FieldFileBytes;
using field_testing::FieldSpec;

// The version and the field count, four bytes each.
constexpr size_t kHeader = 8;
// The fixed part of a field. A four-byte plant count follows it, then eight bytes a plant, height
// and flags, so a field of 4 plants takes 396 + 4 + 32 = 432 bytes.
constexpr size_t kRecord = 396;

class FieldFile : public field_testing::FieldTest {};

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

}  // namespace

TEST_F(FieldFile, EveryMemberOfTheRecordIsReadFromItsOffset) {
  // Ten units by ten at two plants a unit give 20 columns and 20 rows, the 400 plants expected
  // below. The members are then given values unlike those of their neighbours, so that a read from
  // the wrong offset shows.
  FieldSpec f = FieldSpec::Grid(0, 0, 10, 10, 0, "north");
  f.value = -7;
  f.owned = 1;
  f.flag5 = 2;
  f.centre = {5, 1, 5};
  f.min.y = 0.5f;
  f.max.y = 1.5f;
  f.factor = 2.5f;
  f.flag124 = 3;
  f.runtime = 0xCD;
  for (uint32_t p = 0; p < f.flags.size(); ++p) {
    f.heights[p] = 0.01f * static_cast<float>(p);
    // At p = 399 the shift drops the ninth bit and leaves 0x8F000000; the expectation below uses
    // the same expression and wraps alike.
    f.flags[p] = Arable(p << 24);  // the unused high bits are kept as read
  }
  Enter({f});
  const FieldRec& r = FieldMgr.m_Fields[0];
  EXPECT_EQ(r.iValue, -7);
  EXPECT_EQ(r.bOwned, 1);
  EXPECT_EQ(r.bFlag5, 2);
  EXPECT_EQ(r.vCentre.y, 1.0f);
  EXPECT_EQ(r.vMin.y, 0.5f);
  EXPECT_EQ(r.vMax.x, 10.0f);
  EXPECT_EQ(r.vMax.y, 1.5f);
  EXPECT_EQ(r.dwColumns, 20u);
  EXPECT_EQ(r.dwRows, 20u);
  EXPECT_STREQ(r.szName, "north");
  EXPECT_EQ(r.fFactor116, 2.5f);
  EXPECT_EQ(r.bWorkable, 1);
  EXPECT_EQ(r.iFlag124, 3);
  ASSERT_EQ(r.dwPlants, 400u);
  EXPECT_EQ(r.pPlants[399].fHeight, 3.99f);
  EXPECT_EQ(PlantFlags(r.pPlants[399]), Arable(399u << 24));
  EXPECT_EQ(r.dwHarvestList, 0u) << "the runtime bytes of the file are not taken";
  for (uint32_t plant : r.aHarvestList) EXPECT_EQ(plant, 0u);
}

TEST_F(FieldFile, AFieldSavedAgainKeepsEveryByteButTheRuntimeOnes) {
  FieldSpec f = FieldSpec::Grid(-5, 20, 10, 10, Arable(), "home");
  // Fills the bytes of the record that no member covers, such as 64 to 75. A save has to carry
  // them over unchanged.
  f.filler = 0x5A;
  f.runtime = 0xCD;
  for (uint32_t p = 0; p < f.flags.size(); ++p) {
    f.heights[p] = 2.0f + 0.125f * static_cast<float>(p % 7);
    f.flags[p] = field_testing::Sown(p % 10, p % 183, p % 2, p % 8) | (p % 3 ? PF_SPRAYED : 0);
  }
  const std::string original = FieldFileBytes({f});
  EnterBytes(original);
  ASSERT_TRUE(FieldMgr.SaveFieldFile());
  const std::string saved = game.Read("user/save/save0.fld");
  ASSERT_EQ(saved.size(), 4u + 4u + kRecord + 4u + 400u * 8u);
  for (size_t i = 0; i < saved.size(); ++i) {
    // Bytes 128 to 395 of the record, 136 to 403 of the file, hold runtime state. They went in as
    // 0xCD and have to be written as zeros, while the rest must match the original.
    const bool runtime = i >= kHeader + 128 && i < kHeader + kRecord;
    ASSERT_EQ(saved[i], runtime ? '\0' : original[i]) << "byte " << i;
  }
}

TEST_F(FieldFile, AWrongVersionLoadsNoFieldsAndNamesTheRightOne) {
  // Goes through EnterBytes, because Enter asserts that the fields were loaded.
  EnterBytes(FieldFileBytes({FieldSpec::Grid(0, 0, 2, 2, Arable())}, 11));
  EXPECT_EQ(FieldMgr.m_dwFields, 0u);
  EXPECT_FALSE(FieldMgr.m_bFieldsLoaded);
  EXPECT_EQ(CountLogged("Wrong version of grass format - 11"), 1);
  EXPECT_EQ(CountLogged("Proper grass format is 12"), 1);
}

TEST_F(FieldFile, WithoutAFileTheWorldHasNoFields) {
  FieldMgr.OnEnterWorld();
  EXPECT_EQ(CountLogged("No field file!"), 1);
  EXPECT_EQ(FieldMgr.m_dwFields, 0u);
  EXPECT_FALSE(FieldMgr.m_bFieldsLoaded);
  uint32_t field = 7;
  EXPECT_FALSE(FieldMgr.FindFieldAt({0, 0, 0}, &field));
}

TEST_F(FieldFile, AFieldWithoutPlantsShowsItsRecordValueAndNoShares) {
  FieldSpec bare = FieldSpec::Grid(0, 0, 4, 4, Arable(PF_PLOUGHED));
  // With no flags the file gets a plant count of 0, while the record still claims 8 columns and 8
  // rows.
  bare.flags.clear();
  bare.heights.clear();
  bare.value = 42;
  // Covers the same square as the bare field, so the point looked up below lies within both and
  // only the one with plants may answer.
  FieldSpec sown = FieldSpec::Grid(0, 0, 4, 4, Arable(PF_PLOUGHED));
  Enter({bare, sown});
  EXPECT_EQ(CountLogged("NO dwPlants!"), 1);
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].iValue, 42);
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].fPloughed, 0.0f);
  EXPECT_EQ(FieldMgr.m_FieldInfo[1].fPloughed, 1.0f);
  uint32_t field = 9;
  ASSERT_TRUE(FieldMgr.FindFieldAt({1, 0, 1}, &field));
  EXPECT_EQ(field, 1u) << "the bare field holds no point";
}

namespace {

// A file whose counts it cannot keep, and what a load keeps of it.
struct BadCount {
  // Becomes part of the test's name, so it can hold only letters, digits and underscores and has
  // to be unique in the table.
  const char* name;
  std::string (*bytes)();
  // Its length is the number of fields expected to remain. A 0 stands for a field whose record is
  // kept and whose plants are dropped.
  std::vector<uint32_t> plants;  // per field kept
  const char* logged;            // the start of the line that says so
};
// GoogleTest finds this through the argument's type and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const BadCount& c, std::ostream* out) { *out << c.name; }

std::string FieldsOf(uint32_t n, uint32_t plantsEach) {
  std::vector<FieldSpec> fields;
  // Half a unit of depth makes one row and half a unit of width one column, so plantsEach = 4
  // gives a field of 2 by 0.5 with 4 plants.
  for (uint32_t i = 0; i < n; ++i) fields.push_back(FieldSpec::Grid(0, 0, 0.5f * plantsEach, 0.5f, Arable()));
  return FieldFileBytes(fields);
}

const BadCount kBadCounts[] = {
    {"MoreThan160Fields", [] { return FieldsOf(161, 1); }, std::vector<uint32_t>(160, 1),
     "Field file maps\\test.fld holds 161 fields"},
    {"EndsWithinARecord",
     [] {
       // Keeps the header, two whole fields of 432 bytes and 100 bytes of the third record, 972 in
       // all. The two whole fields survive.
       std::string b = FieldsOf(3, 4);
       b.resize(kHeader + 2 * (kRecord + 4 + 32) + 100);
       return b;
     },
     {4, 4},
     "Field file maps\\test.fld ends within field 2"},
    {"EndsWithinThePlants",
     [] {
       // Cuts off exactly one plant. Field 1 still claims 4 with 3 present, and is expected to
       // keep none of them, not the 3.
       std::string b = FieldsOf(2, 4);
       b.resize(b.size() - 8);
       return b;
     },
     {4, 0},
     "Field file maps\\test.fld: field 1 claims 4 plants"},
    {"AClaimOfMorePlantsThanTheFileHolds",
     [] {
       // Only the count is false; 4 plants still follow it. At eight bytes each the claim no
       // longer fits 32 bits, so a size worked out in 32 bits would wrap. The second field is lost
       // too, since its start depends on the count before it.
       FieldSpec f = FieldSpec::Grid(0, 0, 2, 0.5f, Arable());
       f.plantCount = 0xFFFFFFFF;
       return FieldFileBytes({f, f});
     },
     {0},
     "Field file maps\\test.fld: field 0 claims 4294967295 plants"},
};

// FieldTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in testing::Test a second time.
class FieldFileCounts : public field_testing::FieldTest, public testing::WithParamInterface<BadCount> {};

}  // namespace

TEST_P(FieldFileCounts, AreNotTrusted) {
  const BadCount& c = GetParam();
  EnterBytes(c.bytes());
  EXPECT_TRUE(FieldMgr.m_bFieldsLoaded) << "what was complete is kept";
  // Has to stop the test when it fails, because the loop below indexes m_Fields up to the expected
  // number.
  ASSERT_EQ(FieldMgr.m_dwFields, c.plants.size());
  for (uint32_t f = 0; f < c.plants.size(); ++f) {
    EXPECT_EQ(FieldMgr.m_Fields[f].dwPlants, c.plants[f]) << "field " << f;
    EXPECT_EQ(FieldMgr.m_Fields[f].pPlants != nullptr, c.plants[f] > 0) << "field " << f;
  }
  // Searched as a substring, since the table holds only the start of the line and CountLogged
  // compares whole lines.
  EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldFileCounts, testing::ValuesIn(kBadCounts),
                         [](const testing::TestParamInfo<BadCount>& p) { return std::string(p.param.name); });

TEST_F(FieldFile, ANameThatFillsItsFortyBytesEndsWithinThem) {
  FieldSpec f = FieldSpec::Grid(0, 0, 1, 1, Arable());
  // Forty characters fill the name's bytes and leave no terminator in the file. The load gives up
  // the last one for it, which makes 39.
  f.name = std::string(40, 'A');
  Enter({f});
  EXPECT_EQ(std::strlen(FieldMgr.m_Fields[0].szName), 39u);
}

namespace {

// loading and fromSave are copied into SaveMgr and slotFileExists decides whether the file is
// created; slotFile is the answer expected.
struct PathCase {
  const char* name;
  bool loading, fromSave, slotFileExists;
  bool slotFile;  // the slot's file is read, else the world's
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

const PathCase kPaths[] = {
    {"PlayingAWorld", false, false, true, false},
    {"LoadingASlotWithItsFile", true, false, true, true},
    {"LoadingASlotWithoutItsFile", true, false, false, false},
    {"AWorldRestoredFromASave", false, true, true, true},
};

class FieldFilePath : public field_testing::FieldTest, public testing::WithParamInterface<PathCase> {};

}  // namespace

// Either flag alone leads to the slot's file when that exists. With loading set and no such file,
// the path falls back to the world's, and with neither flag an existing slot file is passed over.
TEST_P(FieldFilePath, ForReadingIsTheSlotsFileOnlyWhileASaveIsLoaded) {
  const PathCase& c = GetParam();
  SaveMgr.m_nCurrentSlot = 3;
  SaveMgr.m_bLoading = c.loading;
  SaveMgr.m_bFromSave = c.fromSave;
  // An empty file is enough, as the choice of path depends on its existence and not on its
  // content.
  if (c.slotFileExists) game.Write("user/save/save3.fld", "");
  const std::string slot = g_UserFolder + "\\save\\save3.fld";
  EXPECT_EQ(FieldMgr.GetFieldFilePath(false), c.slotFile ? slot : "maps\\test.fld");
  EXPECT_EQ(FieldMgr.GetFieldFilePath(true), slot) << "written always to the slot";
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldFilePath, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

TEST_F(FieldFile, AWorldWithoutAnExtensionStillFindsItsFile) {
  // The only dot is in the folder's name. Cutting the path at its last dot would give "maps.fld",
  // so a dot counts as an extension only after the last separator.
  std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "maps.old\\farm");
  EXPECT_EQ(FieldMgr.GetFieldFilePath(false), "maps.old\\farm.fld");
}

TEST_F(FieldFile, AFileThatCannotBeWrittenIsLoggedWithItsPath) {
  Enter({FieldSpec::Grid(0, 0, 1, 1, Arable())});
  std::filesystem::create_directories(game / "user/save/save0.fld");  // a folder where the file would go
  EXPECT_FALSE(FieldMgr.SaveFieldFile());
  const std::string line = "FAILED to write field file " + g_UserFolder + "\\save\\save0.fld";
  EXPECT_EQ(CountLogged(line), 1);
  EXPECT_NE(game.Read("!error.txt").find(line), std::string::npos);
}

namespace {

// Two fields whose state the block carries.
class FieldBlock : public field_testing::FieldTest {
 protected:
  // The base SetUp goes first, as Enter needs the folders, the engine and the world name it
  // prepares. Each field has 16 plants; those of home are all ploughed and sprayed, so these
  // shares are 1, and far lies 50 units off so that the two do not overlap.
  void SetUp() override {
    FieldTest::SetUp();
    FieldSpec home = FieldSpec::Grid(0, 0, 2, 2, Arable(PF_PLOUGHED | PF_SPRAYED), "home");
    FieldSpec far = FieldSpec::Grid(50, 0, 2, 2, Arable(), "far");
    Enter({home, far});
  }
};

}  // namespace

TEST_F(FieldBlock, HoldsEachFieldsStateAndTheStatisticsInOrder) {
  FieldMgr.m_FieldInfo[1].bLinesMarked = 1;
  FieldMgr.AllowFieldWork("far");
  FieldMgr.m_Fields[0].bOwned = 1;
  // Any value other than 0 is written as 1, which the last of the second field's four bytes shows.
  FieldMgr.m_Fields[1].bFlag5 = 7;
  FieldMgr.CountBale();
  FieldMgr.CountBale();
  SaveStream stream;
  FieldMgr.SaveState(&stream);
  const std::vector<uint8_t>& b = stream.Bytes();
  // Eight bytes of head, two fields of 4 + 68 + 4 = 76 bytes and 72 bytes of statistics make 232.
  ASSERT_EQ(b.size(), 8u + 2 * kBlockField + 72u);
  EXPECT_EQ(At<float>(b, 0), 80.0f);
  EXPECT_EQ(At<int32_t>(b, 4), 2);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), (std::vector<uint8_t>{0, 0, 1, 0}));
  // The third float of the first field. Its square of 2 by 2 metres is 4 square metres, or 0.0004
  // hectares.
  EXPECT_EQ(At<float>(b, 8 + 4 + 8), 0.0004f) << "hectares after ripe and spread";
  EXPECT_EQ(At<float>(b, 8 + 4 + 12 + 40 + 8), 1.0f) << "ploughed after harvested and cultivated";
  const size_t second = 8 + kBlockField;
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + second, b.begin() + second + 4), (std::vector<uint8_t>{1, 1, 0, 1}))
      << "bytes are 0 or 1";
  // The statistics begin after the second field, at 8 + 2 * 76 = 160, which puts the second
  // counter at 164.
  EXPECT_EQ(At<uint32_t>(b, second + kBlockField + 4), 2u) << "the bale counter is the second";
  EXPECT_FALSE(game.Exists("user/save/save0.fld")) << "the field file goes with the slot's other files, not here";

  SaveStream checked(b);
  EXPECT_TRUE(EFieldMgr::CheckState(&checked));
  EXPECT_TRUE(checked.AtEnd() && !checked.ShortRead());
}

TEST_F(FieldBlock, ALoadRestoresPermissionsAndSharesWhileSprayedIsCountedAgain) {
  FieldMgr.AllowFieldWork("far");
  FieldMgr.m_FieldInfo[0].bLinesMarked = 1;
  FieldMgr.m_Fields[0].bOwned = 1;
  FieldMgr.m_FieldInfo[1].fSown = 0.25f;
  FieldMgr.CountBale();
  SaveStream stream;
  FieldMgr.SaveState(&stream);

  // Entering again reads the field file anew and drops the changes above. The statistics are reset
  // by a call of their own, so the bale counted below has to come from the block.
  FieldMgr.OnLeaveWorld();
  FieldMgr.OnEnterWorld();
  FieldMgr.ResetStatistics();
  // A value the plants do not bear out, so it shows whether LoadState leaves the share alone and
  // whether the tick below counts it again.
  FieldMgr.m_FieldInfo[0].fSprayed = 0.5f;
  SaveStream saved(stream.Bytes());
  FieldMgr.LoadState(&saved);
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].bLinesMarked, 1);
  EXPECT_EQ(FieldMgr.m_Fields[0].bOwned, 1);
  EXPECT_EQ(FieldMgr.m_FieldInfo[1].bWorkAllowed, 1);
  EXPECT_EQ(FieldMgr.m_FieldInfo[1].fSown, 0.25f);
  EXPECT_EQ(FieldMgr.m_Stats.dwCounter[FieldStats::kBales], 1u);
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].fSprayed, 0.5f) << "not in the block";
  FieldMgr.m_iCurrentField = 0;
  Tick();
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].fSprayed, 1.0f) << "counted from the plants";
}

// The block is written by hand in SaveState's order and claims three fields, while the world
// entered has one. Records 1 and 2 must still be consumed, or the counters would be read from the
// middle of a record.
TEST_F(FieldBlock, RecordsBeyondTheLoadedFieldsAreReadPast) {
  SaveStream stream;
  WriteFloat(&stream, 80.0f);
  WriteInt(&stream, 3);
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < 4; ++i) WriteByte(&stream, 1);
    for (int i = 0; i < 17; ++i) WriteFloat(&stream, 0.5f);
    WriteInt(&stream, f);
  }
  // Each counter holds its own index, so a bale counter of 1 proves that the reading position was
  // right.
  for (uint32_t c = 0; c < FieldStats::kCounters; ++c) WriteInt(&stream, static_cast<int32_t>(c));
  FieldMgr.OnLeaveWorld();
  FieldSpec only = FieldSpec::Grid(0, 0, 1, 1, Arable());
  Enter({only});
  SaveStream saved(stream.Bytes());
  FieldMgr.LoadState(&saved);
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].iValue, 0);
  EXPECT_EQ(FieldMgr.m_FieldInfo[1].bWorkAllowed, 0) << "no field 1 in this world";
  EXPECT_EQ(FieldMgr.m_Stats.dwCounter[FieldStats::kBales], 1u) << "the statistics are read in step";
  EXPECT_TRUE(saved.AtEnd());
}

TEST_F(FieldBlock, ACheckOfAShortBlockStopsAtTheEndOfTheData) {
  SaveStream stream;
  WriteFloat(&stream, 80.0f);
  // Claims 2147483647 fields with a single byte behind the claim. The check has to end with the
  // data and not run through the count.
  WriteInt(&stream, 0x7FFFFFFF);
  WriteByte(&stream, 1);
  SaveStream checked(stream.Bytes());
  EFieldMgr::CheckState(&checked);
  EXPECT_TRUE(checked.ShortRead());
}

TEST_F(FieldBlock, ACheckRefusesANumberThatIsNotFinite) {
  SaveStream stream;
  FieldMgr.SaveState(&stream);
  std::vector<uint8_t> bytes = stream.Bytes();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first field ends at 8 + 76 = 84. Its last eight bytes are the sown share and the value, so
  // the share lies at 76.
  const size_t sown = 8 + kBlockField - 8;  // the first field's last share, before its value
  std::memcpy(bytes.data() + sown, &nan, sizeof nan);
  SaveStream checked(bytes);
  EXPECT_FALSE(EFieldMgr::CheckState(&checked));
}
