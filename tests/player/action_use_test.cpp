// The action places in use: the action block of a save and its check, the
// grain storages, the bale market's valuation and the vehicle-side
// detection, sleeping and the long rest, milking, picking up tools, cooking,
// the farm-building rewards and the wedding's ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "people/pmgr.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "tests/player/action_fixture.h"
#include "world/env.h"

namespace {

using action_testing::ActionTest;

// The block as the save writes it.
std::vector<uint8_t> SavedBlock() {
  // A fresh stream for each call, so the fixed offsets used by the tests count from the first byte
  // of the block.
  SaveStream out;
  Action.Save(&out);
  return out.Bytes();
}

// Tests here mostly skip the search for a place: they write the object and id that the detection
// would have found, call the use and run frames with ActionFrame. Some change bytes of a saved
// block at fixed offsets, so the layout of the save is part of what they hold in place.
class ActionUse : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // Texts and items are loaded before OnEnterWorld, because the entry takes the action texts
    // from the text table and needs the item names to be known.
    Texts(">NT109 Rested\n>IT07 Milk\n>OBJ01 home storage\n>AT109 Chest\n>NT16 The\n>NT181 greenhouse\n"
          ">NT17 stands repaired\n>GP02 reward\n>MSP social points\n>GP01 Farm\n");
    ItemsNamed({"tomato2", "pumpkin2", "milk2", "lvl3_1", "milk", "motorsense", "fishingrod", "apple2"});
    Action.OnEnterWorld();
  }
};

TEST_F(ActionUse, TheBlockIs3070BytesWithTheSiloUsedOnlyOnceRepaired) {
  std::vector<uint8_t> block = SavedBlock();
  ASSERT_EQ(block.size(), 3070u);
  // The storages start at byte 2372 and take 40 bytes each: the used byte is at +0 and the
  // capacity at +8. The grain storage, index 1, thus has its used byte at 2412.
  EXPECT_EQ(block[2372], 0) << "the silo's used byte: not until \"home_silo\" is repaired";
  EXPECT_EQ(block[2372 + 40], 1) << "the grain storage is used from the start";
  float capacity = 0.0f;
  std::memcpy(&capacity, &block[2372 + 8], 4);
  EXPECT_EQ(capacity, 50000.0f);

  // 100 frames of 0.02 are 2 seconds, well past the 1.2 second wait, so the silo has been looked
  // at and stays unused for want of the building, not for want of time.
  for (int i = 0; i < 100; ++i) ActionFrame(100, 0.02f);  // past 1.2 s after the last action
  EXPECT_EQ(SavedBlock()[2372], 0);
  EXPECT_TRUE(Logged("FAILED to find IsBuildingRepaired marker home_silo")) << "no such building is no repaired one";
  RepairedBuilding("home_silo");
  // The repair is noticed by a timed search and not at once, so 0.6 seconds of frames pass before
  // the block is saved again.
  for (int i = 0; i < 30; ++i) ActionFrame(100, 0.02f);  // past the next on-foot search
  EXPECT_EQ(SavedBlock()[2372], 1);
}

TEST_F(ActionUse, ALoadedBlockRestoresTheFarmAndAnUnterminatedOwnerNameEndsInItsField) {
  Action.m_HomeStorage[1].fAmount = 1234.5f;
  Action.m_HomeStorage[1].nKind = 3;
  Action.m_fSeedStock[4] = 12.0f;
  Action.m_fFertiliser = 7.5f;
  Action.m_fFuelTank = 99.0f;
  Action.m_bFarmBuildingDone[FB_BARN] = true;
  std::vector<uint8_t> block = SavedBlock();
  // The owner name fills the 64 bytes from 2308 up to 2372, where the storages begin. Filling it
  // all leaves no terminator, so a plain string copy on loading would run on into the storages.
  std::memset(&block[2308], 'z', 64);
  // The entry sets the storages back to zero, so the amounts checked below can only have come from
  // the block.
  Action.OnEnterWorld();
  SaveStream in(block);
  ASSERT_TRUE(CAction::CheckBlock(&in));
  // Load gets a stream of its own, starting at the first byte, and not the one handed to the
  // check.
  SaveStream again(block);
  Action.Load(&again);
  // Load must use up the block exactly; bytes left over or missing would shift whatever is read
  // after it in a save.
  EXPECT_TRUE(again.AtEnd());
  EXPECT_EQ(Action.m_HomeStorage[1].fAmount, 1234.5f);
  EXPECT_EQ(Action.m_HomeStorage[1].nKind, 3);
  EXPECT_EQ(Action.m_fSeedStock[4], 12.0f);
  EXPECT_EQ(Action.m_fFertiliser, 7.5f);
  EXPECT_EQ(Action.m_fFuelTank, 99.0f);
  EXPECT_TRUE(Action.m_bFarmBuildingDone[FB_BARN]);
  EXPECT_EQ(Action.m_HomeFoodStorage.items.Count("milk2"), 5u);
  // 64 bytes without an end become 63 characters, the last byte being given to the terminator.
  EXPECT_EQ(std::strlen(Action.m_HomeFoodStorage.ownerName), 63u);
}

