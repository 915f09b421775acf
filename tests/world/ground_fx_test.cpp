// Ground effects: the two types and their prefab, adding with scatter and
// turns, the overflow, deleting, moving and clearing items, the per-frame
// compaction, ageing, camera re-sort and delete queue, the re-sort's nearest
// items as transposed matrices, the instanced draw, the save block and the
// loading of damaged blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "render/camera.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/shader_slots.h"
#include "tests/world/world_draw_fixture.h"
#include "world/ground_fx.h"

namespace {

using gpu::Stage;

// Drives the global PGroundMgr in a test world and reads the results back from its type table, the
// log, the GPU record and save streams. Added items land in a per-type list; an update compacts
// the lists, works off the delete queue and then re-sorts the near items into the type's instance
// buffer, from which Render draws. The manager, the camera and the frame time are shared globals,
// so a test sets them before the frame that should see them. BlockBytes builds save blocks without
// Save, so writer and loader are each checked against plain bytes.
constexpr math::Float3 kUp{0, 1, 0};

class GroundEffects : public world_testing::WorldDrawTest {
 protected:
  // The base fixture comes first, since entering the world creates GPU buffers and the prefab
  // object. With the camera at the origin an item's coordinates give its distance: {0, 0, 95} is
  // 95 away.
  void SetUp() override {
    WorldDrawTest::SetUp();
    PGroundMgr.Init();
    PGroundMgr.OnEnterWorld();
    Camera.m_vPosition = {0, 0, 0};
  }
  static GroundEffectType& Straw() { return PGroundMgr.m_Types[0]; }
  static GroundEffectType& Hay() { return PGroundMgr.m_Types[1]; }
  static void Add(int32_t type, math::Float3 at, const math::Float3* direction = nullptr) {
    PGroundMgr.AddEffect(type, &at, direction, &kUp);
  }
  // Adds an item and puts it exactly where the test wants it.
  static void AddAt(int32_t type, math::Float3 at) {
    // The new item is the last one, so its scattered position can be overwritten at count - 1.
    // This needs the add to succeed: after a refused add to an empty type the unsigned count - 1
    // would wrap.
    Add(type, at);
    GroundEffectType& t = PGroundMgr.m_Types[type];
    t.items[t.count - 1].position = at;
  }
  static void Frame(float seconds) {
    Engine.m_fFrameTime = seconds;
    PGroundMgr.Update();
  }
  // The instances of the type's buffer, read back.
  std::vector<InstanceData> Instances(int32_t type) {
    // 64000 bytes are 1000 instances of 64 bytes, one 4x4 float matrix each, so the copy fills the
    // vector exactly.
    const std::vector<uint8_t> bytes = ReadBuffer(PGroundMgr.m_pVB[type], 64000);
    std::vector<InstanceData> out(1000);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }
  // The matrices are stored transposed, so the translation sits in the last column of the first
  // three rows and not in the fourth row.
  static math::Float3 Translation(const InstanceData& instance) {
    return {instance.transform[0][3], instance.transform[1][3], instance.transform[2][3]};
  }
};

float HorizontalDistance(const math::Float3& a, const math::Float3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The bytes of a block as the save writes them, built here field by field.
struct BlockBytes {
  std::vector<uint8_t> bytes;
  // The calls return the block itself, so a whole block is one chain: Int(0).Int(1).Item(p,
  // 0).Int(2) is a straw list of one item and the end mark, 4 + 4 + 13 + 4 = 25 bytes.
  BlockBytes& Int(int32_t v) { return Raw(&v, 4); }
  BlockBytes& Item(const math::Float3& p, uint8_t deleted) {
    Raw(&p.x, 4).Raw(&p.y, 4).Raw(&p.z, 4);
    bytes.push_back(deleted);
    return *this;
  }
  BlockBytes& Raw(const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};

// --- setting up and leaving ---

TEST_F(GroundEffects, StrawGetsItsPrefabBelowTheWorldAndHayNone) {
  EXPECT_EQ(PGroundMgr.m_nTypes, 2);
  const GroundEffectType& straw = Straw();
  EXPECT_EQ(straw.index, 0);
  EXPECT_EQ(straw.scatterRadius, 1.5f);
  EXPECT_TRUE(straw.saved && straw.allocated && straw.quarterTurns);
  ASSERT_NE(straw.prefab, nullptr);
  EXPECT_STREQ(straw.prefab->szFileName, "prefabs\\special\\hay.x");
  EXPECT_EQ(straw.prefab->type, OBJ_MESH);
  EXPECT_EQ(straw.prefab->flags, 0x80u) << "hidden";
  EXPECT_EQ(straw.prefab->position.y, -9999.0f);
  EXPECT_GT(straw.prefab->pStrMesh->dwSubsets, 0);

  const GroundEffectType& hay = Hay();
  EXPECT_EQ(hay.index, 1);
  EXPECT_EQ(hay.scatterRadius, 1.0f);
  EXPECT_TRUE(hay.saved && hay.allocated && hay.quarterTurns);
  EXPECT_EQ(hay.prefab, nullptr);

  for (int t = 0; t < 2; ++t) {
    ASSERT_NE(PGroundMgr.m_pVB[t], nullptr);
    gpu::BufferDesc desc;
    PGroundMgr.m_pVB[t]->GetDesc(&desc);
    EXPECT_EQ(desc.byteWidth, 64000u);
    EXPECT_EQ(desc.usage, gpu::Usage::Default) << "filled by UpdateSubresource";
    EXPECT_NE(PGroundMgr.m_Types[t].items, nullptr);
    EXPECT_EQ(PGroundMgr.m_Types[t].count, 0u);
  }
  for (const std::string& line : Log()) EXPECT_EQ(line.find("Failed to create mesh"), std::string::npos) << line;
}

TEST_F(GroundEffects, AnInstanceBufferThatCannotBeMadeIsLoggedAndItsTypeTakesNoItems) {
  // Hay's buffer is the set-up's last creation of a buffer.
  PGroundMgr.OnLeaveWorld();
  // One full set-up is counted first to learn how many buffers it creates. If it makes five, the
  // fifth is hay's, and the fault armed before the next entry hits that one.
  const uint32_t before = gpu::GetRecord().Created(gpu::ObjectKind::Buffer);
  PGroundMgr.OnEnterWorld();
  const int hays = static_cast<int>(gpu::GetRecord().Created(gpu::ObjectKind::Buffer) - before);
  PGroundMgr.OnLeaveWorld();
  gpu::FailNth(gpu::Fault::Buffer, hays);
  PGroundMgr.OnEnterWorld();
  EXPECT_TRUE(Logged("FAILED to create PGroundMgr m_pVB 1"));
  EXPECT_NE(PGroundMgr.m_pVB[0], nullptr);
  EXPECT_EQ(PGroundMgr.m_pVB[1], nullptr);
  Add(1, {0, 0, 0});
  Add(0, {0, 0, 0});
  EXPECT_EQ(Hay().count, 0u);
  EXPECT_EQ(Straw().count, 1u);
}

TEST_F(GroundEffects, LeavingTheWorldFreesTheTypesAndDeletesThePrefab) {
  HOBJECT prefab = Straw().prefab;
  Add(0, {1, 0, 1});
  PGroundMgr.OnLeaveWorld();
  EXPECT_EQ(PGroundMgr.m_nTypes, 0);
  EXPECT_FALSE(prefab->bUsed);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(PGroundMgr.m_pVB[t], nullptr);
    EXPECT_EQ(PGroundMgr.m_Types[t].items, nullptr);
    EXPECT_EQ(PGroundMgr.m_Types[t].count, 0u);
  }
  Add(0, {1, 0, 1});
  EXPECT_EQ(Straw().count, 0u) << "no types outside a world";
  SaveStream out;
  PGroundMgr.Save(&out);
  // With no types set up the block is the end mark alone, four bytes holding 2.
  EXPECT_EQ(out.Bytes(), BlockBytes().Int(2).bytes);

  PGroundMgr.OnEnterWorld();
  EXPECT_EQ(Straw().count, 0u);
  EXPECT_NE(Straw().prefab, nullptr);
}

// --- adding ---

TEST_F(GroundEffects, AnItemIsScatteredWithinItsTypesRadiusAndTurnedOffItsDirection) {
  const math::Float3 at{10, 2, -4};
  const math::Float3 along{0, 0, 3};
  const math::Float3 tilted{0, 2, 0};
  for (int i = 0; i < 200; ++i) {
    PGroundMgr.AddEffect(0, &at, &along, &tilted);
    PGroundMgr.AddEffect(1, &at, nullptr, &tilted);
  }
  // Each horizontal component of a unit vector at 45 degrees to the axes, about 0.7071. The
  // direction of length 3 would give 2.12 if it were not made unit.
  const float diagonal = std::sqrt(0.5f);
  for (int t = 0; t < 2; ++t) {
    const GroundEffectType& type = PGroundMgr.m_Types[t];
    ASSERT_EQ(type.count, 200u);
    for (uint32_t i = 0; i < type.count; ++i) {
      const GroundEffect& item = type.items[i];
      // The radius bounds x and z separately, so the scatter area is a square: straw moved by 1.4
      // on both axes is accepted although it lies 1.98 away.
      EXPECT_LT(std::fabs(item.position.x - at.x), type.scatterRadius) << "type " << t << " item " << i;
      EXPECT_LT(std::fabs(item.position.z - at.z), type.scatterRadius) << "type " << t << " item " << i;
      EXPECT_EQ(item.position.y, at.y);
      // A direction along an axis, turned by pi/4 and quarter turns, lies
      // on a diagonal.
      EXPECT_NEAR(std::fabs(item.forward.x), diagonal, 1e-5f) << "type " << t << " item " << i;
      EXPECT_NEAR(item.forward.y, 0.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(item.forward.z), diagonal, 1e-5f);
      EXPECT_NEAR(item.normal.y, 1.0f, 1e-6f) << "the normal is made unit";
      EXPECT_EQ(item.age, 0.0f);
      EXPECT_EQ(item.deleted, 0);
    }
  }
  EXPECT_TRUE(PGroundMgr.m_bDirty[0] && PGroundMgr.m_bDirty[1]);
}

TEST_F(GroundEffects, QuarterTurnsGiveAllFourDiagonals) {
  const math::Float3 along{1, 0, 0};
  // Enough items to see each diagonal. If the four turns are equally likely, 64 items miss a given
  // one with a chance of 0.75^64, about 1 in 100 million.
  for (int i = 0; i < 64; ++i) {
    const math::Float3 at{0, 0, 0};
    PGroundMgr.AddEffect(0, &at, &along, &kUp);
  }
  bool seen[2][2] = {};
  for (uint32_t i = 0; i < Straw().count; ++i) {
    const math::Float3& forward = Straw().items[i].forward;
    // The signs pick the cell: a forward of about (0.71, 0, -0.71) sets seen[1][0].
    seen[forward.x > 0][forward.z > 0] = true;
  }
  EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
}

TEST_F(GroundEffects, AddingIsRefusedForAnUnknownTypeAndMissingPoints) {
  const math::Float3 at{0, 0, 0};
  // Each call breaks one rule: a type outside 0 to 1, no position, no normal. A missing direction
  // is not among them, since other tests add items without one.
  PGroundMgr.AddEffect(2, &at, nullptr, &kUp);
  PGroundMgr.AddEffect(-1, &at, nullptr, &kUp);
  PGroundMgr.AddEffect(0, nullptr, nullptr, &kUp);
  PGroundMgr.AddEffect(0, &at, nullptr, nullptr);
  EXPECT_EQ(Straw().count, 0u);
  EXPECT_EQ(Hay().count, 0u);
}

TEST_F(GroundEffects, AFullTypeLogsTheOverflowAndKeepsItsCount) {
  // The count is set by hand to reach the limit without thousands of adds. At 35997 the type is
  // full; at 35996 one more item still fits.
  Straw().count = 35997;
  Add(0, {0, 0, 0});
  EXPECT_EQ(Straw().count, 35997u);
  EXPECT_TRUE(Logged("MAX_GROUND_EFFECTS OVERFLOW for 35997"));
  Straw().count = 35996;
  Add(0, {0, 0, 0});
  EXPECT_EQ(Straw().count, 35997u);
}

// --- deleting, moving, clearing ---

TEST_F(GroundEffects, MarkingDeletedAndMovingHayChangeOnlyItemsTheTypeHolds) {
  AddAt(0, {1, 0, 1});
  AddAt(1, {2, 0, 2});
  // The adds above set both flags. They are cleared so that the check after the refused calls can
  // show that none of those set one.
  PGroundMgr.m_bDirty[0] = PGroundMgr.m_bDirty[1] = false;
  // Each type holds one item, so 1 is the first place past the count; 5 and 36000 lie further out
  // and -1 lies before the list.
  for (int32_t n : {1, 5, -1, 36000}) {
    PGroundMgr.MarkDeleted(0, n);
    PGroundMgr.MoveHayItem(n, {7, 7, 7});
  }
  PGroundMgr.MarkDeleted(2, 0);
  PGroundMgr.MarkDeleted(-1, 0);
  EXPECT_EQ(Straw().items[0].deleted, 0);
  EXPECT_EQ(Straw().items[1].position.y, 0.0f) << "a place past the count is untouched";
  EXPECT_EQ(Hay().items[0].position.x, 2.0f);
  EXPECT_EQ(Hay().items[1].position.x, 0.0f);
  EXPECT_FALSE(PGroundMgr.m_bDirty[0] || PGroundMgr.m_bDirty[1]);

  PGroundMgr.MarkDeleted(1, 0);
  EXPECT_EQ(Hay().items[0].deleted, 1);
  EXPECT_EQ(Hay().items[0].position.y, -1000.0f);
  PGroundMgr.MoveHayItem(0, {5, 1, 5});
  EXPECT_EQ(Hay().items[0].deleted, 0) << "the rake brings it back";
  EXPECT_EQ(Hay().items[0].position.x, 5.0f);
  EXPECT_EQ(Hay().items[0].position.y, 1.0f);
  EXPECT_TRUE(PGroundMgr.m_bDirty[1]);
}

TEST_F(GroundEffects, ClearingEmptiesBothTypes) {
  for (int i = 0; i < 5; ++i) {
    Add(0, {0, 0, 0});
    Add(1, {0, 0, 0});
  }
  Frame(0.1f);
  ASSERT_EQ(Straw().placed, 5u);
  PGroundMgr.ClearAll();
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(PGroundMgr.m_Types[t].count, 0u);
    EXPECT_EQ(PGroundMgr.m_Types[t].placed, 0u);
    // The adds left a normal of (0, 1, 0), so a normal.y of 0 shows that the item memory was wiped
    // and not just the count reset.
    EXPECT_EQ(PGroundMgr.m_Types[t].items[0].position.y, 0.0f);
    EXPECT_EQ(PGroundMgr.m_Types[t].items[0].normal.y, 0.0f) << "zeroed";
  }
  EXPECT_EQ(PGroundMgr.m_nTypes, 2) << "the types stay set up";
}

// --- per frame ---

TEST_F(GroundEffects, CompactionRemovesDeletedItemsInOrderEveryFiveToTenSeconds) {
  for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) AddAt(0, {x, 0, 0});
  PGroundMgr.MarkDeleted(0, 1);
  Frame(0.1f);  // the first frame compacts
  ASSERT_EQ(Straw().count, 3u);
  EXPECT_EQ(Straw().items[0].position.x, 1.0f);
  EXPECT_EQ(Straw().items[1].position.x, 3.0f);
  EXPECT_EQ(Straw().items[2].position.x, 4.0f);

