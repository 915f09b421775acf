// The farm's cows and hens: purchases, the save block, the days without
// feed, bales pushed into the cowshed, the animals' objects and the eggs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "people/animals.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/action_places.h"
#include "render/camera.h"
#include "world/env.h"
#include "tests/player/action_fixture.h"
#include "tests/support/box_mesh.h"
#include "tests/support/x_meshes.h"

namespace {

using world_testing::Near;

// Every test here works on the global Animals object, so SetUp replaces it with a newly
// constructed one. Tests can then rely on the constructor's stocks: cow feed starts at 1000, which
// is where 994 after one fed day and 1350 after a 350 bale come from.
class FarmAnimals : public action_testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    Animals = CAnimals();
    testing_support::ClearHudMessages();
    // The messages the tests compare are put together from these texts, so their wording depends
    // on this list: AT04 and AT05 join into "No feed for the cows.", and AT07, the amount and MS28
    // into "Cow feed +350 kg."
    Texts(">AT04 No feed\n>AT05 for the cows.\n>AT06 A cow starved.\n>AT07 Cow feed\n>MS28 kg\n");
  }
  void TearDown() override {
    // The animals let go of their objects before the base fixture takes its part down, the reverse
    // of the order in SetUp.
    Animals.OnLeaveWorld();
    ActionTest::TearDown();
  }
  // Counts the flags over the whole array instead of trusting m_nCows, so a cow put outside the
  // nine purchase places is counted too. Each bool adds 0 or 1.
  static int PresentCows() {
    int n = 0;
    for (const FarmAnimal& cow : Animals.m_Cows) n += cow.bPresent;
    return n;
  }
  // Returns the animals' state as the bytes a save would hold, so a test can compare the whole
  // state at once, as the damaged block test does.
  static std::vector<uint8_t> Saved() {
    SaveStream out;
    Animals.Save(&out);
    return out.Bytes();
  }
};

}  // namespace

TEST_F(FarmAnimals, BuyingCowsFillsOnlyTheNineFreePlaces) {
  Animals.AddFarmCows(12);
  EXPECT_EQ(PresentCows(), 9);
  EXPECT_EQ(Animals.m_nCows, 9);

  Animals = CAnimals();
  Animals.AddFarmCows(3);
  // Only the flag is cleared here. Two cows are left, so of the 12 asked for next exactly seven
  // can be placed, and one of them has to go into the gap at index 1.
  Animals.m_Cows[1].bPresent = false;  // places 1, 4..9 free: seven
  Animals.AddFarmCows(12);
  EXPECT_EQ(PresentCows(), 9);
  // The array is longer than the nine places a purchase may fill, so the records from index 9 up
  // must stay empty even when more cows are asked for.
  for (int i = 9; i < MAX_COWS; ++i) EXPECT_FALSE(Animals.m_Cows[i].bPresent) << i;

  Animals = CAnimals();
  Animals.AddFarmCows(3);
  Animals.AddFarmCows(6);
  EXPECT_EQ(PresentCows(), 9) << "with 3 present, 6 more";
  Animals.AddFarmHens(12);
  EXPECT_EQ(Animals.m_nHens, 10);
}

