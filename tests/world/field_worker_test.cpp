// The field worker: its gates, the hand-over and the full queue, the reach
// of a piece of work along its segment, each operation with the warnings
// the player's own work gets, growth over the year and its turn, the
// harvest queue, the terrain's refresh word and the yearly steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/frame/update_threads.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "engine/worker_handles.h"
#include "platform/os/random.h"
#include "platform/os/thread.h"
#include "tests/support/hud_messages.h"
#include "tests/world/field_fixture.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

using field_testing::Arable;
using field_testing::FieldSpec;
using field_testing::Sown;

// A 10 x 10 m field from the origin: plant (x, z) is index 40 z + 2 x.
class FieldWorker : public field_testing::FieldTest {
 protected:
  // Every plant starts with the same flags, so a test only has to compare the plants its work
  // should and should not reach. With plants half a metre apart the field holds 20 x 20, indices 0
  // to 399.
  void EnterField(uint32_t flags) { Enter({FieldSpec::Grid(0, 0, 10, 10, flags)}); }
  // Holds only for multiples of 0.5 inside the field: (5, 5.5) gives 220 + 10 = 230, but a z of
  // 5.25 would give a plant ten columns further along row 10.
  static uint32_t At(float x, float z) { return static_cast<uint32_t>(40 * z + 2 * x); }
  static uint32_t FlagsAt(float x, float z) { return Flags(0, At(x, z)); }
  // Writes the plant's word directly, past the worker and its queues, to set up a single plant
  // that differs from the rest. Call it after EnterField, which sets the whole field.
  static void SetAt(float x, float z, uint32_t flags) { Plant(0, At(x, z)).dwFlags = flags; }
  // One piece of work applied by the worker at once.
  static bool Work(uint8_t kind, math::Float3 from, math::Float3 to, bool byPlayer = true, uint8_t crop = 0,
                   math::Float3 direction = {1, 0, 0}) {
    // Calls the worker's operation directly on field 0, without queue, hand-over or gates, so the
    // flags can be checked as soon as it returns. Its warnings still need an Update to reach the
    // HUD, see WarningsShown.
    return FieldMgr.ApplyFieldWork(&from, &to, &direction, 0, kind, crop, byPlayer);
  }
  // Only fills the player's side of the queue. Nothing changes in the field until the item is
  // handed over and the worker's own update applies it, which is what the tests of gates and
  // hand-over depend on.
  static void Queue(uint8_t kind, math::Float3 from, math::Float3 to) {
    FieldMgr.QueueFieldWork(kind, 0, from, to, {1, 0, 0}, 0, true);
  }
  void SetUp() override {
    FieldTest::SetUp();
    testing_support::LoadSampleTexts();
  }
  // What the warnings the worker raised add to the HUD's queue.
  static std::vector<int32_t> WarningsShown() {
    // Update passes the worker's warnings on to the HUD. The list is not emptied by reading it: a
    // second call returns the earlier warnings again, followed by the new ones.
    FieldMgr.Update();
    return testing_support::QueuedWarnings();
  }
  // The year falls back to 0 when left out, so a test that has moved into year 1 must name the
  // year again with each new day.
  static void Day(uint32_t day, uint32_t year = 0) {
    Env.m_dwDayOfYear = day;
    Env.m_dwYear = year;
  }
};

}  // namespace

TEST_F(FieldWorker, AtWorldFrame39NothingChangesAndAt40TheQueueIsApplied) {
  EnterField(Arable());
  Queue(FW_PLOUGH, {2, 0, 5}, {8, 0, 5});
  // The frame count holds back the worker, not the hand-over: at 39 the item already moves to the
  // worker's queue and stays there, and one frame later the same item is applied.
  MainGame.m_nFrame = 39;
  Tick();
  EXPECT_EQ(FlagsAt(5, 5), Arable());
  EXPECT_EQ(FieldMgr.m_dwWorkerWorkQueue, 1u) << "the item waits for the worker";
  MainGame.m_nFrame = 40;
  Tick();
  EXPECT_EQ(FlagsAt(5, 5), Arable(PF_PLOUGHED));
  EXPECT_EQ(FieldMgr.m_dwWorkerWorkQueue, 0u);
}