TEST_F(ActionUse, TheBlockCheckRefusesValuesNoGameLeaves) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Gives the offset of a field within a storage. The amount of storage 1, for example, is at 2372
  // + 40 + 4 = 2416. Fields used below are the amount at 4, the kind at 12 and the fill point at
  // 16.
  auto at = [](int storage, int field) { return 2372 + 40 * storage + field; };
  struct Case {
    const char* what;
    size_t offset;
    float value;  // written as a float, or as an int for the kinds
    bool asInt;
  } cases[] = {
      {"an amount that is no number", static_cast<size_t>(at(1, 4)), nan, false},
      {"an amount above the capacity", static_cast<size_t>(at(1, 4)), 20000.5f, false},
      {"a negative amount", static_cast<size_t>(at(0, 4)), -1.0f, false},
      {"a fill point at infinity", static_cast<size_t>(at(2, 16)), std::numeric_limits<float>::infinity(), false},
      {"kind 7", static_cast<size_t>(at(1, 12)), 7, true},
      {"kind -1", static_cast<size_t>(at(3, 12)), -1, true},
      {"a seed stock that is no number", 3012 + 8, nan, false},
      {"a fertiliser stock that is no number", 3052, nan, false},
      {"a fuel tank that is no number", 3056, nan, false},
  };
  // The unchanged block must pass first; without this a check that refused everything would pass
  // the whole test.
  SaveStream sound(SavedBlock());
  EXPECT_TRUE(CAction::CheckBlock(&sound));
  for (const Case& c : cases) {
    // A new block for each case, so a single bad value is present at a time and the refusal can be
    // laid to it.
    std::vector<uint8_t> block = SavedBlock();
    if (c.asInt) {
      // Kinds are stored as integers. The small whole numbers 7 and -1 survive the way through the
      // float field exactly; copying the float's own bytes would give a quite different integer.
      const int32_t v = static_cast<int32_t>(c.value);
      std::memcpy(&block[c.offset], &v, 4);
    } else {
      std::memcpy(&block[c.offset], &c.value, 4);
    }
    SaveStream in(block);
    EXPECT_FALSE(CAction::CheckBlock(&in)) << c.what;
  }
  std::vector<uint8_t> shortBlock = SavedBlock();
  // One byte less than the full 3070.
  shortBlock.resize(3069);
  SaveStream in(shortBlock);
  EXPECT_FALSE(CAction::CheckBlock(&in)) << "a short block";
}