// The layout checked here is six 4-byte stocks (24 bytes) followed by 36-byte cow records. Within
// a record the present flag is at 0, the handle slot at 4, the age at 12 and the milk at 16. A
// change to any of these breaks existing saves.
TEST_F(FarmAnimals, TheSaveBlockIs13720BytesAndKeepsAgesMilkEggsAndStocks) {
  EXPECT_EQ(Saved().size(), 13720u);
  EXPECT_EQ(Saved().size(), kFarmAnimalsBlockBytes);
  Animals.AddFarmCows(2);
  Animals.AddFarmHens(1);
  Animals.m_Cows[1].nAgeMonths = 17;
  Animals.m_Cows[1].nMilk = 3;
  Animals.m_Cows[1].vPosition = {4.0f, 5.0f, 6.0f};
  // The cow needs a real object here: with a null handle the slot would be zero anyway, and the
  // check of bytes 4 to 7 would prove nothing.
  Animals.m_Cows[1].hObject = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 1, 0, nullptr, nullptr, nullptr);
  Animals.m_Hens[kFirstNest].nMilk = 2;
  Animals.m_fCowHay = 321.0f;
  Animals.m_fBirdFood = 12.5f;
  Animals.m_fManure = 4000.0f;
  // The three capacities get values that differ from the normal ones on purpose. After the load
  // 10000, 1000 and 50000 are expected, which shows that capacities are not taken from the block.
  Animals.m_fCowHayCapacity = 5.0f;
  Animals.m_fBirdFoodCapacity = 6.0f;
  Animals.m_fManureCapacity = 7.0f;
  const std::vector<uint8_t> bytes = Saved();
  ASSERT_EQ(bytes.size(), 13720u);
  // The second cow record starts after the six stocks and the first record;
  // its handle slot (offset 4) is written as 0.
  const size_t cow1 = 24 + 36;
  EXPECT_EQ(bytes[cow1], 1);
  for (size_t b = cow1 + 4; b < cow1 + 8; ++b) EXPECT_EQ(bytes[b], 0) << b;
  int32_t age = 0;
  // The second record starts at 24 + 36 = 60, so its age is at byte 72. Copying the four bytes
  // avoids reading an int through a byte pointer.
  std::memcpy(&age, &bytes[cow1 + 12], 4);
  EXPECT_EQ(age, 17);

  // The world is left while the cow's handle is still held, and only then is the object replaced.
  // After that, the values checked below can come only from the block.
  Animals.OnLeaveWorld();
  Animals = CAnimals();
  SaveStream in(bytes);
  Animals.Load(&in);
  EXPECT_TRUE(Animals.m_Cows[1].bPresent);
  EXPECT_EQ(Animals.m_Cows[1].nAgeMonths, 17);
  EXPECT_EQ(Animals.m_Cows[1].nMilk, 3);
  EXPECT_EQ(Animals.m_Cows[1].hObject, nullptr);
  EXPECT_FLOAT_EQ(Animals.m_Cows[1].vPosition.z, 6.0f);
  EXPECT_EQ(Animals.m_Hens[kFirstNest].nMilk, 2);
  EXPECT_TRUE(Animals.m_Hens[0].bPresent);
  EXPECT_FLOAT_EQ(Animals.m_fCowHay, 321.0f);
  EXPECT_FLOAT_EQ(Animals.m_fBirdFood, 12.5f);
  EXPECT_FLOAT_EQ(Animals.m_fManure, 4000.0f);
  EXPECT_FLOAT_EQ(Animals.m_fBirdFoodCapacity, 1000.0f);
  EXPECT_FLOAT_EQ(Animals.m_fCowHayCapacity, 10000.0f);
  EXPECT_FLOAT_EQ(Animals.m_fManureCapacity, 50000.0f);
  // The first nest was loaded with two eggs, so its object is wanted at once. No marker was placed
  // in this test, hence the logged failure; nest markers count from 1.
  EXPECT_TRUE(Logged("FAILED to find egg marker jajka_m1")) << "the nest's eggs look for their marker";
}

TEST_F(FarmAnimals, ADamagedBlockIsRefusedAndChangesNothing) {
  Animals.AddFarmCows(4);
  std::vector<uint8_t> bytes = Saved();
  const std::vector<uint8_t> before = bytes;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1);
  std::vector<uint8_t> badPresent = bytes;
  // Byte 24 is the first cow's present flag, right after the stocks. It may hold only 0 or 1, so 7
  // marks the block as damaged.
  badPresent[24] = 7;
  std::vector<uint8_t> badMilk = bytes;
  // Byte 40 is the low byte of the first cow's milk; 9 is outside the accepted range.
  badMilk[24 + 16] = 9;
  const Case cases[] = {{"truncated", truncated}, {"present byte 7", badPresent}, {"milk 9", badMilk}};
  // The hens are bought after the blocks were made, so the present state differs from all three. A
  // Load that applied even part of a block before refusing it would change what Saved returns.
  Animals.AddFarmHens(2);
  const std::vector<uint8_t> kept = Saved();
  for (const Case& c : cases) {
    SaveStream check(c.bytes);
    EXPECT_FALSE(CAnimals::CheckBlock(&check)) << c.what;
    SaveStream in(c.bytes);
    Animals.Load(&in);
    EXPECT_EQ(Saved(), kept) << c.what;
  }
  // The undamaged bytes must pass, otherwise the refusals above could come from something other
  // than the damage.
  SaveStream whole(before);
  EXPECT_TRUE(CAnimals::CheckBlock(&whole));
}

