// Scripted phases: suspension, the end of a phase, bezier walks, facing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/people/villager_fixture.h"

namespace people_testing {
namespace {

// A straight path of 10 m along x from the origin, and one of half a metre.
constexpr const char* kPaths =
    "bezier_node long1\nnr 1\npos 0 0 0\nksztalt1 3.33 0 0\nksztalt2 6.67 0 0\nnext_in_path_nr 2\n"
    "bezier_node long2\nnr 2\npos 10 0 0\nnext_in_path_nr -1\n"
    "bezier_node tiny1\nnr 3\npos 0 0 0\nksztalt1 0.2 0 0\nksztalt2 0.3 0 0\nnext_in_path_nr 4\n"
    "bezier_node tiny2\nnr 4\npos 0.5 0 0\nnext_in_path_nr -1\n";

// The script gives one phase per behaviour: once runs out, walk follows the ten metre path,
// stumble gets the short one, face turns to the player. The tests switch with SetPhase, starting
// from the looping default phase hallo.
class Phases : public VillagerTest {
 protected:
  void SetUp() override {
    VillagerTest::SetUp();
    ASSERT_TRUE(ReadNodes(kPaths));
    Script(
        "actor villager1\nworld_name villager1\nmodel models\\villager.x\ndefault_phase hallo\n"
        "phase hallo\nloop\nanimation hallo\n"
        "phase once\nanimation short\non_end p2\n"
        "phase p2\nloop\nanimation idle1\n"
        "phase walk\nloop\nanimation walking\nbezier long1\nforce_speed 2\non_bezier_end arrived\n"
        "phase arrived\nloop\nanimation idle1\n"
        "phase stumble\nloop\nanimation walking\nbezier tiny1\nforce_speed 2\n"
        "phase face\nloop\nanimation idle1\nrotate_to_player\n");
    // Nodes, script and model are in place before world entry, and a frame passes before the actor
    // is looked up. A fatal failure here makes gtest skip the test body, so the tests can use p
    // and placed without a null check.
    placed = Placed("villager1");
    ASSERT_NE(placed, nullptr);
    PMgr.OnEnterWorld();
    Frames(1);
    p = PMgr.FindActor("villager1");
    ASSERT_NE(p, nullptr);
    ASSERT_STREQ(PhaseOf(p), "hallo");
  }
  // Frames until the villager is in the phase (at most `limit`); their count.
  int FramesUntil(const char* phase, int limit) {
    int n = 0;
    // Gives 0 when the villager is already in the phase and the limit when it does not get there,
    // so the tests check the phase or the time afterwards. The std::string makes != compare texts,
    // not pointers.
    while (n < limit && std::string(PhaseOf(p)) != phase) {
      Frames(1);
      ++n;
    }
    return n;
  }

