// The pages of the world's places: the village stores, the farm's storages,
// the exchange and gifts, the vehicle store, the neighbour's field and the
// bale market, each reached as the player reaches it (the menu opened at
// its page, clicks as releases over the items, the drawing step's presses).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/inventory.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "platform/font/font_wrapper.h"
#include "tests/ui/menu_fixture.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

namespace {

using menu_testing::MenuTest;

// A vehicle object with its record and definition.
struct Vehicle {
  // The object points at the truck in this same struct, so a Vehicle has to stay where it was
  // made: after a move, hTruck would still name the old truck. The definition is owned here, and
  // truck.pDsc only borrows it.
  Vehicle() {
    object.bUsed = true;
    object.hTruck = &truck;
    truck.pDsc = dsc.get();
  }
  std::unique_ptr<VehicleDsc> dsc = std::make_unique<VehicleDsc>();
  HTRUCK truck;
  StrObject object;
};

// Puts the player in a tractor with a seeder behind it and with no money, points or goods, so that
// each test adds just what its page needs. Stocks, prices and records live in globals, which is
// why TearDown empties them again.
class ShopTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    game.Write("scripts/lockit/text_keys.txt", ">NT35 bales\n>MCash Cash\n>NT101 Quantity\n");
    // The texts are loaded before any page is built, because labels such as the bale market's are
    // made from them.
    EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.Init("");
    Start(false);
    Engine.m_bWorldLoaded = true;
    std::snprintf(tractor.dsc->szName, sizeof tractor.dsc->szName, "tractor");
    tractor.dsc->player_can_drive = 1;
    // With 10 units in the tank there is room for 90, more than the fuel tests can pay for or
    // draw, so the tank itself never sets their limit.
    tractor.dsc->Tank = 100.0f;
    std::snprintf(implement.dsc->szName, sizeof implement.dsc->szName, "seeder");
    implement.dsc->siewnik = 1;
    implement.dsc->grain_capacity = 1000.0;
    tractor.truck.hRearPartner = &implement.object;
    // The globals' one link to both vehicles: the implement is reached through the tractor's
    // hRearPartner.
    Player.m_hObject = &tractor.object;
    g_PlayerData.money = 0.0f;
    g_PlayerData.socialPoints = 0;
    Player.m_Inventory.Reset(kInventoryOwner, "Player");
  }
  void TearDown() override {
    Menu.Off();
    // The vehicles die with the test object soon after TearDown, so the global player lets go of
    // them here.
    Player.m_hObject = nullptr;
    Player.m_hKupVehicle = nullptr;
    Player.m_Inventory.Reset(kInventoryOwner, "");
    // The menu keeps a pointer to the partner's block, which in the exchange tests is a member of
    // the test object.
    Menu.SetTradePartner(nullptr, false, false, nullptr);
    Action.m_fFuelTank = Action.m_fFertiliser = 0.0f;
    std::fill(std::begin(Action.m_fSeedStock), std::end(Action.m_fSeedStock), 0.0f);
    Action.m_dwFurniture = 0;
    Action.m_nSaleBales = Action.m_nSaleBaleValue = Action.m_nSaleCrateValue = 0;
    Action.m_fCookingTimer = 0.0f;
    Action.m_nDish = CAction::kNoDish;
    for (FarmAnimal& hen : Animals.m_Hens) hen = FarmAnimal{};
    Animals.m_nHens = 0;
    Animals.m_fBirdFood = Animals.m_fBirdFoodCapacity = 0.0f;
    // No field and none underfoot is also the state that the test of the closing field page starts
    // from.
    FieldMgr.m_dwFields = 0;
    FieldMgr.m_iCurrentField = EFieldMgr::kNoField;
    ItemMgr.Reset();
    TextMgr.ForgetTexts();
    MenuTest::TearDown();
  }

  // The menu opened at the page, as the place opens it.
  static void Open(MenuPage page) {
    // On does nothing while the menu is open, so before a second page the first must have been
    // closed, by Off or by a purchase that closes it. A page that finds nothing to work on may be
    // closed again by the time this returns.
    Menu.On(page);
    Step();
  }
  // A click (press and release) on the item; false when it is hidden.
  static bool ClickOn(int id) {
    const MenuItem* item = Menu.FindItem(id);
    // A missing item gives false just as a hidden one does, so ASSERT_TRUE around a click also
    // proves that the button was on offer. The pointer is not used after the first Button call,
    // since a click may rebuild the page and its items.
    if (!item || item->bHidden) return false;
    MoveOnto(*item);
    Button(true);
    Button(false);
    return true;
  }
  // An id that the page does not have counts as not hidden.
  static bool Hidden(int id) { return Menu.FindItem(id) && Menu.FindItem(id)->bHidden; }
  static std::string TextOf(int id) { return Menu.FindItem(id) ? Menu.FindItem(id)->szText : ""; }
  // One frame of the open menu: its update and its drawing.
  static void Frame() {
    Step();
    // The exchange takes its presses in the drawing step, so an update alone would move no goods.
    Menu.Render();
  }
  static bool DrewText(const std::string& text) {
    // Records pile up until font::ClearDrawRecords, so a test about a single frame clears them
    // first. Narrowing each 16-bit unit to a char is enough for the ASCII texts used here.
    for (const font::DrawRecord& r : font::DrawRecords())
      if (std::string(r.text.begin(), r.text.end()) == text) return true;
    return false;
  }
  static ItemDef& Item(int index, const char* name, float price, int32_t fondness) {
    ItemDef& item = ItemMgr.m_Items[index];
    // Starts from a blank definition, so nothing of an earlier item at this index shows through.
    item = ItemDef{};
    std::snprintf(item.szName, sizeof item.szName, "%s", name);
    std::snprintf(item.szTitle, sizeof item.szTitle, "%s", name);
    item.nId = HashName(name);
    item.fPrice = price;
    item.nFondness = fondness;
    // The table is counted up to the highest index filled, so items are given indices from 0
    // without gaps. Filling a lower index again does not shrink it.
    ItemMgr.m_nItems = std::max<int32_t>(ItemMgr.m_nItems, index + 1);
    return item;
  }

  Vehicle tractor, implement;
};

