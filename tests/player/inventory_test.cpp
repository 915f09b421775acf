// Items and inventories: the item table read from "scripts\items.txt", the
// inventory's operations with their 9999 cap, full inventories and the
// closing up of emptied slots, and the block's file layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "player/inventory.h"
#include "tests/player/action_fixture.h"

namespace {

using action_testing::ActionTest;

// Items are identified by the hash of their name, so the tests can work out an expected id without
// asking the item table.
uint32_t Id(const char* name) { return HashName(name); }

// The used slots in order, as (id, count).
std::vector<std::pair<uint32_t, uint32_t>> Slots(const CInventory& inv) {
  std::vector<std::pair<uint32_t, uint32_t>> used;
  // An id of 0 marks a free slot and ends the list. A gap would therefore hide the slots behind
  // it, which lets the comparisons below notice a list that was not closed up.
  for (int i = 0; i < CInventory::kSlots && inv.ids[i]; ++i) used.emplace_back(inv.ids[i], inv.counts[i]);
  return used;
}

// Resetting a whole block is what clears the list; the block is then dropped and its items are
// returned by value.
CInventory Empty() {
  InventoryBlock block;
  block.Reset(kInventoryOwner, "");
  return block.items;
}

TEST(Inventory, CountsStayAtMost9999WhateverAddsOrTakes) {
  struct Case {
    const char* what;
    uint32_t held;  // 0: not held before
    uint32_t added;
    uint32_t taken;
    uint32_t expected;
  } cases[] = {
      {"9997 + 5", 9997, 5, 0, 9999},
      {"a new slot of 20000", 0, 20000, 0, 9999},
      {"1 taken from a new 20000", 0, 20000, 1, 9998},
      {"9999 absorbs more", 9999, 1, 0, 9999},
      {"2 + 3 - 4", 2, 3, 4, 1},
  };
  // Each case adds what is held, adds more and then takes away. The cap works at the adding: 20000
  // becomes 9999 first, and taking 1 leaves 9998. Cut only at the end, 19999 would have given
  // 9999.
  for (const Case& c : cases) {
    CInventory inv = Empty();
    // Skipped for 0, so that the second call has to open a new slot instead of raising a count.
    if (c.held) {
      ASSERT_TRUE(inv.AddById(7, c.held));
    }
    EXPECT_TRUE(inv.AddById(7, c.added)) << c.what;
    inv.TakeAwayById(7, c.taken);
    EXPECT_EQ(inv.CountById(7), c.expected) << c.what;
  }
}

TEST(Inventory, AFullInventoryRefusesANewItemAndChangesNothing) {
  CInventory inv = Empty();
  // Each slot gets a count equal to its id, so a refused call that shifted or overwrote an entry
  // would show in the byte comparison.
  for (uint32_t id = 1; id <= CInventory::kSlots; ++id) inv.AddById(id, id);
  const CInventory before = inv;
  Console.Print("mark");
  EXPECT_FALSE(inv.AddById(999, 1)) << "no slot for a new id";
  EXPECT_EQ(std::memcmp(&before, &inv, sizeof inv), 0) << "not one byte changed";
  EXPECT_STREQ(Console.GetLine(0), "mark") << "nothing logged";
  EXPECT_TRUE(inv.AddById(17, 1)) << "a held id still grows";
  EXPECT_EQ(inv.CountById(17), 18u);
  EXPECT_FALSE(inv.AddById(0, 1)) << "id 0 is no item";
}

TEST(Inventory, EmptyingAMiddleSlotMovesTheLaterOnesUpInOrder) {
  CInventory inv = Empty();
  for (uint32_t id : {11u, 12u, 13u, 14u}) inv.AddById(id, 3);
  inv.TakeAwayById(12, 3);
  EXPECT_EQ(Slots(inv), (std::vector<std::pair<uint32_t, uint32_t>>{{11, 3}, {13, 3}, {14, 3}}));
  // Taking 50 from a count of 3 must stop at 0. The counts are unsigned, so a plain subtraction
  // would wrap round to a huge number instead of freeing the slot.
  inv.TakeAwayById(13, 50);
  EXPECT_EQ(Slots(inv), (std::vector<std::pair<uint32_t, uint32_t>>{{11, 3}, {14, 3}})) << "more than held empties";
  inv.TakeAwayById(99, 1);
  // Free slots carry the id 0, so a search for it must not treat one of them as a held item.
  inv.TakeAwayById(0, 1);
  EXPECT_EQ(Slots(inv).size(), 2u) << "an id not held takes nothing";
}

TEST(Inventory, CompactionFreesSlotsOfCountZeroAndKeepsTheOrder) {
  CInventory inv = Empty();
  // The fields are written directly to make holes and a used id with no count. Slot 0 has to go,
  // while slots 3 and 7 move to 0 and 1.
  inv.ids[0] = 5;  // count 0
  inv.ids[3] = 6;
  inv.counts[3] = 2;
  inv.ids[7] = 8;
  inv.counts[7] = 1;
  inv.Compact();
  EXPECT_EQ(Slots(inv), (std::vector<std::pair<uint32_t, uint32_t>>{{6, 2}, {8, 1}}));
  EXPECT_EQ(inv.ids[2], 0u);
}

TEST_F(ActionTest, ItemsAreFoundByNameWithoutCaseAndUnknownNamesAreLogged) {
  ItemsNamed({"apple", "milk"});
  ASSERT_NE(ItemMgr.FindItem("Apple"), nullptr);
  EXPECT_STREQ(ItemMgr.FindItem("APPLE")->szName, "apple");
  EXPECT_EQ(ItemMgr.FindItem(nullptr), nullptr);
  // Compares the pointers: both ways of looking up must lead to the same record, not to two equal
  // ones.
  EXPECT_EQ(ItemMgr.FindItemById(Id("milk")), ItemMgr.FindItem("milk"));
  EXPECT_EQ(ItemMgr.FindItemById(Id("pear")), nullptr);

  CInventory inv = Empty();
  // Added as "Milk" and counted as "milk", the two must end up in the same slot.
  EXPECT_TRUE(inv.Add("Milk", 2));
  EXPECT_EQ(inv.Count("milk"), 2u);
  EXPECT_FALSE(inv.Add("pear", 1));
  EXPECT_TRUE(Logged("Inventory FAILED to add pear - not an inventory item!"));
  EXPECT_EQ(inv.Count("pear"), 0u);
  EXPECT_TRUE(Logged("Inventory FAILED to count pear - not an inventory item!"));
  inv.TakeAway("pear");
  EXPECT_TRUE(Logged("Inventory FAILED to take away pear - not an inventory item!"));
  // Without a count TakeAway takes one, so 2 becomes 1.
  inv.TakeAway("milk");
  EXPECT_EQ(inv.Count("milk"), 1u) << "one taken away";
  Console.Print("mark");
  EXPECT_EQ(inv.CountById(Id("pear")), 0u);
  EXPECT_STREQ(Console.GetLine(0), "mark") << "an id no slot holds counts 0 silently";
}

TEST_F(ActionTest, AnItemRecordTakesItsLinesAndItsTextsWithTheFirstLetterUpperCased) {
  // The texts are set up before the items, whose titles name them by key. The hex escape ends at
  // the p because p is no hex digit; a letter from a to f there would be read as part of the
  // number.
  Texts(">IT01 \xE9pinard frais\n>ID01 Green leaves.\n");
  Items(
      "title IT01\n"  // before the first item: no effect
      "item spinach\n"
      "title IT01\n"
      "description ID01\n"
      "food 12.5\n"
      "price 3.25\n"
      "fondness -4\n"
      "drink now\n"
      "item\n"  // no name: no record, its lines ignored
      "price 9\n"
      "item rod\n"
      "fishingrod\n"
      "motorsense\n"
      "chainsaw\n"
      "beer\n");
  EXPECT_TRUE(Logged("Item descriptions read: 2"));
  // Three item lines give two records, as the one without a name makes none. Its price of 9 must
  // reach neither neighbour: spinach keeps 3.25 and the rod stays at 0.
  ASSERT_EQ(ItemMgr.m_nItems, 2);
  const ItemDef& s = ItemMgr.m_Items[0];
  EXPECT_EQ(s.nId, Id("spinach"));
  EXPECT_STREQ(s.szTitle, "\xC9pinard frais") << "the accented letter upper-cased";
  EXPECT_STREQ(s.szDescription, "Green leaves.");
  EXPECT_FLOAT_EQ(s.fFood, 12.5f);
  EXPECT_FLOAT_EQ(s.fPrice, 3.25f);
  EXPECT_EQ(s.nFondness, -4);
  EXPECT_EQ(s.bDrink, 1);
  EXPECT_EQ(s.bFishingrod + s.bMotorsense + s.bChainsaw + s.bBeer, 0);
  const ItemDef& r = ItemMgr.m_Items[1];
  EXPECT_EQ(r.bFishingrod + r.bMotorsense + r.bChainsaw + r.bBeer, 4);
  EXPECT_EQ(r.szTitle[0], '\0');
  EXPECT_EQ(r.fPrice, 0.0f);
}

TEST_F(ActionTest, A257thItemIsRefusedWithItsLinesAndLongWordsAreCut) {
  std::string script;
  // Item n costs n, so a price line applied to the wrong record shows at once. Had the refused
  // i256 let its line through, record 255 would cost 256.
  for (int i = 0; i < 257; ++i) script += "item i" + std::to_string(i) + "\nprice " + std::to_string(i) + "\n";
  script += "item " + std::string(100, 'n') + "\n";
  Items(script);
  EXPECT_EQ(ItemMgr.m_nItems, MAX_ITEMS);
  // One message for i256 and one for the long name after it, both beyond the 256 records.
  EXPECT_EQ(CountLogged("MAX_ITEMS EXCEEDED!"), 2);
  EXPECT_FLOAT_EQ(ItemMgr.m_Items[255].fPrice, 255.0f) << "the 257th record's price changed the 256th";
  EXPECT_EQ(ItemMgr.FindItem("i256"), nullptr);

  // Loading again starts the table afresh, so the long name now lands in record 0.
  Items("item " + std::string(100, 'n') + "\n");
  EXPECT_EQ(std::strlen(ItemMgr.m_Items[0].szName), 63u);
  // The id is the hash of the name as cut to 63 letters, not of the hundred in the script.
  EXPECT_EQ(ItemMgr.m_Items[0].nId, Id(std::string(63, 'n').c_str()));
}

TEST_F(ActionTest, ANewGameHoldsTheStartingItemsInTheirOrder) {
  // The table lists the items in another order than the one expected, so the order of the slots
  // must come from SetStartingInventory.
  ItemsNamed({"milk2", "fish12", "milk", "tomato", "apple"});
  Player.SetStartingInventory();
  EXPECT_EQ(Slots(Player.m_Inventory.items),
            (std::vector<std::pair<uint32_t, uint32_t>>{
                {Id("apple"), 4}, {Id("tomato"), 2}, {Id("milk"), 2}, {Id("fish12"), 2}, {Id("milk2"), 1}}));
  EXPECT_EQ(Player.m_Inventory.ownerId, 1000);
}

// The offsets follow from the parts: 256 ids of 4 bytes end at 1024, the counts at 2048, 256 zero
// bytes at 2304, the owner's number at 2308 and the 64 bytes of the name at 2372.
TEST(InventoryBlockFile, IsTheListThenZerosThenTheOwnerIn2372Bytes) {
  InventoryBlock block;
  block.Reset(kInventoryOwner, "Backpack");
  block.items.AddById(0x11223344u, 9);
  block.reserved[5] = 7;  // not written
  SaveStream out;
  WriteInventoryBlock(&out, block);
  const std::vector<uint8_t>& b = out.Bytes();
  ASSERT_EQ(b.size(), 2372u);
  // Numbers are stored with their lowest byte first, so 0x11223344 begins with 0x44 and the owner
  // 1000 (3 x 256 + 232) is E8 03.
  EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.begin() + 4)), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(b[1024], 9);
  EXPECT_EQ(b[2048 + 5], 0);
  EXPECT_EQ(b[2304], 0xE8);  // 1000
  EXPECT_EQ(b[2305], 0x03);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2308])), "Backpack");

  std::vector<uint8_t> damaged = b;
  // Fills all 64 bytes of the name. The reader has to set the end itself, or strlen would run on
  // past the array.
  std::fill(damaged.begin() + 2308, damaged.end(), 'x');  // no terminator
  SaveStream in(damaged);
  InventoryBlock read;
  ReadInventoryBlock(&in, &read);
  EXPECT_FALSE(in.ShortRead());
  EXPECT_EQ(read.items.CountById(0x11223344u), 9u);
  EXPECT_EQ(std::strlen(read.ownerName), 63u) << "the name ends within its 64 bytes";
}

}  // namespace
