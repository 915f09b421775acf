// The bezier movers: the two pools and their limit, blocks given back on
// deletion, starting from the start node, the speed ramp, operations on
// objects without blocks, the world file's three keywords, the start at
// world entry and the object actions that start, switch or release movers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/action_params.h"
#include "engine/bezier_movers.h"
#include "engine/core/settings.h"
#include "engine/engine_object.h"
#include "people/bezier_nodes.h"
#include "tests/engine/world_file_fixture.h"

// Exercises the movers from the block pools up to the object actions. A mover is an object with
// two pool blocks: parameters, which say how it should travel, and state, which records how far it
// has come. Mesh and Give build such an object, StartBezierMoving or StartBezierMovers sets it
// going, and Frames advances it. Nodes must exist before a start, since the name in the parameters
// is looked up at that moment.
class BezierMovers : public WorldFile {
 protected:
  HOBJECT Mesh(const char* name) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 0, 0, nullptr, nullptr, nullptr);
    Engine.SetObjectName(o, name);
    return o;
  }
  // A mover on the node of the name, given the parameters the test fills.
  static void Give(HOBJECT o, const char* node, const std::function<void(StrBezierMovingParameter&)>& fill = {}) {
    StrBezierMovingParameter params;
    params.bMove = 1;
    std::strcpy(params.szStartNode, node);
    // Runs after the presets, so a test can override them, as
    // WorldEntryStartsMoversThatStartWithTheWorld does when it clears bMove again.
    if (fill) fill(params);
    // The engine copies the values into a block from its pool, so the local params may go out of
    // scope after this call.
    ASSERT_NE(Engine.SetBezierMoving(o, &params), nullptr);
  }
  // The path manager's frames of the given length.
  static void Frames(int count, float seconds) {
    // This is the length of one frame, not the total: Frames(16, 0.0625f) advances one second.
    Engine.m_fFrameTime = seconds;
    for (int i = 0; i < count; ++i) UpdateBezierMovers();
  }
  // Takes the whole pool, refuses one more, and gives a freed block out again
  // with its defaults.
  template <typename Block>
  static void CheckPool(Block* (*take)(), const std::string& fullLine, const std::function<void(Block&)>& dirty,
                        const std::function<void(const Block&)>& expectDefaults) {
    // Counts on an empty pool at the start; a block already in use would make the loop run out
    // before MAX_BEZIER.
    std::vector<Block*> taken;
    for (int i = 0; i < MAX_BEZIER; ++i) {
      taken.push_back(take());
      ASSERT_NE(taken.back(), nullptr);
      EXPECT_EQ(taken.back()->bInUse, 1);
    }
    EXPECT_EQ(take(), nullptr);
    EXPECT_TRUE(Logged(fullLine));
    // The block is spoiled before it is freed, and freeing merely clears bInUse. Defaults found
    // after the next take were therefore written by the take itself.
    dirty(*taken[7]);
    taken[7]->bInUse = 0;
    // Block 7 is the one free block, so the search has to pass seven used ones and return the same
    // address.
    ASSERT_EQ(take(), taken[7]) << "the first free block";
    EXPECT_EQ(taken[7]->bInUse, 1);
    expectDefaults(*taken[7]);
  }
  static bool LoggedInOrder(const std::vector<std::string>& lines) {
    // Compares neighbours: three lines need the pairs (0, 1) and (1, 2). A list of fewer than two
    // lines passes without looking at the log.
    for (size_t i = 1; i < lines.size(); ++i)
      if (!LoggedTogether(lines[i - 1], lines[i])) return false;
    return true;
  }
};

// --- the pools ---

