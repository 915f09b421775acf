// Wild plants: scattering round the markers, the objects near the camera,
// picking and regrowth, the table's limit and the save block with its mends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "player/items.h"
#include "player/player.h"
#include "render/camera.h"
#include "tests/support/hud_messages.h"
#include "tests/world/world_objects_fixture.h"
#include "world/env.h"
#include "world/wild_plants.h"

namespace {

// The table of 2048 wild plants, each a 36-byte record in the block.
constexpr uint32_t kPlants = 2048;
// The fields by offset: the marker's id at 0 (12 bytes), the kind at 12, the object at 16, the
// position at 20 and the picked day at 32. The byte offsets in the save tests below rest on this
// layout.
constexpr size_t kRecordBytes = 36;

// Markers stand here by default and the camera starts here too, so their plants are near enough to
// get objects without moving anything.
const math::Float3 kMarkerAt{10.0f, 0.0f, 10.0f};

class WildPlantsTest : public world_testing::WorldObjectsTest {
 protected:
  void SetUp() override {
    WorldObjectsTest::SetUp();
    // One mesh for each of the five kinds, 0 to 4; kind 4 is the strawberry.
    for (const char* mesh : {"mushroom_001", "mushroom_002", "mushroom_003", "mushroom_004", "wild_strawberry"})
      game.Write(std::string("prefabs/grass/") + mesh + "_nocenter.x", testing_support::kTriangleX);
    // Past frame 60, from which objects are made, so a test that does not care about the frame can
    // update at once.
    MainGame.m_nFrame = 100;
    Env.m_dwDayOfYear = 100;
    Camera.m_vPosition = kMarkerAt;
    // Picking adds an item by name, so both names have to be defined and loaded before a plant is
    // picked.
    GameData("scripts\\items.txt", "item mushroom\nitem strawberry\n");
    ItemMgr.Load();
    Player.m_Inventory.Reset(1000, "player");
  }
  void TearDown() override {
    // WildPlants, ItemMgr and Player are globals, so what a test leaves in them is emptied before
    // the base fixture goes down.
    WildPlants.OnLeaveWorld();
    ItemMgr.Reset();
    Player.m_Inventory.Reset(0, "");
    MainGame.m_nFrame = 0;
    WorldObjectsTest::TearDown();
  }
  static HOBJECT Marker(float radius, const math::Float3& at = kMarkerAt) {
    HOBJECT marker = Place("meshes\\box.x", at, "mushrooms");
    // The hash of the action name is what makes this box a marker; the object's own name,
    // "mushrooms", appears in the log line about the terrain height.
    marker->nActionPlace = static_cast<int32_t>(HashName("WILD_MUSHROOMS"));
    marker->fRadius = radius;
    return marker;
  }
  // An update after a camera jump far enough to run.
  static void UpdateAfterMove() {
    // The remembered camera position is moved, not the camera itself, so the update sees a large
    // jump while the plants stay as near as before.
    WildPlants.m_vLastCamera = {9999.0f, 9999.0f, 9999.0f};
    WildPlants.Update();
  }
};

TEST_F(WildPlantsTest, AMarkerOfRadius10GetsTwoPlantsNearItAndTheCountIsLogged) {
  Marker(10.0f);
  WildPlants.OnEnterWorld();
  EXPECT_EQ(WildPlants.m_dwCount, 2u);
  EXPECT_TRUE(Logged("Created wild plants: 2"));
  // No terrain is loaded here, so the height look-up fails; the plants are still made, with a
  // random height from 0 up to 0.5.
  EXPECT_TRUE(Logged("FAILED to determine terrain height for wild animals marker mushrooms"));
  for (uint32_t i = 0; i < 2; ++i) {
    const WildPlantRec& plant = WildPlants.m_Plants[i];
    EXPECT_GE(plant.nKind, 0);
    EXPECT_LT(plant.nKind, 5);
    EXPECT_EQ(plant.nPickedDay, -1);
    EXPECT_NEAR(plant.vPosition.x, kMarkerAt.x, 0.5f);
    EXPECT_NEAR(plant.vPosition.z, kMarkerAt.z, 0.5f);
    EXPECT_GE(plant.vPosition.y, 0.0f) << "the random local height without a terrain";
    EXPECT_LT(plant.vPosition.y, 0.5f);
  }
}

TEST_F(WildPlantsTest, ASmallMarkerGetsOnePlantAndAFullTableStops) {
  Marker(0.1f);
  WildPlants.CreatePlants();
  EXPECT_EQ(WildPlants.m_dwCount, 1u);
  // This radius asks for more plants than the table has room for, so the creation has to stop at
  // 2048 and log it instead of writing past the end.
  Marker(13000.0f, {50.0f, 0.0f, 0.0f});
  WildPlants.CreatePlants();
  EXPECT_EQ(WildPlants.m_dwCount, kPlants);
  EXPECT_TRUE(Logged("MAX_WILD_PLANTS EXCEEDED!"));
  EXPECT_TRUE(Logged("Created wild plants: 2048"));
}

TEST_F(WildPlantsTest, ObjectsComeFromFrame60WithinSixtyFourAndAFiveUnitMoveDoesNothing) {
  Marker(10.0f);
  WildPlants.OnEnterWorld();
  MainGame.m_nFrame = 59;
  WildPlants.Update();
  EXPECT_EQ(WildPlants.m_hObjects[0], nullptr);
  MainGame.m_nFrame = 60;
  WildPlants.Update();
  for (uint32_t i = 0; i < 2; ++i) {
    HOBJECT o = WildPlants.m_hObjects[i];
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->flags, 129u);
    const bool strawberry = WildPlants.m_Plants[i].nKind == 4;
    EXPECT_EQ(o->nActionPlace, static_cast<int32_t>(HashName(strawberry ? "WILD_STRAWBERRY" : "WILD_MUSHROOM")));
    EXPECT_EQ(o->bTree, strawberry);
    EXPECT_NEAR(o->orientation.up.y, 1.0f, 1e-5f);
  }
  // The plants are at most 0.5 off the marker along x, so they are about 63.5 units away at most,
  // still within 64.
  Camera.m_vPosition = kMarkerAt + math::Float3{63.0f, 0.0f, 0.0f};
  WildPlants.Update();
  EXPECT_NE(WildPlants.m_hObjects[0], nullptr);
  // The plants are now beyond 64, but the camera has moved 68 - 63 = 5 units since the last update
  // that ran, so the objects are left as they are.
  Camera.m_vPosition = kMarkerAt + math::Float3{68.0f, 0.0f, 0.0f};
  WildPlants.Update();
  EXPECT_NE(WildPlants.m_hObjects[0], nullptr) << "a move of 5 units";
  // The skipped update did not store its camera position: the move is counted from 63, not from
  // 68, and 69 - 63 = 6 is enough to run.
  Camera.m_vPosition = kMarkerAt + math::Float3{69.0f, 0.0f, 0.0f};
  WildPlants.Update();
  EXPECT_EQ(WildPlants.m_hObjects[0], nullptr) << "a move of 6 units, now beyond 64";
}