namespace {

// One condition that alone must keep the worker idle; close sets it when the test is otherwise
// ready to run.
struct Gate {
  const char* name;
  std::function<void()> close;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the parameter as raw bytes.
void PrintTo(const Gate& g, std::ostream* out) { *out << g.name; }

class FieldWorkerGates : public FieldWorker, public testing::WithParamInterface<Gate> {};

}  // namespace

TEST_P(FieldWorkerGates, KeepTheWorkerIdle) {
  EnterField(Sown(0, 0));
  // Fifty days after sowing the crop is due to grow, so unchanged flags prove that growth was held
  // back as well as the queued ploughing.
  Day(50);
  Queue(FW_PLOUGH, {2, 0, 5}, {8, 0, 5});
  // The gate closes last, after the field is entered and the work queued, so that it can affect
  // nothing but the tick under test.
  GetParam().close();
  Tick();
  EXPECT_EQ(FlagsAt(5, 5), Sown(0, 0)) << "neither worked nor grown";
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldWorkerGates,
                         testing::Values(Gate{"TheProgramQuits", [] { Engine.m_bQuit = true; }},
                                         Gate{"UpdateGrassIsOff", [] { g_Settings.UpdateGrass = 0; }},
                                         Gate{"ASaveIsBeingLoaded", [] { SaveMgr.m_bLoading = true; }},
                                         Gate{"TheFieldFileIsNotLoaded", [] { FieldMgr.m_bFieldsLoaded = false; }}),
                         [](const testing::TestParamInfo<Gate>& p) { return std::string(p.param.name); });

TEST_F(FieldWorker, AWorkerQueueStillFullDelaysTheHandOverAndThe941stRequestIsDropped) {
  EnterField(Arable());
  // This first item goes over to the worker and is left there, which blocks the next hand-over of
  // work.
  Queue(FW_PLOUGH, {0, 0, 0}, {1, 0, 0});
  FieldMgr.HandOverWork();
  ASSERT_EQ(FieldMgr.m_dwWorkerWorkQueue, 1u);
  // The player's queue is empty again at this point, so 940 of these requests fill it and the last
  // one is dropped without overwriting an earlier one.
  for (int i = 0; i < 941; ++i) Queue(FW_PLOUGH, {2, 0, 5}, {8, 0, 5});
  FieldMgr.QueueHarvest(0, 1, false);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 940u);
  FieldMgr.HandOverWork();
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 940u) << "the worker has not emptied its queue";
  EXPECT_EQ(FieldMgr.m_dwWorkerWorkQueue, 1u);
  EXPECT_EQ(FieldMgr.m_dwWorkerHarvestQueue, 1u) << "the harvest pair is handed over on its own";
  // Called directly instead of through Tick, so that emptying the worker's queue and the hand-over
  // that follows stay separate steps.
  FieldMgr.ThreadUpdate();
  FieldMgr.HandOverWork();
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 0u);
  EXPECT_EQ(FieldMgr.m_dwWorkerWorkQueue, 940u);
}

TEST_F(FieldWorker, AHandOverWaitsAtMostForTheMutexAndKeepsTheQueueOnATimeOut) {
  EnterField(Arable());
  Queue(FW_PLOUGH, {2, 0, 5}, {8, 0, 5});
  os::CloseHandle(g_hFUpdateMutex);
  // With the handle cleared as well as closed, HandOverWork finds no mutex and has to leave the
  // item in the player's queue instead of moving it without the lock.
  g_hFUpdateMutex = nullptr;
  FieldMgr.HandOverWork();
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 1u) << "no worker mutex yet";
  EXPECT_EQ(FieldMgr.m_dwWorkerWorkQueue, 0u);
}