TEST_F(FarmAnimals, CowsWithoutFeedCountTheDaysAndStarveOnTheTenth) {
  Animals.AddFarmCows(9);
  // A cow eats 3 a day, so nine need 27 and 20 is too little. The stock is used up to 0, not
  // below, and all nine cows count an unfed day, not just those the feed did not reach.
  Animals.m_fCowHay = 20.0f;
  Animals.OnNewDay();
  EXPECT_FLOAT_EQ(Animals.m_fCowHay, 0.0f);
  for (int i = 0; i < kCowPlaces; ++i) EXPECT_EQ(Animals.m_Cows[i].nDaysUnfed, 1) << i;
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().front(), "No feed for the cows.") << "then the milk's message";

  // Eight more calls after the first make nine unfed days, the last count a cow survives.
  for (int day = 2; day <= 9; ++day) Animals.OnNewDay();
  EXPECT_EQ(PresentCows(), 9) << "nine days without feed";
  // Earlier days left messages of their own. With the list emptied, the comparison below shows
  // that nine deaths in one day give a single message.
  testing_support::ClearHudMessages();
  Animals.OnNewDay();
  EXPECT_EQ(PresentCows(), 0) << "the tenth day kills them";
  EXPECT_EQ(Messages(), std::vector<std::string>{"No feed for the cows. A cow starved."});

  Animals = CAnimals();
  Animals.AddFarmCows(2);
  // One fed day sets the count back to 0 rather than lowering it by one. The two cows eat 2 * 3 =
  // 6 of the new stock of 1000, which leaves 994.
  Animals.m_Cows[0].nDaysUnfed = 4;
  Animals.OnNewDay();
  EXPECT_FLOAT_EQ(Animals.m_fCowHay, 994.0f);
  EXPECT_EQ(Animals.m_Cows[0].nDaysUnfed, 0) << "fed again";
}

TEST_F(FarmAnimals, SlurryGrowsPerCowAndNinetyOneTimesOnDayZero) {
  Animals.AddFarmCows(2);
  Animals.m_fManure = 0.0f;
  // Day 5 is an ordinary day: 120 per cow, so 240 for two. Day 0 adds 91 times that, 21840, for a
  // total of 22080, which stays below the capacity of 50000 and so is not cut off.
  Env.m_dwDayOfYear = 5;
  Animals.OnNewDay();
  EXPECT_FLOAT_EQ(Animals.m_fManure, 240.0f);
  Env.m_dwDayOfYear = 0;
  Animals.OnNewDay();
  EXPECT_FLOAT_EQ(Animals.m_fManure, 240.0f + 240.0f * 91.0f);
}

namespace {

// The shed's box, placed at (100, 0, 100), covers x 90 to 110, y 0 to 5 and z 94 to 106. Whether a
// bale counts as inside follows from these numbers.
class CowshedBales : public FarmAnimals {
 protected:
  void SetUp() override {
    FarmAnimals::SetUp();
    Physics.OnEnterWorld();
    game.Write("meshes/shed.x", testing_support::BoxMeshX({-10, 0, -6}, {10, 5, 6}, nullptr));
    game.Write("meshes/bale.x", testing_support::BoxMeshX({-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f}, nullptr));
    Place("meshes\\shed.x", {100, 0, 100}, "farm_cowshed");
    // The shed is placed first, so that it already stands in the world when the animals enter it.
    Animals.OnEnterWorld();
  }
  void TearDown() override {
    Physics.OnLeaveWorld();
    FarmAnimals::TearDown();
  }
  // Shape and content are separate flags, which gives four kinds of bale. The tests pin three
  // amounts: round grass 350, round hay 300 and square hay 200.
  static HOBJECT Bale(const math::Float3& at, bool square, bool grass) {
    HOBJECT bale = Place("meshes\\bale.x", at);
    Physics.AddBoxBody(bale, 20.0f);
    (square ? bale->bSquareBale : bale->bBale) = true;
    bale->bGrassHay = grass;
    return bale;
  }
  static void Frame() {
    Engine.m_fFrameTime = 0.016f;
    Animals.Update();
  }
};

}  // namespace

