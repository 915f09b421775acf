// The daily routine: the phase names, how a requested phase becomes current
// (and falls back to standing), the sub-phases of a tool activity, the
// choice of the next phase and of a yard part, and the walks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "people/dialog.h"
#include "tests/people/daily_life_fixture.h"

namespace people_testing {
namespace {

// The tests set a request, a timer, a path or the weather on a villager by hand, call one step of
// the manager and read the villager's fields back. ChooseNextBotPhase only writes nRequestedPhase,
// ApplyBotPhase makes it nPhase or falls back, OnBotAnimationEnd moves the sub-phases on, and
// UpdateBot walks a found path. GivePath plays the path worker's part for a straight walk. PMgr,
// Env, Player, Dialog and g_PlayerData are globals, so a test sets the values it depends on and
// starts from the fixture's noon and fair weather.
class Routine : public DailyLifeTest {
 protected:
  // A villager with a found straight path along +x, ready to walk.
  static void GivePath(Postac* p, const math::Float3& from, float length) {
    p->path.points[0] = from;
    p->path.points[1] = from + math::Float3{length, 0.0f, 0.0f};
    p->path.nPoints = 2;
    // The points and their count are in place before the state says PATH_FOUND, so whoever acts on
    // the state finds a complete path.
    p->path.PathRequestState.store(PATH_FOUND);
    p->bWalkRequested = 1;
  }
};

// Unnamed numbers inside the table, such as 15 and 28, give a name made from the number, while 29,
// 32 and -1 lie outside it and give UNKNOWN. PA_GO_HOME and PA_AT_HOME are named although 29
// before them is not.
TEST_F(Routine, PhaseNamesCoverTheTableAndEveryOtherNumberIsUnknown) {
  const struct {
    int32_t phase;
    const char* name;
  } cases[] = {{0, "PA_STAND"},      {1, "PA_STAND_TO_PLAYER"}, {3, "PA_FISH"},       {11, "PA_TALKING_TO_BOT"},
               {14, "PA_KID_SLEEP"}, {15, "PA_15"},             {28, "PA_28"},        {29, "UNKNOWN"},
               {30, "PA_GO_HOME"},   {31, "PA_AT_HOME"},        {32, "UNKNOWN"},      {-1, "UNKNOWN"}};
  for (const auto& c : cases) EXPECT_STREQ(CPMgr::GetPhaseName(c.phase), c.name) << c.phase;
}

TEST_F(Routine, PhasesAVillagerCannotPlayFallBackToStanding) {
  Postac* woman = Villager("woman1", {3.0f, 0.0f, 3.0f});
  ASSERT_NE(woman, nullptr);
  woman->nRequestedPhase = PA_SAW;
  PMgr.ApplyBotPhase(woman);
  EXPECT_TRUE(Logged("received PA_SAW but wrong sex - changing to PA_STAND"));
  EXPECT_EQ(woman->nPhase, PA_STAND);

  Postac* man = Villager("man1", {8.0f, 0.0f, 3.0f});
  man->nRequestedPhase = PA_FEEDING_HEN;
  PMgr.ApplyBotPhase(man);
  EXPECT_TRUE(Logged("received PA_FEEDING_HEN but wrong sex - changing to PA_STAND"));
  man->nRequestedPhase = 40;
  PMgr.ApplyBotPhase(man);
  EXPECT_EQ(man->nPhase, PA_STAND);
  // No talk partner has been set yet, so there is nobody to talk to and the request is turned
  // down.
  man->nRequestedPhase = PA_TALKING_TO_BOT;
  PMgr.ApplyBotPhase(man);
  EXPECT_TRUE(Logged("talk1, changing to PA_STAND"));
  EXPECT_EQ(man->nPhase, PA_STAND);
  // With a partner the two talk while a dialog slot is free; with every
  // slot taken the talk falls back to standing.
  for (ActiveDialog& slot : Dialog.m_ActiveDialogs) slot.bUsed = true;
  man->nRequestedPhase = PA_TALKING_TO_BOT;
  man->pTalkPartner = woman;
  PMgr.ApplyBotPhase(man);
  EXPECT_TRUE(Logged("No dialog available, setting PA_STAND"));
  EXPECT_EQ(man->nRequestedPhase, PA_STAND);
  // Dialog outlives this step, so the slots are freed again; otherwise the next request would be
  // refused in the same way.
  for (ActiveDialog& slot : Dialog.m_ActiveDialogs) slot.bUsed = false;
  // The refused talk rewrote the request to PA_STAND, so it is made again. The woman is still the
  // partner from before.
  man->nRequestedPhase = PA_TALKING_TO_BOT;
  PMgr.ApplyBotPhase(man);
  EXPECT_EQ(man->nPhase, PA_TALKING_TO_BOT);
  EXPECT_EQ(woman->nPhase, PA_TALKING_TO_BOT) << "the partner talks too";
  // A missing dialog only leaves a line in the log: both villagers are in the talking phase all
  // the same.
  EXPECT_TRUE(Logged("Dialog dl_random NOT found!")) << "this world has no dialogs to say";
}

TEST_F(Routine, EachPhaseRunsForItsOwnSpanOfSeconds) {
  const struct {
    int32_t phase;
    float least, most;  // most is not reached
  } cases[] = {{PA_STAND, 4, 6}, {PA_STAND_TO_PLAYER, 4, 6}, {PA_FISH, 160, 250}, {PA_PICKUP, 10, 20},
               {PA_DIG, 10, 30}, {PA_SAW, 10, 30}};
  // A man is needed here, because PA_SAW falls back to standing for a woman.
  Postac* p = Villager("man2");
  for (const auto& c : cases)
    for (int draw = 0; draw < 20; ++draw) {
      p->nRequestedPhase = c.phase;
      PMgr.ApplyBotPhase(p);
      // A fallback to PA_STAND would bring its own span of 4 to 6 seconds, so the phase is
      // confirmed before its duration is measured.
      ASSERT_EQ(p->nPhase, c.phase);
      EXPECT_GE(p->fPhaseDuration, c.least) << c.phase;
      EXPECT_LT(p->fPhaseDuration, c.most) << c.phase;
      EXPECT_EQ(p->fPhaseTime, 0.0f);
    }
}

// One call of OnBotAnimationEnd is one step: the sub-phase goes -2, -1, 0, stays at 0 while the
// phase lasts, then 1, 2 and on to the next phase. The shovel is in hand from -1 through 1.
TEST_F(Routine, ADiggerTakesTheShovelOutDigsUntilThePhaseIsOverAndPutsItBack) {
  Postac* p = Villager("man3", {20.0f, 0.0f, 20.0f});
  p->nRequestedPhase = PA_DIG;
  PMgr.ApplyBotPhase(p);
  EXPECT_EQ(p->nSubPhase, -2);
  EXPECT_EQ(p->hCarriedItem, nullptr) << "no tool while reaching for it";
  PMgr.OnBotAnimationEnd(p);
  EXPECT_EQ(p->nSubPhase, -1);
  ASSERT_NE(p->hCarriedItem, nullptr);
  EXPECT_STREQ(p->hCarriedItem->szFileName, "prefabs\\objects\\tools\\tool_shovel_nocenter.X");
  EXPECT_STREQ(p->szCarriedSocket, "shovel");
  PMgr.OnBotAnimationEnd(p);
  EXPECT_EQ(p->nSubPhase, 0);
  for (int replay = 0; replay < 3; ++replay) {
    PMgr.OnBotAnimationEnd(p);
    EXPECT_EQ(p->nSubPhase, 0) << "digging goes on while the phase lasts";
  }
  EXPECT_NE(p->hCarriedItem, nullptr);
  // The time is pushed past the drawn duration by hand. It takes effect only at the next animation
  // end, so the digging movement is finished before the shovel is put back.
  p->fPhaseTime = p->fPhaseDuration + 1.0f;
  PMgr.OnBotAnimationEnd(p);
  EXPECT_EQ(p->nSubPhase, 1);
  EXPECT_NE(p->hCarriedItem, nullptr);
  PMgr.OnBotAnimationEnd(p);
  EXPECT_EQ(p->nSubPhase, 2);
  EXPECT_EQ(p->hCarriedItem, nullptr) << "dropped when putting it back ends";
  PMgr.OnBotAnimationEnd(p);
  // The next phase is drawn at random, so the test looks at the clock instead: it stood at the
  // duration plus one second and only a newly applied phase sets it to zero.
  EXPECT_EQ(p->fPhaseTime, 0.0f) << "the next phase began";
}

TEST_F(Routine, AFeederTakesTheBucketForEachFeedingAndEndsWithoutPuttingItBack) {
  Postac* p = Villager("woman2", {20.0f, 0.0f, 20.0f});
  p->nRequestedPhase = PA_FEEDING_HEN;
  PMgr.ApplyBotPhase(p);
  // Feeding starts at sub-phase 0 with the bucket already in hand, without the reaching steps -2
  // and -1 that digging has.
  EXPECT_EQ(p->nSubPhase, 0);
  ASSERT_NE(p->hCarriedItem, nullptr);
  EXPECT_STREQ(p->szCarriedSocket, "bucket");
  PMgr.OnBotAnimationEnd(p);
  EXPECT_EQ(p->nPhase, PA_FEEDING_HEN);
  ASSERT_NE(p->hCarriedItem, nullptr) << "dropped and taken again for the next feeding";
  p->fPhaseTime = p->fPhaseDuration + 1.0f;
  PMgr.OnBotAnimationEnd(p);
  EXPECT_EQ(p->fPhaseTime, 0.0f) << "a phase without sub-phases ends at once";
}

TEST_F(Routine, WithThePlayerCloseEveryChoiceTurnsToThePlayerAndActivitiesEnd) {
  Postac* p = Villager("man4", {30.0f, 0.0f, 30.0f});
  // The player is 33 - 30 = 3 m away. The choice has a random part elsewhere, so it is repeated
  // ten times to show that closeness overrides it.
  Player.m_vPosition = {33.0f, 0.0f, 30.0f};
  for (int choice = 0; choice < 10; ++choice) {
    PMgr.ChooseNextBotPhase(p);
    EXPECT_EQ(p->nRequestedPhase, PA_STAND_TO_PLAYER);
  }
  p->nRequestedPhase = PA_DIG;
  PMgr.ApplyBotPhase(p);
  // ApplyBotPhase has just set the phase time to zero, so the phase is over because of the player
  // and not because its time ran out.
  EXPECT_TRUE(PMgr.IsPhaseOver(p));
  Player.m_vPosition = {500.0f, 0.0f, 500.0f};
  EXPECT_FALSE(PMgr.IsPhaseOver(p));
  // The player is far away by now, so the change from the fixture's 0.2 to 0.7 is the only cause
  // left.
  Env.m_fWeather = 0.7f;
  EXPECT_TRUE(PMgr.IsPhaseOver(p)) << "rain ends the activities";
}

TEST_F(Routine, PlacesOfferTheirOwnActivities) {
  const struct {
    int32_t place;
    std::set<int32_t> phases;
  } cases[] = {{g_AFarmersFishing, {PA_FISH}},
               {g_AFarmersGarden, {PA_DIG, PA_PICKUP, PA_CLEANING}},
               {g_AFarmersHenhouse, {PA_SWEEPING, PA_FEEDING_HEN}},
               {g_AFarmersSawing, {PA_SAW}},
               {g_AChurch, {PA_STAND, PA_SWEEPING}},
               {g_AFarmersYard, {PA_STAND, PA_SWEEPING}},
               {12345, {PA_STAND}}};
  for (const auto& c : cases) {
    std::set<int32_t> seen;
    for (int draw = 0; draw < 200; ++draw) seen.insert(CPMgr::PhaseForPlace(c.place));
    // Comparing whole sets checks both directions: no draw gave a phase foreign to the place, and
    // each listed phase came up at least once in 200 draws. An unknown place such as 12345 offers
    // standing only.
    EXPECT_EQ(seen, c.phases);
  }
}

TEST_F(Routine, OnTheSeventhDayLeisurePlacesArePreferredSevenTimesInTen) {
  // The villager keeps a pointer to this yard until TearDown, which runs after the test body, so
  // the yard is static. A static keeps its old contents, hence the reset on the next line.
  static Yard yard;
  yard = Yard{};
  yard.nParts = 2;
  yard.Parts[0].nActionPlace = g_AFarmersGarden;
  yard.Parts[1].nActionPlace = g_AChurch;
  Postac* p = Villager("man5");
  p->pYard = &yard;
  g_PlayerData.weekdayOffset = 3;
  const struct {
    uint32_t day;
    double leisure;
  } cases[] = {{3, 0.7}, {10, 0.7}, {4, 0.1}, {0, 0.1}};  // (3 + day) % 7 == 6 on days 3 and 10
  // Day 4 gives (3 + 4) % 7 = 0 and day 0 gives 3, both ordinary days on which the church is drawn
  // one time in ten. With 2000 draws the standard deviation of the share is about 0.01 at 0.7, so
  // a tolerance of 0.04 leaves room for chance but still tells 0.7 from 0.1.
  for (const auto& c : cases) {
    Env.m_dwDayOfYear = c.day;
    int church = 0;
    for (int draw = 0; draw < 2000; ++draw) church += CPMgr::ChooseYardPart(p) == 1;
    EXPECT_NEAR(church / 2000.0, c.leisure, 0.04) << "day " << c.day;
  }
  // The offset lives in the global player data and would shift the weekdays of later tests.
  g_PlayerData.weekdayOffset = 0;
}

TEST_F(Routine, AtNightAVillagerWalksHomeThroughItsDoorAndStaysWhileTheCameraIsNear) {
  Place("yard", g_AFarmersYard, {0.0f, 0.0f, 0.0f});
  HOBJECT door = Place("door", g_AFarmersHomeDoor, {6.0f, 0.0f, 0.0f});
  // The yard and its door have to stand in the world first, because m_Yards is filled from the
  // placed objects.
  PMgr.EnumAllYards();
  Postac* p = Villager("man6", {20.0f, 0.0f, 0.0f});
  p->pYard = &PMgr.m_Yards[0];
  Env.m_fHour = 22.0f;
  PMgr.ChooseNextBotPhase(p);
  EXPECT_EQ(p->nRequestedPhase, PA_GO_HOME);
  EXPECT_TRUE(p->bWalkRequested);
  // Choosing to go home only asks for a path; the walk itself has to wait until the state becomes
  // PATH_FOUND.
  EXPECT_EQ(p->path.State(), PATH_PENDING);
  EXPECT_TRUE(Near(p->path.destination, door->worldCentre + door->orientation.forward));
  EXPECT_TRUE(Near(p->path.position, {20.0f, 0.0f, 0.0f}));

  // At home it stays in for the night, and in the morning while the camera
  // is within 120 m.
  p->path.PathRequestState.store(PATH_IDLE);
  p->bWalkRequested = 0;
  p->nPhase = PA_AT_HOME;
  PMgr.ChooseNextBotPhase(p);
  EXPECT_EQ(p->nRequestedPhase, PA_AT_HOME);
  Env.m_fHour = 9.0f;
  p->fCameraDistance = 119.0f;
  PMgr.ChooseNextBotPhase(p);
  EXPECT_EQ(p->nRequestedPhase, PA_AT_HOME);
  p->fCameraDistance = 121.0f;
  PMgr.ChooseNextBotPhase(p);
  // At 9 o'clock and 121 m it may leave. What it does next is open, so only staying at home is
  // ruled out.
  EXPECT_NE(p->nRequestedPhase, PA_AT_HOME);
}

TEST_F(Routine, AWalkHomeEndsInThreePointsThroughTheDoorwayAndPushesTheDoor) {
  Place("yard", g_AFarmersYard, {0.0f, 0.0f, 0.0f});
  HOBJECT door = Place("door", g_AFarmersHomeDoor, {6.0f, 0.0f, 0.0f});
  PMgr.EnumAllYards();
  Postac* p = Villager("man7", {20.0f, 0.0f, 0.0f});
  p->pYard = &PMgr.m_Yards[0];
  p->nRequestedPhase = PA_GO_HOME;
  PMgr.ApplyBotPhase(p);
  // The worker's path: from the villager to a point just past the door.
  p->path.points[0] = {20.0f, 0.0f, 0.0f};
  p->path.points[1] = {12.0f, 0.0f, 0.0f};
  p->path.points[2] = {8.0f, 0.0f, 0.0f};
  p->path.points[3] = {6.0f, 0.0f, 1.5f};
  p->path.nPoints = 4;
  p->path.PathRequestState.store(PATH_FOUND);
  p->bWalkRequested = 1;
  PMgr.m_fFrameTime = 1.0f / 30.0f;
  PMgr.UpdateBot(p);
  // Four points become five: the last two give way to three doorway points, which start at index
  // 2.
  ASSERT_EQ(p->path.nPoints, 5);
  const math::Float3 d = door->worldCentre, a = door->orientation.forward;
  // The point before the door lies behind its forward axis (s = -1).
  const float s = math::Dot(p->path.points[2] - d, a) > 0.0f ? 1.0f : -1.0f;
  // With s = -1 these are d - a, d + a and d + 2a: one forward length before the door, one beyond
  // it and two beyond it.
  const math::Float3 expected[] = {d + a * s, d - a * s, d - a * (2.0f * s)};
  const float heights[] = {0.0f, 0.3f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    math::Float3 e = expected[i];
    e.y = heights[i];
    EXPECT_TRUE(Near(p->path.points[2 + i], e)) << i;
  }
  EXPECT_TRUE(p->bWalking);
  // At 30 frames a second this allows 30 seconds, so a walk that never ends fails the next check
  // instead of hanging the test.
  for (int frame = 0; frame < 30 * 30 && p->bWalking; ++frame) PMgr.UpdateBot(p);
  EXPECT_FALSE(p->bWalking);
  EXPECT_EQ(p->nPhase, PA_AT_HOME);
  // The door is 20 - 6 = 14 m from the start, so more than 15 m means that the villager went on
  // through the doorway.
  EXPECT_GT(p->fWalked, 15.0f);
  EXPECT_GT(std::fabs(PMgr.m_Yards[0].fDoorAngle), 0.0f) << "the door was pushed on the way in";
}

TEST_F(Routine, WalkersSpeedUpToTheirPaceAtTwoMetresASecondEverySecond) {
  const struct {
    float weather;
    bool kid;
    float pace;
  } cases[] = {{0.2f, false, 1.55f}, {0.75f, false, 3.6f}, {0.2f, true, 1.55f * 0.56f}};
  for (const auto& c : cases) {
    Postac* p = Villager("man1", {0.0f, 0.0f, 50.0f});
    p->bKid1 = c.kid;
    p->nKidAge = 8;
    Env.m_fWeather = c.weather;
    GivePath(p, p->vPosition, 200.0f);
    PMgr.m_fFrameTime = 0.025f;
    // This first update only starts the walk and adds no speed, so it is not part of the frame
    // count below.
    PMgr.UpdateBot(p);  // takes the path
    ASSERT_TRUE(p->bWalking);
    // Each frame adds 2 * 0.025 = 0.05 m/s, so 1.55 takes 31 frames, 3.6 takes 72 and the kid's
    // 0.868 takes 17.36, rounded up to 18. The small subtraction stops a float error from turning
    // an exact 31 into 32.
    const int frames = static_cast<int>(std::ceil(c.pace / 0.05f - 1e-4f));
    for (int frame = 0; frame < frames - 1; ++frame) PMgr.UpdateBot(p);
    EXPECT_LT(p->fWalkSpeed, c.pace - 0.01f);
    PMgr.UpdateBot(p);
    EXPECT_NEAR(p->fWalkSpeed, c.pace, 1e-3f) << "after " << c.pace / 2.0f << " s";
    for (int frame = 0; frame < 20; ++frame) PMgr.UpdateBot(p);
    EXPECT_NEAR(p->fWalkSpeed, c.pace, 1e-3f) << "and no faster";
    PMgr.DeleteNPC(p);
  }
  Postac* p = Villager("man1");
  Env.m_fWeather = 0.2f;
  p->fCameraDistance = 81.0f;
  EXPECT_STREQ(PMgr.GetWalkAnimation(p), "standard_run") << "out of the camera's sight villagers run";
  p->fCameraDistance = 10.0f;
  EXPECT_STREQ(PMgr.GetWalkAnimation(p), "walking");
  p->bWoman = 1;
  EXPECT_STREQ(PMgr.GetWalkAnimation(p), "woman_walking");
  // The villager is still marked as a woman, so this also shows that the child's animation goes
  // before the woman's.
  p->bKid2 = 1;
  p->nKidAge = 4;
  EXPECT_STREQ(PMgr.GetWalkAnimation(p), "child2_3y_walk");
}

TEST_F(Routine, AWalkerStopsForAVillagerAheadButNotForOneBehindOrAtHome) {
  Postac* walker = Villager("man2", {0.0f, 0.0f, 0.0f});
  Postac* other = Villager("man3", {2.0f, 0.0f, 0.5f});
  walker->vDesiredFacing = {1.0f, 0.0f, 0.0f};
  // The other is about 2.06 m away and ahead of the walker, inside the 3 m limit.
  EXPECT_EQ(PMgr.FindBlockingNPC(walker), other);
  other->nPhase = PA_AT_HOME;
  EXPECT_EQ(PMgr.FindBlockingNPC(walker), nullptr);
  other->nPhase = PA_STAND;
  walker->vDesiredFacing = {-1.0f, 0.0f, 0.0f};
  EXPECT_EQ(PMgr.FindBlockingNPC(walker), nullptr);
  // The walker faces -x now, so the other is ahead again, but at 3.5 m it is too far off to block.
  other->vPosition = {-3.5f, 0.0f, 0.0f};
  EXPECT_EQ(PMgr.FindBlockingNPC(walker), nullptr) << "3 m at most";

  // Walking into it: the walk ends at the next point and the walker stands
  // (out of the camera's sight the two do not stop to chat).
  other->vPosition = {6.0f, 0.0f, 0.0f};
  other->fCameraDistance = 1000.0f;
  walker->vDesiredFacing = {1.0f, 0.0f, 0.0f};
  walker->path.points[0] = {0.0f, 0.0f, 0.0f};
  walker->path.points[1] = {4.0f, 0.0f, 0.0f};
  walker->path.points[2] = {8.0f, 0.0f, 0.0f};
  walker->path.points[3] = {12.0f, 0.0f, 0.0f};
  walker->path.nPoints = 4;
  walker->path.PathRequestState.store(PATH_FOUND);
  walker->bWalkRequested = 1;
  walker->nRequestedPhase = PA_DIG;
  PMgr.m_fFrameTime = 0.05f;
  // bWalking is false until the first update takes the path, so frame 0 is let through regardless.
  for (int frame = 0; frame < 400 && (frame == 0 || walker->bWalking); ++frame) PMgr.UpdateBot(walker);
  EXPECT_FALSE(walker->bWalking);
  // At the point x = 4 the other is 6 - 4 = 2 m ahead, while from the start it was still 6 m away.
  EXPECT_EQ(walker->path.nCurrentPoint, 1) << "stopped at the first point that had it within 3 m";
  // Digging was requested for the end of the walk, but a blocked walker stands instead.
  EXPECT_EQ(walker->nPhase, PA_STAND);
}

TEST_F(Routine, WithoutAPathAnUnseenVillagerMovesToTheGridAndStands) {
  Postac* p = Villager("woman3", {101.3f, 0.0f, 55.1f});
  // Only a villager that is not drawn may jump to another spot, as nobody sees it happen.
  p->hModel->bDrawn = false;
  p->path.PathRequestState.store(PATH_NONE);
  p->bWalkRequested = 1;
  PMgr.WalkAlongPath(p);
  EXPECT_EQ(p->path.State(), PATH_IDLE);
  EXPECT_FALSE(p->bWalkRequested);
  EXPECT_EQ(p->nPhase, PA_STAND);
  // The move is 0.7 m along x and 0.9 m along z.
  EXPECT_TRUE(Near(p->vPosition, {102.0f, 0.0f, 56.0f})) << "the nearest free cell";

  testing_support::FillWalkGrid(PathMgr, 0xFF, 0);
  std::strcpy(p->szDisplayName, "Ada");
  // The first call left the state at PATH_IDLE, so the failed search is set up again, this time
  // with no free cell in the grid.
  p->path.PathRequestState.store(PATH_NONE);
  PMgr.WalkAlongPath(p);
  EXPECT_TRUE(Logged("Tried to teleport to path, but could not find any for Ada"));
}

}  // namespace
}  // namespace people_testing