// --- the quests' shop hook ---

struct HookCase {
  MenuPage page;
  // Whether opening the page completes a waiting QC_enter_shop command.
  bool shop;
};

class ShopHook : public ShopTest, public testing::WithParamInterface<HookCase> {
 protected:
  void TearDown() override {
    // The quest is still waiting at its second command when the test ends, and the quest system is
    // global.
    QuestSystem.FreeAll();
    ShopTest::TearDown();
  }
};

TEST_P(ShopHook, TheStoresAndStoragesTellAWaitingQuestAShopWasEntered) {
  // The quest waits for a shop and then for a repair. The second command gives it somewhere to
  // rest: if the hook fires, the current command becomes QC_wait_repair, and if not, it is still
  // QC_enter_shop.
  QuestRecord* q = QuestSystem.GetFreeQuest();
  QuestRecord::Reset(q);
  std::snprintf(q->szName, sizeof q->szName, "shopping");
  for (QuestCommandId id : {QC_enter_shop, QC_wait_repair}) {
    QSCommand* c = QuestSystem.AppendCommand(q);
    c->iCommand = id;
    // The command takes the count before it is raised: index 0 for QC_enter_shop and 1 for
    // QC_wait_repair.
    c->iIndex = static_cast<uint32_t>(q->iNumCommands++);
  }
  ASSERT_TRUE(QuestSystem.StartQuest(q));
  // Page 40 closes when it has no partner, so one is set for every page. The player's own block
  // will do, as nothing is traded.
  Menu.SetTradePartner(&Player.m_Inventory, false, false, nullptr);
  Open(GetParam().page);
  EXPECT_EQ(q->pCurrentCommand->iCommand, GetParam().shop ? QC_wait_repair : QC_enter_shop);
}

// The exchange (40), the bale market (65) and the field page (70) are the three that must leave
// the quest waiting.
INSTANTIATE_TEST_SUITE_P(Pages, ShopHook,
                         testing::Values(HookCase{10, true}, HookCase{20, true}, HookCase{30, true},
                                         HookCase{60, true}, HookCase{61, true}, HookCase{63, true},
                                         HookCase{72, true}, HookCase{75, true}, HookCase{40, false},
                                         HookCase{65, false}, HookCase{70, false}),
                         [](const testing::TestParamInfo<HookCase>& i) { return std::to_string(i.param.page); });

