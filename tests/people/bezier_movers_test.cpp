// Objects travelling along bezier paths: the longest step of a frame, laps
// of open and closed paths, a start node that no node has, blockers, node
// pauses, the variables and actions of the nodes entered, the speed blend,
// the start of a world, and the path queries (points past nodes of no
// length, lengths, nearest points).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/bezier_movers.h"
#include "engine/core/settings.h"
#include "people/game_ai.h"
#include "tests/people/people_fixture.h"
#include "ui/menu.h"

namespace {

using people_testing::Near;

struct PathNode {
  const char* name;
  math::Float3 pos;
  float speed = 0.0f;
  // Every line here must end with a newline, since PathText puts the next "bezier_node" directly
  // after it.
  std::string extra = {};  // further key lines
};

// The nodes as a bezier file, each a straight line to the next (its
// control points a third and two thirds of the way), the last back to the
// first when the path is closed.
std::string PathText(const std::vector<PathNode>& nodes, bool closed, int firstNr = 1) {
  std::string text;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const PathNode& n = nodes[i];
    const bool hasNext = closed || i + 1 < nodes.size();
    // The last node of an open path takes its own place as the next one, so both control points
    // fall on it and it has no length. In a closed path of three, node 2 wraps round to (2 + 1) %
    // 3 = 0.
    const math::Float3 next = hasNext ? nodes[(i + 1) % nodes.size()].pos : n.pos;
    auto vec = [](const math::Float3& v) {
      return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    };
    // Control points at the thirds make the curve a straight line travelled evenly: from 0 to 100
    // they lie at about 33.3 and 66.7. This is what lets the tests work out positions as speed
    // times time.
    text += std::string("bezier_node ") + n.name + "\nnr " + std::to_string(firstNr + static_cast<int>(i)) +
            "\npos " + vec(n.pos) + "\nksztalt1 " + vec(n.pos + (next - n.pos) * (1.0f / 3.0f)) + "\nksztalt2 " +
            vec(n.pos + (next - n.pos) * (2.0f / 3.0f)) + "\nvalues " + std::to_string(n.speed) + " 0 0 0 0\n";
    // Nodes are linked by number and not by name; -1 marks the end of an open path.
    const int nextNr = hasNext ? firstNr + static_cast<int>((i + 1) % nodes.size()) : -1;
    text += "next_in_path_nr " + std::to_string(nextNr) + "\n" + n.extra;
  }
  return text;
}

class BezierTravel : public people_testing::PeopleTest {
 protected:
  // The AI variables, the menu flag and the debug setting are global and outlive a test, so they
  // are put back here before the next test can see them.
  void TearDown() override {
    FreeAIVariables();
    Menu.m_bActive = false;
    g_Settings.Debug = 0;
    PeopleTest::TearDown();
  }
  // A mover from the start node, sent off.
  HOBJECT Mover(const char* start, const std::function<void(StrBezierMovingParameter&)>& fill = {}) {
    HOBJECT o = Mesh("cart");
    StrBezierMovingParameter params;
    params.bMove = 1;
    std::strcpy(params.szStartNode, start);
    // The caller's changes come last so that they can override the start node and the move flag
    // set above.
    if (fill) fill(params);
    Engine.SetBezierMoving(o, &params);
    // A test that clears bStartAtWorldStart in its fill gets a mover with its parameters set but
    // not sent off.
    if (params.bStartAtWorldStart) Engine.StartBezierMoving(o);
    return o;
  }
  // Each count is one update of the movers with the same frame time. The frame time stays set in
  // the engine after the call.
  static void Frames(int count, float seconds) {
    Engine.m_fFrameTime = seconds;
    for (int i = 0; i < count; ++i) UpdateBezierMovers();
  }
};

// Both nodes have the same speed, so the blend between them changes nothing and a mover covers 10
// units a second: 0.05 s is 0.5 units.
const std::vector<PathNode> kLane = {{"lane", {0, 0, 0}, 10.0f}, {"lane_end", {100, 0, 0}, 10.0f}};

// --- the step ---

