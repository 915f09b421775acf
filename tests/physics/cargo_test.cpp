// Cargo slots of a bale trailer: which sockets become bale slots, which
// loose bales a slot takes, bales carried at their slots and given bodies
// again on release, and items loaded by hand into the item slots, refused
// by kind, when full or while bales ride, handed back and deleted.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>

#include "physics/cargo.h"
#include "physics/physics.h"
#include "player/player.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/case_name.h"

namespace {

using physics_testing::ExpectNear;

// Builds a trailer with five bale sockets and three item sockets and takes it through loading,
// riding, release and deletion, reading the results from the trailer's hTruck record. Bales go on
// by AttachBaleSockets, are moved by UpdateTruckBales or a physics frame, and come off by
// ReleaseTruckBales. Items go on one at a time by LoadItemOnTruck, and GetTruckCargoState tells
// beforehand whether one would be taken. The two cargoes have separate slot arrays in that record,
// but a riding bale blocks items. Sockets go in before the vehicle, whose bale slots are already
// counted when it is returned.
constexpr const char* kTrailerMesh = "vehicles\\trailer.x";
constexpr const char* kSackMesh = "props\\sack.x";
constexpr const char* kCrateMesh = "props\\crate.x";
// The trailer's deck: five bale slots in a row along it, 1.1 above its
// origin; three item slots. Also two sockets whose names are no slot's.
constexpr math::Float3 kBaleSlot[5] = {
    {0.0f, 1.1f, -1.5f}, {0.0f, 1.1f, -0.75f}, {0.0f, 1.1f, 0.0f}, {0.0f, 1.1f, 0.75f}, {0.0f, 1.1f, 1.5f}};
constexpr math::Float3 kItemSlot[3] = {{-0.5f, 0.7f, -1.0f}, {0.5f, 0.7f, -1.0f}, {0.0f, 0.7f, 1.0f}};
// Away from the origin on all three axes, so a local point mistaken for a world point fails the
// position checks.
constexpr math::Float3 kTrailerAt{10.0f, 1.2f, 4.0f};

}  // namespace

class Cargo : public physics_testing::VehicleTest {
 protected:
  // A usable bale trailer at kTrailerAt, unturned, not stepped.
  HOBJECT AddBaleTrailer() {
    VehicleDsc& d = DefineTrailer();
    // This flag is what gives the trailer bale slots; with the same socket but no flag the count
    // stays 0.
    d.bale = 1;
    char name[16];
    for (int i = 0; i < 5; ++i) {
      // Padded to two digits, so i = 0 gives "b01" and i = 4 gives "b05".
      std::snprintf(name, sizeof name, "b%02d", i + 1);
      Socket(kTrailerMesh, name, kBaleSlot[i]);
    }
    // These two lack the second digit. Were they accepted as slots, the trailer would count seven
    // instead of five.
    Socket(kTrailerMesh, "b1", {0.0f, 1.1f, 3.0f});
    Socket(kTrailerMesh, "b7", {0.0f, 1.1f, 3.0f});
    for (int i = 0; i < 3; ++i) {
      std::snprintf(name, sizeof name, "x%d", i + 1);
      Socket(kTrailerMesh, name, kItemSlot[i]);
    }
    HOBJECT trailer = AddVehicle(kTrailerMesh, kTrailerAt, {-1.1f, -0.5f, -1.8f}, {1.1f, 0.5f, 1.8f});
    // Without this mark GetTruckCargoState answers -1 and no item could be loaded. A failed
    // creation passes through as null for the caller's own assertion.
    if (trailer && trailer->hTruck) trailer->hTruck->bUsable = 1;
    return trailer;
  }
  // A loose round bale (a square one when asked) with a body.
  HOBJECT AddBale(const math::Float3& at, bool square = false) {
    HOBJECT bale = Mesh(square ? "props\\square_hay.x" : "props\\hay.x", at, {-0.6f, -0.6f, -0.6f},
                        {0.6f, 0.6f, 0.6f});
    bale->bBale = true;
    bale->bSquareBale = square;
    BodyParams params;
    // The body's kind follows the same flag as the object, 1 for square and 2 for round, so the
    // two agree.
    params.nKind = square ? 1 : 2;
    Physics.CreateObjectBody(bale, &params);
    return bale;
  }
  HOBJECT AddItem(const char* mesh, const math::Float3& at) {
    HOBJECT item = Mesh(mesh, at, {-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f});
    // Items start with a body so that a test can see loading remove it and a refusal leave it
    // alone.
    Physics.AddBoxBody(item, 20.0f);
    return item;
  }
  // Adding is enough only while the trailer stands unturned at kTrailerAt: slot 0 is at (10, 1.2 +
  // 1.1, 4 - 1.5) = (10, 2.3, 2.5). Once frames have moved the trailer, use Engine.LocalToWorld
  // instead.
  static math::Float3 World(const math::Float3& local) { return kTrailerAt + local; }
};