TEST_F(FieldWorker, ThePloughWorksWithinAMetreOfItsSegment) {
  EnterField(Arable());
  EXPECT_TRUE(Work(FW_PLOUGH, {2, 0, 5}, {8, 0, 5}));
  // The spots lie beside the segment and beyond both of its ends, at 0.5 m and at exactly 1 m. The
  // nearer ones are worked and the farther ones are not, so the limit itself is outside the reach.
  struct Spot {
    float x, z;
    bool worked;
  } spots[] = {{5, 5.5f, true}, {5, 6, false}, {1.5f, 5, true}, {1, 5, false}, {8.5f, 5, true}, {9, 5, false}};
  for (const Spot& s : spots)
    EXPECT_EQ(FlagsAt(s.x, s.z), s.worked ? Arable(PF_PLOUGHED) : Arable()) << s.x << ", " << s.z;
}

TEST_F(FieldWorker, SowingAndCultivatingReachSevenTenthsOfAMetre) {
  EnterField(Arable(PF_PLOUGHED));
  // A plant stores its crop as kind + 1, so that 0 can mean no crop: kind 2 is read back as 3.
  Work(FW_SOW, {2, 0, 5}, {8, 0, 5}, true, 2);
  EXPECT_EQ(CropCode(FlagsAt(5, 5.5f)), 3u);
  EXPECT_EQ(CropCode(FlagsAt(5, 6)), 0u);
  // This strip lies 3 m from the sown one, out of reach of it, so its plants show the effect of
  // cultivating alone.
  Work(FW_CULTIVATE, {2, 0, 2}, {8, 0, 2});
  EXPECT_EQ(FlagsAt(1.5f, 2), Arable(PF_PLOUGHED | PF_CULTIVATED));
  EXPECT_EQ(FlagsAt(2, 2.5f), Arable(PF_PLOUGHED | PF_CULTIVATED));
  EXPECT_EQ(FlagsAt(1, 2), Arable(PF_PLOUGHED));
  EXPECT_EQ(FlagsAt(2, 3), Arable(PF_PLOUGHED));
}

TEST_F(FieldWorker, PloughingAGrowingCropWarnsThePlayerOnceAndLeavesBareLand) {
  EnterField(Sown(3, 0, 0, 1) | PF_CULTIVATED);
  ASSERT_TRUE(Work(FW_PLOUGH, {2, 0, 5}, {8, 0, 5}));
  EXPECT_EQ(FlagsAt(5, 5), WithStage(WithSownToday(Arable(PF_PLOUGHED), 0, 0), 1))
      << "sown, cultivated and the crop go; the stage and sowing day stay";
  EXPECT_EQ(WarningsShown(), std::vector<int32_t>{EFieldMgr::kCropDestroyed});
  // The second strip destroys the same crop, but not as the player's work. The single entry
  // expected next is the one left from the first strip.
  Work(FW_PLOUGH, {2, 0, 3}, {8, 0, 3}, false);
  EXPECT_EQ(WarningsShown(), std::vector<int32_t>{EFieldMgr::kCropDestroyed}) << "no warning for others' work";
}

namespace {

// The share of the whole field decides, not the state of the spot being sown: with 90 of 100
// plants ploughed the warning comes, with 95 it does not.
struct ShareCase {
  const char* name;
  uint32_t ploughed;  // of the 100 plants
  bool warned;
};
void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.name; }

class FieldSowingShares : public FieldWorker, public testing::WithParamInterface<ShareCase> {};

}  // namespace