TEST_F(BezierTravel, AHalfSecondFrameMovesAMoverByAtMost80MillisecondsOfTravel) {
  ASSERT_TRUE(ReadNodes(PathText(kLane, false)));
  HOBJECT cart = Mover("lane");
  Frames(1, 0.5f);
  // Of the 0.5 s only 0.08 s counts, which gives 0.8 and not 5. The rest is dropped and not made
  // up later: the next frame adds just its own 0.5.
  EXPECT_NEAR(cart->position.x, 0.08f * 10.0f, 1e-3f);
  Frames(1, 0.05f);
  EXPECT_NEAR(cart->position.x, 0.8f + 0.5f, 1e-3f) << "a short frame moves by all of it";
  EXPECT_TRUE(Near(cart->orientation.forward, {1, 0, 0})) << "turned along the lane";
}

TEST_F(BezierTravel, AStopRampSlowsTheTravelItself) {
  ASSERT_TRUE(ReadNodes(PathText(kLane, false)));
  HOBJECT cart = Mover("lane");
  Engine.BeginBezierStop(cart);
  Frames(1, 0.05f);
  EXPECT_NEAR(cart->position.x, 0.5f, 1e-3f) << "the factor before the ramp moved on";
  Frames(1, 0.05f);
  // The ramp lowers the factor by half the frame time, here to 1 - 0.025 = 0.975. The second frame
  // therefore moves 0.4875, and the mover stands at 0.9875.
  EXPECT_NEAR(cart->position.x, 0.5f + 0.5f * (1.0f - 0.05f / 2.0f), 1e-3f);
}

TEST_F(BezierTravel, TheSpeedBlendsFromNodeToNodeAlongTheNode) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}, 10.0f}, {"b", {10, 0, 0}, 20.0f}, {"c", {20, 0, 0}}}, false)));
  HOBJECT cart = Mover("a");
  // At a steady 10 the six frames would give exactly 4.8. Since the speed already rises towards
  // b's 20, the distance must come out above that.
  Frames(6, 0.08f);  // 4.8 m at 10 m/s and a little faster
  const double along = cart->pBezierState->dNodeDistance;
  ASSERT_GT(along, 4.8);
  ASSERT_LT(along, 10.0);
  // The node is 10 long and the speed gains 10 over it, so each unit travelled adds 1 to the
  // speed. The checks above make sure the mover is still on a's stretch, where this holds.
  EXPECT_NEAR(cart->pBezierState->dSpeed, 10.0 + 10.0 * along / 10.0, 0.1);
}

// --- laps ---

TEST_F(BezierTravel, AnOpenPathOfOneLapEndsBackAtItsStartStopped) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}, 10.0f}, {"b", {10, 0, 0}, 10.0f}}, false)));
  HOBJECT cart = Mover("a", [](StrBezierMovingParameter& p) { p.nLaps = 1; });
  Frames(12, 0.08f);  // 9.6 m
  EXPECT_TRUE(Engine.IsBezierMoving(cart));
  EXPECT_NEAR(cart->position.x, 9.6f, 1e-3f);
  // The thirteenth frame would reach 10.4, past the end at 10. The lap is done, so the 0.4 left
  // over is not travelled and the mover is put back at 0.
  Frames(1, 0.08f);
  EXPECT_FALSE(Engine.IsBezierMoving(cart));
  EXPECT_TRUE(Near(cart->position, {0, 0, 0})) << "an open path's mover goes back to its start node";
}

TEST_F(BezierTravel, AClosedPathsMoverStopsWhenItComesRoundOnceMoreThanItsLaps) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}, 10.0f}, {"b", {4, 0, 0}, 10.0f}, {"c", {4, 0, 4}, 10.0f}}, true)));
  const double lap = 4.0 + 4.0 + 4.0 * std::sqrt(2.0);
  HOBJECT cart = Mover("a", [](StrBezierMovingParameter& p) { p.nLaps = 2; });
  // A lap is about 13.66 long and a frame covers 0.8, so the cast cuts 17.07 to 17 frames, or
  // 13.6. The mover stops just short of the start node, which keeps the lap checks clear of
  // rounding.
  Frames(static_cast<int>(lap / 0.8), 0.08f);
  EXPECT_TRUE(Engine.IsBezierMoving(cart));
  // The count is already 1 before the first lap is finished, because setting off from the start
  // node counts as well. With nLaps at 2 the mover therefore stops when the count reaches 3.
  EXPECT_EQ(cart->pBezierState->nLapsDone, 1);
  Frames(static_cast<int>(lap / 0.8), 0.08f);  // 27.2 m of 27.3
  EXPECT_TRUE(Engine.IsBezierMoving(cart)) << "the second lap";
  EXPECT_EQ(cart->pBezierState->nLapsDone, 2);
  Frames(1, 0.08f);
  EXPECT_FALSE(Engine.IsBezierMoving(cart));
  EXPECT_EQ(cart->pBezierState->nLapsDone, 3);
}