// --- the gas station and the agricultural store ---

TEST_F(ShopTest, TheGasStationSellsWhatTheTankTakesUpToTwoThirdsOfTheMoney) {
  // Two thirds of 30 is 20 units, far below the 90 the tank has room for, so the money sets the
  // amount. The 20 units at 1.5 cost exactly 30.
  g_PlayerData.money = 30.0f;
  tractor.truck.fFuel = 10.0f;
  Open(20);
  ASSERT_TRUE(ClickOn(4));
  EXPECT_FLOAT_EQ(tractor.truck.fFuel, 30.0f) << "20 bought: two thirds of 30";
  EXPECT_FLOAT_EQ(g_PlayerData.money, 0.0f) << "20 at 1.5";
  EXPECT_TRUE(Menu.m_bActive) << "the page is built again";
  EXPECT_TRUE(Hidden(4)) << "nothing left to buy with";
}

TEST_F(ShopTest, TheFarmTankBatchIsHiddenAtTenThousandUnitsEvenWithTheMoney) {
  g_PlayerData.money = 5000.0f;
  // One batch is 1000 units for 1200, which takes the tank from 9000 to 10000 and the money from
  // 5000 to 3800. That would pay for three more batches, so only the full tank can be what hides
  // the button.
  Action.m_fFuelTank = 9000.0f;
  Open(20);
  ASSERT_TRUE(ClickOn(7));
  EXPECT_FLOAT_EQ(Action.m_fFuelTank, 10000.0f);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 3800.0f);
  EXPECT_TRUE(Hidden(7));
}

TEST_F(ShopTest, ASeedSliderNearItsEndBuysAThousandUnitsAtTheirFullPrice) {
  g_PlayerData.money = 2000.0f;
  FieldMgr.YearPriceFactor[1] = 1.25f;  // barley... the second kind: 400 a thousand, 500 this year
  Open(60);
  // Taken literally this is 995 units for 497.5. The last stretch of the slider counts as its end,
  // so 1000 units are bought, and the charge must be the full 500 and not the price of 995.
  Menu.m_fQuantity[1] = 0.995f;
  Frame();
  ASSERT_TRUE(ClickOn(19));
  EXPECT_FLOAT_EQ(Action.m_fSeedStock[1], 1000.0f);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 1500.0f);
  EXPECT_TRUE(Logged("Zabieram euro: 500.000000"));
  EXPECT_FALSE(Menu.m_bActive);
}

// The page stays open throughout, and the button is judged anew in each frame from the sliders and
// the money. It must be able to come back after having been hidden.
TEST_F(ShopTest, TheBuyButtonWaitsForSomethingToBuyAndTheMoneyForIt) {
  g_PlayerData.money = 100.0f;
  FieldMgr.YearPriceFactor[0] = 1.0f;
  Open(60);
  Frame();
  EXPECT_TRUE(Hidden(19)) << "nothing chosen";
  Menu.m_fQuantity[0] = 0.5f;  // 500 units for 250
  Frame();
  EXPECT_TRUE(Hidden(19)) << "more than the money";
  Menu.m_fQuantity[0] = 0.1f;  // 100 units for 50
  Frame();
  EXPECT_FALSE(Hidden(19));
}

struct HenCase {
  int hens;
  // The hens that a slider at its end buys: the places left of the ten.
  int bought;
};

class HenPurchase : public ShopTest, public testing::WithParamInterface<HenCase> {};

TEST_P(HenPurchase, TheHenSliderFillsTheHenhouseToTenAtMost) {
  const HenCase& c = GetParam();
  // The hens are there before the page opens, so the page can count the free places.
  Animals.AddFarmHens(c.hens);
  // Enough for 83 hens at 12 each, so only the henhouse limits the purchase. With 4 hens, 6 are
  // bought for 72 and 928 is left.
  g_PlayerData.money = 1000.0f;
  Open(61);
  Menu.m_fQuantity[3] = 1.0f;
  Frame();
  // With a full henhouse the slider's end means no hens at all, so there is no button to click and
  // the test ends here.
  if (c.bought == 0) {
    EXPECT_TRUE(Hidden(19)) << "nothing to buy";
    return;
  }
  ASSERT_TRUE(ClickOn(19));
  EXPECT_EQ(Animals.m_nHens, c.hens + c.bought);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 1000.0f - 12.0f * static_cast<float>(c.bought));
}

