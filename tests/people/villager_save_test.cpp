// The villagers' block of a save slot: its size, a round trip that leaves
// the same bytes, a walk that goes on where it was saved, the hens of the
// henhouse, and the damaged blocks the check refuses and the load stops at.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/save_mgr.h"
#include "tests/people/villager_fixture.h"
#include "tests/support/box_mesh.h"

namespace people_testing {
namespace {

// The record's fields by their sizes in bytes; a string is 4 bytes and its
// characters (given here as -1), and the yard's name is absent.
constexpr int kString = -1;
// Field n is at index n - 1. Field 20, the yard's name, counts as 0 bytes, so the table fits only
// villagers without a yard. The strings are fields 2, 5, 58, 63 and 74. A change to the saved
// record has to be made here too, or Offset points at the wrong bytes.
const std::vector<int> kFieldSizes = {
    64,   kString, 12, 116, kString, 16, 4, 4, 4, 256, 64, 64, 4, 4, 2372, 4, 64, 1, 1, 0,  // 1..20
    1,    1,       1,  4,   1,       1,  1, 1, 1, 1,   1,  1,  4, 4, 4,    4, 4,  4, 4, 4,  // 21..40
    4,    4,       4,  4,   4,       4,  4, 64, 64, 116, 12, 12, 12, 12, 12,                // 41..55
    36900, 12, kString, 1, 4, 1, 4, kString, 4, 1, 12, 1, 1, 1, 4, 1, 4, 1, kString, 1,   // 56..75
    4,    4,       4,  12,  12,      1,  32, 128, 128, 4, 4, 4, 4, 4, 4, 4, 32, 1, 1, 1};   // 76..95

// Block writes the live villagers to bytes, Accepted runs the check on bytes without loading them,
// and Reload replaces the live villagers with those in the bytes. The tests damage or compare the
// bytes between these steps, using Offset to find a field inside a record.
class VillagerSave : public VillagerTest {
 protected:
  void SetUp() override {
    VillagerTest::SetUp();
    // The farmer names no default phase and starts in its routine, while "wave" has to be set by a
    // test. The hen is marked as an animal and starts in its scripted phase.
    Script(
        "actor farmer\nmodel models\\villager.x\nName NameM1\n"
        "random_hair meshes\\box.x hair\nrandom_beard meshes\\box.x chin\nrandom_attachment meshes\\box.x hand\n"
        "phase wave\nloop\nanimation hallo\n"
        "actor hen1\nmodel models\\villager.x\nanimal\ndefault_phase peck\nphase peck\nloop\nanimation idle1\n");
  }
  void TearDown() override {
    // The flag is global, so it is cleared here as well as in Reload, and no later test begins in
    // loading mode.
    SaveMgr.m_bLoading = false;
    VillagerTest::TearDown();
  }
  static std::vector<uint8_t> Block() {
    SaveStream out;
    PMgr.Save(&out);
    return out.Bytes();
  }
  // Leaves the world's villagers and loads the block as a save's load does.
  static void Reload(const std::vector<uint8_t>& bytes) {
    // The old villagers go first, so whatever is found afterwards came from the block. The loading
    // flag is raised only around the load itself.
    PMgr.DeleteAllNPCs();
    SaveMgr.m_bLoading = true;
    SaveStream in(bytes);
    PMgr.Load(&in);
    SaveMgr.m_bLoading = false;
  }
  static bool Accepted(const std::vector<uint8_t>& bytes) {
    SaveStream in(bytes);
    return CPMgr::CheckBlock(&in);
  }
  static int InUse() {
    int n = 0;
    // The pool pointer is tested before each access, so a missing pool counts as no villagers.
    for (int i = 0; PMgr.NPCs() && i < kMaxNPCs; ++i) n += PMgr.NPCs()[i].InUse();
    return n;
  }
  // A villager in its scripted phase "wave".
  Postac* Waving(const math::Float3& at) {
    Postac* p = Villager("farmer", at);
    if (p) SetPhase(p, "wave");
    return p;
  }
  // The offset of field `n` (1-based) from the record's first byte after
  // its introducing byte, given the lengths of its five strings in order.
  static size_t Offset(int n, const std::vector<size_t>& strings) {
    // Lengths are used up in field order as strings are passed. With a display name of 3
    // characters, field 3 starts at 64 + 4 + 3 = 71.
    size_t at = 0, string = 0;
    for (int i = 0; i < n - 1; ++i) at += kFieldSizes[i] == kString ? 4 + strings[string++] : kFieldSizes[i];
    return at;
  }
  static std::vector<size_t> StringLengths(const Postac* p) {
    // The order must be that of the string fields in the record, because Offset takes them one
    // after another. The villager needs a model, as the second string is its file name.
    return {std::strlen(p->szDisplayName), std::strlen(p->hModel->szFileName), std::strlen(p->szRestartAnimation),
            std::strlen(p->szGroundObject), std::strlen(p->szBezier)};
  }
  // Fields follow each other without padding, so the place may not be aligned for an int32_t;
  // memcpy copies the bytes without needing that. Four bytes must remain from the given place.
  static void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }
};

TEST_F(VillagerSave, OneVillagerWithoutAYardIsItsFieldsAndTheTwoMarkers) {
  ASSERT_EQ(kFieldSizes.size(), 95u);
  int fixed = 0;
  for (int size : kFieldSizes) fixed += size == kString ? 4 : size;
  ASSERT_EQ(fixed, 40'774 + 20) << "the fixed fields and the five strings' lengths";

  Postac* p = Villager("farmer", {3.0f, 0.0f, 4.0f});
  ASSERT_NE(p, nullptr);
  // A yard would add the bytes of its name, and the size worked out below would no longer fit.
  ASSERT_EQ(p->pYard, nullptr);
  const std::vector<size_t> strings = StringLengths(p);
  const size_t characters = std::accumulate(strings.begin(), strings.end(), size_t{0});
  const std::vector<uint8_t> block = Block();
  // One introducing byte, the fixed fields, five lengths of 4 bytes, the characters without
  // terminators, and the end byte.
  ASSERT_EQ(block.size(), 1 + 40'774 + 20 + characters + 1);
  EXPECT_EQ(block.front(), 1);
  EXPECT_EQ(block.back(), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[1]), "farmer");
  EXPECT_TRUE(Accepted(block));

  // A villager pending deletion is not written.
  p->bDeletePending = 1;
  EXPECT_EQ(Block(), std::vector<uint8_t>{0});
}

TEST_F(VillagerSave, ALoneEndByteLoadsNoVillager) {
  ASSERT_NE(Villager("farmer"), nullptr);
  EXPECT_TRUE(Accepted({0}));
  Reload({0});
  // Reload has already deleted the villager made above, so zero here also means that the load
  // added none.
  EXPECT_EQ(InUse(), 0);
  EXPECT_TRUE(Logged("CPMgr::Load"));
}

TEST_F(VillagerSave, SavedLoadedAndSavedAgainTheBlockIsTheSameBytes) {
  Postac* first = Waving({3.0f, 0.0f, 4.0f});
  Postac* second = Waving({-8.0f, 0.0f, 2.0f});
  ASSERT_TRUE(first && second);
  std::strcpy(second->szDisplayName, "Zenon");
  second->fLiking = 0.45f;
  second->nJobOffered = 2;
  second->nJobReward = 240;
  second->Saved15[7] = 9;
  second->Saved16[3] = 5;
  second->fTimers[4] = 12.5f;
  second->fHungerTimer = 3.25f;
  // Both are copied to locals before the reload deletes the villagers, so the loaded values are
  // compared with what was saved.
  const int32_t hair = second->nHair, beard = second->nBeard;
  const std::vector<uint8_t> saved = Block();
  Reload(saved);
  ASSERT_EQ(InUse(), 2);
  Postac* back = PMgr.FindActor(second->szUniqueName);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->szDisplayName, "Zenon");
  EXPECT_STREQ(back->pPhase ? back->pPhase->szName : "", "wave");
  EXPECT_EQ(back->nHair, hair);
  EXPECT_EQ(back->nBeard, beard);
  EXPECT_EQ(back->hModel, Engine.FindObject(back->szUniqueName)) << "the model bears the saved unique name";
  EXPECT_TRUE(back->hModel->bClaimedByVillager);
  EXPECT_EQ(back->hModel->flags3, 2u);
  EXPECT_FLOAT_EQ(back->fLiking, 0.45f);
  EXPECT_EQ(back->nJobOffered, 2);
  EXPECT_EQ(back->nJobReward, 240);
  // Comparing the bytes also covers the fields that have no check of their own, such as the two
  // Saved arrays, the timers and the first villager.
  EXPECT_EQ(Block(), saved);
}

TEST_F(VillagerSave, AVillagerSavedOnItsWayWalksOnFromTheSamePoint) {
  Postac* p = Villager("farmer", {10.0f, 0.0f, 3.0f});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->pPhase && p->pPhase->bot);
  // The path is a square with 10 m sides. The villager is 3 m past point 1 on its way to point 2,
  // which agrees with its place at (10, 0, 3) and its direction along z.
  const math::Float3 points[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  std::copy(std::begin(points), std::end(points), p->path.points);
  p->path.nPoints = 4;
  p->path.nCurrentPoint = 1;
  p->fSegmentLength = 10.0f;
  p->fSegmentDone = 3.0f;
  p->vWalkDirection = {0, 0, 1};
  p->bWalking = p->bWalkRequested = 1;
  const std::string name = p->szUniqueName;
  Reload(Block());
  Postac* back = PMgr.FindActor(name.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->path.nPoints, 4);
  EXPECT_EQ(back->path.nCurrentPoint, 1);
  EXPECT_FLOAT_EQ(back->fSegmentDone, 3.0f);
  EXPECT_TRUE(Near(back->path.points[2], {10, 0, 10}));
  // Ten frames of 1/60 s are a sixth of a second, too short to walk the 7 m left on this segment.
  Frames(10);
  EXPECT_EQ(back->path.nCurrentPoint, 1) << "still on the segment it was saved on";
  EXPECT_GT(back->fSegmentDone, 3.0f);
  EXPECT_NEAR(back->vPosition.x, 10.0f, 1e-4f);
  // Point 1 lies at z = 0, so on this segment the z position equals the distance done.
  EXPECT_NEAR(back->vPosition.z, back->fSegmentDone, 1e-4f) << "along the segment from point 1 to point 2";
}

TEST_F(VillagerSave, AHenInsideTheHenhouseIsTheFarmAnimalsOutsideItIsBack) {
  ASSERT_NE(Villager("hen1", {20.0f, 1.0f, 0.0f}), nullptr);
  ASSERT_NE(Villager("hen1", {60.0f, 0.0f, 0.0f}), nullptr);
  // The block is written before the henhouse exists, so both hens are in it and the choice between
  // them falls to the load.
  const std::vector<uint8_t> block = Block();
  // Placed at x = 20, the box covers x from 15 to 25 and y from 0 to 4. The hen at (20, 1, 0) is
  // inside it and the one at x = 60 is well outside.
  game.Write("meshes/henhouse.x", testing_support::BoxMeshX({-5, 0, -5}, {5, 4, 5}, nullptr));
  const math::Float3 at{20.0f, 0.0f, 0.0f};
  HOBJECT henhouse = Engine.CreateObject(OBJ_MESH, "meshes\\henhouse.x", FLAG_VISIBLE, 0, &at, nullptr, nullptr);
  ASSERT_NE(henhouse, nullptr);
  Engine.SetObjectName(henhouse, "farm_henhouse");
  Reload(block);
  ASSERT_EQ(InUse(), 1);
  // The hen that is left out takes up no slot, so the second record's hen is found in the first
  // one.
  const Postac& first = PMgr.NPCs()[0];
  EXPECT_TRUE(Near(first.vPosition, {60.0f, 0.0f, 0.0f}));
  EXPECT_STREQ(first.pDsc->szActor, "hen1");
}

TEST_F(VillagerSave, ABlockWithAValueNoWriterLeavesIsRefusedAndItsLoadKeepsTheVillagersBefore) {
  Postac* first = Waving({3.0f, 0.0f, 4.0f});
  Postac* second = Waving({-8.0f, 0.0f, 2.0f});
  ASSERT_TRUE(first && second);
  // The names are copied because every reload below deletes the villagers they belong to.
  const std::string firstName = first->szUniqueName, secondName = second->szUniqueName;
  const std::vector<uint8_t> whole = Block();
  // The second record begins after the first and its introducing byte.
  const std::vector<size_t> firstStrings = StringLengths(first);
  const size_t record = 1 + 40'774 + 20 + std::accumulate(firstStrings.begin(), firstStrings.end(), size_t{0}) + 1;
  const std::vector<size_t> strings = StringLengths(second);
  // The byte before the computed place must be the introducing 1. This catches a wrong offset
  // before any damage is written to the wrong field.
  ASSERT_EQ(whole[record - 1], 1);
  ASSERT_TRUE(Accepted(whole));
  struct Case {
    const char* what;
    int field;
    int32_t value;  // over the field's first four bytes
  };
  for (const Case& c : {Case{"an actor name without its end", 1, 0x61616161},
                        Case{"a display name longer than its field", 2, 64},
                        Case{"a display name longer than the bytes left", 2, 0x7fffffff},
                        Case{"bot phase 32", 16, 32}, Case{"bot phase -1", 16, -1},
                        Case{"walk index 3075", 33, 3075}, Case{"walk count 3076", 36, 3076},
                        Case{"a yard byte of 2", 19, 2}, Case{"a beard index of 17", 7, 17}}) {
    // Each case starts from a fresh copy, so exactly one field is damaged and the refusal can have
    // no other cause.
    std::vector<uint8_t> bytes = whole;
    const size_t at = record + Offset(c.field, strings);
    // The actor name is filled over all 64 bytes, as one zero left in it would still end the
    // string. The yard byte is written alone, since a four-byte write would run into the fields
    // after it.
    if (c.field == 1)
      std::memset(&bytes[at], 'a', 64);
    else if (c.field == 19)
      bytes[at] = static_cast<uint8_t>(c.value);
    else
      PutInt(bytes, at, c.value);
    EXPECT_FALSE(Accepted(bytes)) << c.what;
    Reload(bytes);
    // The first record is whole and comes before the damage, so its villager stays. The load stops
    // at the second record and leaves no half-read villager in the pool.
    EXPECT_NE(PMgr.FindActor(firstName.c_str()), nullptr) << c.what;
    EXPECT_EQ(PMgr.FindActor(secondName.c_str()), nullptr) << c.what;
    EXPECT_EQ(InUse(), 1) << c.what;
    EXPECT_TRUE(Logged("CPMgr::Load: a villager record is damaged; the villagers after it are not loaded")) << c.what;
  }
  // The last 100 bytes lie within the second record, so it ends too early and the end byte is
  // gone.
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 100);
  EXPECT_FALSE(Accepted(cut)) << "a block cut short";
  std::vector<uint8_t> marker = whole;
  // Only 1 introduces a record and 0 ends the block; a 2 is neither.
  marker[record - 1] = 2;
  EXPECT_FALSE(Accepted(marker)) << "a record introduced by 2";
}

}  // namespace
}  // namespace people_testing
