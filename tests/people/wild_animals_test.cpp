// The wild animals: spawning from the 50th game frame and removal in the
// fast render mode, the stork's perch and take-off, deer and boars running
// their paths.
#include <gtest/gtest.h>

#include <string>

#include <cstdio>

#include "render/camera.h"
#include "tests/people/wild_animals_fixture.h"

using people_testing::Near;
using people_testing::WildAnimalsTest;

// Steps the wild animals through chosen frame numbers and checks their spawning, the stork's
// take-off and the runs of deer and boars. A perch or mushrooms must be placed before frame 50,
// because the animals look for their spots when they spawn. Records are then picked by index, 2
// for the first stork, 5 for a deer and 9 for a boar, and their states are often set by hand. No
// path worker runs here, so a found path is written straight into the record.
TEST_F(WildAnimalsTest, FourteenAnimalsAppearAtTheFiftiethFrameAndGoInTheFastRenderMode) {
  Frame(49);
  EXPECT_EQ(SkinnedObjects(), 0) << "nothing before frame 50";
  Frame(50);
  EXPECT_EQ(SkinnedObjects(), 14);
  int kinds[4] = {};
  for (int i = 0; i < kMaxWildAnimals; ++i)
    if (Animal(i).InUse()) ++kinds[Animal(i).nKind];
  EXPECT_EQ(kinds[WILD_EAGLE], 2);
  EXPECT_EQ(kinds[WILD_STORK], 3);
  EXPECT_EQ(kinds[WILD_DEER], 4);
  EXPECT_EQ(kinds[WILD_BOAR], 5);

  g_D3DMain.FastRender = true;
  Frame(51);
  EXPECT_EQ(SkinnedObjects(), 0) << "none in the fast render mode";
  Frame(52);
  EXPECT_EQ(SkinnedObjects(), 0);
  g_D3DMain.FastRender = false;
  Frame(53);
  EXPECT_EQ(SkinnedObjects(), 14) << "back again when it ends";
}

TEST_F(WildAnimalsTest, TheFirstStorkStandsOnThePerchAndTakesOffWhenThePlayerComesNear) {
  Mesh("perch", {40, 3, 0});
  Mesh("perch2", {-40, 3, 0});
  // The file names are set once the objects exist but before frame 50, when the first stork
  // searches for its perch. Both contain the same word in different case, and the stork is
  // expected on the object made first, at x = 40.
  std::snprintf(Engine.FindObject("perch")->szFileName, sizeof StrObject::szFileName, "meshes\\sroka_perch.x");
  std::snprintf(Engine.FindObject("perch2")->szFileName, sizeof StrObject::szFileName, "meshes\\SROKA_two.x");
  Frame(50);
  WildAnimal& stork = Animal(2);
  ASSERT_EQ(stork.nKind, WILD_STORK);
  EXPECT_FALSE(stork.bPlacementPending);
  EXPECT_TRUE(Near(stork.path.position, {40, 3, 0}));
  EXPECT_TRUE(Animal(3).bPlacementPending) << "later storks do not look for a perch (and find no ground here)";
  EXPECT_TRUE(WildAnimals.m_bPerchSearched);

  Frame(51);
  EXPECT_EQ(stork.State(), 0) << "the player 40 away";
  // The stork stands at x = 40, so the player is now 23 away. It stayed at a distance of 40, which
  // puts the limit for taking off somewhere between the two.
  Player.m_vPosition = {17, 3, 0};
  Frame(52);
  EXPECT_EQ(stork.State(), 1);
  EXPECT_EQ(AnimationOf(stork), "stork_wzbija");
  EXPECT_FLOAT_EQ(stork.fTakeOff, 0.0f);
}