INSTANTIATE_TEST_SUITE_P(Hens, HenPurchase, testing::Values(HenCase{9, 1}, HenCase{10, 0}, HenCase{4, 6}));

TEST_F(ShopTest, TheLivestockPagesChargesNeverLeaveTheMoneyBelowZero) {
  // Hen feed 1.2 and fertiliser 10: 11.2, shown as 11 whole; 11.1 is enough.
  g_PlayerData.money = 11.1f;
  Animals.m_fBirdFood = 0.0f;
  // The feed slider runs over the capacity, so 0.1 of 10 is 1 unit. The fertiliser slider runs
  // over 1000 units, so 0.01 is 10.
  Animals.m_fBirdFoodCapacity = 10.0f;
  Open(61);
  Menu.m_fQuantity[4] = 0.1f;   // 1 unit of hen feed
  Menu.m_fQuantity[7] = 0.01f;  // 10 units of fertiliser
  Frame();
  ASSERT_TRUE(ClickOn(19));
  EXPECT_FLOAT_EQ(Animals.m_fBirdFood, 1.0f);
  EXPECT_FLOAT_EQ(Action.m_fFertiliser, 10.0f);
  // The plain difference would be 11.1 - 11.2 = -0.1; the money is held at zero while both goods
  // are delivered in full.
  EXPECT_FLOAT_EQ(g_PlayerData.money, 0.0f);
}

TEST_F(ShopTest, ABoughtPieceOfFurnitureIsHiddenFromThenOn) {
  Action.m_dwFurniture = 1;
  Action.m_Furniture[0] = FurnitureDef{};
  std::snprintf(Action.m_Furniture[0].szTitle, sizeof Action.m_Furniture[0].szTitle, "Sofa");
  Action.m_Furniture[0].fPrice = 100.0f;
  g_PlayerData.money = 150.0f;
  Open(72);
  // Pieces use their index as item id, so with one piece defined the second button has nothing to
  // offer.
  EXPECT_TRUE(Hidden(1)) << "no second piece";
  ASSERT_TRUE(ClickOn(0));
  EXPECT_FLOAT_EQ(g_PlayerData.money, 50.0f);
  EXPECT_TRUE(Action.m_Furniture[0].bBought);
  EXPECT_FALSE(Menu.m_bActive);
  // More than the price again, so that the button can be hidden only because the piece is already
  // bought.
  g_PlayerData.money = 1000.0f;
  Open(72);
  EXPECT_TRUE(Hidden(0));
}

// --- the farm's storages ---

TEST_F(ShopTest, LoadingSeedFillsTheHopperAndLeavesTheRestInStock) {
  // More than the hopper's 1000, so 500 must stay behind. Emptying then brings the stock back to
  // 1500, which shows that neither way loses or creates seed.
  Action.m_fSeedStock[0] = 1500.0f;
  Open(10);
  ASSERT_TRUE(ClickOn(4));
  EXPECT_DOUBLE_EQ(implement.truck.dCargo, 1000.0);
  EXPECT_DOUBLE_EQ(implement.truck.dFill, 1.0);
  EXPECT_FLOAT_EQ(Action.m_fSeedStock[0], 500.0f);
  EXPECT_TRUE(Menu.m_bActive);
  // Emptying gives it all back.
  ASSERT_TRUE(ClickOn(1));
  EXPECT_DOUBLE_EQ(implement.truck.dCargo, 0.0);
  EXPECT_FLOAT_EQ(Action.m_fSeedStock[0], 1500.0f);
  EXPECT_TRUE(Hidden(1)) << "nothing left to empty";
}

TEST_F(ShopTest, ASeederHoldingACropShowsTheLoadButtonOnItsRowOnly) {
  for (float& stock : Action.m_fSeedStock) stock = 50.0f;
  // The hopper holds 100 of its 1000 units of kind 2, so it has room left but may take only more
  // of the same kind.
  implement.truck.dwCargoKind = 2;
  implement.truck.dCargo = 100.0;
  implement.truck.dFill = 0.1;
  Open(10);
  // Each row has three ids, with the load button at 4 + 3k: 10 for row 2 and 25 for row 7.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Hidden(4 + 3 * k), k != 2) << "row " << k;
  // The menu has to be closed for the next Open to build the page anew.
  Menu.Off();
  implement.truck.dCargo = implement.truck.dFill = 0.0;
  // With an empty hopper the kind left in dwCargoKind no longer matters, and only a row without
  // stock loses its button.
  Action.m_fSeedStock[5] = 0.0f;
  Open(10);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Hidden(4 + 3 * k), k == 5) << "empty, row " << k;
}