TEST_F(BezierMovers, ParameterPoolHoldsMaxBezierBlocksAndResetsAFreedOne) {
  CheckPool<StrBezierMovingParameter>(
      newStrBezierMovingParameter, "MAX_BEZIER exceeded for newStrBezierMovingParameter()",
      [](StrBezierMovingParameter& p) {
        // Each member gets a value other than its default, so that a member the reset forgets is
        // noticed below.
        p.bMove = p.bSpareFlag = p.bKeepOwnRotation = 1;
        p.bStartAtWorldStart = p.bPassThroughBlockers = p.bPlaceOnPath = 0;
        std::strcpy(p.szStartNode, "lane");
        p.nLaps = 3;
        p.dStartDelay = p.dLapPause = 2.0;
      },
      [](const StrBezierMovingParameter& p) {
        EXPECT_EQ(p.bMove, 0);
        EXPECT_EQ(p.bStartAtWorldStart, 1);
        EXPECT_EQ(p.bSpareFlag, 0);
        EXPECT_EQ(p.bPassThroughBlockers, 1);
        EXPECT_STREQ(p.szStartNode, "");
        EXPECT_EQ(p.nLaps, 0);
        EXPECT_EQ(p.bKeepOwnRotation, 0);
        EXPECT_EQ(p.bPlaceOnPath, 1);
        EXPECT_EQ(p.dStartDelay, 0.0);
        EXPECT_EQ(p.dLapPause, 0.0);
      });
}

TEST_F(BezierMovers, StatePoolHoldsMaxBezierBlocksAndResetsAFreedOne) {
  CheckPool<StrBezierMovingState>(
      newStrBezierMovingState, "MAX_BEZIER exceeded for newStrBezierMovingState()",
      [](StrBezierMovingState& s) {
        s.ownRotation = {0.0f, 1.0f, 0.0f, 0.0f};
        s.bMoving = s.bBlocked = s.bStartWait = 1;
        s.bStopAtBlockers = 0;
        s.nLapsDone = 4;
        s.nRampMode = StrBezierMovingState::kRampStopping;
        s.dSpeedFactor = 0.0;
        s.dRampTime = 2.0;
      },
      [](const StrBezierMovingState& s) {
        // With w at 1 and the other parts at 0 the quaternion is the identity, that is, no
        // rotation.
        EXPECT_EQ(s.ownRotation.w, 1.0f);
        EXPECT_EQ(s.ownRotation.y, 0.0f);
        EXPECT_EQ(s.bMoving, 0);
        EXPECT_EQ(s.pStartNode, nullptr);
        EXPECT_EQ(s.pCurrentNode, nullptr);
        EXPECT_EQ(s.bStopAtBlockers, 1);
        EXPECT_EQ(s.bBlocked, 0);
        EXPECT_EQ(s.nLapsDone, 0);
        EXPECT_EQ(s.bStartWait, 0);
        EXPECT_EQ(s.nRampMode, StrBezierMovingState::kRampNone);
        EXPECT_EQ(s.dSpeedFactor, 1.0);
        EXPECT_EQ(s.dRampTime, 1.0);
      });
}

// An object receives both blocks or neither. With the pools used up, the extra object must keep
// two null pointers, and deleting one mover must make room for exactly such a pair.
TEST_F(BezierMovers, The257thObjectKeepsNoParametersUntilADeletionFreesABlockPair) {
  std::vector<HOBJECT> movers;
  for (int i = 0; i < MAX_BEZIER; ++i) {
    movers.push_back(Engine.CreateObject(OBJ_LIGHT, "", 0, 0, nullptr, nullptr, nullptr));
    Give(movers.back(), "lane");
  }
  HOBJECT late = Engine.CreateObject(OBJ_LIGHT, "", 0, 0, nullptr, nullptr, nullptr);
  StrBezierMovingParameter params;
  params.bMove = 1;
  EXPECT_EQ(Engine.SetBezierMoving(late, &params), nullptr);
  EXPECT_TRUE(Logged("MAX_BEZIER exceeded for newStrBezierMovingState()"));
  // Since the state is requested first, its failure ends the attempt before a parameter block is
  // taken, and none is left marked as used without an owner.
  EXPECT_FALSE(Logged("MAX_BEZIER exceeded for newStrBezierMovingParameter()")) << "the state is taken first";
  EXPECT_EQ(late->pBezierParams, nullptr);
  EXPECT_EQ(late->pBezierState, nullptr);

  StrBezierMovingParameter* freedParams = movers[9]->pBezierParams;
  StrBezierMovingState* freedState = movers[9]->pBezierState;
  Engine.DeleteObject(movers[9]);
  EXPECT_EQ(freedParams->bInUse, 0);
  EXPECT_EQ(freedState->bInUse, 0);
  // The blocks of object 9 are the one free pair, so getting the same two addresses back shows
  // that the deletion released both.
  EXPECT_EQ(Engine.SetBezierMoving(late, &params), freedParams);
  EXPECT_EQ(late->pBezierState, freedState);
}