TEST_F(Cargo, BaleSlotsAreTheSocketsB01ToB32WithTwoDigitsInOrder) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer && trailer->hTruck);
  const HTRUCK& t = *trailer->hTruck;
  EXPECT_EQ(t.dwBaleSockets, 5u) << "\"b1\" and \"b7\" are never looked for";
  const char* expected[5] = {"b01", "b02", "b03", "b04", "b05"};
  for (int i = 0; i < 5; ++i) {
    // The order matters because a socket's index here is also its index in hBaleSlots and
    // bBaleSlotUsed.
    EXPECT_STREQ(t.szBaleSockets[i], expected[i]);
    EXPECT_EQ(t.bBaleSlotUsed[i], 0);
  }
  EXPECT_EQ(t.dwItemSlots, 0u) << "item slots are read with the first item";
}

TEST_F(Cargo, ATrailerWithoutTheBaleKindHasNoSlots) {
  DefineTrailer();
  Socket(kTrailerMesh, "b01", kBaleSlot[0]);
  HOBJECT trailer = AddVehicle(kTrailerMesh, kTrailerAt, {-1.1f, -0.5f, -1.8f}, {1.1f, 0.5f, 1.8f});
  ASSERT_TRUE(trailer && trailer->hTruck);
  EXPECT_EQ(trailer->hTruck->dwBaleSockets, 0u);
  // The bale lies exactly on the socket's point, so distance cannot be the reason it is left
  // loose.
  HOBJECT bale = AddBale(World(kBaleSlot[0]));
  Physics.AttachBaleSockets(trailer);
  EXPECT_FALSE(bale->bInSlot);
}

// Where a loose bale lies from the first slot's point (every other slot
// farther than it), and whether that slot takes it.
struct BaleReachCase {
  const char* name;
  math::Float3 offset;  // bale minus slot point
  bool taken;
};

class BaleReach : public Cargo, public testing::WithParamInterface<BaleReachCase> {};

TEST_P(BaleReach, ASlotTakesALooseBaleWithinReachOfItsPoint) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer && trailer->hTruck);
  const math::Float3 at = World(kBaleSlot[0]) + GetParam().offset;
  HOBJECT bale = AddBale(at);
  Physics.AttachBaleSockets(trailer);
  const HTRUCK& t = *trailer->hTruck;
  EXPECT_EQ(bale->bInSlot, GetParam().taken);
  // The flag and the handle describe the same slot and have to change together, so both are
  // checked against the case.
  EXPECT_EQ(t.bBaleSlotUsed[0] != 0, GetParam().taken);
  EXPECT_EQ(t.hBaleSlots[0], GetParam().taken ? bale : nullptr);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(t.bBaleSlotUsed[i], 0) << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cargo, BaleReach,
    testing::Values(BaleReachCase{"beside within 2.8", {2.7f, 0.0f, 0.0f}, true},
                    BaleReachCase{"beside at 2.9", {2.9f, 0.0f, 0.0f}, false},
                    BaleReachCase{"diagonally within reach", {1.9f, 0.0f, -1.9f}, true},
                    BaleReachCase{"diagonally beyond reach", {2.0f, 0.0f, -2.0f}, false},
                    BaleReachCase{"half a metre below", {0.0f, -0.5f, 0.0f}, true},
                    BaleReachCase{"0.6 below", {0.0f, -0.6f, 0.0f}, false},
                    BaleReachCase{"far above", {0.0f, 40.0f, 0.0f}, true}),
    [](const testing::TestParamInfo<BaleReachCase>& c) { return testing_support::CaseName(c.param.name); });