TEST_F(WildPlantsTest, AMushroomPickedOnDay100StandsAgainOnDay125) {
  Marker(0.1f);
  WildPlants.OnEnterWorld();
  // Creation draws the kind at random, so it is fixed here, before the update builds the object
  // from it.
  WildPlants.m_Plants[0].nKind = 1;
  WildPlants.Update();
  HOBJECT mushroom = WildPlants.m_hObjects[0];
  ASSERT_NE(mushroom, nullptr);
  WildPlants.PickUp(mushroom);
  // The object is deleted by the pick, but its entry can still be read, with bUsed cleared.
  EXPECT_FALSE(mushroom->bUsed);
  EXPECT_EQ(WildPlants.m_hObjects[0], nullptr);
  EXPECT_EQ(WildPlants.m_Plants[0].nPickedDay, 100);
  EXPECT_EQ(Player.m_Inventory.items.Count("mushroom"), 1u);
  const std::vector<std::string> messages = testing_support::QueuedMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(" +1"), std::string::npos);

  // 124 - 100 = 24 days are one too few; on day 125 the difference is 25 and the plant grows
  // again.
  Env.m_dwDayOfYear = 124;
  UpdateAfterMove();
  EXPECT_EQ(WildPlants.m_Plants[0].nPickedDay, 100);
  EXPECT_EQ(WildPlants.m_hObjects[0], nullptr);
  Env.m_dwDayOfYear = 125;
  UpdateAfterMove();
  EXPECT_EQ(WildPlants.m_Plants[0].nPickedDay, -1);
  EXPECT_NE(WildPlants.m_hObjects[0], nullptr);
}