// The sown spot lies among the last, unploughed plants of a 5 x 5 m field.
TEST_P(FieldSowingShares, DecideTheWarningOfSowingUnploughedLand) {
  FieldSpec f = FieldSpec::Grid(0, 0, 5, 5, Arable());
  // Fills from index 0 upwards, so the bare plants are the last ones: 90 to 99 or 95 to 99. The
  // sown spot at (4.5, 4.5) is plant 99, unploughed in both cases.
  for (uint32_t p = 0; p < GetParam().ploughed; ++p) f.flags[p] = Arable(PF_PLOUGHED | PF_CULTIVATED);
  Enter({f});
  const math::Float3 spot{4.5f, 0, 4.5f};
  // Both ends are the same point, a segment of no length, which still works the plants within
  // reach of it. The direction has no bearing on sowing, so the spot serves for that too.
  FieldMgr.ApplyFieldWork(&spot, &spot, &spot, 0, FW_SOW, 0, true);
  std::vector<int32_t> expected;
  // The cultivated mark is missing from the same plants, yet only the ploughing warning is
  // expected, not a second one for cultivation.
  if (GetParam().warned) expected.push_back(EFieldMgr::kSowNotPloughed);
  EXPECT_EQ(WarningsShown(), expected);
  EXPECT_EQ(CropCode(Flags(0, 99)), 1u) << "sown all the same";
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldSowingShares,
                         testing::Values(ShareCase{"MostlyPloughed", 95, false}, ShareCase{"NineTenths", 90, true}),
                         [](const testing::TestParamInfo<ShareCase>& p) { return std::string(p.param.name); });

TEST_F(FieldWorker, ASeederThatCultivatesTooSowsWithoutTheCultivationWarning) {
  EnterField(Arable(PF_PLOUGHED));
  Work(FW_SOW | FW_CULTIVATE, {2, 0, 5}, {8, 0, 5}, true, 4);
  EXPECT_EQ(FlagsAt(5, 5), WithCropCode(Arable(PF_PLOUGHED | PF_CULTIVATED | PF_SOWN), 5));
  EXPECT_TRUE(WarningsShown().empty());
  // The first pass cultivated just the rows around z = 5. Most of the field is still uncultivated,
  // so a plain seeder working 3 m away does get the warning.
  Work(FW_SOW, {2, 0, 2}, {8, 0, 2}, true, 4);
  EXPECT_EQ(WarningsShown(), std::vector<int32_t>{EFieldMgr::kSowNotCultivated});
}

TEST_F(FieldWorker, CultivatingUnploughedLandWarnsAndKeepsThePloughedMark) {
  EnterField(Arable());
  // One plant differs from the bare field: it carries a growing crop on ploughed land. The same
  // pass therefore shows both warnings, and that cultivating keeps a ploughed mark but does not
  // add one.
  SetAt(5, 5, Sown(1, 0, 0, 2) | PF_PLOUGHED);
  Work(FW_CULTIVATE, {2, 0, 5}, {8, 0, 5});
  EXPECT_EQ(FlagsAt(5, 5), WithStage(WithSownToday(Arable(PF_PLOUGHED | PF_CULTIVATED), 0, 0), 2));
  EXPECT_EQ(FlagsAt(3, 5), Arable(PF_CULTIVATED));
  // The order counts, as vectors are compared element by element. The extra parentheses keep the
  // macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(WarningsShown(), (std::vector<int32_t>{EFieldMgr::kNotPloughed, EFieldMgr::kCropDestroyed}));
}

TEST_F(FieldWorker, SowingOverARipeningCropRestartsItWithAWarning) {
  EnterField(Sown(0, 0, 0, 2) | PF_PLOUGHED | PF_CULTIVATED);
  Day(30, 1);
  Work(FW_SOW, {2, 0, 5}, {8, 0, 5}, true, 6);
  // Unlike ploughing, which leaves the old stage in place, sowing sets it back to 0 and replaces
  // the sowing day and year, so growth starts from day 30 of year 1.
  EXPECT_EQ(FlagsAt(5, 5), WithStage(Sown(6, 30, 1) | PF_PLOUGHED | PF_CULTIVATED, 0));
  EXPECT_EQ(WarningsShown(), std::vector<int32_t>{EFieldMgr::kCropDestroyed});
}

TEST_F(FieldWorker, AResetClearsTheWorkButKeepsTheCropItsStageAndStubble) {
  const uint32_t before = Sown(2, 30, 0, 3) | PF_CULTIVATED | PF_PLOUGHED | PF_SPREAD | PF_SPRAYED | PF_HARVESTED;
  EnterField(before);
  // Both ends are the field's centre, about 7 m from the corner plant checked below, so only the
  // whole-field bit can explain a change there.
  Work(FW_WHOLE_FIELD | FW_RESET, {5, 0, 5}, {5, 0, 5}, false);
  EXPECT_EQ(FlagsAt(0, 0), before & ~(PF_SOWN | PF_CULTIVATED | PF_PLOUGHED | PF_SPREAD | PF_SPRAYED));
  EXPECT_EQ(FlagsAt(9.5f, 9.5f), FlagsAt(0, 0)) << "the whole field";
}