// Bales are served in the order they are made here. The third one is nearer to slot 3 than the
// first (0.3 against about 0.32), yet has to go elsewhere because the first was served before it.
// Making them in another order changes the expected slots.
TEST_F(Cargo, EachBaleTakesTheNearestFreeSlotAndATieKeepsTheLowerSlot) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer && trailer->hTruck);
  HOBJECT nearThird = AddBale(World(kBaleSlot[2]) + math::Float3{0.3f, 0.0f, 0.1f});
  // Halfway between slots 4 and 5 (0.75 apart, exact in binary): a tie.
  HOBJECT between = AddBale(World(kBaleSlot[3]) + math::Float3{0.0f, 0.0f, 0.375f});
  // Nearest slot 3, already taken by then: the next nearest free one.
  HOBJECT alsoNearThird = AddBale(World(kBaleSlot[2]) + math::Float3{0.0f, 0.0f, -0.3f});
  Physics.AttachBaleSockets(trailer);
  const HTRUCK& t = *trailer->hTruck;
  EXPECT_EQ(t.hBaleSlots[2], nearThird);
  EXPECT_EQ(t.hBaleSlots[3], between) << "a tie keeps the lower slot";
  EXPECT_EQ(t.hBaleSlots[1], alsoNearThird) << "slot 2 is 0.45 away, slot 4 is taken";
  EXPECT_EQ(t.bBaleSlotUsed[0] + t.bBaleSlotUsed[4], 0);
  // A second call takes nothing twice.
  Physics.AttachBaleSockets(trailer);
  // Two slots are still free, so a bale already riding would show up in one of them if it were
  // counted as loose again.
  EXPECT_EQ(t.bBaleSlotUsed[0] + t.bBaleSlotUsed[4], 0);
}

TEST_F(Cargo, BalesRideAtTheirSlotsLyingOnTheirSideUntilReleased) {
  Ground();
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer && Build(trailer));
  Frames(60);  // the trailer settles on its wheels
  // Offsets start from the settled position, since kTrailerAt no longer holds. This bale is about
  // 1.0 beside slot 0 and 0.1 below its point, within both limits, and slot 1 is farther at about
  // 1.25.
  HOBJECT round = AddBale(trailer->position + math::Float3{1.0f, 1.0f, -1.5f});
  HOBJECT square = AddBale(trailer->position + math::Float3{-1.0f, 1.0f, 1.5f}, true);
  Physics.AttachBaleSockets(trailer);
  HTRUCK& t = *trailer->hTruck;
  ASSERT_EQ(t.hBaleSlots[0], round);
  ASSERT_EQ(t.hBaleSlots[4], square);
  // The physics frames carry the bales to their slots; the test makes no UpdateTruckBales call of
  // its own here.
  Frames(30);
  // Our own composition of the trailer's placement: its socket point, and
  // the trailer turned a quarter turn about its forward axis (its up axis
  // becomes its right one, up to the sign).
  math::Float3 slot;
  ASSERT_TRUE(Engine.LocalToWorld(trailer, kBaleSlot[0], &slot));
  ExpectNear(round->position, slot, 1e-3f, "the round bale at slot b01");
  // For unit vectors a dot product of 1 or -1 means parallel, so the absolute value accepts a
  // quarter turn either way. The forward axis below has to keep its sign.
  EXPECT_NEAR(std::fabs(math::Dot(round->orientation.up, trailer->orientation.right)), 1.0f, 1e-3f);
  EXPECT_NEAR(math::Dot(round->orientation.forward, trailer->orientation.forward), 1.0f, 1e-3f);

  ReleaseTruckBales(trailer);
  for (HOBJECT bale : {round, square}) {
    EXPECT_FALSE(bale->bInSlot);
    EXPECT_TRUE(bale->pbtRigidBody) << "a bale that kept its body keeps it";
  }
  // All five are checked, not just the two that were filled, since release has to leave the whole
  // table empty.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.bBaleSlotUsed[i], 0);
    EXPECT_EQ(t.hBaleSlots[i], nullptr);
  }
}