TEST_F(ActionUse, GrainPouredIntoTheStoragesKeepsTheirKindsAndCapacity) {
  struct Case {
    // The outcome turns on the state of the storage. Another kind is refused on 10.5 but replaces
    // the old one on exactly 10, so 10 is still within the limit. The amounts show that a pour
    // adds 5: 10 becomes 15, and 19998 would become 20003 but is cut to 20000.
    const char* what;
    int storage;
    bool used;
    int32_t heldKind;
    float held;
    int32_t poured;
    int32_t warning;  // -1 none
    int32_t kindAfter;
    float after;
  } cases[] = {
      {"the silo before its repair", 0, false, 0, 0.0f, 2, 29, 0, 0.0f},
      {"wheat onto 10.5 of barley", 1, true, 3, 10.5f, 0, 28, 3, 10.5f},
      {"wheat onto 10 of barley", 1, true, 3, 10.0f, 0, -1, 0, 15.0f},
      {"over the capacity", 1, true, 0, 19998.0f, 0, 17, 0, 20000.0f},
  };
  testing_support::LoadSampleTexts();  // the warnings' texts
  for (const Case& c : cases) {
    HomeStorage& s = Action.m_HomeStorage[c.storage];
    // The two storages tested stand 100 apart, so a pour beside one cannot reach the other, and
    // the point at x 50 after the loop lies far from both.
    s.position = {c.storage * 100.0f, 0.0f, 0.0f};
    s.bUsed = c.used;
    s.nKind = c.heldKind;
    s.fAmount = c.held;
    testing_support::ClearHudMessages();
    int32_t index = -1;
    // True means that a storage was in reach, not that it took the grain: the unrepaired silo and
    // the refused kind return true as well, and the reason is given by the warning.
    EXPECT_TRUE(Action.PourIntoStorage(s.position + math::Float3{8.5f, 3.0f, 0.0f}, c.poured, &index)) << c.what;
    EXPECT_EQ(index, c.storage) << c.what;
    const std::vector<int32_t> warned = testing_support::QueuedWarnings();
    // Compares the whole list, so a second warning or an unexpected one fails too.
    EXPECT_EQ(warned, c.warning >= 0 ? std::vector<int32_t>{c.warning} : std::vector<int32_t>{}) << c.what;
    EXPECT_EQ(s.nKind, c.kindAfter) << c.what;
    EXPECT_EQ(s.fAmount, c.after) << c.what;
  }
  EXPECT_FALSE(Action.PourIntoStorage({50.0f, 0.0f, 0.0f}, 0, nullptr)) << "near neither storage";
}

TEST_F(ActionUse, TwoBalesAndAnEmptyCrateNearTheBaleMarketAreWorth300) {
  HOBJECT market = Place("meshes\\box.x", {0.0f, 0.0f, 0.0f}, "bale_market");
  market->nActionPlace = g_ABaleMarket;
  for (float x : {3.0f, 6.0f}) Place("meshes\\box.x", {x, 0.0f, 0.0f})->bBale = true;
  Place("meshes\\box.x", {0.0f, 0.0f, 4.0f})->bContents = true;
  HOBJECT standing = Place("meshes\\box.x", {0.0f, 0.0f, -4.0f});
  standing->bBale = true;
  standing->bStaticBody = true;  // not movable: not for sale
  Place("meshes\\box.x", {200.0f, 0.0f, 0.0f})->bBale = true;  // out of reach
  // The result counts goods, not money: two bales and one crate make 3. The bales are worth 150
  // each, and an empty crate counts as goods although its value is 0.
  EXPECT_EQ(Action.ValueSaleGoods(market), 3);
  EXPECT_EQ(Action.m_nSaleBales, 2);
  EXPECT_EQ(Action.m_nSaleBaleValue, 300);
  EXPECT_EQ(Action.m_nSaleCrates, 1);
  EXPECT_EQ(Action.m_nSaleCrateValue, 0);

  HOBJECT crate = Place("meshes\\box.x", {0.0f, 0.0f, 6.0f});
  crate->bContents = true;
  // The first crate is empty and adds nothing, so the expected 36 comes from this one: 10 at 2
  // make 20 and 3 at 5.4 make 16.
  crate->nContents[0] = 10;  // 2 each
  crate->nContents[8] = 3;   // 5.4 each: 16.2, rounded down
  Action.ValueSaleGoods(market);
  EXPECT_EQ(Action.m_nSaleCrateValue, 20 + 16);

  Player.m_hObject = Place("meshes\\box.x", {0.0f, 0.0f, 10.0f});
  Player.m_vPosition = {0.0f, 0.0f, 10.0f};
  ActionFrame(100, 0.02f);
  EXPECT_EQ(Action.m_nPlaceId, g_ABaleMarket) << "the player within 20 of a market with goods";
  EXPECT_EQ(Action.m_hSalePlace, market);
  // At 25 the player is beyond the reach of 20, and the next frame must clear the place found
  // before.
  Player.m_vPosition = {0.0f, 0.0f, 25.0f};
  ActionFrame(100, 0.02f);
  EXPECT_EQ(Action.m_nPlaceId, 0);
}