TEST_F(CowshedBales, ARoundGrassBaleInTheCowshedAdds350) {
  HOBJECT bale = Bale({102, 1, 101}, false, true);
  // At x 130 this bale is 20 beyond the shed's wall, so it must neither count nor be deleted.
  HOBJECT outside = Bale({130, 1, 100}, false, true);
  Frame();
  EXPECT_FLOAT_EQ(Animals.m_fCowHay, 1350.0f);
  EXPECT_TRUE(bale->bMarkedForDeletion);
  EXPECT_FALSE(outside->bMarkedForDeletion);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Cow feed +350 kg."});
}

TEST_F(CowshedBales, TwoBalesInOneCheckAddBothAndTheMessageShowsTheLast) {
  HOBJECT first = Bale({98, 1, 99}, true, false);    // square hay: 200
  HOBJECT second = Bale({103, 1, 102}, false, false);  // round hay: 300
  HOBJECT carried = Bale({101, 1, 98}, true, true);
  Player.m_hCarried = carried;
  // The expected message belongs to the bale handled last, which depends on slot order. The
  // assertion makes sure that the round bale has the later slot; the stock, 1000 + 200 + 300, does
  // not depend on it.
  ASSERT_LT(first->nSlot, second->nSlot);
  Frame();
  Player.m_hCarried = nullptr;
  EXPECT_FLOAT_EQ(Animals.m_fCowHay, 1500.0f);
  EXPECT_FALSE(carried->bMarkedForDeletion) << "the player's carried bale stays";
  EXPECT_EQ(Messages(), std::vector<std::string>{"Cow feed +300 kg."});
}

namespace {

// There is one egg model for each possible number of eggs in a nest, 1 to 3. The hen model is not
// written here; the night test adds it itself.
class FarmObjects : public FarmAnimals {
 protected:
  void SetUp() override {
    FarmAnimals::SetUp();
    Physics.OnEnterWorld();
    game.Write("prefabs/models/animal_cow/cow1_nocenter.x", testing_support::kSkinnedModelX);
    game.Write("prefabs/objects/tools/tool_egg_x1_nocenter.x", testing_support::kTriangleX);
    game.Write("prefabs/objects/tools/tool_egg_x2_nocenter.x", testing_support::kTriangleX);
    game.Write("prefabs/objects/tools/tool_egg_x3_nocenter.x", testing_support::kTriangleX);
  }
  void TearDown() override {
    // The cows own physics bodies, so the animals leave before the physics does. The base TearDown
    // calls OnLeaveWorld again, so that call has to work a second time with nothing left.
    Animals.OnLeaveWorld();
    Physics.OnLeaveWorld();
    FarmAnimals::TearDown();
  }
};

}  // namespace

TEST_F(FarmObjects, ACowStandsAtItsMarkerAsAMilkingPlaceWithABody) {
  Place("meshes\\box.x", {10, 0, 20}, "krowa_m1");
  Animals.OnEnterWorld();
  // Two cows but one marker: cow index 0 belongs to krowa_m1, and index 1 finds no krowa_m2. It
  // stays present but gets no object.
  Animals.AddFarmCows(2);
  Engine.m_fFrameTime = 0.016f;
  Animals.Update();
  HOBJECT cow = Animals.m_Cows[0].hObject;
  ASSERT_NE(cow, nullptr);
  EXPECT_EQ(cow->type, OBJ_SKINNED);
  EXPECT_TRUE(Near(cow->position, {10, 0, 20}));
  EXPECT_EQ(cow->nActionPlace, g_ASpecialMilkCow);
  EXPECT_NE(cow->pbtRigidBody, nullptr);
  EXPECT_EQ(Animals.m_Cows[1].hObject, nullptr) << "no marker krowa_m2";
  EXPECT_FALSE(Logged("No idle anim for prefabs\\models\\animal_cow\\cow1_nocenter.x"));

  // Clearing the flag is enough; the next Update notices the difference and removes the object.
  // The old handle's record can still be read afterwards, with bUsed cleared.
  Animals.m_Cows[0].bPresent = false;
  Animals.Update();
  EXPECT_EQ(Animals.m_Cows[0].hObject, nullptr);
  EXPECT_FALSE(cow->bUsed) << "a cow that is gone loses its object";
}