TEST_F(ShopTest, FertiliserIntoASpreaderOfSmallCapacityLeavesItsDefinitionAlone) {
  implement.dsc->siewnik = 0;
  implement.dsc->nawoz = 1;
  // Less than one whole unit, so any rounding of the capacity would show in the supply, in the
  // stock or in the definition.
  implement.dsc->grain_capacity = 0.5;
  implement.truck.dSupply = implement.truck.dSupplyRatio = 0.0;
  Action.m_fFertiliser = 10.0f;
  Open(10);
  ASSERT_TRUE(ClickOn(27));
  EXPECT_DOUBLE_EQ(implement.truck.dSupply, 0.5);
  EXPECT_FLOAT_EQ(Action.m_fFertiliser, 9.5f);
  EXPECT_DOUBLE_EQ(implement.dsc->grain_capacity, 0.5) << "the shared definition";
}

TEST_F(ShopTest, TheFarmTankGivesWhatItHolds) {
  tractor.truck.fFuel = 10.0f;
  // The tractor has room for 90, so the 50 in the farm tank set the amount: 10 + 50 = 60.
  Action.m_fFuelTank = 50.0f;
  Open(30);
  ASSERT_TRUE(ClickOn(3));
  EXPECT_FLOAT_EQ(tractor.truck.fFuel, 60.0f);
  EXPECT_FLOAT_EQ(Action.m_fFuelTank, 0.0f);
  EXPECT_FALSE(Menu.m_bActive);
}

TEST_F(ShopTest, TheCookHidesMissingIngredientsAndStartsADishFromOne) {
  Item(0, "apple", 1.0f, 0);
  Item(1, "tomato", 1.0f, 0);
  // Both foods are defined as items but only apples are carried, so the tomato's button is hidden
  // for want of stock. Starting the dish uses one of the two apples.
  Player.m_Inventory.items.Add("apple", 2);
  Open(75);
  EXPECT_FALSE(Hidden(0));
  EXPECT_TRUE(Hidden(2)) << "no tomato";
  ASSERT_TRUE(ClickOn(0));
  EXPECT_EQ(Player.m_Inventory.items.Count("apple"), 1u);
  EXPECT_FLOAT_EQ(Action.m_fCookingTimer, 5.0f);
  EXPECT_EQ(Action.m_nDish, 0);
  EXPECT_FALSE(Menu.m_bActive);
}

// --- the exchange ---

class ExchangeTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    // The last argument is the fondness: 0 makes the apple an unwelcome gift, 40 makes the flower
    // a welcome one.
    Item(0, "apple", 10.0f, 0);
    Item(1, "flower", 10.0f, 40);
    partner.Reset(2000, "Neighbour");
  }
  // A frame with the cursor at the point and the button down or up.
  static void FrameAt(float x, float y, bool down) {
    // The cursor moves before the button changes, so the press falls on the new point.
    MoveTo(x, y);
    Mouse.m_State.buttons[0] = down;
    Frame();
  }
  // The player's first cell chosen (pressed and released there).
  static void ChooseFirstCell() {
    // The player's grid is centred on 512 - 180 = 332 and its cells begin 153 to the left, at 179.
    // Half a 58-pixel cell further is 208 across, and 124 + 29 = 153 down.
    FrameAt(512 - 180 - 153 + 29, 124 + 29, true);
    FrameAt(512 - 180 - 153 + 29, 124 + 29, false);
  }
  // The give button's middle: under the player's grid, 32 lower with prices.
  static void GiveAt(bool down) { FrameAt(512 - 180, 488 + 92 + (Menu.m_bTradePrices ? 32 : 0) + 16, down); }

  InventoryBlock partner{};
};