TEST_F(BezierTravel, TheLapPauseHoldsTheMoverAtTheStartNode) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}, 10.0f}, {"b", {4, 0, 0}, 10.0f}}, true)));
  HOBJECT cart = Mover("a", [](StrBezierMovingParameter& p) {
    p.dStartDelay = 0.2;
    p.dLapPause = 1.0;
  });
  Frames(2, 0.08f);
  EXPECT_EQ(cart->position.x, 0.0f) << "the start delay";
  Frames(1, 0.08f);
  EXPECT_NEAR(cart->position.x, 0.4f, 1e-3f) << "0.04 s of the frame left after the delay";
  Frames(10, 0.08f);  // round the 8 m lap and into the pause
  // Of the 0.8 s, 0.76 s finish the 7.6 left of the lap and 0.04 s go into the pause. The count is
  // 2 for the departure and the first return, and bStartWait is set for the lap pause as it is for
  // the start delay.
  EXPECT_EQ(cart->pBezierState->nLapsDone, 2);
  EXPECT_TRUE(cart->pBezierState->bStartWait);
}

// --- a missing start node ---

TEST_F(BezierTravel, AMoverWhoseStartNodeNoNodeHasStandsAndIsLoggedEveryFrame) {
  ASSERT_TRUE(ReadNodes(PathText(kLane, false)));
  // Not sent off by the helper: the flag is set by hand below, so that the update itself meets a
  // moving object whose start node cannot be found.
  HOBJECT cart = Mover("nowhere", [](StrBezierMovingParameter& p) { p.bStartAtWorldStart = 0; });
  Engine.SetObjectPosition(cart, {5, 0, 5}, false);
  cart->pBezierState->bMoving = 1;  // moving without a start node
  Frames(3, 0.05f);
  EXPECT_EQ(TimesLogged("ERROR: Start bezier node not found!"), 3);
  EXPECT_EQ(TimesLogged("Bad node name:"), 3);
  EXPECT_TRUE(Logged("nowhere"));
  EXPECT_TRUE(Logged("Bad object name:"));
  EXPECT_TRUE(Near(cart->position, {5, 0, 5}));
}

// --- blockers, pauses and what a node does on entry ---

TEST_F(BezierTravel, AMoverThatStopsAtBlockersStandsUntilItsFlagIsCleared) {
  ASSERT_TRUE(ReadNodes(PathText(
      {{"a", {0, 0, 0}, 10.0f}, {"b", {2, 0, 0}, 10.0f, "blocker 1\n"}, {"c", {20, 0, 0}, 10.0f}}, false)));
  HOBJECT cart = Mover("a", [](StrBezierMovingParameter& p) { p.bPassThroughBlockers = 0; });
  Frames(5, 0.08f);
  // A reference to the live state, so the checks after later frames read the new values.
  const StrBezierMovingState& s = *cart->pBezierState;
  EXPECT_TRUE(s.bBlocked);
  EXPECT_NEAR(cart->position.x, 2.0f, 1e-3f) << "standing at the blocker";
  // Clearing the hold lets the next frame travel in full, 0.8 on from the blocker at 2.
  Engine.SetPassingThroughBlockers(cart, true);
  Frames(1, 0.08f);
  EXPECT_FALSE(s.bBlocked);
  EXPECT_NEAR(cart->position.x, 2.8f, 1e-3f);
  // Letting the mover go does not change how it treats blockers from then on: the flag is taken up
  // again once it has left.
  EXPECT_TRUE(s.bStopAtBlockers) << "renewed as not passing";
}