TEST_F(FarmObjects, HensLayEggsThatAppearInTheirNestsAndGoWhenTaken) {
  for (int k = 1; k <= kHenPlaces; ++k) Place("meshes\\box.x", {static_cast<float>(k), 0, 5}, ("jajka_m" + std::to_string(k)).c_str());
  Animals.OnEnterWorld();
  Animals.AddFarmHens(10);
  Action.m_bFarmBuildingDone[FB_HENHOUSE] = true;  // two or three eggs a nest
  // The eggs per nest vary between 2 and 3, so the test knows only the lower bound, 10 * 2 = 20,
  // and compares the rest with nest.nMilk.
  Animals.OnNewDay();
  EXPECT_GE(Animals.GetEggTotal(), 20);
  // This is a reference, so it shows the handle being cleared later. Nest index 3 uses marker
  // jajka_m4, which the loop placed at x = 4.
  const FarmAnimal& nest = Animals.m_Hens[kFirstNest + 3];
  ASSERT_NE(nest.hObject, nullptr);
  EXPECT_TRUE(nest.hObject->bPickableItem);
  EXPECT_EQ(nest.hObject->nItemAmount, nest.nMilk);
  EXPECT_NE(std::string(nest.hObject->szFileName).find("tool_egg_x" + std::to_string(nest.nMilk)), std::string::npos);
  EXPECT_TRUE(Near(nest.hObject->position, {4, 0, 5}));
  // Both numbers are read before the eggs are taken, since taking them changes the total.
  const int eggs = Animals.GetEggTotal();
  const int here = nest.nMilk;
  Animals.OnObjectTaken(nest.hObject);
  EXPECT_EQ(nest.hObject, nullptr);
  EXPECT_EQ(Animals.GetEggTotal(), eggs - here);
  EXPECT_FALSE(Logged("FAILED to find egg marker jajka_m1"));
}

TEST_F(FarmObjects, OldAnimalsDieAtTheMonthChange) {
  Animals.AddFarmCows(2);
  Animals.AddFarmHens(2);
  // A cow aged 40 months dies at the change, while one aged 39 becomes 40 and lives on until the
  // next. For hens the limit shown is 30.
  Animals.m_Cows[0].nAgeMonths = 40;
  Animals.m_Cows[1].nAgeMonths = 39;
  Animals.m_Hens[0].nAgeMonths = 30;
  Animals.OnNewMonth();
  EXPECT_FALSE(Animals.m_Cows[0].bPresent);
  EXPECT_EQ(Animals.m_Cows[1].nAgeMonths, 40);
  EXPECT_FALSE(Animals.m_Hens[0].bPresent);
  EXPECT_TRUE(Animals.m_Hens[1].bPresent);
}

namespace {

// The driven vehicle and its trailer as records of our own (no physics):
// the trailer's "wlew" socket sits 2 behind its origin.
class SlurryPump : public FarmAnimals {
 protected:
  void SetUp() override {
    FarmAnimals::SetUp();
    SocketMesh("meshes\\tanker.x", {{"wlew", {0, 1, -2}}});
    Place("meshes\\box.x", {50, 0, 50}, "manure_spill");
    m_hTractor = Place("meshes\\box.x", {50, 0, 60});
    m_hTrailer = Place("meshes\\tanker.x", {50, 0, 52});
    // The objects point at records that are members of this fixture, so TearDown must clear hTruck
    // before they go. The pump reaches the cargo from the player's vehicle through hRearPartner to
    // the trailer's record and its pDsc.
    m_hTractor->hTruck = &m_Tractor;
    m_hTrailer->hTruck = &m_Trailer;
    m_Tractor.hRearPartner = m_hTrailer;
    m_Trailer.pDsc = &m_Dsc;
    m_Dsc.grain_capacity = 10000.0;
    Player.m_hObject = m_hTractor;
    Player.m_bDrive = true;
    Animals.OnEnterWorld();
  }
  void TearDown() override {
    Player.m_bDrive = false;
    Player.m_hObject = nullptr;
    m_hTractor->hTruck = m_hTrailer->hTruck = nullptr;
    FarmAnimals::TearDown();
  }
  HOBJECT m_hTractor = nullptr, m_hTrailer = nullptr;
  HTRUCK m_Tractor, m_Trailer;
  VehicleDsc m_Dsc;
};

}  // namespace