class Sleeping : public ActionUse {
 protected:
  // The pillow is the point the camera moves to in bed. From (0, 1.7, 3) it is 1.2 down and 3.8
  // along z, about 3.98 away, so a short frame covers just a part of the way and the speed can be
  // measured.
  void SetUp() override {
    ActionUse::SetUp();
    SocketMesh("meshes\\bed.x", {{"pillow", {0.0f, 0.5f, -0.8f}}});
    bed = Place("meshes\\bed.x", {0.0f, 0.0f, 0.0f}, "bed");
    bed->nActionPlace = g_APlayerBed;
    Camera.SetPosition({0.0f, 1.7f, 3.0f});
  }
  // The bed detected on foot, as the detection leaves it.
  void FaceTheBed() {
    // The object and the id are set together, since the use needs to know both what kind of place
    // it is and which object stands for it.
    Action.m_hFootObject = bed;
    Action.m_nFootId = g_APlayerBed;
  }
  // Clock and actions, frame by frame, until the player wakes; the hours
  // the clock ran.
  float SleepUntilMorning() {
    float hours = 0.0f;
    // The frame limit keeps a sleep that does not end from hanging the test; the caller then sees
    // the action still running.
    for (int frame = 0; frame < 10000 && Action.m_bActionRunning; ++frame) {
      const float before = Env.m_fHour;
      Engine.m_fFrameTime = 0.1f;
      // The clock moves before the actions in each frame, so the actions see the new hour and can
      // wake the player in the same frame.
      Env.StepClock(false);
      // At midnight the hour falls from near 24 to near 0. Adding the difference then would take
      // almost a day off the sum, so that step is passed over.
      if (Env.m_fHour > before) hours += Env.m_fHour - before;
      ActionFrame(100, 0.1f);
    }
    return hours;
  }
  HOBJECT bed = nullptr;
};

TEST_F(Sleeping, InBedTheClockRunsTwoAndAHalfHoursASecondAndSixOClockWakesThePlayerRested) {
  // A wife and a second child of school age, whose beds this house lacks.
  static CharacterDsc family{};
  Postac* wife = PMgr.AllocPostac(&family);
  Postac* kid = PMgr.AllocPostac(&family);
  ASSERT_TRUE(wife && kid);
  // The flags are what mark the characters as the wife and the second child; the sleep finds them
  // among the people by these and sends them to bed.
  wife->bWife = 1;
  kid->bKid2 = 1;
  kid->nKidAge = 5;
  Env.SetHour(22);
  g_PlayerData.sleep = 0.2f;
  FaceTheBed();
  Menu.m_fTimeClosed = 5.0f;
  Action.UseFootAction();
  ASSERT_TRUE(Action.IsSleeping());
  EXPECT_TRUE(Player.m_bSleeping);
  Engine.m_fFrameTime = 0.4f;
  Env.StepClock(false);
  // 0.4 seconds at 2.5 hours a second is one hour, from 22 to 23.
  EXPECT_NEAR(Env.m_fHour, 23.0f, 1e-4f) << "2.5 game hours per second";
  ActionFrame(100, 0.4f);
  // 0.4 seconds at 2.4 a second is 0.96, still short of the pillow about 3.98 away, so the move is
  // not cut off at its end.
  EXPECT_NEAR(math::Length(Camera.m_vPosition - math::Float3{0.0f, 1.7f, 3.0f}), 0.96f, 1e-3f)
      << "2.4 a second towards the pillow";

  SleepUntilMorning();
  EXPECT_FALSE(Action.m_bActionRunning);
  EXPECT_EQ(static_cast<int>(Env.m_fHour), 6);
  EXPECT_EQ(g_PlayerData.sleep, 1.0f);
  EXPECT_STREQ(Panel.m_szLog[0], "Rested +100.");
  EXPECT_EQ(Panel.m_fClockTimer, 10.0f);
  EXPECT_EQ(Panel.m_fLoadingFade, 1.2f);
  // No bed objects for the family were placed, so these failure messages are the sign that the
  // waking player's sleep did try to put them to bed.
  EXPECT_TRUE(Logged("FAILED to find wife_bed")) << "the wife is put to bed";
  EXPECT_TRUE(Logged("FAILED to find bed for kid2")) << "and so are the children";
  EXPECT_TRUE(Logged("UpdateWifePregnant"));
  // The characters were taken from the global people manager by the test itself, so it gives them
  // back here.
  PMgr.DeleteAllNPCs();
}

