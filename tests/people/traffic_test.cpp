// The traffic route nearest a point: the earlier of two equally near
// routes, a route exactly as near as the best so far, no routes, a route
// too far from the world, and the player's position when no point is given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "people/traffic.h"
#include "player/player.h"
#include "tests/people/people_fixture.h"

namespace {

using people_testing::Near;

const math::Float3 kOrigin{};

class TrafficRoutes : public people_testing::PeopleTest {
 protected:
  void TearDown() override {
    Player.m_vPosition = {};
    PeopleTest::TearDown();
  }
  // A straight route of two nodes from one point to another.
  static std::string Route(const char* name, int nr, const math::Float3& from, const math::Float3& to) {
    auto vec = [](const math::Float3& v) {
      return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    };
    const math::Float3 third = (to - from) * (1.0f / 3.0f);
    return std::string("bezier_node ") + name + "\nnr " + std::to_string(nr) + "\npos " + vec(from) +
           "\nksztalt1 " + vec(from + third) + "\nksztalt2 " + vec(from + third * 2.0f) + "\nnext_in_path_nr " +
           std::to_string(nr + 1) + "\nbezier_node " + name + "_end\nnr " + std::to_string(nr + 1) + "\npos " +
           vec(to) + "\nnext_in_path_nr -1\n";
  }
};

TEST_F(TrafficRoutes, OfTwoRoutesEquallyNearTheEarlierInTheOrderWins) {
  // ruch004 is read first (it heads the list last), ruch002 comes first in
  // the order; both pass 10 m from the point.
  ASSERT_TRUE(ReadNodes(Route("ruch004", 1, {-50, 0, 10}, {50, 0, 10}) + Route("ruch002", 3, {-50, 0, -10}, {50, 0, -10})));
  math::Float3 at;
  double along = 0.0;
  char name[64] = {};
  ASSERT_TRUE(FindBezier(&at, &along, name, &kOrigin));
  EXPECT_STREQ(name, "ruch002");
  EXPECT_TRUE(Near(at, {0, 0, -10}, 0.3f));
  EXPECT_NEAR(along, 50.0, 0.3);
}

TEST_F(TrafficRoutes, TheNearerRouteWinsAndThePlayersPlaceIsTheDefault) {
  ASSERT_TRUE(ReadNodes(Route("ruch001", 1, {-50, 0, 30}, {50, 0, 30}) + Route("ruch005", 3, {-50, 0, 0}, {50, 0, 0})));
  Player.m_vPosition = {20, 0, 25};
  math::Float3 at;
  double along = 0.0;
  char name[64] = {};
  ASSERT_TRUE(FindBezier(&at, &along, name, nullptr));
  EXPECT_STREQ(name, "ruch001");
  EXPECT_TRUE(Near(at, {20, 0, 30}, 0.3f));
  EXPECT_NEAR(along, 70.0, 0.3);
}

TEST_F(TrafficRoutes, WithoutRoutesOrOutputsOrNearTheWorldThereIsNoneAndNothingIsWritten) {
  math::Float3 at{1, 2, 3};
  double along = 7.0;
  char name[64] = "kept";
  EXPECT_FALSE(FindBezier(&at, &along, name, &kOrigin)) << "no routes";
  ASSERT_TRUE(ReadNodes(Route("lane", 1, {0, 0, 0}, {10, 0, 0}) + Route("ruch003", 3, {0, 0, 9000}, {0, 0, 9100})));
  EXPECT_FALSE(FindBezier(&at, &along, name, &kOrigin)) << "beyond 8000 m of the origin";
  EXPECT_FALSE(FindBezier(nullptr, &along, name, nullptr));
  EXPECT_FALSE(FindBezier(&at, &along, nullptr, nullptr));
  EXPECT_TRUE(Near(at, {1, 2, 3}));
  EXPECT_EQ(along, 7.0);
  EXPECT_STREQ(name, "kept");
}

}  // namespace