TEST_F(WildPlantsTest, APlantStaysStandingWhenTheInventoryIsFull) {
  Marker(0.1f);
  WildPlants.OnEnterWorld();
  WildPlants.m_Plants[0].nKind = 4;
  WildPlants.Update();
  HOBJECT strawberry = WildPlants.m_hObjects[0];
  ASSERT_NE(strawberry, nullptr);
  // Distinct ids keep the items from sharing a slot, so kSlots of them leave no room for a
  // strawberry.
  for (int i = 0; i < CInventory::kSlots; ++i) Player.m_Inventory.items.AddById(0x1000u + static_cast<uint32_t>(i), 1);
  WildPlants.PickUp(strawberry);
  EXPECT_TRUE(strawberry->bUsed);
  EXPECT_EQ(WildPlants.m_hObjects[0], strawberry);
  EXPECT_EQ(WildPlants.m_Plants[0].nPickedDay, -1);
  EXPECT_TRUE(testing_support::QueuedMessages().empty());
}

TEST_F(WildPlantsTest, APlantPickedLateInTheYearGrowsAgainAfterTheYearWraps) {
  Marker(0.1f);
  WildPlants.OnEnterWorld();
  // The plain difference is 2 - 180 = -178, which is under the 25 days, so the update has to allow
  // for the day number starting over.
  WildPlants.m_Plants[0].nPickedDay = 180;
  Env.m_dwDayOfYear = 2;
  UpdateAfterMove();
  EXPECT_EQ(WildPlants.m_Plants[0].nPickedDay, -1);
}

TEST_F(WildPlantsTest, PickingAnObjectNotInTheTableAddsNothing) {
  HOBJECT stranger = Place("prefabs\\grass\\mushroom_001_nocenter.x", kMarkerAt);
  // It carries the action of a real wild mushroom, so the refusal has to come from its absence in
  // m_hObjects and not from its kind.
  stranger->nActionPlace = static_cast<int32_t>(HashName("WILD_MUSHROOM"));
  WildPlants.PickUp(stranger);
  EXPECT_TRUE(Logged("Object not from a CWildPlants interface!"));
  EXPECT_TRUE(stranger->bUsed);
  EXPECT_EQ(Player.m_Inventory.items.Count("mushroom"), 0u);
}

// Clearing deletes the object of every counted plant wherever it stands
// among the slots (the first, the last of a row of eight, the first of the
// next, the last counted) and touches no slot past the count.
TEST_F(WildPlantsTest, ClearingDeletesTheObjectsOfTheCountedPlantsOnly) {
  // The count is set by hand and four of the eleven counted slots are filled, so clearing also has
  // to pass over slots without an object.
  WildPlants.m_dwCount = 11;
  const uint32_t counted[] = {0, 7, 8, 10};
  std::vector<HOBJECT> deleted;
  for (const uint32_t slot : counted) {
    deleted.push_back(Place("prefabs\\grass\\mushroom_001_nocenter.x", kMarkerAt));
    WildPlants.m_hObjects[slot] = deleted.back();
  }
  HOBJECT uncounted = Place("prefabs\\grass\\mushroom_002_nocenter.x", kMarkerAt);
  WildPlants.m_hObjects[11] = uncounted;

  WildPlants.Clear();
  for (size_t i = 0; i < deleted.size(); ++i) {
    SCOPED_TRACE(counted[i]);
    EXPECT_FALSE(deleted[i]->bUsed);
    EXPECT_EQ(WildPlants.m_hObjects[counted[i]], nullptr);
  }
  EXPECT_TRUE(uncounted->bUsed);
  EXPECT_EQ(WildPlants.m_hObjects[11], uncounted);
  EXPECT_EQ(WildPlants.m_dwCount, 0u);
  // Clear left this slot alone, so the test deletes the object itself and empties the slot, lest a
  // later test find a pointer to a deleted object.
  Engine.DeleteObject(uncounted);
  WildPlants.m_hObjects[11] = nullptr;
}