TEST_F(Sleeping, ALongRestAddsSixDaysToTheMorning) {
  Env.SetDay(20);
  Env.SetHour(23);
  FaceTheBed();
  Action.UseVehicleAction();  // no vehicle-side place: the bed's long rest
  ASSERT_TRUE(Action.IsSleeping());
  EXPECT_TRUE(Action.m_bLongRest);
  EXPECT_TRUE(Logged("Starting long rest"));
  SleepUntilMorning();
  // The night passes midnight once, from day 20 to 21, and the long rest adds 6 to that: day 27.
  EXPECT_EQ(Env.m_dwDayOfYear, 21u + 6u) << "the night's day and six more";
  EXPECT_EQ(static_cast<int>(Env.m_fHour), 6);
}

TEST_F(Sleeping, ABedWithoutAPillowLogsAndTheSleepGoesOn) {
  HOBJECT plain = Place("meshes\\box.x", {5.0f, 0.0f, 0.0f}, "plain_bed");
  Action.m_hFootObject = plain;
  Action.m_nFootId = g_APlayerBed;
  // Started directly and not through the use. The bed is taken from m_hFootObject, and the box
  // mesh has no pillow socket, so the camera has nowhere to go; the action must log this and keep
  // running.
  Action.StartAction(0, nullptr, false);
  ActionFrame(100, 0.1f);
  EXPECT_TRUE(Logged("FAILED to get pillow socket point from plain_bed"));
  EXPECT_TRUE(Action.m_bActionRunning);
}

class Milking : public ActionUse {
 protected:
  void SetUp() override {
    ActionUse::SetUp();
    cow = Place("meshes\\box.x", {0.0f, 0.0f, 0.0f}, "cow1");
    cow->nActionPlace = g_ASpecialMilkCow;
    // The cow object is tied to its entry in m_Cows through hObject. Slot 4 is used so that code
    // taking the first entry and not looking for the object would fail.
    Animals.m_Cows[4].bPresent = true;
    Animals.m_Cows[4].hObject = cow;
    Animals.m_Cows[4].nMilk = 3;
    Menu.m_fTimeClosed = 5.0f;
  }
  // One use of the cow, then its window of frames; the seconds it was
  // milked in them.
  float UseTheCow() {
    Action.m_hFootObject = cow;
    Action.m_nFootId = g_ASpecialMilkCow;
    Action.UseFootAction();
    float milked = 0.0f;
    // 64 frames of 1/64 make one second, and 1/64 is exact in binary, so the adding up brings in
    // no rounding.
    for (int frame = 0; frame < 64; ++frame) {
      // Read before the frame, because the frame itself may finish the milking and clear the cow.
      const bool milking = Action.m_hMilkedCow != nullptr;
      ActionFrame(50, 1.0f / 64.0f);
      if (milking && Action.m_fMilkingWindow < 1.0f) milked += 1.0f / 64.0f;
    }
    return milked;
  }
  HOBJECT cow = nullptr;
};

TEST_F(Milking, ACowIsMilkedAfterAbout66SecondsOfUseWindows) {
  float seconds = 0.0f;
  int uses = 0;
  // Stops at the first milk; the limit of 20 uses ends the loop if none comes.
  while (Player.m_Inventory.items.Count("milk") == 0 && uses < 20) {
    seconds += UseTheCow();
    ++uses;
  }
  // A use counts for one second at most, so six uses cannot reach 6.6 and the seventh completes
  // it. Progress therefore has to be kept on the cow between uses.
  EXPECT_EQ(uses, 7);
  EXPECT_NEAR(seconds, 6.6f, 0.05f);
  EXPECT_EQ(Player.m_Inventory.items.Count("milk"), 3u) << "the cow's milk";
  EXPECT_EQ(Animals.m_Cows[4].nMilk, 0);
  EXPECT_EQ(cow->fProgress, 0.0f);
  EXPECT_EQ(Action.m_hMilkedCow, nullptr) << "the milking ends";
  EXPECT_EQ(Messages().back(), "Milk +3.");
}