// Placed at a point the read did not give, the bale would jump anywhere.
TEST_F(Cargo, ABaleWhoseSlotSocketIsMissingStaysWhereItIs) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer);
  // The bale starts off its slot's point, otherwise staying put and being moved to the slot would
  // look the same.
  HOBJECT bale = AddBale(World(kBaleSlot[0]) + math::Float3{0.5f, 0.2f, 0.0f});
  Physics.AttachBaleSockets(trailer);
  ASSERT_EQ(trailer->hTruck->hBaleSlots[0], bale);
  // Renamed after the bale is attached, so the slot remains taken while the lookup of its socket
  // by name fails.
  RenameSocket(kTrailerMesh, "b01", "gone");
  const math::Float3 before = bale->position;
  UpdateTruckBales(trailer);
  // The tolerance is zero because a skipped bale must not be written to at all. No frame runs in
  // between, so gravity cannot move it either.
  ExpectNear(bale->position, before, 0.0f, "the bale where it was");
  RenameSocket(kTrailerMesh, "gone", "b01");
  // The bale returns without being attached again: a failed lookup leaves it in its slot, and the
  // socket is looked up anew on this update.
  UpdateTruckBales(trailer);
  ExpectNear(bale->position, World(kBaleSlot[0]), 1e-4f, "at its slot again");
}

TEST_F(Cargo, AReleasedBaleWithoutABodyGetsABoxWhenSquareAndACylinderWhenRound) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer);
  HOBJECT round = AddBale(World(kBaleSlot[0]));
  HOBJECT square = AddBale(World(kBaleSlot[1]), true);
  Physics.AttachBaleSockets(trailer);
  // The bodies go after attaching, so release meets bales in slots without one and has to build it
  // from bSquareBale.
  Physics.RemoveObjectBody(round);
  Physics.RemoveObjectBody(square);
  ReleaseTruckBales(trailer);
  ASSERT_TRUE(round->pbtRigidBody && square->pbtRigidBody);
  EXPECT_NE(round->pbtShape, nullptr);
  const auto kind = [](HOBJECT o) {
    const btCollisionShape* shape = o->pbtRigidBody->getCollisionShape();
    // The body's shape may be wrapped in a compound, in which case the first child is the one that
    // tells box from cylinder.
    if (shape->isCompound()) shape = static_cast<const btCompoundShape*>(shape)->getChildShape(0);
    return shape->getShapeType();
  };
  EXPECT_EQ(kind(round), CYLINDER_SHAPE_PROXYTYPE);
  EXPECT_EQ(kind(square), BOX_SHAPE_PROXYTYPE);
  EXPECT_NEAR(Mass(round), 60.0f, 1e-3f);
  EXPECT_NEAR(Mass(square), 60.0f, 1e-3f);
}