TEST_F(ExchangeTest, SellingThreeItemsPaysEightyPercentOfTheirPrice) {
  Player.m_Inventory.items.Add("apple", 3);
  Menu.SetTradePartner(&partner, true, false, nullptr);
  Open(40);
  ChooseFirstCell();
  // Three apples at 10 are worth 30, and 80 percent of that is 24.
  Menu.m_fTradeSlider[0] = 1.0f;  // the whole stack
  GiveAt(true);
  GiveAt(false);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 24.0f);
  EXPECT_EQ(partner.items.Count("apple"), 3u);
  EXPECT_EQ(Player.m_Inventory.items.Count("apple"), 0u);
  EXPECT_TRUE(Menu.m_Sliders[0].bHidden) << "the emptied slot's slider";
}

TEST_F(ExchangeTest, HoldingTheButtonMovesOneBatchAndEachNewPressTheNext) {
  Player.m_Inventory.items.Add("apple", 6);
  Menu.SetTradePartner(&partner, false, false, nullptr);
  Open(40);
  ChooseFirstCell();
  // Three frames with the button down are one press, so one apple moves and not three.
  for (int i = 0; i < 3; ++i) GiveAt(true);
  EXPECT_EQ(partner.items.Count("apple"), 1u) << "a slider at 0 gives one";
  GiveAt(false);
  GiveAt(true);
  EXPECT_EQ(partner.items.Count("apple"), 2u);
}

TEST_F(ExchangeTest, AGiftTheVillagerCaresNothingForIsRefusedAndStaysWithThePlayer) {
  // A villager at its defaults, passed with the gift flag set. The refusal closes the menu at the
  // press, before anything has left the player's block.
  Postac villager;
  Player.m_Inventory.items.Add("apple", 3);
  Menu.SetTradePartner(&partner, false, true, &villager);
  Open(40);
  ChooseFirstCell();
  GiveAt(true);
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_EQ(Player.m_Inventory.items.Count("apple"), 3u);
  EXPECT_EQ(partner.items.Count("apple"), 0u);
  EXPECT_EQ(g_PlayerData.socialPoints, 0);
  EXPECT_EQ(villager.bGiftToday, 0);
}

TEST_F(ExchangeTest, AWelcomeGiftEarnsFiftySocialPoints) {
  Postac villager;
  // A fondness of 40 is logged as 0.04, that is 40 / 1000.
  Player.m_Inventory.items.Add("flower", 1);
  Menu.SetTradePartner(&partner, false, true, &villager);
  Open(40);
  ChooseFirstCell();
  GiveAt(true);
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_EQ(partner.items.Count("flower"), 1u);
  EXPECT_EQ(g_PlayerData.socialPoints, 50);
  EXPECT_EQ(villager.bGiftToday, 1);
  EXPECT_TRUE(Logged("Fondness increase: 0.040000"));
}

TEST_F(ExchangeTest, APartnerWithoutRoomTakesNothingAndPaysNothing) {
  // Every slot holds a single item with an id of its own, which leaves no empty slot for the
  // apples.
  for (int i = 0; i < CInventory::kSlots; ++i) {
    partner.items.ids[i] = 1000u + static_cast<uint32_t>(i);
    partner.items.counts[i] = 1;
  }
  Player.m_Inventory.items.Add("apple", 3);
  Menu.SetTradePartner(&partner, true, false, nullptr);
  Open(40);
  ChooseFirstCell();
  GiveAt(true);
  EXPECT_EQ(Player.m_Inventory.items.Count("apple"), 3u);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 0.0f);
}

TEST_F(ExchangeTest, BuyingCostsAHundredAndTwentyPercentAndNeedsTheMoney) {
  partner.items.Add("apple", 2);
  Menu.SetTradePartner(&partner, true, false, nullptr);
  // An apple at 10 costs 12 to buy, so 11 is one short and 12 leaves exactly nothing.
  g_PlayerData.money = 11.0f;
  Open(40);
  // The partner's grid mirrors the player's around 512, 180 to the right. The take button is at
  // the height of the give button, with the 32 that prices add already counted in.
  const float cellX = 512 + 180 - 153 + 29, takeX = 512 + 180, takeY = 488 + 92 + 32 + 16;
  FrameAt(cellX, 124 + 29, true);
  FrameAt(cellX, 124 + 29, false);
  FrameAt(takeX, takeY, true);
  // The release is needed for the second try, as only a new press moves goods.
  FrameAt(takeX, takeY, false);
  EXPECT_EQ(Player.m_Inventory.items.Count("apple"), 0u) << "12 is more than 11";
  g_PlayerData.money = 12.0f;
  FrameAt(takeX, takeY, true);
  EXPECT_EQ(Player.m_Inventory.items.Count("apple"), 1u);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 0.0f);
}