// --- starting ---

TEST_F(BezierMovers, StartingEntersTheStartNodeWithTheObjectsRotationAndFreshProgress) {
  BezierNode* lane = NewBezierNode("Lane");
  BezierNode* yard = NewBezierNode("yard");
  HOBJECT cart = Mesh("cart");
  Engine.SetObjectOrientation(cart, Orientation::FromAngles(0.5f, 0.25f, 0.0f));
  Give(cart, "LANE", [](StrBezierMovingParameter& p) {
    p.bPassThroughBlockers = 0;
    p.dStartDelay = 3.0;
    p.dLapPause = 5.0;
  });
  StrBezierMovingState& s = *cart->pBezierState;
  // Spoils the progress fields so that the checks after the start show they were reset and not
  // merely still at their defaults.
  s.dNodeDistance = 4.0;  // left over from an earlier travel
  s.position = {1.0f, 2.0f, 3.0f};
  s.bBlocked = 1;
  s.nLapsDone = 7;

  Engine.StartBezierMoving(cart);
  EXPECT_TRUE(Engine.IsBezierMoving(cart));
  EXPECT_EQ(s.pStartNode, lane) << "names are found without regard to case";
  EXPECT_EQ(s.pCurrentNode, lane);
  EXPECT_EQ(s.ownRotation.x, cart->orientation.quaternion.x);
  EXPECT_EQ(s.ownRotation.w, cart->orientation.quaternion.w);
  EXPECT_EQ(s.dNodeDistance, 0.0);
  EXPECT_EQ(s.position.x, 0.0f);
  EXPECT_EQ(s.bBlocked, 0);
  // The state holds the opposite sense of the parameter: bPassThroughBlockers of 0 appears as
  // bStopAtBlockers of 1.
  EXPECT_EQ(s.bStopAtBlockers, 1);
  // The stale 7 is set to 0 first and the entry then adds one; without the reset this would be 8.
  EXPECT_EQ(s.nLapsDone, 1) << "entering the start node counts the first lap";
  EXPECT_EQ(s.bStartWait, 1);
  EXPECT_EQ(s.dStartWaitLeft, 3.0) << "the start delay";

  // Cleared by hand, in place of waiting out the delay, so that the next checks can tell whether
  // entering a node sets it again.
  s.bStartWait = 0;
  // A node other than the start node neither counts a lap nor causes a wait.
  EnterBezierNode(cart, yard);
  EXPECT_EQ(s.pCurrentNode, yard);
  EXPECT_EQ(s.nLapsDone, 1);
  EXPECT_EQ(s.bStartWait, 0);
  EnterBezierNode(cart, lane);
  EXPECT_EQ(s.nLapsDone, 2);
  // The first entry to the start node waits for the start delay of 3, later ones for the lap pause
  // of 5. The lap count tells the two apart.
  EXPECT_EQ(s.dStartWaitLeft, 5.0) << "the lap pause";
}

// A failed lookup writes three log lines, with the object and the name that was sought, and leaves
// the object not moving.
TEST_F(BezierMovers, AnUnknownStartNodeIsLoggedAndTheObjectStands) {
  NewBezierNode("lane");
  HOBJECT cart = Mesh("cart");
  Give(cart, "nowhere");
  Engine.StartBezierMoving(cart);
  EXPECT_TRUE(LoggedInOrder(
      {"ERROR with Bezier Moving: Start node doesn't exist!", "object name: cart", "bad node name: nowhere"}));
  EXPECT_FALSE(Engine.IsBezierMoving(cart));
}