  PGroundMgr.MarkDeleted(0, 0);
  for (int second = 0; second < 4; ++second) Frame(1.0f);
  EXPECT_EQ(Straw().count, 3u) << "a deleted item keeps its place until the next compaction";
  EXPECT_EQ(Straw().placed, 2u) << "but is invisible at once";
  // The four seconds above stay under the shortest wait of 5. Seven more make 11, past the longest
  // wait of 10, so a compaction has run whatever the wait was.
  for (int second = 4; second < 11; ++second) Frame(1.0f);
  EXPECT_EQ(Straw().count, 2u);
  EXPECT_EQ(Straw().items[0].position.x, 3.0f);
}

TEST_F(GroundEffects, HayAgesByTheFrameTimeAndStrawDoesNot) {
  Add(0, {0, 0, 0});
  Add(1, {0, 0, 0});
  // 0.25 and 0.5 are exact in binary, so their sum can be compared for equality. The first frame
  // after the add already counts.
  Frame(0.25f);
  Frame(0.5f);
  EXPECT_EQ(Hay().items[0].age, 0.75f);
  EXPECT_EQ(Straw().items[0].age, 0.0f);
}

TEST_F(GroundEffects, StrawIsSortedAgainWhenTheCameraMovedMoreThanEight) {
  AddAt(0, {0, 0, 95});
  AddAt(1, {0, 0, 95});
  Frame(0.1f);
  EXPECT_EQ(Straw().placed, 0u) << "beyond 90";
  // From here the straw is 87.1 away and would be placed, so a count of 0 proves that no re-sort
  // ran.
  Camera.m_vPosition = {0, 0, 7.9f};
  Frame(0.1f);
  EXPECT_EQ(Straw().placed, 0u) << "not sorted again for 7.9";
  // The camera's move is measured with height: sqrt(4^2 + 7.5^2) = 8.5, though it is just 7.5
  // across the ground. The re-sort then finds the straw 87.5 away.
  Camera.m_vPosition = {0, 4, 7.5f};  // 8.5 from the last re-sort
  Frame(0.1f);
  EXPECT_EQ(Straw().placed, 1u);
  EXPECT_EQ(Hay().placed, 0u) << "hay waits for a change of its own";
  PGroundMgr.MoveHayItem(0, {0, 0, 95});
  Frame(0.1f);
  EXPECT_EQ(Hay().placed, 1u);
}