// --- the vehicle store ---

TEST_F(ShopTest, HalfTheMoneyAndThePriceInPointsBuysTheVehicle) {
  Vehicle onSale;
  onSale.dsc->Price = 1000.0f;
  Player.m_hKupVehicle = &onSale.object;
  g_PlayerData.money = 900.0f;
  // The mixed payment takes half the price in money and all of it in points: 900 - 500 = 400 and
  // 1200 - 1000 = 200.
  g_PlayerData.socialPoints = 1200;
  Open(71);
  EXPECT_TRUE(Hidden(4)) << "the money alone is short";
  ASSERT_TRUE(ClickOn(6));
  EXPECT_FLOAT_EQ(g_PlayerData.money, 400.0f);
  EXPECT_EQ(g_PlayerData.socialPoints, 200);
  EXPECT_EQ(onSale.truck.bOwnedByPlayer, 1);
  EXPECT_FALSE(Menu.m_bActive);
}

TEST_F(ShopTest, TheVehicleStoreClosesForAnObjectWithoutAVehicle) {
  // An object in use, but with no vehicle record behind it.
  StrObject post;
  post.bUsed = true;
  Player.m_hKupVehicle = &post;
  Open(71);
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_TRUE(Logged("SetupBuyVehicleMenu !Player.m_hKupVehicle->hTruck"));
  Player.m_hKupVehicle = nullptr;
  Open(71);
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_TRUE(Logged("SetupBuyVehicleMenu !Player.m_hKupVehicle"));
}

// --- the neighbour's field and the bale market ---

struct FieldCase {
  const char* name;
  // Item 2 pays in money alone, item 4 half in money and the full price in points.
  int button;
  float money, moneyAfter;
  int points, pointsAfter;
};

class FieldPurchase : public ShopTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(FieldPurchase, ASmallFieldCostsTheLeastPriceOf200) {
  const FieldCase& c = GetParam();
  FieldMgr.m_dwFields = 1;
  FieldMgr.m_Fields[0].bOwned = 0;
  // The area comes to 160, so the least price of 200 is charged. In money that leaves 800 of 1000;
  // the mixed payment takes 100 and 200 points, leaving 900 and 300.
  FieldMgr.m_FieldInfo[0].fHectares = 0.02f;  // 160 by the area
  FieldMgr.m_iCurrentField = 0;
  g_PlayerData.money = c.money;
  g_PlayerData.socialPoints = c.points;
  Open(70);
  EXPECT_FLOAT_EQ(Menu.m_fFieldPrice, 200.0f);
  ASSERT_TRUE(ClickOn(c.button));
  EXPECT_FLOAT_EQ(g_PlayerData.money, c.moneyAfter);
  EXPECT_EQ(g_PlayerData.socialPoints, c.pointsAfter);
  EXPECT_EQ(FieldMgr.m_Fields[0].bOwned, 1);
  EXPECT_FALSE(Menu.m_bActive);
}

INSTANTIATE_TEST_SUITE_P(Payments, FieldPurchase,
                         testing::Values(FieldCase{"money", 2, 1000, 800, 500, 500},
                                         FieldCase{"points", 4, 1000, 900, 500, 300}),
                         [](const testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); });

TEST_F(ShopTest, WithoutAFieldUnderfootTheFieldPageCloses) {
  Open(70);
  EXPECT_FALSE(Menu.m_bActive);
}

TEST_F(ShopTest, TheBaleMarketWithoutBalesSaysSoAndStillPaysTheGoods) {
  // Crates are paid for even when there are no bales, so the button has to be there with a bale
  // count of 0.
  Action.m_nSaleCrateValue = 75;
  Open(65);
  font::ClearDrawRecords();
  Frame();
  EXPECT_TRUE(DrewText("Bales: 0.")) << "the key's text, first letter upper-cased";
  ASSERT_TRUE(ClickOn(0));
  EXPECT_FLOAT_EQ(g_PlayerData.money, 75.0f);
  EXPECT_FALSE(Menu.m_bActive);
}

}  // namespace
