/*
 * Checks Orientation, which keeps one rotation as a quaternion, a matrix and three axis vectors
 * that have to agree. Tests build it from angles, a direction or a quaternion, turn it, and then
 * read the axes or compare the whole record byte for byte. The two helpers carry the shared rules:
 * ExpectOrthonormal for the geometry, SameBytes for calls that must change nothing. Expected axes
 * are worked out by hand from sines and cosines, in a left-handed system with +y up and +z
 * forward.
 */
#include "engine/core/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "tests/engine_core/near.h"
#include "tests/support/case_name.h"

using core_test::ExpectNear;
using math::Float3;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The axes are unit length and at right angles, and match the matrix rows.
void ExpectOrthonormal(const Orientation& o) {
  // A failed ASSERT in a helper leaves only the helper, so the calling test goes on with its next
  // line.
  ASSERT_TRUE(core_test::IsFinite(o.forward) && core_test::IsFinite(o.right) && core_test::IsFinite(o.up));
  EXPECT_NEAR(math::Length(o.forward), 1.0f, 1e-5f);
  EXPECT_NEAR(math::Length(o.right), 1.0f, 1e-5f);
  EXPECT_NEAR(math::Length(o.up), 1.0f, 1e-5f);
  EXPECT_NEAR(math::Dot(o.forward, o.right), 0.0f, 1e-5f);
  EXPECT_NEAR(math::Dot(o.forward, o.up), 0.0f, 1e-5f);
  EXPECT_NEAR(math::Dot(o.right, o.up), 0.0f, 1e-5f);
  // With the identity axes, (0,1,0) x (0,0,1) = (1,0,0). A mirrored set of axes would pass all the
  // length and angle checks above and fail only here.
  ExpectNear(math::Cross(o.up, o.forward), o.right);  // left-handed: right = up x forward
  // Row 2 of the matrix is the forward axis, the row order that the identity shows too.
  ExpectNear({o.matrix.m[2][0], o.matrix.m[2][1], o.matrix.m[2][2]}, o.forward);
}