TEST_F(Cargo, ItemsOfOneKindFillTheItemSlotsAtTheirPointsWithoutBodies) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer);
  HOBJECT sacks[4];
  // The sacks lie 20 m from the trailer and are still loaded, so LoadItemOnTruck leaves any check
  // of distance to its caller.
  for (int i = 0; i < 4; ++i) sacks[i] = AddItem(kSackMesh, {-10.0f, 1.0f, static_cast<float>(i)});
  HOBJECT crate = AddItem(kCrateMesh, {-12.0f, 1.0f, 0.0f});
  // The answers are 0 when the item can be loaded, 1 when the slots are full, 2 when the cargo
  // aboard rules it out and -1 when there is no loader or no item.
  EXPECT_EQ(GetTruckCargoState(trailer, sacks[0]), 0) << "empty";
  EXPECT_FALSE(TruckHasItems(trailer));
  ASSERT_TRUE(LoadItemOnTruck(trailer, sacks[0]));
  const HTRUCK& t = *trailer->hTruck;
  // The first load reads the item sockets and fixes the kind, which is the item's mesh path. Later
  // items are compared with that.
  EXPECT_EQ(t.dwItemSlots, 3u);
  EXPECT_STREQ(t.szItemKind, kSackMesh);
  EXPECT_TRUE(TruckHasItems(trailer));
  EXPECT_EQ(GetTruckCargoState(trailer, crate), 2) << "another kind";
  EXPECT_EQ(GetTruckCargoState(trailer, sacks[1]), 0);
  ASSERT_TRUE(LoadItemOnTruck(trailer, sacks[1]));
  ASSERT_TRUE(LoadItemOnTruck(trailer, sacks[2]));
  EXPECT_EQ(GetTruckCargoState(trailer, sacks[3]), 1) << "full";
  EXPECT_FALSE(LoadItemOnTruck(trailer, sacks[3]));
  EXPECT_EQ(t.dwItems, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.hItems[i], sacks[i]);
    EXPECT_TRUE(sacks[i]->bItemInSlot);
    EXPECT_EQ(sacks[i]->pbtRigidBody, nullptr);
    // World still holds because no frame has run: loading itself places the item.
    ExpectNear(sacks[i]->position, World(kItemSlot[i]), 1e-4f, "an item at its slot");
  }
  EXPECT_NE(sacks[3]->pbtRigidBody, nullptr) << "the refused one keeps its body";
}

TEST_F(Cargo, AnItemsContentsKeepTheFirstNineWords) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer);
  HOBJECT crate = AddItem(kCrateMesh, {-12.0f, 1.0f, 0.0f});
  crate->bContents = true;
  // Eleven words are written, 100 to 110, but the slot keeps 100 to 108 and leaves its last two at
  // 0.
  for (int i = 0; i < 11; ++i) crate->nContents[i] = 100 + i;
  // The same mesh makes this crate the same kind, so contents play no part in whether an item is
  // accepted.
  HOBJECT plain = AddItem(kCrateMesh, {-12.0f, 1.0f, 2.0f});
  ASSERT_TRUE(LoadItemOnTruck(trailer, crate));
  ASSERT_TRUE(LoadItemOnTruck(trailer, plain));
  const HTRUCK& t = *trailer->hTruck;
  EXPECT_EQ(t.bItemHasContents[0], 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.iItemContents[0][i], 100 + i) << "word " << i;
  EXPECT_EQ(t.iItemContents[0][9], 0);
  EXPECT_EQ(t.iItemContents[0][10], 0);
  EXPECT_EQ(t.bItemHasContents[1], 0);
}

TEST_F(Cargo, ItemsAreRefusedWhileABaleRidesAndANonBaleOrUnusableTrailerIsNoLoader) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer);
  HOBJECT sack = AddItem(kSackMesh, {-10.0f, 1.0f, 0.0f});
  HOBJECT bale = AddBale(World(kBaleSlot[2]));
  Physics.AttachBaleSockets(trailer);
  ASSERT_TRUE(bale->bInSlot);
  // A riding bale gives the same answer as an item of another kind, so callers cannot tell the two
  // apart by it.
  EXPECT_EQ(GetTruckCargoState(trailer, sack), 2);
  ReleaseTruckBales(trailer);
  EXPECT_EQ(GetTruckCargoState(trailer, sack), 0);
  EXPECT_EQ(GetTruckCargoState(trailer, nullptr), -1);
  trailer->hTruck->bUsable = 0;
  EXPECT_EQ(GetTruckCargoState(trailer, sack), -1);
  EXPECT_EQ(GetTruckCargoState(sack, sack), -1) << "no vehicle";
}