TEST_F(FieldWorker, AWholeFieldSowingFromOnePointSowsEveryArablePlantOnce) {
  FieldSpec f = FieldSpec::Grid(0, 0, 10, 10, Arable());
  // A plant inside the field's outline but without the arable mark, which the sowing must pass
  // over.
  f.flags[0] = PF_IN_FIELD;
  Enter({f});
  Day(12, 3);
  Work(FW_WHOLE_FIELD | FW_SOW, {5, 0, 5}, {5, 0, 5}, false, 5);
  EXPECT_EQ(Flags(0, 0), PF_IN_FIELD) << "not arable";
  EXPECT_EQ(Flags(0, 399), Sown(5, 12, 3));
}

TEST_F(FieldWorker, SpreadersAndSprayersMarkThePlantsBehindThem) {
  EnterField(Arable());
  // Behind is judged against this direction: with +z forward, z = 4.5 is marked, while 5.5 and the
  // line itself at z = 5 are not.
  const math::Float3 forward{0, 0, 1};
  EXPECT_TRUE(Work(FW_SPREAD, {2, 0, 5}, {8, 0, 5}, true, 0, forward));
  EXPECT_EQ(FlagsAt(5, 4.5f), Arable(PF_SPREAD)) << "behind";
  EXPECT_EQ(FlagsAt(5, 5.5f), Arable()) << "ahead";
  EXPECT_EQ(FlagsAt(5, 5), Arable()) << "on the segment's middle";
  EXPECT_TRUE(Work(FW_SPRAY, {2, 0, 5}, {8, 0, 5}, true, 0, forward));
  EXPECT_EQ(FlagsAt(5, 4.5f), Arable(PF_SPREAD | PF_SPRAYED));
}

TEST_F(FieldWorker, ASprayWithACropMarksNothingButStillCountsAsAChange) {
  EnterField(Arable());
  Terrain.m_iRebuildRequest = 0;
  // The return value tells that the work was taken, not that a plant changed: a spray with a crop
  // other than 0 sets no mark, yet returns true and asks for the refresh.
  EXPECT_TRUE(Work(FW_SPRAY, {2, 0, 5}, {8, 0, 5}, true, 1, {0, 0, 1}));
  EXPECT_EQ(FlagsAt(5, 4.5f), Arable());
  EXPECT_EQ(Terrain.m_iRebuildRequest, 2) << "the terrain is refreshed";
}

TEST_F(FieldWorker, TheTerrainRefreshOnlyTakesAnIdleRequestWord) {
  EnterField(Arable());
  // The word is 0 when idle, 1 for a new sector and 2 for a refresh. Writing 2 over a waiting 1
  // would lose the new-sector request, so the worker leaves it alone.
  Terrain.m_iRebuildRequest = 1;
  EXPECT_TRUE(Work(0, {1, 0, 1}, {2, 0, 1}));
  EXPECT_EQ(Terrain.m_iRebuildRequest, 1) << "a new-sector request stays";
  Terrain.m_iRebuildRequest = 0;
  EXPECT_TRUE(Work(0, {1, 0, 1}, {2, 0, 1}));
  EXPECT_EQ(Terrain.m_iRebuildRequest, 2);
  EXPECT_EQ(FlagsAt(1, 1), Arable()) << "kind 0 changes no plant";
}

