// Furniture and treasure chests: the furniture script's 30 pieces, bought
// pieces swapping the meshes of their objects (and a mesh that cannot be
// had swapping nothing), the purchases' bytes, the chests' loot, their
// registration up to 50 and their file record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "tests/player/action_fixture.h"

namespace {

using action_testing::ActionTest;

// Checks how Action reads furniture pieces from a script, swaps the meshes of objects once a piece
// is bought and stores the purchases, then how treasure chests are filled, registered, opened and
// written. The furniture tests mostly pack and parse a script through Read, then mark pieces
// bought by hand before applying them. The chest tests use two separate steps: filling gives the
// chests their names and loot, and registering ties a placed object to one of them. The last test
// runs without a fixture and checks the chest record byte by byte.
class Furniture : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    Texts(">FN30 Thirtieth\n>AT109 Old chest\n");
  }
  void Read(const std::string& script) {
    GameData("scripts\\furniture.txt", script);
    Action.ReadFurniture();
  }
  // The number goes into every field, so a value read back tells which piece it came from:
  // Piece(30) has price 30 and the mesh old30.x.
  static std::string Piece(int n) {
    const std::string i = std::to_string(n);
    return "furniture FN" + i + "\nprice " + i + "\nold meshes\\old" + i + ".x\nnew meshes\\new" + i + ".x\n";
  }
};

TEST_F(Furniture, ThirtyOneDefinitionsReadThirtyTheLastOneWhole) {
  std::string script = "price 5\n";  // before the first piece: no effect
  for (int n = 1; n <= 31; ++n) script += Piece(n);
  Read(script);
  EXPECT_TRUE(Logged("Furniture defs read: 30"));
  ASSERT_EQ(Action.m_dwFurniture, 30u);
  const FurnitureDef& last = Action.m_Furniture[29];
  // The title is the text stored under the piece's key, FN30, not the key itself.
  EXPECT_STREQ(last.szTitle, "Thirtieth");
  EXPECT_EQ(last.fPrice, 30.0f);
  EXPECT_STREQ(last.szOldMesh, "meshes\\old30.x");
  EXPECT_STREQ(last.szNewMesh, "meshes\\new30.x");
  // Index 30 is a real slot of the array, but the reading stops before filling it, and the 30th
  // piece must not take over the 31st's lines.
  EXPECT_EQ(Action.m_Furniture[30].szOldMesh[0], '\0') << "the 31st ends the reading";
  EXPECT_EQ(Action.m_Furniture[0].fPrice, 1.0f);
}

TEST_F(Furniture, AMissingFileLeavesNoPieces) {
  Action.ReadFurniture();
  EXPECT_TRUE(Logged("furniture.txt NOT FOUND!"));
  EXPECT_TRUE(Logged("Furniture defs deleted ok."));
  EXPECT_EQ(Action.m_dwFurniture, 0u);
}

TEST_F(Furniture, ABoughtPieceReplacesEveryObjectOfItsOldMesh) {
  game.Write("meshes/old.x", testing_support::kTriangleX);
  game.Write("meshes/new.x", testing_support::kTriangleX);
  // The script's OLD.x has to match the objects' old.x, so case is ignored. The piece lands at
  // index 0 although its key is FN30: the order in the script sets the index.
  Read("furniture FN30\nold meshes\\OLD.x\nnew meshes\\new.x\n");
  std::vector<HOBJECT> chairs;
  for (float x : {0.0f, 5.0f, 10.0f}) chairs.push_back(Place("meshes\\old.x", {x, 0.0f, 0.0f}));
  HOBJECT placed = Place("meshes\\old.x", {20.0f, 0.0f, 0.0f});
  // An object with this flag is passed over, which is why the count below is 3 and not 4.
  placed->bPlaced = true;  // the instanced-object manager's
  Action.ApplyBoughtFurniture();
  EXPECT_FALSE(Logged("Replaced furniture objects: 3")) << "not bought yet";

  Action.m_Furniture[0].bBought = true;
  Action.ApplyBoughtFurniture();
  EXPECT_TRUE(Logged("Replaced furniture objects: 3"));
  for (HOBJECT chair : chairs) {
    EXPECT_STREQ(chair->szFileName, "meshes\\new.x");
    // The handles were taken before the swap, so they must still lead to used objects afterwards.
    EXPECT_TRUE(chair->bUsed);
    EXPECT_NE(chair->pStrMesh, nullptr);
  }
  EXPECT_STREQ(placed->szFileName, "meshes\\old.x");
  EXPECT_TRUE(Logged("Action replaces meshes\\old.x with meshes\\new.x"));
  EXPECT_TRUE(Logged("Action replace succesfull"));
}