TEST_F(GroundEffects, TheDeleteQueueDeletesEveryItemWithinOnePointSixOfItsPoints) {
  for (float x : {0.0f, 1.5f, 1.6f, 3.0f}) {
    AddAt(0, {x, 0, 0});
    AddAt(1, {x, 5, 0});  // height does not count
  }
  PGroundMgr.QueueDelete({0, 0, 0});
  Frame(0.1f);  // the queue's first turn
  for (int t = 0; t < 2; ++t) {
    const GroundEffectType& type = PGroundMgr.m_Types[t];
    ASSERT_EQ(type.count, 4u) << "compaction ran before the queue";
    EXPECT_EQ(type.items[0].deleted, 1) << "type " << t;
    EXPECT_EQ(type.items[1].deleted, 1) << "type " << t;
    EXPECT_EQ(type.items[2].deleted, 0) << "type " << t << ": 1.6 is not below 1.6";
    EXPECT_EQ(type.items[3].deleted, 0) << "type " << t;
    // Two are left after the same frame, so the re-sort comes after the delete queue within an
    // update.
    EXPECT_EQ(type.placed, 2u);
  }
  EXPECT_EQ(PGroundMgr.m_nDeleteQueue, 0u);

  // Place 3 still holds the item at x = 3, because compaction waits at least 5 seconds and little
  // more than one passes here. The frames of 0.2 and 1.0 fall below the queue's shortest wait and
  // beyond its longest.
  PGroundMgr.QueueDelete({3, 0, 0});
  Frame(0.2f);
  EXPECT_EQ(Straw().items[3].deleted, 0) << "the queue waits 0.5 to 1 s between turns";
  EXPECT_EQ(PGroundMgr.m_nDeleteQueue, 1u);
  Frame(1.0f);
  EXPECT_EQ(Straw().items[3].deleted, 1);
}