TEST_F(FieldWorker, WorkWithoutEndsOrOutsideTheFieldsChangesNothing) {
  EnterField(Arable());
  const math::Float3 a{2, 0, 5};
  EXPECT_FALSE(FieldMgr.ApplyFieldWork(nullptr, &a, &a, 0, FW_PLOUGH, 0, true));
  // Only field 0 exists, so index 1 is the first one out of range.
  EXPECT_FALSE(FieldMgr.ApplyFieldWork(&a, &a, &a, 1, FW_PLOUGH, 0, true));
  EXPECT_FALSE(FieldMgr.ApplyFieldWork(&a, &a, &a, EFieldMgr::kNoField, FW_PLOUGH, 0, true));
  EXPECT_EQ(FlagsAt(2, 5), Arable());
}

TEST_F(FieldWorker, ACropOfKind1SownOnDay10GrowsRipensAndWithersOverTheYearsTurn) {
  FieldSpec f = FieldSpec::Grid(0, 0, 0.5f, 0.5f, Sown(1, 10));
  Enter({f});
  // The days stand on either side of each change. Sown on day 10, the crop reaches stage 1 at 7
  // days (day 17), stage 2 at 41 (day 51) and stage 3 at 81 (day 91), then stays ripe to day 182
  // and is withered, stage 7, in the new year.
  struct Step {
    uint32_t day, year, stage;
  } steps[] = {{16, 0, 0}, {17, 0, 1}, {50, 0, 1}, {51, 0, 2}, {90, 0, 2}, {91, 0, 3}, {182, 0, 3}, {0, 1, 7}};
  for (const Step& s : steps) {
    Day(s.day, s.year);
    Tick();
    EXPECT_EQ(Stage(Flags(0, 0)), s.stage) << "day " << s.day << " of year " << s.year;
    EXPECT_EQ(CropCode(Flags(0, 0)), 2u);
  }
  // Withering and clearing take two ticks: the one before set stage 7 and kept the crop code, this
  // one removes the crop but leaves the stage and the sowing day.
  Day(1, 1);
  Tick();
  EXPECT_EQ(Flags(0, 0), WithYearParity(WithSowingDay(WithStage(Arable(), 7), 10), 1))
      << "cleared on a later tick: no crop, the new year's parity";
}

TEST_F(FieldWorker, ACropSownLateGrowsOnIntoTheNextYear) {
  Enter({FieldSpec::Grid(0, 0, 0.5f, 0.5f, Sown(0, 150))});
  Day(0, 1);
  Tick();
  EXPECT_EQ(Stage(Flags(0, 0)), 3u) << "as if sown 62 days before the new year";
  // The age runs on from the 62 days counted at the new year: 62 + 119 = 181 days, by which time
  // the crop has withered.
  Day(119, 1);
  Tick();
  EXPECT_EQ(Stage(Flags(0, 0)), 7u);
}

TEST_F(FieldWorker, ThePerennialHarvestedOnDay100RegrowsFromThatDay) {
  Enter({FieldSpec::Grid(0, 0, 0.5f, 0.5f, Sown(7, 0, 0, 3))});
  Day(100);
  // For an ordinary crop, true leaves bare land, as plant 1 shows in the harvest queue's test. The
  // perennial keeps its crop code and becomes stubble all the same, or it could not regrow.
  FieldMgr.QueueHarvest(0, 0, true);
  Tick();
  EXPECT_EQ(Flags(0, 0), WithStage(WithSownToday(WithCropCode(Arable(PF_HARVESTED), 8), 100, 0), 3))
      << "stubble from today; the stage follows with the next growth";
  // Day 106 is 6 days after the cut and day 107 is 7, the age at which stage 1 begins, so growth
  // counts from the harvest and not from the sowing on day 0.
  Day(106);
  Tick();
  EXPECT_EQ(Stage(Flags(0, 0)), 0u);
  Day(107);
  Tick();
  EXPECT_EQ(Stage(Flags(0, 0)), 1u);
  Day(5, 1);
  Tick();
  EXPECT_EQ(Flags(0, 0), WithStage(WithSownToday(WithCropCode(Arable(), 8), 0, 1), 0))
      << "a new year: from day 0 again, no longer stubble";
}