// Starting an object without blocks gives it a default pair. As bMove is 0 by default, the start
// ends before the node lookup, and the empty start node raises no error.
TEST_F(BezierMovers, StartingWithoutMoveGivesDefaultBlocksAndNothingMore) {
  HOBJECT cart = Mesh("cart");
  Engine.StartBezierMoving(cart);
  ASSERT_NE(cart->pBezierParams, nullptr);
  ASSERT_NE(cart->pBezierState, nullptr);
  EXPECT_EQ(cart->pBezierParams->bMove, 0);
  EXPECT_FALSE(Engine.IsBezierMoving(cart));
  EXPECT_FALSE(Logged("ERROR with Bezier Moving: Start node doesn't exist!"));
}

// World entry needs both bMove and bStartAtWorldStart. The second mover lacks the latter and the
// third the former, though its bStartAtWorldStart is still at the default of 1.
TEST_F(BezierMovers, WorldEntryStartsMoversThatStartWithTheWorld) {
  NewBezierNode("lane");
  HOBJECT starts = Mesh("starts"), waits = Mesh("waits"), stands = Mesh("stands");
  Give(starts, "lane");
  Give(waits, "lane", [](StrBezierMovingParameter& p) { p.bStartAtWorldStart = 0; });
  Give(stands, "lane", [](StrBezierMovingParameter& p) { p.bMove = 0; });
  StartBezierMovers();
  EXPECT_TRUE(Engine.IsBezierMoving(starts));
  EXPECT_FALSE(Engine.IsBezierMoving(waits));
  EXPECT_FALSE(Engine.IsBezierMoving(stands));
}

// --- the ramp ---

TEST_F(BezierMovers, AStopRampTakesTheSpeedToZeroInTwoSecondsAndAStartRampBackToFull) {
  // A power of two, so the steps add up exactly and the tests for 0 and 1 need no tolerance. It
  // also lies below the 0.08 s step limit checked in the next test.
  constexpr float kFrame = 0.0625f;  // 32 frames are 2 s, without rounding
  NewBezierNode("lane");
  HOBJECT cart = Mesh("cart");
  Give(cart, "lane");
  Engine.StartBezierMoving(cart);
  const StrBezierMovingState& s = *cart->pBezierState;

  Engine.BeginBezierStop(cart);
  EXPECT_EQ(s.dRampTime, 2.0);
  Frames(16, kFrame);
  // 16 frames are 1 s, half of the 2 s ramp, so half the speed is left. After 31 frames 1/32
  // remains, and the 32nd brings it to 0.
  EXPECT_DOUBLE_EQ(s.dSpeedFactor, 0.5);
  Frames(15, kFrame);
  EXPECT_GT(s.dSpeedFactor, 0.0);
  Frames(1, kFrame);
  EXPECT_EQ(s.dSpeedFactor, 0.0);
  // Further frames must hold the factor at 0; if it went on falling, the mover would run
  // backwards.
  Frames(3, kFrame);
  EXPECT_EQ(s.dSpeedFactor, 0.0);
  // The mode stays set at standstill, which lets the moving switch recognise a stopped mover and
  // start it again. IsBezierMoving also remains true, because a ramp is not the same as
  // StopBezierMoving.
  EXPECT_EQ(s.nRampMode, StrBezierMovingState::kRampStopping) << "a stopped mover stays stopping";
  EXPECT_TRUE(Engine.IsBezierMoving(cart));

  Engine.BeginBezierStart(cart);
  Frames(31, kFrame);
  EXPECT_LT(s.dSpeedFactor, 1.0);
  EXPECT_EQ(s.nRampMode, StrBezierMovingState::kRampStarting);
  Frames(1, kFrame);
  EXPECT_EQ(s.dSpeedFactor, 1.0);
  // Unlike stopping, starting ends its own mode once full speed is reached.
  EXPECT_EQ(s.nRampMode, StrBezierMovingState::kRampNone);
}

