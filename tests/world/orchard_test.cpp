// Orchards: the loose orchard script with its prefixes, lists and limits,
// clearing on leave, and the 64-byte stock block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/save_stream.h"
#include "tests/world/env_fixture.h"
#include "world/orchards.h"

namespace {

// Runs the orchard manager through the shared Trees object and checks what its public fields hold
// afterwards. The script tests write a text file through the fixture, call Trees.OnEnterWorld to
// parse it, then read the definitions and the console log. The stock test skips the script and
// takes the counters through a SaveStream and back. Since Trees outlives a single test, TearDown
// leaves the world before the base fixture is taken down, so definitions don't carry over into the
// next test.
class Orchards : public EnvTest {
 protected:
  void TearDown() override {
    Trees.OnLeaveWorld();
    EnvTest::TearDown();
  }
  void Script(const std::string& text) { game.Write("scripts/orchard.txt", text); }
  static bool Logged(const std::string& text) { return CountLogged(text) > 0; }
};

TEST_F(Orchards, NoScriptMeansNoDefinitionsAndNoMessage) {
  const std::string before = Console.GetLine(0);
  Trees.OnEnterWorld();
  EXPECT_EQ(Trees.m_dwDefs, 0u);
  EXPECT_EQ(before, Console.GetLine(0));
}

TEST_F(Orchards, TheScriptGivesPrefixedNamesAndItsValues) {
  // Only the small tree's file is created; the seedling's is left out, so one script covers both a
  // present and a missing file.
  game.Write("prefabs/orchard/apple_small.x", testing_support::kTriangleX);
  // The first price stands before any tree line and must not reach apple, which ends with 25.5.
  Script("price 50\ntree apple\nseedling_name Apple tree\nprice 25.5\nplonek 3\nbush\n"
         "small_tree apple_small.x\nseedling apple_seedling.x\n");
  Trees.OnEnterWorld();
  ASSERT_EQ(Trees.m_dwDefs, 1u);
  const OrchardTreeDef& apple = Trees.m_Defs[0];
  EXPECT_STREQ(apple.szName, "apple");
  EXPECT_STREQ(apple.szSeedlingName, "Apple tree");
  EXPECT_FLOAT_EQ(apple.fPrice, 25.5f);
  EXPECT_FLOAT_EQ(apple.fPlonek, 3.0f);
  EXPECT_EQ(apple.bBush, 1);
  EXPECT_STREQ(apple.szSmall[0], "prefabs\\orchard\\apple_small.x");
  EXPECT_STREQ(apple.szSeedlings[0], "prefabs\\orchard\\apple_seedling.x");
  EXPECT_EQ(apple.dwSeedlings, 1u) << "a missing file's name stays stored";
  EXPECT_TRUE(Logged("prefabs\\orchard\\apple_seedling.x DOES NOT exist!"));
  EXPECT_FALSE(Logged("prefabs\\orchard\\apple_small.x DOES NOT exist!"));
}

TEST_F(Orchards, ANinthSeedlingLineIsIgnoredWithoutAMessage) {
  std::string text = "tree pear\n";
  for (int i = 0; i < 8; ++i) {
    const std::string name = "pear" + std::to_string(i) + ".x";
    // These eight files exist, so none of them can cause a missing-file message.
    game.Write("prefabs/orchard/" + name, testing_support::kTriangleX);
    text += "seedling " + name + "\n";
  }
  Script(text + "seedling ninth.x\n");
  Trees.OnEnterWorld();
  EXPECT_EQ(Trees.m_Defs[0].dwSeedlings, 8u);
  EXPECT_STREQ(Trees.m_Defs[0].szSeedlings[7], "prefabs\\orchard\\pear7.x");
  // ninth.x was never written, so a message here would mean the surplus line got as far as the
  // file check.
  EXPECT_FALSE(Logged("prefabs\\orchard\\ninth.x DOES NOT exist!"));
}

TEST_F(Orchards, FruitsBelongToTheGrownTreeDeclaredLastAndKeepEight) {
  std::string text = "tree plum\nfruits early.x\ngrown_tree plum1.x\n";
  // Nine lines, f0 to f8, follow plum1.x: the first eight fill its list and f8 is dropped.
  for (int i = 0; i < 9; ++i) text += "fruits f" + std::to_string(i) + ".x\n";
  Script(text + "grown_tree plum2.x\nfruits late.x\n");
  Trees.OnEnterWorld();
  const OrchardTreeDef& plum = Trees.m_Defs[0];
  EXPECT_EQ(plum.dwGrown, 2u);
  EXPECT_EQ(plum.dwFruits[0], 8u);
  EXPECT_STREQ(plum.szFruits[0][0], "prefabs\\orchard\\f0.x") << "the fruit before any grown tree is ignored";
  EXPECT_STREQ(plum.szFruits[0][7], "prefabs\\orchard\\f7.x");
  EXPECT_EQ(plum.dwFruits[1], 1u);
  EXPECT_STREQ(plum.szFruits[1][0], "prefabs\\orchard\\late.x");
}

TEST_F(Orchards, ASeventeenthTreeEndsTheScript) {
  std::string text;
  // Names run from t0 to t16, so t16 is the one over the limit.
  for (int i = 0; i < 17; ++i) text += "tree t" + std::to_string(i) + "\n";
  Script(text + "price 1\n");
  Trees.OnEnterWorld();
  EXPECT_EQ(Trees.m_dwDefs, kOrchardDefs);
  EXPECT_TRUE(Logged("MAX_TREE_DEFS EXCEEDED!"));
  // Had reading gone on, "price 1" could have landed on t15, the last stored tree; 10 is the price
  // of a tree without a price line.
  EXPECT_FLOAT_EQ(Trees.m_Defs[15].fPrice, 10.0f) << "the rest of the file is not read";
}

TEST_F(Orchards, NamesLongerThanTheirFieldsAreCut) {
  const std::string longName(80, 'a');
  Script("tree " + longName + "\nseedling_name " + longName + "\n");
  Trees.OnEnterWorld();
  // 63 of the 80 characters remain, followed by the terminator.
  EXPECT_EQ(std::string(Trees.m_Defs[0].szName), longName.substr(0, 63));
  EXPECT_EQ(std::string(Trees.m_Defs[0].szSeedlingName), longName.substr(0, 63));
}

TEST_F(Orchards, EnteringAgainReadsTheFileFromEmptyDefinitions) {
  Script("tree cherry\nbush\nseedling c.x\n");
  Trees.OnEnterWorld();
  Trees.OnLeaveWorld();
  EXPECT_EQ(Trees.m_dwDefs, 0u);
  EXPECT_EQ(Trees.m_Defs[0].bBush, 0);
  // Leaves out the bush and seedling lines, so any such value found below would be left over from
  // the first script.
  Script("tree cherry\n");
  Trees.OnEnterWorld();
  EXPECT_EQ(Trees.m_dwDefs, 1u);
  EXPECT_EQ(Trees.m_Defs[0].bBush, 0);
  EXPECT_EQ(Trees.m_Defs[0].dwSeedlings, 0u);
}

TEST_F(Orchards, TheStockIsA64ByteBlock) {
  // Each slot gets a different value, so a shifted or swapped slot shows up.
  for (int k = 0; k < 16; ++k) Trees.m_nStock[k] = k * 3;
  SaveStream out;
  Trees.SaveBlock(&out);
  ASSERT_EQ(out.Bytes().size(), 64u);
  int32_t fifth = 0;
  // Slot 5 starts at byte 5 x 4 = 20 and holds 5 x 3 = 15.
  std::memcpy(&fifth, &out.Bytes()[20], 4);
  EXPECT_EQ(fifth, 15);
  // Zeroed so that the 45 in slot 15 can only come from LoadBlock.
  for (int32_t& n : Trees.m_nStock) n = 0;
  SaveStream in(out.Bytes());
  Trees.LoadBlock(&in);
  EXPECT_EQ(Trees.m_nStock[15], 45);
}

}  // namespace