TEST_F(FieldWorker, TheHarvestQueueLeavesStubbleOrBareLand) {
  EnterField(Sown(0, 0, 0, 3) | PF_CULTIVATED | PF_SPREAD);
  Day(70);
  Terrain.m_iRebuildRequest = 0;
  FieldMgr.QueueHarvest(0, 0, false);
  FieldMgr.QueueHarvest(0, 1, true);
  // Index 400 is one past the last plant and field 3 does not exist. Both requests must be ignored
  // and still leave the queue, so that the worker ends with it empty.
  FieldMgr.QueueHarvest(0, 400, true);
  FieldMgr.QueueHarvest(3, 0, true);
  Tick();
  EXPECT_EQ(Flags(0, 0), WithStage(WithCropCode(Arable(PF_HARVESTED), 1), 3)) << "stubble keeps its crop";
  EXPECT_EQ(Flags(0, 1), WithStage(Arable(), 3)) << "bare";
  EXPECT_EQ(Terrain.m_iRebuildRequest, 2);
  EXPECT_EQ(FieldMgr.m_dwWorkerHarvestQueue, 0u);
}

TEST_F(FieldWorker, ForAWhileAfterALoadEveryTickRefreshesTheTerrain) {
  EnterField(Arable());
  SaveMgr.m_bFromSave = true;
  // Nothing is queued and nothing grows on this bare field, so the refresh can come only from the
  // load. It ends when the count reaches 40.
  SaveMgr.m_nFramesSinceLoad = 39;
  Terrain.m_iRebuildRequest = 0;
  Tick();
  EXPECT_EQ(Terrain.m_iRebuildRequest, 2);
  SaveMgr.m_nFramesSinceLoad = 40;
  // The word has to be idle again first, or the 2 left by the previous tick would look like a new
  // request.
  Terrain.m_iRebuildRequest = 0;
  Tick();
  EXPECT_EQ(Terrain.m_iRebuildRequest, 0);
}

TEST_F(FieldWorker, TheNewYearReplantsOnlyTheFieldsNobodyTends) {
  FieldSpec owned = FieldSpec::Grid(0, 0, 2, 2, Arable(), "owned");
  owned.owned = 1;
  FieldSpec allowed = FieldSpec::Grid(10, 0, 2, 2, Arable(), "allowed");
  FieldSpec first = FieldSpec::Grid(20, 0, 2, 2, Arable(), "first");
  FieldSpec second = FieldSpec::Grid(30, 0, 2, 2, Arable(), "second");
  Enter({owned, allowed, first, second});
  FieldMgr.AllowFieldWork("allowed");
  // The draws are recorded, then the same seed replays them for the replanting. Each replanted
  // field takes two, kind first and crop second; the owned and the allowed field must take none,
  // or the pairs would shift.
  os::srand(4242);
  int draws[4];
  for (int& d : draws) d = os::rand();
  os::srand(4242);
  FieldMgr.ReplantForeignFields();
  ASSERT_EQ(FieldMgr.m_dwWorkQueue, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const FieldWorkItem& item = FieldMgr.m_WorkQueue[i];
    // Fields 0 and 1 are skipped, so the queue starts with field 2, which used draws 0 and 1;
    // field 3 used draws 2 and 3.
    EXPECT_EQ(item.field, 2 + i);
    EXPECT_EQ(item.kind, (draws[2 * i] & 1) ? 0x84 : 0x88);
    EXPECT_EQ(item.crop, draws[2 * i + 1] % 8);
    EXPECT_EQ(item.from.x, FieldMgr.m_Fields[2 + i].vCentre.x);
    EXPECT_EQ(item.to.z, FieldMgr.m_Fields[2 + i].vCentre.z);
    EXPECT_EQ(item.direction.z, 1.0f);
    EXPECT_FALSE(item.byPlayer);
  }
}