// A half-second frame would take a quarter of the speed at once. The step is limited to 0.08 s, so
// the factor falls by 0.08 / 2 to 0.96.
TEST_F(BezierMovers, ALongFrameRampsByTheMoversLongestStepOnly) {
  NewBezierNode("lane");
  HOBJECT cart = Mesh("cart");
  Give(cart, "lane");
  Engine.StartBezierMoving(cart);
  Engine.BeginBezierStop(cart);
  Frames(1, 0.5f);
  EXPECT_NEAR(cart->pBezierState->dSpeedFactor, 1.0 - 0.08 / 2.0, 1e-9);
}

// --- objects without blocks ---

TEST_F(BezierMovers, OperationsOnObjectsWithoutBlocksDoNothing) {
  const std::pair<const char*, std::function<void(HOBJECT)>> operations[] = {
      {"stop", [](HOBJECT o) { Engine.StopBezierMoving(o); }},
      {"begin stop", [](HOBJECT o) { Engine.BeginBezierStop(o); }},
      {"begin start", [](HOBJECT o) { Engine.BeginBezierStart(o); }},
      {"allow passing", [](HOBJECT o) { Engine.SetPassingThroughBlockers(o, true); }},
      {"forbid passing", [](HOBJECT o) { Engine.SetPassingThroughBlockers(o, false); }},
  };
  HOBJECT bare = Mesh("bare");
  for (const auto& [what, operation] : operations) {
    operation(bare);
    operation(nullptr);
    EXPECT_EQ(bare->pBezierParams, nullptr) << what;
    EXPECT_EQ(bare->pBezierState, nullptr) << what;
    EXPECT_FALSE(Engine.IsBezierMoving(bare)) << what;
  }
  StrBezierMovingParameter out;
  out.bMove = 1;
  out.nLaps = 6;
  // For an object without blocks the caller's struct is not filled with defaults: bMove becomes 0
  // and the 6 in nLaps survives. Callers must not read the other members in that case.
  Engine.GetBezierMoving(bare, &out);
  EXPECT_EQ(out.bMove, 0);
  EXPECT_EQ(out.nLaps, 6) << "only the move flag is cleared";
}

// The parameters describe the configured wish, the state what applies now. Switching the state
// both ways leaves the parameter at its default of 1.
TEST_F(BezierMovers, PassingThroughBlockersIsTheStatesOwnSwitch) {
  HOBJECT cart = Mesh("cart");
  Give(cart, "lane");
  Engine.SetPassingThroughBlockers(cart, true);
  EXPECT_EQ(cart->pBezierState->bStopAtBlockers, 0);
  Engine.SetPassingThroughBlockers(cart, false);
  EXPECT_EQ(cart->pBezierState->bStopAtBlockers, 1);
  EXPECT_EQ(cart->pBezierParams->bPassThroughBlockers, 1) << "the parameters keep what was set";
}

// --- the world file ---

