// The bezier file's node blocks as the water and the other path users read
// them: the keys of a block, the links by number, the sampled curve and its
// length, and points and directions along a path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/console.h"
#include "people/bezier_nodes.h"
#include "tests/support/temp_dir.h"
#include "tests/world/world_objects_fixture.h"

namespace {

using world_testing::Near;

class BezierPaths : public testing::Test {
 protected:
  void SetUp() override { FreeAllBezierNodes(); }
  void TearDown() override { FreeAllBezierNodes(); }
  bool Read(const std::string& text) {
    game.Write("maps/test.bzr", text);
    return ReadBezierNodes("maps\\test.bzr");
  }
  static bool Logged(const std::string& line) {
    for (int age = 0; age < EConsole::kLines; ++age)
      if (line == Console.GetLine(age)) return true;
    return false;
  }

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

// A quarter of a circle of radius 10 from (10, 0, 0) to (0, 0, 10), as the
// usual cubic with its handles 10 x 0.5523 long.
const char* const kArc =
    "bezier_node arc\r\nnr 1\r\npos 10 2 0\r\nksztalt1 10 2 5.523\r\nksztalt2 5.523 2 10\r\nnext_in_path_nr 2\r\n"
    "generate_river 1 6 12 1\r\n"
    "bezier_node end\r\nnr 2\r\npos 0 2 10\r\nnext_in_path_nr -1\r\n";

TEST_F(BezierPaths, ABlocksKeysLinksAndRiverValuesAreRead) {
  ASSERT_TRUE(Read(std::string(kArc) + "bezier_node plain\r\nnr 3\r\npos 1 2 3\r\nnext_in_path_nr 1\r\n"
                                       "values 4 5 6 7 8\r\npause_pause_time 2.5\r\ngameai_set farm gate\r\n"));
  BezierNode* arc = FindBezierNode("ARC");
  BezierNode* end = FindBezierNode("end");
  BezierNode* plain = FindBezierNode("plain");
  ASSERT_TRUE(arc && end && plain);
  EXPECT_EQ(&BezierNodes().front(), plain) << "the newest node heads the list";
  EXPECT_EQ(arc->pNextInPath, end);
  EXPECT_EQ(end->pNextInPath, nullptr) << "no node has nr -1";
  EXPECT_EQ(plain->pNextInPath, arc);
  EXPECT_TRUE(arc->bRiver);
  EXPECT_TRUE(arc->bRiver2);
  EXPECT_EQ(arc->fRiverWidth, 6.0f);
  EXPECT_EQ(arc->fRiverStep, 12.0f);
  EXPECT_FALSE(plain->bRiver);
  EXPECT_EQ(plain->fRiverWidth, 8.0f) << "the defaults without generate_river";
  EXPECT_EQ(plain->fRiverStep, 24.0f);
  EXPECT_TRUE(Near(plain->pos, {1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(plain->values[4], 8.0f);
  EXPECT_EQ(plain->dPauseTime, 2.5);
  EXPECT_STREQ(plain->szGameAISet, "farm gate");
  EXPECT_EQ(plain->dwDebugColour, 0xFF00F0FEu);
  EXPECT_FALSE(ReadBezierNodes("maps\\missing.bzr"));
}

TEST_F(BezierPaths, ACurveIsSampledInto200PointsAndItsLengthIsTheirSum) {
  ASSERT_TRUE(Read(kArc));
  const BezierNode* arc = FindBezierNode("arc");
  const BezierNode* end = FindBezierNode("end");
  ASSERT_EQ(arc->iNumPoints, 200);
  EXPECT_TRUE(Near(arc->points[0], {10.0f, 2.0f, 0.0f}));
  EXPECT_TRUE(Near(arc->points[199], {0.0f, 2.0f, 10.0f}));
  // The quarter circle's length, 5 pi, within the cubic's fit.
  EXPECT_NEAR(arc->dLength, 5.0 * 3.14159265, 0.01);
  EXPECT_TRUE(Near(end->vIncoming, arc->points[199] - arc->points[198]));
  // A node without a next node: two points at its place, no length, no error.
  EXPECT_EQ(end->iNumPoints, 2);
  EXPECT_TRUE(Near(end->points[1], end->pos));
  EXPECT_EQ(end->dLength, 0.0);
  EXPECT_FALSE(Logged("ERROR in BezierMgr.cpp: Bezier Node length is zero!"));
}

TEST_F(BezierPaths, TwoNodesAtOnePlaceGiveAZeroLengthAndTheErrorLine) {
  ASSERT_TRUE(Read("bezier_node a\nnr 1\npos 5 0 5\nksztalt1 5 0 5\nksztalt2 5 0 5\nnext_in_path_nr 2\n"
                   "bezier_node b\nnr 2\npos 5 0 5\nnext_in_path_nr -1\n"));
  EXPECT_EQ(FindBezierNode("a")->dLength, 0.0);
  EXPECT_TRUE(Logged("ERROR in BezierMgr.cpp: Bezier Node length is zero!"));
}

TEST_F(BezierPaths, PointsAlongAPathFollowTheCurveAndStopAtItsEnd) {
  ASSERT_TRUE(Read(kArc));
  const BezierNode* arc = FindBezierNode("arc");
  math::Float3 point, direction;
  GetBezierNodePoint(arc, &point, &direction, arc->dLength * 0.5);
  // Halfway round the arc: 45 degrees, heading along (-1, 0, 1).
  const float r = 10.0f / std::sqrt(2.0f);
  EXPECT_TRUE(Near(point, {r, 2.0f, r}, 0.02f));
  EXPECT_TRUE(Near(direction, {-std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)}, 2e-3f));
  EXPECT_NEAR(math::Length(direction), 1.0f, 1e-5f);

  GetBezierNodePoint(arc, &point, &direction, -3.0);
  EXPECT_TRUE(Near(point, arc->pos)) << "a negative distance counts as 0";
  // Beyond the open path's end: the last node's place and the way in.
  GetBezierNodePoint(arc, &point, &direction, arc->dLength + 40.0);
  EXPECT_TRUE(Near(point, {0.0f, 2.0f, 10.0f}));
  EXPECT_TRUE(Near(direction, math::Normalize(arc->points[199] - arc->points[198]), 1e-5f));
}

TEST_F(BezierPaths, AClosedPathOfZeroLengthNodesGivesAPointAndEnds) {
  ASSERT_TRUE(Read("bezier_node a\nnr 1\npos 3 0 3\nksztalt1 3 0 3\nksztalt2 3 0 3\nnext_in_path_nr 2\n"
                   "bezier_node b\nnr 2\npos 3 0 3\nksztalt1 3 0 3\nksztalt2 3 0 3\nnext_in_path_nr 1\n"));
  math::Float3 point, direction;
  GetBezierNodePoint(FindBezierNode("a"), &point, &direction, 10.0);
  EXPECT_TRUE(Near(point, {3.0f, 0.0f, 3.0f}));
}

}  // namespace