TEST_F(Cargo, UnloadingHandsTheLastItemToThePlayerAndTheLastOneOffFreesTheKind) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer);
  HOBJECT first = AddItem(kSackMesh, {-10.0f, 1.0f, 0.0f});
  HOBJECT second = AddItem(kSackMesh, {-10.0f, 1.0f, 2.0f});
  HOBJECT crate = AddItem(kCrateMesh, {-12.0f, 1.0f, 0.0f});
  ASSERT_TRUE(LoadItemOnTruck(trailer, first) && LoadItemOnTruck(trailer, second));
  // Set to the trailer so that the clearing done by unloading can be seen.
  Player.m_hPickCandidate = trailer;
  // Items come off in reverse order of loading, so slot 1 empties before slot 0 and no gap forms.
  UnloadItemFromTruck(trailer);
  EXPECT_EQ(Player.m_hCarried, second);
  EXPECT_EQ(Player.m_hPickCandidate, nullptr);
  EXPECT_FALSE(second->bItemInSlot);
  EXPECT_EQ(GetTruckCargoState(trailer, crate), 2) << "a sack is still on";
  UnloadItemFromTruck(trailer);
  EXPECT_EQ(Player.m_hCarried, first);
  const HTRUCK& t = *trailer->hTruck;
  EXPECT_EQ(t.dwItems, 0u);
  // With the count back at 0, the next first load reads the item sockets again.
  EXPECT_EQ(t.dwItemSlots, 0u);
  EXPECT_STREQ(t.szItemKind, "");
  EXPECT_EQ(GetTruckCargoState(trailer, crate), 0) << "any kind once empty";
  ASSERT_TRUE(LoadItemOnTruck(trailer, crate));
  EXPECT_STREQ(t.szItemKind, kCrateMesh);
  // Player outlives the test, so a carried handle left here would reach the next one.
  Player.m_hCarried = nullptr;
}

TEST_F(Cargo, DeletingTheItemsDeletesThemAndForgetsTheSlots) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer);
  HOBJECT first = AddItem(kSackMesh, {-10.0f, 1.0f, 0.0f});
  HOBJECT second = AddItem(kSackMesh, {-10.0f, 1.0f, 2.0f});
  ASSERT_TRUE(LoadItemOnTruck(trailer, first) && LoadItemOnTruck(trailer, second));
  DeleteTruckItems(trailer);
  // The record can still be read after deletion; bUsed tells that it is free.
  EXPECT_FALSE(first->bUsed);
  EXPECT_FALSE(second->bUsed);
  const HTRUCK& t = *trailer->hTruck;
  EXPECT_EQ(t.dwItems, 0u);
  EXPECT_EQ(t.dwItemSlots, 0u);
  EXPECT_EQ(t.hItems[0], nullptr);
  EXPECT_FALSE(TruckHasItems(trailer));
}

// An item or bale deleted by other code (sold, say) would otherwise stay in
// its slot, and the slot would move whatever object takes the freed record.
TEST_F(Cargo, CargoDeletedElsewhereLeavesItsSlot) {
  HOBJECT trailer = AddBaleTrailer();
  ASSERT_TRUE(trailer);
  HOBJECT items[3];
  for (int i = 0; i < 3; ++i) items[i] = AddItem(kSackMesh, {-10.0f, 1.0f, 2.0f * i});
  // The outer items get different contents, 7 and 9, so the check at index 1 shows whose words
  // ended up there.
  items[0]->bContents = true;
  items[0]->nContents[0] = 7;
  items[2]->bContents = true;
  items[2]->nContents[0] = 9;
  for (HOBJECT item : items) ASSERT_TRUE(LoadItemOnTruck(trailer, item));
  HOBJECT bale = AddBale(World(kBaleSlot[1]));
  // Bales are attached with items already aboard. The other order would not do, since a riding
  // bale makes the trailer refuse items.
  Physics.AttachBaleSockets(trailer);
  ASSERT_EQ(trailer->hTruck->hBaleSlots[1], bale);
  // Deleting the middle item closes the gap: the one at index 2 moves to index 1 and the last
  // entry is cleared. A bale slot is just emptied in place, because its index belongs to a socket.
  Engine.DeleteObject(items[1]);
  Engine.DeleteObject(bale);
  const HTRUCK& t = *trailer->hTruck;
  ASSERT_EQ(t.dwItems, 2u);
  EXPECT_EQ(t.hItems[0], items[0]);
  EXPECT_EQ(t.hItems[1], items[2]);
  EXPECT_EQ(t.iItemContents[1][0], 9) << "its contents moved with it";
  EXPECT_EQ(t.hItems[2], nullptr);
  EXPECT_EQ(t.bBaleSlotUsed[1], 0);
  EXPECT_EQ(t.hBaleSlots[1], nullptr);
}