// A node's road settings: a node without any reads the defaults (and keeps
// them from then on); a set copies the whole block in, and what is read is
// a copy the caller may change.
TEST_F(BezierMovers, ANodesRoadParametersStartFromTheDefaultsAndAreCopiedWhole) {
  BezierNode* node = NewBezierNode("lane");
  EXPECT_EQ(node->pRoadParams, nullptr);
  BezierRoadParams read;
  // Set against the default of 1, so the 1 read below must have come from the node.
  read.bRightFence = 0;
  ASSERT_TRUE(Engine.GetBezierRoadParams(node, &read));
  ASSERT_NE(node->pRoadParams, nullptr) << "made on first use";
  EXPECT_EQ(read.bLeftFence, 0);
  EXPECT_EQ(read.bRightFence, 1);
  EXPECT_EQ(read.bLeftSecond, 0);
  EXPECT_EQ(read.bRightSecond, 1);
  EXPECT_EQ(read.fLeftValues[0], 5.0f);
  EXPECT_EQ(read.fLeftValues[1], 5.0f);
  EXPECT_EQ(read.fRightValues[0], 0.0f);
  EXPECT_STREQ(read.szRoadTexture, "ter_road001.tga");
  const float road[5] = {8.0f, 6.0f, 4.0f, 8.0f, 0.0f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read.fRoadValues[i], road[i]) << i;
  EXPECT_EQ(read.szLeftPrefabs[9][0], 0);

  read.bLeftFence = 1;
  std::strcpy(read.szRightPrefabs[3], "prefabs\\fence_post.x");
  read.fRoadValues[4] = 2.5f;
  Engine.SetBezierRoadParams(node, read);
  // Wipes the local copy, so that the edited values read next can only come from the node's block.
  read = BezierRoadParams{};
  ASSERT_TRUE(Engine.GetBezierRoadParams(node, &read));
  EXPECT_EQ(read.bLeftFence, 1);
  EXPECT_STREQ(read.szRightPrefabs[3], "prefabs\\fence_post.x");
  EXPECT_EQ(read.fRoadValues[4], 2.5f);
  read.bLeftFence = 0;
  EXPECT_EQ(node->pRoadParams->bLeftFence, 1) << "the caller's copy is its own";

  EXPECT_FALSE(Engine.GetBezierRoadParams(nullptr, &read));
  Engine.SetBezierRoadParams(nullptr, read);  // nothing
  BezierNode* fresh = NewBezierNode("fresh");
  Engine.SetBezierRoadParams(fresh, read);
  // Setting on a node without a block creates one. The 0 is the value given to the local copy
  // above, not a leftover from the other node.
  EXPECT_EQ(fresh->pRoadParams->bLeftFence, 0);
  FreeAllBezierNodes();
}

// Words of params0 in order: laps 3, move 5, start delay 1.5, lap pause 2.5, then three flags for
// the start with the world, the spare flag and passing blockers. The two words of params1 are
// keeping the own rotation and placing on the path.
TEST_F(BezierMovers, TheWorldFilesKeywordsBuildOnTheObjectsParameters) {
  ASSERT_TRUE(Load({"mesh meshes\\box.x", "name cart", "bezier_moving_____params0 3 5 1.5 2.5 1 1 1",
                    "bezier_moving_____params1 1 0", "bezier_moving_____start_node_name  Long Lane ", "light",
                    "bezier_moving_____params1 1 1"}));
  StrBezierMovingParameter p;
  Engine.GetBezierMoving(FirstMesh(), &p);
  EXPECT_EQ(p.nLaps, 3);
  EXPECT_EQ(p.bMove, 1) << "any non-zero value moves";
  EXPECT_EQ(p.dStartDelay, 1.5);
  EXPECT_EQ(p.dLapPause, 2.5);
  EXPECT_EQ(p.bStartAtWorldStart, 1);
  EXPECT_EQ(p.bSpareFlag, 1);
  EXPECT_EQ(p.bPassThroughBlockers, 1);
  EXPECT_EQ(p.bKeepOwnRotation, 1);
  EXPECT_EQ(p.bPlaceOnPath, 0);
  // Blanks around the name are removed but the one inside is kept, so node names may consist of
  // several words.
  EXPECT_STREQ(p.szStartNode, "Long Lane");

  // The light has just a params1 line. Its two flags are laid over a default block, so the start
  // with the world stays at 1 and the move flag at 0.
  Engine.GetBezierMoving(FirstLight(), &p);  // the defaults with the two set
  EXPECT_EQ(p.bKeepOwnRotation, 1);
  EXPECT_EQ(p.bMove, 0);
  EXPECT_EQ(p.bStartAtWorldStart, 1);
  EXPECT_EQ(p.bPlaceOnPath, 1);
  EXPECT_STREQ(p.szStartNode, "");

  // No node of that name was made, so the cart's name reaches the lookup and is reported. The
  // light does not move and causes no report.
  StartBezierMovers();
  EXPECT_TRUE(LoggedInOrder(
      {"ERROR with Bezier Moving: Start node doesn't exist!", "object name: cart", "bad node name: Long Lane"}));
  EXPECT_FALSE(Engine.IsBezierMoving(FirstMesh()));
}