TEST_F(BezierTravel, AMoverThatPassesBlockersIsNotHeld) {
  ASSERT_TRUE(ReadNodes(PathText(
      {{"a", {0, 0, 0}, 10.0f}, {"b", {2, 0, 0}, 10.0f, "blocker 1\n"}, {"c", {20, 0, 0}, 10.0f}}, false)));
  HOBJECT cart = Mover("a");
  Frames(5, 0.08f);
  // The same path and the same five frames as in the test before, but passing is the default here,
  // so the mover covers the full 4.0.
  EXPECT_NEAR(cart->position.x, 4.0f, 1e-3f);
}

TEST_F(BezierTravel, ANodePauseHoldsTheMoverForItsTime) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}, 10.0f},
                                  {"b", {0.4f, 0, 0}, 10.0f, "pause_in_node 1\npause_pause_time 0.5\n"},
                                  {"c", {20, 0, 0}, 10.0f}},
                                 false)));
  HOBJECT cart = Mover("a");
  Frames(1, 0.08f);  // 0.04 s to b, 0.04 s of the pause
  Frames(5, 0.08f);  // 0.4 s more of it
  EXPECT_NEAR(cart->position.x, 0.4f, 1e-3f);
  // Time left over when a pause ends is used for travel in the same frame, so the pause lasts 0.5
  // s however the frames fall: 0.04 + 0.4 + 0.06.
  Frames(1, 0.08f);  // its last 0.06 s, then 0.02 s of travel
  EXPECT_NEAR(cart->position.x, 0.4f + 0.2f, 1e-3f);
}

TEST_F(BezierTravel, EnteringANodeSetsAndClearsItsVariablesAndFiresItsAction) {
  g_Settings.Debug = 1;
  // Set beforehand so that the clearing at node b can be seen.
  SetAIVariable("gate_shut");
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}, 10.0f},
                                  {"b", {0.5f, 0, 0}, 10.0f,
                                   "gameai_set gate_open\ngameai_unset gate_shut\ngive_action_to_mesh no_such_gate\n"},
                                  {"c", {20, 0, 0}, 10.0f}},
                                 false)));
  HOBJECT cart = Mover("a");
  // Neither reading the nodes nor sending the mover off touches the variables. They change when b
  // is entered, at 0.5 of the first frame's 0.8.
  EXPECT_FALSE(IsAIVariableSet("gate_open"));
  Frames(1, 0.08f);
  EXPECT_TRUE(IsAIVariableSet("gate_open"));
  EXPECT_FALSE(IsAIVariableSet("gate_shut"));
  EXPECT_EQ(FindAIVariable("gate_open")->hSetBy, cart);
  // A cleared variable can still be looked up, and it keeps the object that cleared it.
  EXPECT_EQ(FindAIVariable("gate_shut")->hClearedBy, cart);
  EXPECT_TRUE(Logged("EEngine chce akcje, ale nie znaleziono obiektu no_such_gate"));
}

TEST_F(BezierTravel, MoversStandWhileTheMenuIsOpen) {
  ASSERT_TRUE(ReadNodes(PathText(kLane, false)));
  HOBJECT cart = Mover("lane");
  Menu.m_bActive = true;
  // With the menu closed these frames would move the cart by 1.5.
  Frames(3, 0.05f);
  EXPECT_EQ(cart->position.x, 0.0f);
}

// --- world start ---

TEST_F(BezierTravel, AMoverPlacedAtItsStartStandsThereTurnedAlongThePath) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {3, 0, 3}, 10.0f}, {"b", {3, 0, 13}, 10.0f}}, false)));
  // Without the start flag, the start of the world places and turns the mover but leaves it
  // standing.
  HOBJECT cart = Mover("a", [](StrBezierMovingParameter& p) { p.bStartAtWorldStart = 0; });
  StartBezierMovers();
  EXPECT_TRUE(Near(cart->position, {3, 0, 3}));
  EXPECT_TRUE(Near(cart->orientation.forward, {0, 0, 1}));
  EXPECT_FALSE(Engine.IsBezierMoving(cart));

  // A start node that does not exist is logged with the object's name, which is why this one is
  // given a name first.
  HOBJECT lost = Mover("nowhere", [](StrBezierMovingParameter& p) { p.bStartAtWorldStart = 0; });
  Engine.SetObjectName(lost, "lost");
  StartBezierMovers();
  EXPECT_TRUE(Logged("BezierMgr.cpp: Internal ERROR: pNode is NULL"));
  EXPECT_TRUE(Logged("Problematic object name:"));
  EXPECT_TRUE(Logged("lost"));
}