  HOBJECT placed = nullptr;
  Postac* p = nullptr;
};

TEST_F(Phases, AMissingPhaseSuspendsTheVillagerIdleUntilThePlayerComesNear) {
  EXPECT_FALSE(SetPhase(p, "x"));
  EXPECT_TRUE(Logged("Phase \"x\" NOT found for villager1"));
  EXPECT_TRUE(p->Suspended());
  EXPECT_STREQ(ClipOf(p), "idle1");
  SetPhase(p, "p2");
  EXPECT_STREQ(PhaseOf(p), "hallo") << "a suspended villager keeps its phase";
  Player.m_vPosition = {8.0f, 0.0f, 0.0f};
  Frames(60);
  EXPECT_TRUE(p->Suspended()) << "8 m is not near";
  EXPECT_STREQ(ClipOf(p), "idle1");
  EXPECT_GT(p->vDesiredFacing.x, 0.99f) << "it faces the player meanwhile";
  // The distance at which a suspended villager resumes lies between the 8 m tried above and these
  // 4 m.
  Player.m_vPosition = {4.0f, 0.0f, 0.0f};
  Frames(30);
  EXPECT_FALSE(p->Suspended());
  EXPECT_STREQ(PhaseOf(p), "hallo") << "the phase it was in runs again";
  EXPECT_STREQ(ClipOf(p), "hallo");
}

TEST_F(Phases, ANonLoopingPhaseGoesOnToItsOnEndPhaseWhenItsAnimationEnds) {
  SetPhase(p, "once");
  EXPECT_STREQ(ClipOf(p), "short");
  Frames(30);
  EXPECT_STREQ(PhaseOf(p), "once") << "half of its one second";
  // Thirty frames have already run, so fewer than 60 more put the change before frame 90.
  const int frames = FramesUntil("p2", 120);
  EXPECT_LT(frames, 60);
  EXPECT_STREQ(PhaseOf(p), "p2");
  EXPECT_STREQ(ClipOf(p), "idle1");
}

TEST_F(Phases, ATenMetrePathAtTwoMetresASecondEndsAfterFiveSeconds) {
  SetPhase(p, "walk");
  EXPECT_TRUE(p->bOnBezier);
  EXPECT_NEAR(p->dBezierLength, 10.0, 0.05);
  const int frames = FramesUntil("arrived", 600);
  // 10 m at 2 m/s take 5 s, about 300 frames of a sixtieth of a second. The tolerance of 0.1 s is
  // six frames either way.
  EXPECT_NEAR(frames * kFrame, 5.0f, 0.1f);
  EXPECT_FALSE(p->bOnBezier);
  EXPECT_TRUE(Near(p->vPosition, {10.0f, 0.0f, 0.0f}, 0.05f));
  EXPECT_NEAR(placed->position.x, 10.0f, 0.05f) << "the model walked along";
}

TEST_F(Phases, APathUnderAMetreIsTooShortAndTheNextPhaseRuns) {
  // No frame is run here: SetPhase itself rejects the path of 0.5 m and has already gone on to the
  // next phase when it returns.
  SetPhase(p, "stumble");
  EXPECT_TRUE(Logged("Bezier tiny1 too short!"));
  EXPECT_FALSE(p->bOnBezier);
  EXPECT_STREQ(PhaseOf(p), "hallo") << "without on_end, the default phase";
}

TEST_F(Phases, AVillagerTurnsToThePlayerAndTurnsItsHeadOnlyWhenThePlayerIsNearAndInFront) {
  SetPhase(p, "face");
  Player.m_vPosition = {0.0f, 0.0f, -3.0f};
  Frames(120);
  // The player stands towards -z, so the villager's own forward ends near (0, 0, -1) while its
  // model's is near (0, 0, 1).
  EXPECT_LT(p->vForward.z, -0.99f);
  EXPECT_TRUE(p->bPlayerNear && p->bPlayerInFront);
  EXPECT_NEAR(placed->orientation.forward.z, 1.0f, 0.02f) << "models face backwards";
  EXPECT_EQ(CPMgr::AngleXZ({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), std::asin(1.0f));
  EXPECT_EQ(CPMgr::AngleXZ({}, {0.0f, 0.0f, 1.0f}), 0.0f) << "a zero vector gives no angle";
}

TEST_F(Phases, ASelfDeletingPhaseRemovesTheVillagerAtTheEndOfTheFrame) {
  Script("actor temp\nmodel models\\villager.x\nphase gone\nself_delete\n", "scripts\\actors\\temp.txt");
  Postac* temp = Villager("temp");
  ASSERT_NE(temp, nullptr);
  SetPhase(temp, "gone");
  // SetPhase marks the villager but leaves its record in use until the frame ends; afterwards
  // InUse tells that the record is free.
  EXPECT_TRUE(temp->InUse());
  EXPECT_TRUE(temp->bDeletePending);
  Frames(1);
  EXPECT_FALSE(temp->InUse());
  EXPECT_EQ(Engine.FindObject("temp_0"), nullptr);
}

}  // namespace
}  // namespace people_testing