// The move flag takes any non-zero number, here -1, but the fifth to seventh words must be exactly
// 1: a 2 switches the flag off. Missing words count as 0 and so override the two flags whose
// default is 1.
TEST_F(BezierMovers, OnlyExactlyOneSwitchesTheWorldFilesLaterFlags) {
  struct Case {
    const char* words;  // w5 w6 w7
    uint8_t startAtWorldStart, spare, passThrough;
  };
  const Case cases[] = {{"1 1 1", 1, 1, 1}, {"2 2 2", 0, 0, 0}, {"0 -1 1", 0, 0, 1}, {"", 0, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Load({"light", std::string("bezier_moving_____params0 0 -1 0 0 ") + c.words}));
    StrBezierMovingParameter p;
    Engine.GetBezierMoving(FirstLight(), &p);
    EXPECT_EQ(p.bMove, 1) << c.words;
    EXPECT_EQ(p.bStartAtWorldStart, c.startAtWorldStart) << c.words;
    EXPECT_EQ(p.bSpareFlag, c.spare) << c.words;
    EXPECT_EQ(p.bPassThroughBlockers, c.passThrough) << c.words;
    // Otherwise FirstLight would return the light of the previous row.
    Engine.DeleteAllObjects();
  }
}

// 129 characters are stored in full. One more leaves the name empty instead of cutting it, since a
// shortened name could match a different node.
TEST_F(BezierMovers, AStartNodeNameOver129CharactersIsLeftEmptyAndLogged) {
  const std::string fits(129, 'n');
  ASSERT_TRUE(Load({"light", "bezier_moving_____start_node_name " + fits, "light",
                    "bezier_moving_____start_node_name " + fits + "n"}));
  // The two lights take neighbouring slots in file order, so the first holds the name that fits.
  EXPECT_EQ(std::string(Slot(FIRST_LIGHT_SLOT)->pBezierParams->szStartNode), fits);
  EXPECT_STREQ(Slot(FIRST_LIGHT_SLOT + 1)->pBezierParams->szStartNode, "");
  EXPECT_TRUE(LoggedTooLong("start_bezier_node_name"));
}

// --- object actions ---

class BezierActions : public BezierMovers {
 protected:
  void SetUp() override {
    BezierMovers::SetUp();
    // The object actions have a frame time of their own, separate from the Engine.m_fFrameTime
    // that Frames sets.
    EngineObject.m_fFrameTime = 0.25f;
    g_Settings.Debug = 1;
    NewBezierNode("lane");
  }
  // An enabled action on a new switch object, run in the mode until its
  // motion has ended.
  static void Run(HOBJECT o, int mode) {
    EngineObject.RunAction(o, mode);
    // Steps the motion until it reports its end. The guard stops after 100 updates, so a motion
    // that never ends lets the test go on rather than hang.
    for (int guard = 0; o->bActionRunning && guard < 100; ++guard) EngineObject.UpdateActionMotion(o);
  }
  HOBJECT Switch(const std::function<void(StrActionParams&)>& fill) {
    HOBJECT o = Mesh("switch");
    StrActionParams params;
    // Set before the caller's fill, so a test names just the fields it is about.
    params.nEnabled = params.nUsable = 1;
    fill(params);
    Engine.SetActionParams(o, params);
    return o;
  }
};