TEST_F(Milking, ACowKeepsItsMilkWhenTheInventoryIsFull) {
  // One item of each id takes up every slot, leaving no room for a new kind.
  for (uint32_t id = 1; id <= CInventory::kSlots; ++id) Player.m_Inventory.items.AddById(id, 1);
  // Seven uses are enough to finish a milking, as the test before shows. The milk must be taken
  // from the cow only if it can be stored, or it would be lost.
  for (int use = 0; use < 7; ++use) UseTheCow();
  EXPECT_EQ(Animals.m_Cows[4].nMilk, 3);
  EXPECT_EQ(Player.m_Inventory.items.Count("milk"), 0u);
}

// The bench's "sit" socket 0.5 above its origin, at (4, 0, 0) facing +z:
// away from a fire the camera stands 1.2 behind, 0.75 right and 1.5 above
// the socket, and the sleep need recovers 0.00625 a second below 0.1.
TEST_F(ActionUse, OnABenchTheCameraSitsBehindTheSeatAndTheSleepNeedRecovers) {
  SocketMesh("meshes\\bench.x", {{"sit", {0.0f, 0.5f, 0.0f}}});
  HOBJECT bench = Place("meshes\\bench.x", {4.0f, 0.0f, 0.0f}, "bench");
  bench->nActionPlace = g_ASitBench;
  // Something is put in the hands first, so that the empty hands after sitting down are the work
  // of the action.
  Player.SetHandMode(HAND_LADDER);
  g_PlayerData.sleep = 0.05f;
  Menu.m_fTimeClosed = 5.0f;
  Action.m_hFootObject = bench;
  Action.m_nFootId = g_ASitBench;
  Action.UseFootAction();
  EXPECT_EQ(Action.m_hSeat, bench);
  EXPECT_EQ(Player.m_iHandMode, HAND_EMPTY) << "the hands put away";
  ActionFrame(100, 2.0f);
  // From the seat at (4, 0.5, 0): 0.75 to the right gives x 4.75, 1.5 up gives y 2.0 and 1.2
  // behind gives z -1.2.
  EXPECT_NEAR(Camera.m_vPosition.x, 4.75f, 1e-4f);
  EXPECT_NEAR(Camera.m_vPosition.y, 2.0f, 1e-4f);
  EXPECT_NEAR(Camera.m_vPosition.z, -1.2f, 1e-4f);
  // Two seconds add 0.0125 and give 0.0625, still under 0.1, so a single rate holds for the whole
  // frame.
  EXPECT_NEAR(g_PlayerData.sleep, 0.05f + 2.0f * 0.00625f, 1e-6f);
  EXPECT_EQ(Action.m_nFootId, g_ASitBench) << "seated, the bench is the place on foot";
  Action.UseFootAction();
  EXPECT_EQ(Action.m_hSeat, nullptr) << "a second use stands up";
}

TEST_F(ActionUse, ALyingToolIsTakenIntoTheInventoryUnlessItIsFull) {
  Menu.m_fTimeClosed = 5.0f;
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "full" : "room");
    // The inventory is emptied at the start of each round, otherwise the full one of the first
    // round would leave no room in the second.
    Player.m_Inventory.Reset(kInventoryOwner, "");
    if (full)
      for (uint32_t id = 1; id <= CInventory::kSlots; ++id) Player.m_Inventory.items.AddById(id, 1);
    HOBJECT mower = Place("meshes\\box.x", {0.0f, 0.0f, 0.0f});
    mower->nActionPlace = g_ASpecialPickupMotorsense;
    Action.m_hFootObject = mower;
    Action.m_nFootId = g_ASpecialPickupMotorsense;
    Action.UseFootAction();
    EXPECT_EQ(mower->bUsed, full) << "the mower stays in the world only when it does not fit";
    EXPECT_EQ(Player.m_Inventory.items.Count("motorsense"), full ? 0u : 1u);
    // Once the tool is taken its object is gone from the world, so the foot object must be let go
    // too; a tool that stays keeps it.
    EXPECT_EQ(Action.m_hFootObject == nullptr, !full);
  }
}