TEST_F(GroundEffects, AFullDeleteQueueDropsThePoint) {
  // The x values equal the slot numbers, so 255 in the last slot shows later that the dropped
  // point overwrote nothing there.
  for (uint32_t i = 0; i < 256; ++i) PGroundMgr.QueueDelete({static_cast<float>(i), 0, 0});
  EXPECT_FALSE(Logged("MAX_DELETE_CUE exceeded!"));
  PGroundMgr.QueueDelete({1000, 0, 0});
  EXPECT_TRUE(Logged("MAX_DELETE_CUE exceeded!"));
  EXPECT_EQ(PGroundMgr.m_nDeleteQueue, 256u);
  EXPECT_EQ(PGroundMgr.m_DeleteQueue[255].x, 255.0f);
}

// --- the re-sort ---

TEST_F(GroundEffects, TheResortPlacesTheNearItemsAsTransposedMatricesRaisedALittle) {
  AddAt(0, {3, 1, 4});
  // The scattered turn is replaced by straight ahead; with the normal up this makes the rotation
  // part of the matrix the identity.
  Straw().items[0].forward = {0, 0, 1};
  AddAt(0, {90, 0, 1});  // beyond 90
  // Near enough at about 7.1, but deleted next. Height does not count, so it is the mark and not
  // the sunken place that keeps it out. Calling Resort without an update leaves no compaction to
  // remove it first.
  AddAt(0, {5, 0, 5});
  PGroundMgr.MarkDeleted(0, 2);
  Camera.m_vPosition = {0, 50, 0};  // height does not count
  PGroundMgr.Resort(0);
  EXPECT_EQ(Straw().placed, 1u);
  EXPECT_FALSE(PGroundMgr.m_bDirty[0]);
  const std::vector<InstanceData> instances = Instances(0);
  const float expected[4][4] = {{1, 0, 0, 3}, {0, 1, 0, 1.1f}, {0, 0, 1, 4}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(instances[0].transform[r][c], expected[r][c], 1e-6f) << r << ", " << c;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(instances[1].transform[r][c], 0.0f) << "the rest is cleared";
}

// Past 999 placed instances each later item takes the place of the
// farthest placed one, however far it lies itself.
TEST_F(GroundEffects, PastNineHundredNinetyNineLaterItemsTakeTheFarthestPlacedOnesPlaces) {
  // These fill the 999 slots in order of growing distance, from 0.01 to 0.05 * 998 + 0.01 = 49.91,
  // so it is known which slot is farthest at each step below.
  for (int i = 0; i < 999; ++i) AddAt(0, {0.05f * static_cast<float>(i) + 0.01f, 0, 0});
  AddAt(0, {0, 0, 1});   // item 999, 1 away
  AddAt(0, {80, 0, 0});  // item 1000, 80 away
  AddAt(0, {0, 0, 2});   // item 1001, 2 away
  PGroundMgr.Resort(0);
  EXPECT_EQ(Straw().placed, 999u);
  const std::vector<InstanceData> instances = Instances(0);
  auto at = [&](int slot) { return Translation(instances[slot]); };
  // The farthest placed slot is the last (49.91): item 999 takes it; then
  // slot 997 is the farthest (49.86): item 1000 takes it; then item 1000
  // itself is the farthest, and item 1001 takes its place.
  EXPECT_EQ(at(998).z, 1.0f);
  EXPECT_EQ(at(997).z, 2.0f);
  EXPECT_NEAR(at(996).x, 0.05f * 996 + 0.01f, 1e-4f);
  EXPECT_NEAR(at(0).x, 0.01f, 1e-6f);
  for (int slot = 0; slot < 999; ++slot) EXPECT_NE(at(slot).x, 80.0f) << slot;
  EXPECT_EQ(at(999).x, 0.0f) << "the thousandth instance is never used";
}

// --- drawing ---

TEST_F(GroundEffects, PlacedStrawIsDrawnInstancedPerSubsetOfItsPrefab) {
  // Both types lie near the camera, so hay is missing from the draws for its lack of a prefab and
  // not for its distance.
  for (int i = 0; i < 3; ++i) {
    Add(0, {static_cast<float>(i), 0, 0});
    Add(1, {static_cast<float>(i), 0, 0});
  }
  Frame(0.1f);
  const strMesh* mesh = Straw().prefab->pStrMesh;
  gpu::DrawCall after;
  const gpu::FrameRecord& frame = DrawFrame([&](gpu::DeviceContext* context) {
    PGroundMgr.Render(context);
    after = StateLeft(context);
  });
  const auto draws = Draws(frame, "PGroundMgr::Render");
  ASSERT_EQ(draws.size(), static_cast<size_t>(mesh->dwSubsets)) << "hay has no prefab and is not drawn";
  const gpu::DrawCall& d = *draws[0];
  EXPECT_TRUE(d.drawn) << d.refusal;
  EXPECT_EQ(d.kind, gpu::DrawKind::DrawIndexedInstanced);
  EXPECT_EQ(d.instances, 3u);
  EXPECT_EQ(d.count, static_cast<uint32_t>(mesh->dwSubsetFaceCount[0]) * 3);
  // Two vertex streams feed the draw: the prefab mesh's vertices, and the type's instance buffer
  // with one 64-byte matrix per item.
  ASSERT_EQ(d.vertexBuffers.size(), 2u);
  EXPECT_EQ(d.vertexBuffers[0].buffer, BufferId(mesh->pVB));
  EXPECT_EQ(d.vertexBuffers[0].stride, 56u);
  EXPECT_EQ(d.vertexBuffers[1].buffer, BufferId(PGroundMgr.m_pVB[0]));
  EXPECT_EQ(d.vertexBuffers[1].stride, 64u);
  EXPECT_EQ(d.indexBuffer, BufferId(mesh->pIB));
  EXPECT_EQ(d.indexFormat, gpu::Format::R32_UINT);
  EXPECT_EQ(d.inputLayout, g_pArInstancedVertexLayout->Id());
  EXPECT_EQ(d.StageOf(Stage::Vertex).shader,
            g_EffectTable.m_Effects[EffectId(Fx::InstancedObject)].vertexShader->Id());
  const strTexture* straw = Renderer.GetTexture(mesh->hSubsetTexture[0]);
  ASSERT_NE(straw, nullptr);
  EXPECT_STREQ(straw->name, "straw01.dds");
  EXPECT_EQ(d.Bound(Stage::Pixel, gpu::SlotKind::Resource, 0), IdOf(straw));
  EXPECT_EQ(d.Bound(Stage::Vertex, gpu::SlotKind::ConstantBuffer, 0), BufferId(CBMatrices));
  const RenderStates& states = g_EffectTable.m_States;
  EXPECT_EQ(d.depthStencil, states.testAndWrite->Id());
  EXPECT_EQ(d.rasterizer, states.cullBack->Id());
  EXPECT_EQ(after.inputLayout, g_pArVertexLayout->Id()) << "the default layout afterwards";
}

TEST_F(GroundEffects, NothingIsDrawnWithoutPlacedItems) {
  // The scatter moves z by less than 1.5, so the item lies more than 98.5 away and outside the
  // range of 90 wherever it lands.
  Add(0, {0, 0, 100});
  Frame(0.1f);
  EXPECT_TRUE(Draws(DrawFrame([](gpu::DeviceContext* context) { PGroundMgr.Render(context); }), "PGroundMgr::Render")
                  .empty());
}

// --- the save block ---

TEST_F(GroundEffects, TheBlockHoldsEachTypesItemsAndEndsWithTwo) {
  AddAt(0, {1.5f, 2, -3});
  AddAt(0, {4, 5, 6});
  PGroundMgr.MarkDeleted(0, 1);
  SaveStream out;
  PGroundMgr.Save(&out);
  // Hay has no items and gets no list at all. The 2 that ends the block stands where a type index
  // would, one past the last type.
  const std::vector<uint8_t> expected =
      BlockBytes().Int(0).Int(2).Item({1.5f, 2, -3}, 0).Item({4, -1000, 6}, 1).Int(2).bytes;
  ASSERT_EQ(out.Bytes().size(), 8u + 2 * (12 + 1) + 4);
  EXPECT_EQ(out.Bytes(), expected);
  // Int copies a number in the machine's own byte order, so the head is also compared with literal
  // bytes, lowest byte first.
  const uint8_t head[] = {0, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out.Bytes().data(), head, sizeof head), 0);
}