// The cart starts out with a node that does not exist and its flags off, so the action has to
// replace them all for the cart to move.
TEST_F(BezierActions, AnActionSendsAnObjectOnceRoundOrWithoutEnd) {
  HOBJECT cart = Mesh("cart");
  Give(cart, "elsewhere", [](StrBezierMovingParameter& p) {
    p.bMove = 0;
    p.bStartAtWorldStart = p.bPlaceOnPath = 0;
    p.dLapPause = 4.0;
  });
  for (int loop : {0, 1}) {
    HOBJECT send = Switch([&](StrActionParams& a) {
      std::strcpy(a.szMoveOnBezierObject, "cart");
      std::strcpy(a.szMoveOnBezierNode, "lane");
      a.nMoveOnBezierLoop = loop;
    });
    Run(send, 1);
    const StrBezierMovingParameter& p = *cart->pBezierParams;
    EXPECT_STREQ(p.szStartNode, "lane");
    EXPECT_TRUE(p.bMove && p.bStartAtWorldStart && p.bPlaceOnPath);
    // Loop 0 asks for one lap. Loop 1 gives 0 laps, which stands for no limit.
    EXPECT_EQ(p.nLaps, loop ? 0 : 1);
    EXPECT_EQ(p.dLapPause, 4.0) << "the rest of the parameters stay";
    EXPECT_TRUE(Engine.IsBezierMoving(cart));
    Engine.DeleteObject(send);
  }
  Run(Switch([](StrActionParams& a) {
        std::strcpy(a.szMoveOnBezierObject, "ghost");
        std::strcpy(a.szMoveOnBezierNode, "lane");
      }),
      1);
  // A missing target is reported together with its name, and nothing is started.
  EXPECT_TRUE(LoggedTogether("Zmuszenie obiektu do ruchu na bezierze failed - nie ma obiektu!", "ghost"));
}

// The switch acts on its own object. A run in mode 1 leaves the ramp alone; runs in mode 0 turn it
// round each time, from none to stopping, to starting and back to stopping.
TEST_F(BezierActions, TheMovingSwitchSlowsAGoingMoverAndStartsAStoppingOne) {
  HOBJECT self = Switch([](StrActionParams& a) { a.nSwitchMovingOnAction = 1; });
  Give(self, "lane");
  Engine.StartBezierMoving(self);
  const StrBezierMovingState& s = *self->pBezierState;
  Run(self, 1);
  EXPECT_EQ(s.nRampMode, StrBezierMovingState::kRampNone) << "only untriggered runs switch";
  for (int32_t expected : {StrBezierMovingState::kRampStopping, StrBezierMovingState::kRampStarting,
                           StrBezierMovingState::kRampStopping}) {
    Run(self, 0);
    EXPECT_EQ(s.nRampMode, expected);
  }
  // 40 frames of 0.0625 s are 2.5 s, longer than the 2 s ramp, so the mover has come to rest.
  Frames(40, 0.0625f);  // stopped: the ramp has run out
  EXPECT_EQ(s.dSpeedFactor, 0.0);
  Run(self, 0);
  EXPECT_EQ(s.nRampMode, StrBezierMovingState::kRampStarting) << "a stopped mover is started again";
}

// Blocker passing is switched by object name: the allow action turns the state's 1 into 0, and the
// forbid action turns it back. An unknown name is just logged.
TEST_F(BezierActions, ATeleportedMoverStopsAndBlockerPassingFollowsTheActions) {
  HOBJECT cart = Mesh("cart");
  Give(cart, "lane", [](StrBezierMovingParameter& p) { p.bPassThroughBlockers = 0; });
  Engine.StartBezierMoving(cart);
  Run(Switch([](StrActionParams& a) { std::strcpy(a.szAllowPassingBlockers, "cart"); }), 1);
  EXPECT_EQ(cart->pBezierState->bStopAtBlockers, 0);
  EXPECT_TRUE(Logged("Wlaczam PassingThroughBlockers dla cart"));
  Run(Switch([](StrActionParams& a) { std::strcpy(a.szForbidPassingBlockers, "cart"); }), 1);
  EXPECT_EQ(cart->pBezierState->bStopAtBlockers, 1);
  EXPECT_TRUE(Logged("Wylaczam PassingThroughBlockers dla cart"));
  Run(Switch([](StrActionParams& a) { std::strcpy(a.szAllowPassingBlockers, "ghost"); }), 1);
  EXPECT_TRUE(Logged("Chce wlaczyc PassingThroughBlockers dla ghost ale nie ma obiektu!"));

  Run(Switch([](StrActionParams& a) { std::strcpy(a.szTeleportObjectHere, "cart"); }), 1);
  // Teleporting ends the travel outright, without a ramp; otherwise the mover would pull the
  // object back to its path.
  EXPECT_FALSE(Engine.IsBezierMoving(cart));
}