// Compares bits, not values: a last-digit rounding or a zero of the other sign already counts as a
// change. It therefore shows that a call left the record alone, not just that it ended in an equal
// rotation.
bool SameBytes(const Orientation& a, const Orientation& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Orientation, IdentityHasTheWorldAxes) {
  Orientation o;
  EXPECT_EQ(o.quaternion.w, 1.0f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(o.matrix.m[i][j], i == j ? 1.0f : 0.0f);
  ExpectNear(o.forward, {0, 0, 1});
  ExpectNear(o.right, {1, 0, 0});
  ExpectNear(o.up, {0, 1, 0});
}

// Saves hold this record field by field, so the offsets are fixed: 4 floats make 16 bytes, 16
// matrix floats bring it to 80, and each axis adds 12, for 116 in all. Reordering or inserting a
// field breaks existing saves.
TEST(Orientation, RecordLayoutIsTheSavedOne) {
  EXPECT_EQ(offsetof(Orientation, quaternion), 0u);
  EXPECT_EQ(offsetof(Orientation, matrix), 16u);
  EXPECT_EQ(offsetof(Orientation, forward), 80u);
  EXPECT_EQ(offsetof(Orientation, right), 92u);
  EXPECT_EQ(offsetof(Orientation, up), 104u);
}

TEST(Orientation, AnglesTurnTheAxesAsNamed) {
  // Yaw turns forward towards +x, pitch towards -y, roll turns right towards +y.
  ExpectNear(Orientation::FromAngles(0.7f, 0, 0).forward, {std::sin(0.7f), 0, std::cos(0.7f)});
  ExpectNear(Orientation::FromAngles(0, 0.4f, 0).forward, {0, -std::sin(0.4f), std::cos(0.4f)});
  ExpectNear(Orientation::FromAngles(0, 0, 0.3f).right, {std::cos(0.3f), std::sin(0.3f), 0});
  // Roll first, then pitch, then yaw.
  Orientation o = Orientation::FromAngles(kPi / 2, kPi / 2, 0);
  // Pitch takes forward from +z down to -y, and the yaw about y then leaves it there. In the other
  // order the yaw would put forward on +x, where a pitch about x could not move it.
  ExpectNear(o.forward, {0, -1, 0});
  ExpectNear(o.right, {0, 0, -1});
}

// One row of the round trip. The pitches stay within a quarter turn either way, where a rotation
// has just one set of angles; beyond that another triple could describe the same rotation.
struct AnglesCase {
  const char* what;
  float yaw, pitch, roll;     // given
  float outYaw, outPitch, outRoll;  // extracted, in [0, 2 pi)
};

class ExtractAnglesTest : public testing::TestWithParam<AnglesCase> {};

TEST_P(ExtractAnglesTest, GivesTheAnglesBackInRange) {
  const AnglesCase& c = GetParam();
  // -1 lies outside the range of results, so an output that was never written cannot pass.
  float pitch = -1, yaw = -1, roll = -1;
  // Mind the order: FromAngles takes yaw first, ExtractAngles takes pitch first.
  Orientation::FromAngles(c.yaw, c.pitch, c.roll).ExtractAngles(&pitch, &yaw, &roll);
  EXPECT_NEAR(yaw, c.outYaw, 1e-4f);
  EXPECT_NEAR(pitch, c.outPitch, 1e-4f);
  EXPECT_NEAR(roll, c.outRoll, 1e-4f);
}

// Yaws of 2 and 4 lie in quadrants that a sine alone cannot tell apart. Negative input gains a
// full turn: -1 comes back as about 5.283.
INSTANTIATE_TEST_SUITE_P(
    Orientation, ExtractAnglesTest,
    testing::Values(AnglesCase{"small yaw", 0.5f, 0, 0, 0.5f, 0, 0},
                    AnglesCase{"yaw past a quarter turn", 2.0f, 0, 0, 2.0f, 0, 0},
                    AnglesCase{"yaw past a half turn", 4.0f, 0, 0, 4.0f, 0, 0},
                    AnglesCase{"negative yaw comes back in range", -1.0f, 0, 0, 2 * kPi - 1.0f, 0, 0},
                    AnglesCase{"all three small", 1.0f, 0.4f, 0.2f, 1.0f, 0.4f, 0.2f},
                    AnglesCase{"negative pitch comes back in range", 3.0f, -0.3f, 1.5f, 3.0f, 2 * kPi - 0.3f, 1.5f},
                    AnglesCase{"negative roll comes back in range", 5.5f, 1.2f, -2.5f, 5.5f, 1.2f, 2 * kPi - 2.5f}),
    [](const testing::TestParamInfo<AnglesCase>& p) { return testing_support::CaseName(p.param.what); });

// One null output cancels the whole call; the two valid ones are not written either.
TEST(Orientation, ExtractAnglesNeedsEveryOutput) {
  float pitch = -1, yaw = -1;
  Orientation::FromAngles(1, 0, 0).ExtractAngles(&pitch, &yaw, nullptr);
  EXPECT_EQ(pitch, -1.0f);
  EXPECT_EQ(yaw, -1.0f);
}

TEST(Orientation, SetForwardLooksAlongTheDirection) {
  // The length of the direction does not matter: (3,0,3) is scaled to (0.707,0,0.707).
  Orientation o = Orientation::LookAlong({3, 0, 3});
  ExpectNear(o.forward, {std::sqrt(0.5f), 0, std::sqrt(0.5f)});
  ExpectNear(o.right, {std::sqrt(0.5f), 0, -std::sqrt(0.5f)});
  ExpectNear(o.up, {0, 1, 0});
  ExpectOrthonormal(Orientation::LookAlong({1, -2, 0.5f}));
}

TEST(Orientation, SetForwardAlongTheWorldUpStaysOrthonormal) {
  // Looking straight up the top of the view faces -z, straight down +z.
  Orientation up = Orientation::LookAlong({0, 5, 0});
  ExpectOrthonormal(up);
  ExpectNear(up.forward, {0, 1, 0});
  ExpectNear(up.right, {1, 0, 0});
  ExpectNear(up.up, {0, 0, -1});
  Orientation down = Orientation::LookAlong({0, -1, 0});
  ExpectOrthonormal(down);
  ExpectNear(down.forward, {0, -1, 0});
  ExpectNear(down.up, {0, 0, 1});
  // Almost vertical, but not quite: the cross product with the world up is 1e-9 long instead of
  // zero, so a test for exact zero would miss it.
  ExpectOrthonormal(Orientation::LookAlong({1e-9f, 1, 0}));
}

TEST(Orientation, SetForwardIgnoresNullAndZeroDirections) {
  // Starts from a turned record, so that a reset to the identity would show as a change.
  Orientation o = Orientation::FromAngles(1, 0.5f, 0.2f);
  Orientation before = o;
  o.SetForward(nullptr);
  EXPECT_TRUE(SameBytes(o, before));
  Float3 zero{};
  o.SetForward(&zero);
  EXPECT_TRUE(SameBytes(o, before));
  Float3 f{0, 0, 1};
  o.SetForwardUp(&f, nullptr);
  o.SetForwardUp(nullptr, &f);
  EXPECT_TRUE(SameBytes(o, before));
}

TEST(Orientation, SetForwardUpTiltsTheUpAxis) {
  Orientation o;
  Float3 forward{0, 0, 2}, up{1, 1, 0};
  o.SetForwardUp(&forward, &up);
  ExpectOrthonormal(o);
  ExpectNear(o.forward, {0, 0, 1});
  ExpectNear(o.up, {std::sqrt(0.5f), std::sqrt(0.5f), 0});
  // An up along the forward axis falls back to the world up.
  Float3 along{0, 0, 1};
  o.SetForwardUp(&forward, &along);
  ExpectOrthonormal(o);
  // The record held a tilted up axis before this call, so the result shows the fallback is the
  // world up and not the previous up.
  ExpectNear(o.up, {0, 1, 0});
}

TEST(Orientation, MultiplyByTheInverseRestoresTheQuaternion) {
  Orientation o = Orientation::FromAngles(0.3f, 0.2f, 0.1f);
  math::Quaternion start = o.quaternion;
  math::Quaternion q = math::QuaternionRotationAxis({1, 2, 3}, 0.9f);
  math::Quaternion inverse = math::QuaternionInverse(q);
  o.Multiply(&q);
  o.Multiply(&inverse);
  // Compared by component, so the sign counts as well: q and -q are the same rotation but would
  // fail here.
  EXPECT_NEAR(o.quaternion.x, start.x, 1e-5f);
  EXPECT_NEAR(o.quaternion.y, start.y, 1e-5f);
  EXPECT_NEAR(o.quaternion.z, start.z, 1e-5f);
  EXPECT_NEAR(o.quaternion.w, start.w, 1e-5f);
  o.Multiply(nullptr);
  EXPECT_NEAR(o.quaternion.w, start.w, 1e-5f);
}

TEST(Orientation, RotationsTurnAboutTheGivenAxes) {
  Orientation o;
  o.RotateAboutUp(kPi / 2);
  ExpectNear(o.forward, {1, 0, 0});
  Float3 x{2, 0, 0};
  o.RotateAboutAxis(kPi / 2, &x);  // about world x, after the turn
  // Forward already lies on world x and so stays put. A turn about the record's own right axis,
  // now (0,0,-1), would have moved it.
  ExpectNear(o.forward, {1, 0, 0});
  ExpectNear(o.up, {0, 0, 1});
  Orientation before = o;
  Float3 zero{};
  o.RotateAboutAxis(1.0f, &zero);
  o.RotateAboutAxis(1.0f, nullptr);
  EXPECT_TRUE(SameBytes(o, before));
}

TEST(Orientation, ManySmallTurnsStayOrthonormal) {
  Orientation o = Orientation::FromAngles(0.1f, 0.2f, 0.3f);
  // 260 radians in all, over 41 full turns. Rounding errors of this many products would add up if
  // the length were not kept at 1; the final angle is not checked.
  for (int i = 0; i < 20000; ++i) o.RotateAboutUp(0.013f);
  EXPECT_NEAR(math::QuaternionLength(o.quaternion), 1.0f, 1e-5f);
  ExpectOrthonormal(o);
}

TEST(Orientation, SlerpTurnsPartOfTheWay) {
  Orientation o;
  math::Quaternion target = Orientation::FromAngles(kPi / 2, 0, 0).quaternion;
  o.Slerp(0.5f, &target);
  // Half of the quarter turn is 45 degrees.
  ExpectNear(o.forward, {std::sqrt(0.5f), 0, std::sqrt(0.5f)});
  o.Slerp(1.0f, nullptr);
  ExpectNear(o.forward, {std::sqrt(0.5f), 0, std::sqrt(0.5f)});
}

TEST(Orientation, QuaternionInAndOut) {
  // A yaw of 0.5 has the half angle 0.25 in its quaternion; doubling every component gives length
  // 2, which must not scale the axes.
  math::Quaternion doubled{0, 2 * std::sin(0.25f), 0, 2 * std::cos(0.25f)};
  Orientation o(doubled);
  ExpectNear(o.forward, {std::sin(0.5f), 0, std::cos(0.5f)});
  math::Quaternion out{};
  o.GetQuaternion(&out);
  EXPECT_NEAR(math::QuaternionLength(out), 1.0f, 1e-6f);
  o.SetQuaternion(nullptr);
  o.GetQuaternion(nullptr);
  ExpectNear(o.forward, {std::sin(0.5f), 0, std::cos(0.5f)});
  math::Quaternion zero{0, 0, 0, 0};
  // A zero quaternion resets to the identity, whereas a null pointer changes nothing.
  o.SetQuaternion(&zero);
  EXPECT_EQ(o.quaternion.w, 1.0f);
  ExpectNear(o.forward, {0, 0, 1});
}