TEST_F(GroundEffects, LoadingScattersEachItemAgainWithinItsRadius) {
  AddAt(0, {1.5f, 2, -3});
  AddAt(0, {4, 5, 6});
  AddAt(1, {-7, 0, 7});
  PGroundMgr.MarkDeleted(0, 1);
  SaveStream out;
  PGroundMgr.Save(&out);
  PGroundMgr.ClearAll();

  SaveStream in(out.Bytes());
  PGroundMgr.Load(&in);
  EXPECT_TRUE(in.AtEnd()) << "the end mark is read";
  ASSERT_EQ(Straw().count, 2u);
  ASSERT_EQ(Hay().count, 1u);
  const struct {
    const GroundEffect& item;
    math::Float3 saved;
    float radius;
    uint8_t deleted;
  } cases[] = {{Straw().items[0], {1.5f, 2, -3}, 1.5f, 0},
               {Straw().items[1], {4, -1000, 6}, 1.5f, 1},
               {Hay().items[0], {-7, 0, 7}, 1.0f, 0}};
  for (const auto& c : cases) {
    EXPECT_LT(HorizontalDistance(c.item.position, c.saved), c.radius * std::sqrt(2.0f));
    EXPECT_LT(std::fabs(c.item.position.x - c.saved.x), c.radius);
    EXPECT_LT(std::fabs(c.item.position.z - c.saved.z), c.radius);
    EXPECT_EQ(c.item.position.y, c.saved.y);
    EXPECT_EQ(c.item.deleted, c.deleted);
    // The block stores no direction and no normal: loading gives each item a new unit direction
    // and a normal straight up.
    EXPECT_NEAR(std::hypot(c.item.forward.x, c.item.forward.z), 1.0f, 1e-5f);
    EXPECT_EQ(c.item.normal.y, 1.0f);
  }
}