TEST_F(WildPlantsTest, APlantWhoseMarkerIsGoneKeepsItsPlace) {
  WildPlantRec& plant = WildPlants.m_Plants[0];
  WildPlants.m_dwCount = 1;
  // No object bears this id, so the look-up fails and the position must come through unchanged.
  plant.marker = Pesel{1, 2, 3};
  plant.vPosition = {4.0f, 5.0f, 6.0f};
  WildPlants.PlacePlant(0);
  EXPECT_TRUE(Logged("Non existing marker to add wild plants"));
  EXPECT_TRUE(world_testing::Near(plant.vPosition, {4.0f, 5.0f, 6.0f}));
}

// One update looks many markers up: objects it makes meanwhile, an id two
// objects share (the first in the table is the marker) and a marker deleted
// before it must all come out as each plant's own look-up would.
TEST_F(WildPlantsTest, OneUpdatePlacesEachRegrowingPlantRoundTheObjectItsIdNames) {
  const math::Float3 secondAt{30.0f, 0.0f, 10.0f}, farAway{200.0f, 0.0f, 200.0f};
  HOBJECT first = Marker(0.1f);
  HOBJECT second = Marker(0.1f, secondAt);
  HOBJECT twin = Marker(0.1f, {20.0f, 0.0f, 30.0f});
  // The addresses stand for the order in the table. If the twin came first, it would be the marker
  // found and the expected position would be wrong.
  ASSERT_LT(second, twin) << "placed later, so later in the table";
  twin->pesel = second->pesel;
  HOBJECT gone = Marker(0.1f, {40.0f, 0.0f, 40.0f});
  // The id is copied before the deletion, since the object is not to be relied on afterwards.
  const Pesel goneId = gone->pesel;
  Engine.DeleteObject(gone);

  const Pesel markers[] = {first->pesel, second->pesel, goneId, first->pesel};
  WildPlants.m_dwCount = 4;
  for (uint32_t i = 0; i < 4; ++i) {
    WildPlantRec& plant = WildPlants.m_Plants[i];
    plant.marker = markers[i];
    plant.nKind = 0;
    plant.nPickedDay = 50;  // 50 days ago: grows again
    // A start far from every marker shows which plants were moved. The third, whose marker is
    // gone, stays here, about 269 units from the camera, and so gets no object.
    plant.vPosition = farAway;
  }
  // The log may already hold this message, so the check at the end compares against the count
  // taken here: one more line, for the one missing marker.
  const int missing = CountLogged("Non existing marker to add wild plants");
  UpdateAfterMove();

  const math::Float3 expected[] = {kMarkerAt, secondAt, farAway, kMarkerAt};
  for (uint32_t i = 0; i < 4; ++i) {
    const WildPlantRec& plant = WildPlants.m_Plants[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(plant.nPickedDay, -1);
    EXPECT_LE(std::abs(plant.vPosition.x - expected[i].x), 0.5f);
    EXPECT_LE(std::abs(plant.vPosition.z - expected[i].z), 0.5f);
    EXPECT_EQ(WildPlants.m_hObjects[i] != nullptr, i != 2) << "within 64 units of the camera";
  }
  EXPECT_EQ(CountLogged("Non existing marker to add wild plants"), missing + 1);
}

TEST_F(WildPlantsTest, TheBlockHoldsAll2048RecordsWithTheObjectWrittenAsZero) {
  Marker(10.0f);
  WildPlants.OnEnterWorld();
  WildPlants.Update();
  ASSERT_NE(WildPlants.m_hObjects[0], nullptr);
  // Picked 100 - 90 = 10 days ago, so this plant is still short of its 25 days when the update
  // after the load looks at it.
  WildPlants.m_Plants[1].nPickedDay = 90;
  SaveStream out;
  WildPlants.SaveBlock(&out);
  const std::vector<uint8_t>& bytes = out.Bytes();
  ASSERT_EQ(bytes.size(), 4u + kPlants * kRecordBytes);
  int32_t value = 0;
  std::memcpy(&value, &bytes[0], 4);
  EXPECT_EQ(value, 2);
  // The first plant has a live object at the time of the save, which makes the 0 here a real check
  // that no pointer reaches the block.
  std::memcpy(&value, &bytes[4 + 16], 4);
  EXPECT_EQ(value, 0) << "the object field";
  // Past the count (4) and the first record (36), the picked day is at 32 in the second record, so
  // at byte 72.
  std::memcpy(&value, &bytes[4 + 36 + 32], 4);
  EXPECT_EQ(value, 90);

  const math::Float3 saved = WildPlants.m_Plants[0].vPosition;
  WildPlants.OnLeaveWorld();
  SaveStream in(bytes);
  WildPlants.LoadBlock(&in);
  EXPECT_EQ(WildPlants.m_dwCount, 2u);
  EXPECT_TRUE(world_testing::Near(WildPlants.m_Plants[0].vPosition, saved)) << "not scattered anew";
  EXPECT_EQ(WildPlants.m_hObjects[0], nullptr);
  WildPlants.Update();
  EXPECT_NE(WildPlants.m_hObjects[0], nullptr) << "the next update makes the objects";
  EXPECT_EQ(WildPlants.m_hObjects[1], nullptr) << "a picked plant stays picked";
}

TEST_F(WildPlantsTest, ALoadCutsTheCountAt2048AndAnUnknownKindMakesNoObject) {
  SaveStream out;
  WriteInt(&out, 5000);
  for (uint32_t i = 0; i < kPlants; ++i) {
    const Pesel none{};
    WriteBytes(&out, &none, sizeof none);
    // One kind above the range 0 to 4 and the rest below it; both must be passed over without
    // making an object.
    WriteInt(&out, i == 0 ? 7 : -1);
    WriteInt(&out, 0x1234);
    // The records lie at the camera's own position, so distance cannot be the reason that no
    // object appears.
    WriteVector3(&out, kMarkerAt);
    WriteInt(&out, -1);
  }
  SaveStream in(out.Bytes());
  WildPlants.LoadBlock(&in);
  EXPECT_EQ(WildPlants.m_dwCount, kPlants);
  WildPlants.Update();
  EXPECT_EQ(WildPlants.m_hObjects[0], nullptr);
  EXPECT_EQ(WildPlants.m_hObjects[1], nullptr);
  EXPECT_EQ(CountObjects(OBJ_MESH), 0);
}

TEST_F(WildPlantsTest, ABlockThatEndsWithinARecordKeepsItsWholeFieldsAndZeroesTheRest) {
  SaveStream out;
  WriteInt(&out, 2);
  const Pesel first{11, 12, 13}, second{21, 22, 23};
  WriteBytes(&out, &first, sizeof first);
  WriteInt(&out, 3);
  WriteInt(&out, 0);
  WriteVector3(&out, {1.0f, 2.0f, 3.0f});
  WriteInt(&out, 40);
  WriteBytes(&out, &second, sizeof second);
  WriteInt(&out, 2);
  WriteBytes(&out, "\x7f\x7f", 2);  // half of the object field
  // Old values in a record the block cuts short and in one it does not reach; the load has to
  // overwrite both.
  WildPlants.m_Plants[1].nPickedDay = 77;
  WildPlants.m_Plants[2].nKind = 4;

  SaveStream in(out.Bytes());
  WildPlants.LoadBlock(&in);
  EXPECT_TRUE(in.ShortRead());
  EXPECT_EQ(WildPlants.m_dwCount, 2u);
  const WildPlantRec& a = WildPlants.m_Plants[0];
  EXPECT_TRUE(a.marker == first);
  EXPECT_EQ(a.nKind, 3);
  EXPECT_TRUE(world_testing::Near(a.vPosition, {1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(a.nPickedDay, 40);
  const WildPlantRec& b = WildPlants.m_Plants[1];
  EXPECT_TRUE(b.marker == second) << "the fields before the cut are whole";
  EXPECT_EQ(b.nKind, 2);
  EXPECT_TRUE(world_testing::Near(b.vPosition, {0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(b.nPickedDay, 0) << "a field past the cut reads as 0";
  EXPECT_EQ(WildPlants.m_Plants[2].nKind, 0) << "so does every record after it";
  EXPECT_TRUE(WildPlants.m_Plants[2].marker == Pesel{});
}

// Whatever a block holds where the object was, a save after its load writes
// 0 there, in every record the block filled, and zeros for the records past
// it.
TEST_F(WildPlantsTest, AnObjectFieldReadIsSavedAsZero) {
  const int32_t objectFields[] = {0x1234, -1, 7};
  SaveStream block;
  WriteInt(&block, 3);
  for (const int32_t field : objectFields) {
    // The field's value goes into the marker id as well, so the three records differ and a mix-up
    // of records would show.
    const Pesel marker{1, 2, static_cast<uint32_t>(field)};
    WriteBytes(&block, &marker, sizeof marker);
    WriteInt(&block, 1);
    WriteInt(&block, field);
    WriteVector3(&block, {7.0f, 8.0f, 9.0f});
    WriteInt(&block, 12);
  }
  std::vector<uint8_t> expected = block.Bytes();
  for (size_t record = 0; record < std::size(objectFields); ++record)
    std::memset(&expected[4 + record * kRecordBytes + 16], 0, 4);
  // The save writes the whole table whatever the count, so the three records are followed by zeros
  // up to 4 + 2048 * 36 = 73732 bytes.
  expected.resize(4 + kPlants * kRecordBytes, 0);

  SaveStream in(block.Bytes());
  WildPlants.LoadBlock(&in);
  SaveStream saved;
  WildPlants.SaveBlock(&saved);
  EXPECT_EQ(saved.Bytes(), expected);
}

// A load and a save after a full block of other plants: nothing of that
// block is left in what a short block reads or in what is saved after it.
TEST_F(WildPlantsTest, AShortBlockAfterAFullOneReadsAndSavesNothingOfIt) {
  SaveStream full;
  WriteInt(&full, 2048);
  for (uint32_t i = 0; i < kPlants; ++i) {
    const Pesel other{31, 32, 33};
    WriteBytes(&full, &other, sizeof other);
    WriteInt(&full, 3);
    WriteInt(&full, 0);
    WriteVector3(&full, {5.0f, 5.0f, 5.0f});
    WriteInt(&full, 55);
  }
  SaveStream in(full.Bytes());
  WildPlants.LoadBlock(&in);
  SaveStream first;
  WildPlants.SaveBlock(&first);
  // An exact round trip proves that the whole table is filled with the other plants, without which
  // the checks below would show nothing.
  ASSERT_EQ(first.Bytes(), full.Bytes());

  SaveStream shortBlock;
  WriteInt(&shortBlock, 1);
  const Pesel marker{41, 42, 43};
  WriteBytes(&shortBlock, &marker, sizeof marker);
  WriteInt(&shortBlock, 2);
  WriteBytes(&shortBlock, "\1\1", 2);  // half of the object field
  SaveStream again(shortBlock.Bytes());
  WildPlants.LoadBlock(&again);
  EXPECT_EQ(WildPlants.m_dwCount, 1u);
  EXPECT_TRUE(WildPlants.m_Plants[0].marker == marker);
  EXPECT_EQ(WildPlants.m_Plants[0].nKind, 2);
  EXPECT_EQ(WildPlants.m_Plants[0].nPickedDay, 0);
  // The record that was cut, the one right after it and the last of the table.
  for (const uint32_t i : {1u, 2u, kPlants - 1}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(WildPlants.m_Plants[i].marker == Pesel{});
    EXPECT_EQ(WildPlants.m_Plants[i].nKind, 0);
    EXPECT_EQ(WildPlants.m_Plants[i].nPickedDay, 0);
    EXPECT_TRUE(world_testing::Near(WildPlants.m_Plants[i].vPosition, {0.0f, 0.0f, 0.0f}));
  }
  SaveStream saved;
  WildPlants.SaveBlock(&saved);
  // The two bytes of the object field that were read must not show up: past byte 20 the saved
  // block is zero to its end.
  std::vector<uint8_t> expected(4 + kPlants * kRecordBytes, 0);
  std::memcpy(expected.data(), shortBlock.Bytes().data(), 4 + 16);  // the count, the marker and the kind
  EXPECT_EQ(saved.Bytes(), expected);
}

}  // namespace