TEST_F(Furniture, AMeshThatCannotBeLoadedLeavesTheObjectAsItWas) {
  game.Write("meshes/old.x", testing_support::kTriangleX);
  HOBJECT chair = Place("meshes\\old.x", {0.0f, 0.0f, 0.0f});
  strMesh* mesh = chair->pStrMesh;
  Action.ReplaceFurnitureObject(chair, "meshes\\missing.x");
  EXPECT_TRUE(Logged("CAction::ReplaceFurnitureObject Failed to create mesh meshes\\missing.x"));
  EXPECT_NE(game.Read("!error.txt").find("Failed to create mesh meshes\\missing.x"), std::string::npos);
  EXPECT_TRUE(chair->bUsed) << "the furniture stays";
  EXPECT_STREQ(chair->szFileName, "meshes\\old.x");
  // The same mesh pointer shows that the old mesh is given up only once the new one has loaded.
  EXPECT_EQ(chair->pStrMesh, mesh);
}

TEST_F(Furniture, ThePurchasesAre32BytesAndReadingAppliesThem) {
  game.Write("meshes/old.x", testing_support::kTriangleX);
  game.Write("meshes/new.x", testing_support::kTriangleX);
  Read("furniture FN1\nold meshes\\old.x\nnew meshes\\new.x\nfurniture FN2\n");
  HOBJECT chair = Place("meshes\\old.x", {0.0f, 0.0f, 0.0f});
  // Each piece has one byte at its own index, so this purchase shows up as byte 1; the block is 32
  // bytes long even with two pieces defined.
  Action.m_Furniture[1].bBought = true;
  SaveStream out;
  Action.WriteFurniturePurchases(&out);
  std::vector<uint8_t> bytes = out.Bytes();
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes[1], 1);
  // Marks the first piece as bought in the bytes alone, so the swapped chair below can only come
  // from reading them.
  bytes[0] = 1;
  SaveStream in(bytes);
  Action.ReadFurniturePurchases(&in);
  EXPECT_TRUE(Action.m_Furniture[0].bBought);
  EXPECT_STREQ(chair->szFileName, "meshes\\new.x");
}

class Chests : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    Texts(">AT109 Old chest\n");
    ItemsNamed({"jewel1", "jewel2", "perfume", "motorsense", "fishingrod", "chainsaw", "beer", "milk2", "fish12",
                "fish22", "tomato2"});
  }
  // Registers the chest as soon as it is placed, so calls made in order from 0 give chest n the
  // index n.
  static HOBJECT Chest(int n) {
    HOBJECT o = Place("meshes\\box.x", {static_cast<float>(n), 0.0f, 0.0f}, ("chest" + std::to_string(n)).c_str());
    o->nActionPlace = g_ATreasureChest;
    Action.RegisterChest(o);
    return o;
  }
};

TEST_F(Chests, EachChestStartsWithLootOfTheItemTable) {
  Action.FillTreasureChests();
  uint32_t items = 0;
  for (const TreasureChest& chest : Action.m_Chests) {
    // No object has been registered yet: the loot is ready before any chest is in use.
    EXPECT_FALSE(chest.bUsed);
    EXPECT_STREQ(chest.szName, "Old chest");
    EXPECT_STREQ(chest.loot.ownerName, "Old chest");
    EXPECT_EQ(chest.loot.ownerId, 1000);
    // Slots fill from the front, so the first id of 0 ends the list.
    for (int i = 0; i < CInventory::kSlots && chest.loot.items.ids[i]; ++i) {
      EXPECT_NE(ItemMgr.FindItemById(chest.loot.items.ids[i]), nullptr);
      ++items;
    }
  }
  EXPECT_GE(items, 50u) << "two food rolls a chest at least, some of the same food";
}