// A damaged block never reads past its data or outside the type table, and
// keeps what was already stored.
TEST_F(GroundEffects, LoadingStopsAtADamagedBlock) {
  // A bad type stops the load after its 4 bytes and leaves the count and the item, 4 + 13 = 17. A
  // list cut short keeps its whole items: of 13 + 5 bytes the first item is stored and the 5 are
  // used up. An announced count of 1 << 30 stores just the one item the data holds.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t straw, hay;
    size_t left;  // bytes the load leaves unread
  } cases[] = {
      {"a type below 0", BlockBytes().Int(-1).Int(1).Item({0, 0, 0}, 0).bytes, 0, 1, 17},
      {"a type above 1", BlockBytes().Int(5).Int(1).Item({0, 0, 0}, 0).bytes, 0, 1, 17},
      {"a list cut inside its second item", BlockBytes().Int(0).Int(3).Item({0, 0, 0}, 0).Raw("\0\0\0\0\0", 5).bytes,
       1, 1, 0},
      {"a count far past the data", BlockBytes().Int(0).Int(1 << 30).Item({0, 0, 0}, 1).bytes, 1, 1, 0},
      {"no end mark", BlockBytes().Int(0).Int(1).Item({0, 0, 0}, 0).bytes, 1, 1, 0},
      {"a count cut short", BlockBytes().Int(0).Raw("\1\0", 2).bytes, 0, 1, 0},
      {"nothing", {}, 0, 1, 0},
  };
  for (const auto& c : cases) {
    PGroundMgr.ClearAll();
    // None of the blocks holds a hay list, so this item must come through each load unchanged.
    AddAt(1, {3, 0, 3});
    SaveStream in(c.bytes);
    PGroundMgr.Load(&in);
    EXPECT_EQ(Straw().count, c.straw) << c.name;
    EXPECT_EQ(Hay().count, c.hay) << c.name << ": hay was stored before";
    EXPECT_EQ(Hay().items[0].position.x, 3.0f) << c.name;
    size_t left = 0;
    while (ReadChar(&in) >= 0) ++left;
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST_F(GroundEffects, AnotherListOfTheSameTypeStartsItAgain) {
  SaveStream in(
      BlockBytes().Int(0).Int(2).Item({1, 0, 0}, 0).Item({2, 0, 0}, 0).Int(0).Int(1).Item({3, 0, 0}, 0).Int(2).bytes);
  PGroundMgr.Load(&in);
  // The second list of type 0 replaces the first and is not appended to it: 1 item, not 3.
  EXPECT_EQ(Straw().count, 1u);
}

// A plain test without the fixture, so it enters no world itself and SkipBlock works on the stream
// alone. The bytes after the end mark show where reading stops: one byte too few or too many would
// not give 'A'.
TEST(GroundEffectBlock, TheCheckReadsExactlyTheBlock) {
  SaveStream in(BlockBytes().Int(1).Int(2).Item({1, 0, 0}, 0).Item({2, 0, 0}, 1).Int(0).Int(1).Item({3, 0, 0}, 0)
                    .Int(2).Raw("AB", 2).bytes);
  CPGroundMgr::SkipBlock(&in);
  EXPECT_EQ(ReadChar(&in), 'A');
  EXPECT_EQ(PGroundMgr.m_nTypes, 0) << "nothing is applied";
}

}  // namespace