TEST_F(ActionUse, AMowerInTheWorldWhileThePlayerOwnsOneIsRemovedByTheFirstUpdate) {
  HOBJECT mower = Place("meshes\\box.x", {0.0f, 0.0f, 0.0f}, "mower");
  mower->nActionPlace = g_ASpecialPickupMotorsense;
  Player.m_Inventory.items.Add("motorsense", 1);
  // One frame is enough: the search for a spare mower belongs to the first update. The object is
  // marked for deletion here, not deleted on the spot.
  ActionFrame(40, 0.02f);
  EXPECT_TRUE(Logged("  Mower found in world"));
  EXPECT_TRUE(Logged("  Mark mower to delete: mower"));
  EXPECT_TRUE(mower->bMarkedForDeletion);
}

TEST_F(ActionUse, ADishIsReadyFiveSecondsAfterTheCookStartsIt) {
  Action.StartCooking(0);  // "apple2"
  // 49 frames of 0.1 give 4.9 seconds, and the next frame of 0.2 gives 5.1. No frame ends right at
  // 5, so float rounding cannot decide the result.
  for (int i = 0; i < 49; ++i) ActionFrame(50, 0.1f);
  EXPECT_EQ(Player.m_Inventory.items.Count("apple2"), 0u);
  ActionFrame(50, 0.2f);
  EXPECT_EQ(Player.m_Inventory.items.Count("apple2"), 1u);
  // A frame after the dish is done must not hand it out again.
  ActionFrame(50, 0.1f);
  EXPECT_EQ(Player.m_Inventory.items.Count("apple2"), 1u) << "once";
}

TEST_F(ActionUse, ARepairedFarmBuildingIsRewardedOnce) {
  // The wait is passed while there is no greenhouse at all, so a missing building is shown not to
  // count as a repaired one.
  ActionFrame(50, 11.0f);  // past the notice delay
  EXPECT_FALSE(Action.m_bFarmBuildingDone[FB_GREENHOUSE]);
  RepairedBuilding("farm_greenhouse");
  // Several frames run after the repair, and the points stay at a single reward of 3000.
  for (int i = 0; i < 3; ++i) ActionFrame(50, 0.5f);
  EXPECT_TRUE(Action.m_bFarmBuildingDone[FB_GREENHOUSE]);
  EXPECT_EQ(g_PlayerData.socialPoints, 3000);
  // The message box wraps its text word by word, one space between words.
  EXPECT_EQ(Messages().back(), "The greenhouse, stands repaired reward 3 000 social points.");
}

TEST_F(ActionUse, AWeddingWithoutAPartnerDoesNotStartAndMovesNobody) {
  Player.m_vPosition = {1.0f, 2.0f, 3.0f};
  Env.SetHour(14);
  // Without a partner the start is given up before anything changes: the hour stays at 14 and the
  // player stays unmarried.
  Action.StartAction(g_AWeddingCeremony, nullptr, false);
  EXPECT_FALSE(Action.m_bActionRunning);
  EXPECT_EQ(static_cast<int>(Env.m_fHour), 14);
  EXPECT_EQ(g_PlayerData.married, 0);
}

TEST_F(ActionUse, AWeddingWhoseSceneCannotPlayEndsInTheBedroomAtSix) {
  // The object of this name marks where the player is put after the wedding; the player ends 1
  // above it, at y 1.
  Place("meshes\\box.x", {4.0f, 0.0f, 9.0f}, "player_bed_start");
  Env.SetHour(14);
  static Postac partner;
  partner.bWife = 0;
  Action.StartAction(g_AWeddingCeremony, &partner, false);
  EXPECT_TRUE(Logged("Got StartAction g_AWeddingCeremony"));
  // The marriage is recorded although the scene fails to load, so a missing scene costs the player
  // nothing but the scene.
  EXPECT_EQ(g_PlayerData.married, 1);
  EXPECT_EQ(partner.bWife, 1) << "the partner becomes the player's wife";
  EXPECT_TRUE(Logged("FAILED to load cutscene scripts\\cutscenes\\wedding.txt"));
  EXPECT_TRUE(Logged("FAILED to init wedding cutscene"));
  // A failed scene must end the action by itself, since no scene is running that could end it
  // later; the move to the bedroom and the hour of 6 follow from that ending.
  EXPECT_FALSE(Action.m_bActionRunning);
  EXPECT_EQ(static_cast<int>(Env.m_fHour), 6);
  EXPECT_TRUE(world_testing::Near(Player.m_vPosition, {4.0f, 1.0f, 9.0f}));
  EXPECT_TRUE(Panel.m_bBlackScreen);
}

}  // namespace