TEST_F(Chests, AFifty1stChestIsRefusedAndLoggedAsAnError) {
  for (int n = 0; n < 50; ++n) Chest(n);
  EXPECT_TRUE(Logged("Registering chest chest0 #0"));
  EXPECT_TRUE(Logged("Registering chest chest49 #49"));
  // Numbers 0 to 49 took all 50 places, so this is the 51st. The object itself is still placed,
  // but no chest belongs to it.
  HOBJECT extra = Chest(50);
  EXPECT_TRUE(Logged("MAX_TREASURE_CHESTS EXCEEDED!"));
  EXPECT_NE(game.Read("!error.txt").find("MAX_TREASURE_CHESTS EXCEEDED!"), std::string::npos);
  EXPECT_EQ(Action.FindChest(extra), nullptr);
}

TEST_F(Chests, UsingAChestOpensItsLootOnTheExchangePage) {
  Action.FillTreasureChests();
  HOBJECT chest = Chest(0);
  // Sets by hand the object and action at the player's feet, which UseFootAction works from.
  Action.m_hFootObject = chest;
  Action.m_nFootId = g_ATreasureChest;
  Menu.m_fTimeClosed = 2.0f;
  Action.UseFootAction();
  EXPECT_TRUE(Action.FindChest(chest)->bOpened);
  // The menu gets a pointer to the chest's own loot, not to a copy.
  EXPECT_EQ(Menu.m_pTradePartner, &Action.FindChest(chest)->loot);
  EXPECT_EQ(Menu.m_nPage, 40);
  EXPECT_EQ(Action.OpenedChests(), 1u);
}

TEST(TreasureChestFile, IsUsedIdLootOpenedAndNameIn2456Bytes) {
  TreasureChest chest;
  chest.bUsed = true;
  chest.id = Pesel{0x01020304u, -2, 7};
  chest.loot.Reset(kInventoryOwner, "Old chest");
  chest.loot.items.AddById(42, 3);
  chest.bOpened = true;
  // Fills all 67 bytes with no end mark, so the reader has to add one itself.
  std::memset(chest.szName, 'n', sizeof chest.szName);  // unterminated
  SaveStream out;
  WriteTreasureChest(&out, chest);
  const std::vector<uint8_t>& b = out.Bytes();
  // The used byte and 3 of padding, 12 of id, 2372 of loot, the opened byte and 67 of name: 4 + 12
  // + 2372 + 1 + 67 = 2456.
  ASSERT_EQ(b.size(), 2456u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1] | b[2] | b[3], 0) << "padding";
  // The low byte comes first: 0x01020304 starts with 0x04, and -2 starts with 0xFE.
  EXPECT_EQ(b[4], 0x04);
  EXPECT_EQ(b[8], 0xFE);
  EXPECT_EQ(b[12], 7);
  EXPECT_EQ(b[16], 42) << "the loot's first id";
  // The ids take the loot's first 1024 bytes and the counts follow, so this is the count of item
  // 42.
  EXPECT_EQ(b[16 + 1024], 3);
  // The owner id 1000 is 0x3E8, whose low byte is 0xE8.
  EXPECT_EQ(b[16 + 2304], 0xE8) << "its owner";
  EXPECT_EQ(b[2388], 1) << "opened";
  EXPECT_EQ(b[2389], 'n');
  SaveStream in(b);
  TreasureChest read;
  ReadTreasureChest(&in, &read);
  EXPECT_TRUE(read.bUsed && read.bOpened);
  EXPECT_EQ(read.id, chest.id);
  EXPECT_EQ(read.loot.items.CountById(42), 3u);
  EXPECT_EQ(std::strlen(read.szName), 66u) << "the name ends within its 67 bytes";
}

}  // namespace