TEST_F(SlurryPump, OnlyASlurryTrailerWithRoomIsFilledAtThePump) {
  struct Case {
    const char* what;
    uint8_t nawoz, dung;
    double cargo;
    double filled;  // after one second
  };
  // Pumping adds 500 a second up to the capacity of 10000, and both nawoz and dung must be set.
  // The stock drops by 500 whenever anything is pumped, even for the nearly full trailer, which
  // takes only 200.
  const Case cases[] = {{"slurry trailer", 1, 1, 0.0, 500.0},
                        {"nearly full", 1, 1, 9800.0, 10000.0},
                        {"full", 1, 1, 10000.0, 10000.0},
                        {"fertiliser only", 1, 0, 0.0, 0.0},
                        {"dung only", 0, 1, 0.0, 0.0}};
  for (const Case& c : cases) {
    m_Dsc.nawoz = c.nawoz;
    m_Dsc.dung = c.dung;
    m_Trailer.dSupply = c.cargo;
    Animals.m_fManure = 3000.0f;
    // A frame of one second lets a single Update do a whole second of pumping.
    Engine.m_fFrameTime = 1.0f;
    Animals.Update();
    EXPECT_DOUBLE_EQ(m_Trailer.dSupply, c.filled) << c.what;
    EXPECT_FLOAT_EQ(Animals.m_fManure, c.filled > c.cargo ? 2500.0f : 3000.0f) << c.what;
    if (c.filled > c.cargo) {
      EXPECT_DOUBLE_EQ(m_Trailer.dSupplyRatio, c.filled / 10000.0) << c.what;
    }
  }
  // The last case left nawoz at 0, which alone would stop the pump. Both flags are set again so
  // that only the distance can be the reason.
  m_Dsc.nawoz = m_Dsc.dung = 1;
  m_Trailer.dSupply = 0.0;
  Engine.SetObjectPosition(m_hTrailer, {50, 0, 54}, false);  // the inlet 2 from the pump
  Animals.Update();
  EXPECT_DOUBLE_EQ(m_Trailer.dSupply, 0.0) << "out of the pump's reach";
}

TEST_F(FarmObjects, AtNightAHenMovesToItsNestOnlyWhileTheCameraIsFarther) {
  game.Write("prefabs/models/animal_hen/hen1_nocenter.x", testing_support::kSkinnedModelX);
  Place("meshes\\box.x", {0, 0, 0}, "kura_m1");
  Place("meshes\\box.x", {3, 0, 0}, "jajka_m1");
  Animals.OnEnterWorld();
  Animals.AddFarmHens(1);
  Env.m_fHour = 23.0f;
  Camera.m_vPosition = {10, 0, 0};  // 10 from the hen
  Engine.m_fFrameTime = 0.016f;
  Animals.Update();
  Animals.Update();
  const FarmAnimal& hen = Animals.m_Hens[0];
  ASSERT_NE(hen.hObject, nullptr);
  EXPECT_TRUE(Near(hen.vPosition, {0, 0, 0})) << "the camera is near";
  EXPECT_EQ(hen.nMilk, 0);
  // Now the camera is 30 away from the hen, so the jump to the nest is allowed; at 10 it was not.
  Camera.m_vPosition = {0, 0, 30};
  Animals.Update();
  EXPECT_TRUE(Near(hen.vPosition, {3, 0, 0}));
  EXPECT_TRUE(Near(hen.hObject->position, {3, 0, 0}));
  // In a hen's own record nMilk is 1 while it sits in its nest. In the records from kFirstNest on,
  // the same field holds the number of eggs.
  EXPECT_EQ(hen.nMilk, 1) << "in its nest";
  Env.m_fHour = 12.0f;
  Env.m_fWeather = 0.2f;
  Animals.Update();
  EXPECT_TRUE(Near(hen.vPosition, {0, 0, 0})) << "back by day";
}