TEST_F(WildAnimalsTest, ATakingOffStorkStepsTheSameDistanceWhateverTheFrameTime) {
  Mesh("perch", {40, 3, 0});
  std::snprintf(Engine.FindObject("perch")->szFileName, sizeof StrObject::szFileName, "meshes\\sroka.x");
  Frame(50);
  WildAnimal& stork = Animal(2);
  stork.SetState(1);
  stork.orientation = Orientation();
  Camera.m_vPosition = {0, 500, 0};  // far below it: the slow climb
  for (float seconds : {0.1f, 0.01f}) {
    // Both values are set anew so that each frame time starts alike. With 0.6 the stork must end
    // at y = 3.096 and z = -0.456 both times, although one frame is ten times as long as the
    // other.
    stork.fTakeOff = 0.6f;
    stork.path.position = {40, 3, 0};
    Frame(51, seconds);
    // Against the forward axis (+z) by s x 0.76, up by s x 0.16.
    EXPECT_TRUE(Near(stork.path.position, {40, 3.0f + 0.6f * 0.16f, -0.6f * 0.76f})) << seconds;
    EXPECT_TRUE(Near(stork.hObject->position, stork.path.position));
  }
}

TEST_F(WildAnimalsTest, DeerRunTheirFoundPathAtEightMetresASecondAndBoarsAtFivePointSix) {
  Mushrooms({100, 0, 0});
  Frame(50);
  struct Case {
    int record;
    uint8_t kind;
    float speed;
  };
  for (const Case& c : {Case{5, WILD_DEER, 8.0f}, Case{9, WILD_BOAR, 5.6f}}) {
    WildAnimal& a = Animal(c.record);
    ASSERT_EQ(a.nKind, c.kind);
    ASSERT_FALSE(a.bPlacementPending) << "grazing near the mushrooms";
    const math::Float3 start = a.path.position;
    // Stands in for the worker's answer: an L-shaped path, 30 m along x and then 30 m along z.
    // PATH_FOUND is set last, once the points are complete, and the next frame turns it into the
    // running state 2.
    a.path.points[0] = start;
    a.path.points[1] = start + math::Float3{30, 0, 0};
    a.path.points[2] = start + math::Float3{30, 0, 30};
    a.path.nPoints = 3;
    a.path.nCurrentPoint = 0;
    a.SetState(PATH_FOUND);
  }
  Camera.m_vPosition = {0, 300, 0};
  // Half a second takes the deer 4 m and the boar 2.8 m, both still on the first segment.
  Frame(51, 0.5f);
  for (const Case& c : {Case{5, WILD_DEER, 8.0f}, Case{9, WILD_BOAR, 5.6f}}) {
    WildAnimal& a = Animal(c.record);
    EXPECT_EQ(a.State(), 2) << c.record;
    EXPECT_TRUE(Near(a.path.position, a.path.points[0] + math::Float3{c.speed * 0.5f, 0, 0})) << c.record;
    EXPECT_EQ(AnimationOf(a), c.kind == WILD_DEER ? "deer_biegnie" : "boar_biegnie");
  }
  // Past the first point the run turns onto the second segment, the excess
  // carried over.
  Frame(52, 4.0f);
  WildAnimal& deer = Animal(5);
  // The current point is the start of the segment being run, so 1 means the stretch from points[1]
  // to points[2].
  EXPECT_EQ(deer.path.nCurrentPoint, 1);
  EXPECT_TRUE(Near(deer.path.position, deer.path.points[1] + math::Float3{0, 0, 0.3f}));
}

TEST_F(WildAnimalsTest, ADeerWhoseRequestFailsChoosesANewSpotOnTheNextFrame) {
  Mushrooms({100, 0, 0});
  Frame(50);
  WildAnimal& deer = Animal(5);
  // Puts the record in the state of a failed request. A single frame must both choose the new
  // spot, less than 16 m from the mushrooms, and ask for a path to it.
  deer.SetState(PATH_NONE);
  Frame(51);
  EXPECT_EQ(deer.State(), PATH_PENDING);
  EXPECT_LT(math::Length(deer.path.destination - math::Float3{100, 0, 0}), 16.0f);
  const math::Float3 kept = deer.path.position;
  // Even with the player 3 m away the position must not change, because the worker may be reading
  // it while the request is pending.
  Player.m_vPosition = deer.path.position + math::Float3{3, 0, 0};
  Frame(52);
  EXPECT_TRUE(Near(deer.path.position, kept)) << "a pending request is the worker's";
}