// Over 300 years each of the first ten factors moves by a tenth up, down or
// not at all each year, independently of the others, reaches both of its
// bounds 0.7 and 1.4 and never leaves them; the eleventh stays 1.0. A year
// takes ten draws of the generator.
TEST_F(FieldWorker, TheYearlyPriceFactorsStepByATenthWithinTheirBounds) {
  os::srand(99);
  struct Seen {
    int up = 0, down = 0, still = 0;
    bool low = false, high = false;
  } seen[10];
  int togetherYears = 0;
  for (int year = 0; year < 300; ++year) {
    float before[10];
    // The factors are changed in place, so the old values are copied first to measure each step.
    std::copy(FieldMgr.YearPriceFactor, FieldMgr.YearPriceFactor + 10, before);
    FieldMgr.RandomizeYearFactors();
    bool allAlike = true;
    for (uint32_t k = 0; k < 10; ++k) {
      const float now = FieldMgr.YearPriceFactor[k], step = now - before[k];
      ASSERT_GE(now, 0.7f - 1e-5f) << "kind " << k << " year " << year;
      ASSERT_LE(now, 1.4f + 1e-5f) << "kind " << k << " year " << year;
      const bool up = std::fabs(step - 0.1f) < 1e-4f, down = std::fabs(step + 0.1f) < 1e-4f;
      const bool still = std::fabs(step) < 1e-6f;
      // Rounding can leave a factor a hair short of its bound. The next step towards it is then
      // cut to a tiny one, neither a tenth nor quite zero, and must still be accepted.
      const bool clamped = (std::fabs(now - 1.4f) < 1e-4f && step > 0.0f) || (std::fabs(now - 0.7f) < 1e-4f && step < 0.0f);
      ASSERT_TRUE(up || down || still || clamped) << "kind " << k << " stepped " << step << " in year " << year;
      seen[k].up += up;
      seen[k].down += down;
      seen[k].still += still;
      seen[k].low |= std::fabs(now - 0.7f) < 1e-4f;
      seen[k].high |= std::fabs(now - 1.4f) < 1e-4f;
      // Compares each step with that of factor 0; the flag survives only if all ten moved alike
      // this year.
      allAlike &= std::fabs((now - before[k]) - (FieldMgr.YearPriceFactor[0] - before[0])) < 1e-6f;
    }
    togetherYears += allAlike;
    EXPECT_EQ(FieldMgr.YearPriceFactor[10], 1.0f);
  }
  for (uint32_t k = 0; k < 10; ++k) {
    EXPECT_GT(seen[k].up, 0) << "kind " << k;
    EXPECT_GT(seen[k].down, 0) << "kind " << k;
    EXPECT_GT(seen[k].still, 0) << "kind " << k;
    EXPECT_TRUE(seen[k].low && seen[k].high) << "kind " << k << " reaches both bounds";
  }
  // One draw shared by all the factors would make every one of the 300 years count here, while
  // separate draws seldom agree ten times over.
  EXPECT_LT(togetherYears, 30) << "each kind draws its own step";

  os::srand(7);
  FieldMgr.RandomizeYearFactors();
  // The number after one yearly step must equal the eleventh of the same seed. Any other count of
  // draws would shift the sequence and change what later users of the generator get.
  const int next = os::rand();
  os::srand(7);
  for (int i = 0; i < 10; ++i) os::rand();
  EXPECT_EQ(next, os::rand()) << "ten draws a year";
}

TEST_F(FieldWorker, TheTablesAreSetAtStartWithOneYearlyStepTaken) {
  EXPECT_EQ(FieldMgr.CropYieldFactor[9], 80.0f);
  EXPECT_EQ(FieldMgr.CropSalePrice[4], 990.0f);
  EXPECT_EQ(FieldMgr.CropPurchasePrice[8], 200.0f);
  EXPECT_EQ(std::vector<float>(FieldMgr.ShopFactor, FieldMgr.ShopFactor + 3), (std::vector<float>{2, 5, 3}));
  // One step from 1.0 gives 0.9, 1.0 or 1.1; the small excess over a tenth allows for float
  // rounding.
  for (uint32_t k = 0; k < 10; ++k) EXPECT_NEAR(FieldMgr.YearPriceFactor[k], 1.0f, 0.10001f) << "kind " << k;
  EXPECT_EQ(FieldMgr.YearPriceFactor[10], 1.0f);
}