// --- the path queries ---

TEST_F(BezierTravel, APointFarAlongAPathPassesANodeOfNoLength) {
  // Nodes of 10, 0 and 10 m.
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}}, {"b", {10, 0, 0}}, {"c", {10, 0, 0}}, {"d", {20, 0, 0}}}, false)));
  ASSERT_EQ(FindBezierNode("b")->dLength, 0.0);
  math::Float3 point, direction;
  // The 15 are used up node by node: 10 on a, nothing on b, 5 on c. The direction has to come from
  // c, as b has no length to give one.
  ASSERT_TRUE(GetBezierPathPoint("a", 15.0, &point, &direction));
  EXPECT_TRUE(Near(point, {15, 0, 0}));
  EXPECT_TRUE(Near(direction, {1, 0, 0}));
  EXPECT_FALSE(GetBezierPathPoint("nowhere", 1.0, &point, &direction));
}

TEST_F(BezierTravel, AMoverOnAClosedPathOfNodesWithoutLengthEndsItsUpdate) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {3, 0, 3}, 5.0f}, {"b", {3, 0, 3}, 5.0f}}, true)));
  HOBJECT cart = Mover("a");
  Frames(2, 0.5f);  // would never return
  // No travel is used up on nodes without length, so an update that goes on until its distance is
  // spent would circle for ever. The mover stays in place and still counts as moving.
  EXPECT_TRUE(Near(cart->position, {3, 0, 3}));
  EXPECT_TRUE(Engine.IsBezierMoving(cart));
  math::Float3 point, direction;
  GetBezierNodePoint(FindBezierNode("a"), &point, &direction, 7.0);
  EXPECT_TRUE(Near(point, {3, 0, 3}));
}

TEST_F(BezierTravel, AClosedPathsLengthIsTheSumOfItsNodesOnce) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}}, {"b", {30, 0, 0}}, {"c", {0, 0, 40}}}, true)));
  // The stretch from b to c is the long side of a 30 by 40 triangle, hence 50. The sum ends on
  // coming back to the node it began with, so starting from c gives the same 120.
  EXPECT_NEAR(GetBezierPathLength("a"), 30.0 + 50.0 + 40.0, 1e-3);
  EXPECT_NEAR(GetBezierPathLength("c"), 120.0, 1e-3);
  EXPECT_EQ(GetBezierPathLength("nowhere"), 0.0);
}

TEST_F(BezierTravel, TheNearestPointOfAPathComesWithItsDistanceAlongThePath) {
  ASSERT_TRUE(ReadNodes(PathText({{"a", {0, 0, 0}}, {"b", {30, 0, 0}}, {"c", {30, 0, 40}}}, false)));
  math::Float3 nearest;
  double along = 0.0;
  ASSERT_TRUE(GetBezierNearestPoint("a", {40, 0, 20}, &nearest, &along));
  EXPECT_TRUE(Near(nearest, {30, 0, 20}, 0.2f));
  EXPECT_NEAR(along, 30.0 + 20.0, 0.2);
  // The search begins at the named node and does not look back: the point asked for is a's own
  // place, yet the answer is c.
  ASSERT_TRUE(GetBezierNearestPoint("c", {0, 0, 0}, &nearest, &along));
  EXPECT_TRUE(Near(nearest, {30, 0, 40})) << "a node without a next node gives its place";
  EXPECT_EQ(along, 0.0);
  EXPECT_FALSE(GetBezierNearestPoint("nowhere", {0, 0, 0}, &nearest, &along));
}

}  // namespace
