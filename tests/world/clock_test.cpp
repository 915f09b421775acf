// The clock and the calendar: how fast the hour runs, midnight and the new
// year, the hours that fire the other managers' handlers, sleeping, the
// jumps of the console and the quests, and the names of months and weekdays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "tests/world/env_fixture.h"
#include "ui/menu.h"

namespace {

// Drives the global Env by setting its hour, day or flags, letting frames pass with Step or
// calling its jump methods, then checks the calendar fields, the handler names gathered in
// `events`, the logged lines and the bells in the sound list. Month and day in month are derived
// from the day of the year, so a test that sets m_dwDayOfYear calls UpdateDayInfo before it relies
// on them. Events, log lines and sound records pile up within a test, so later checks clear the
// events or compare with a count taken before.
class Clock : public EnvTest {
 protected:
  // The sound manager on a window of its own, with a short tone for each
  // bell, so a rung bell is a one-shot record.
  void SetUp() override {
    EnvTest::SetUp();
    StartSound({"sfx\\objects\\bells6.wav", "sfx\\objects\\bells12.wav", "sfx\\objects\\bells18.wav"});
  }
  // The bells rung so far, newest first.
  static std::vector<const SoundRecord*> Bells() {
    std::vector<const SoundRecord*> rung;
    // Looping sounds share this list and are passed over. Any one-shot counts as a bell, so a test
    // must play no other.
    for (const SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext)
      if (s->bOneShot) rung.push_back(s);
    return rung;
  }
  // Seconds of frame time, in frames of `frame` seconds, until the day changes.
  static float SecondsToNextDay(float frame) {
    const uint32_t day = Env.m_dwDayOfYear;
    float seconds = 0.0f;
    // The cap ends the loop if the clock stands still. It lies above the longest day measured
    // here, 72000 s. The result can overshoot by up to one frame.
    while (Env.m_dwDayOfYear == day && seconds < 100000.0f) {
      Step(1, frame);
      seconds += frame;
    }
    return seconds;
  }
};

TEST_F(Clock, MidnightAddsADayAtExactlyZeroAndShiftsTheForecastOnce) {
  Env.m_fHour = 23.5f;
  Env.m_dwDayOfYear = 10;
  Env.UpdateDayInfo();
  g_PlayerData.weather[0] = 0.1f;
  g_PlayerData.weather[1] = 0.2f;
  g_PlayerData.weather[2] = 0.3f;
  // Half an hour at clock speed 12 is 150 s.
  EXPECT_NEAR(SecondsToNextDay(1.0f), 150.0f, 1.0f);
  EXPECT_EQ(Env.m_dwDayOfYear, 11u);
  EXPECT_EQ(Env.m_fHour, 0.0f) << "what went past midnight is dropped";
  EXPECT_EQ(Env.m_dwDayInMonth, 11u);
  EXPECT_EQ(g_PlayerData.weather[0], 0.2f) << "today is yesterday's tomorrow";
  EXPECT_EQ(g_PlayerData.weather[1], 0.3f);
  // The hour is still close to 0 after these ten seconds, so a shift tied to the hour instead of
  // the change of day would show here.
  Step(10, 1.0f);
  EXPECT_EQ(Env.m_dwDayOfYear, 11u);
  EXPECT_EQ(g_PlayerData.weather[0], 0.2f) << "shifted once";
}

TEST_F(Clock, ADayLasts7200SecondsTenTimesLongerOverTheMenuEightTimesShorterOnTest) {
  // 24 hours in 7200 s is 1/300 hour per second. Each measurement ends with the hour at exactly 0,
  // so the next one starts from midnight without a reset.
  EXPECT_FLOAT_EQ(SecondsToNextDay(1.0f), 7200.0f) << "from midnight at clock speed 12";
  Env.m_bTestWywalania = true;
  EXPECT_NEAR(SecondsToNextDay(1.0f), 900.0f, 1.0f);
  Env.m_bTestWywalania = false;
  Menu.m_bActive = true;
  // Frames of 10 s keep this to about 7200 steps, and the tolerance is one such frame.
  EXPECT_NEAR(SecondsToNextDay(10.0f), 72000.0f, 10.0f);
  Menu.m_bActive = false;
}

TEST_F(Clock, AStoppedClockANegativeSpeedAndANegativeFrameTimeKeepTheHour) {
  Env.m_fHour = 7.5f;
  Env.m_bPoryUpdate = false;
  // At speed 12 these 100 s would add a third of an hour.
  Step(100, 1.0f);
  EXPECT_EQ(Env.m_fHour, 7.5f);
  Env.m_bPoryUpdate = true;
  Env.m_fClockSpeed = -4.0f;
  Step(100, 1.0f);
  // The negative speed is overwritten with 0, not just ignored, so the speed has to be set again
  // before the next case.
  EXPECT_EQ(Env.m_fClockSpeed, 0.0f);
  EXPECT_EQ(Env.m_fHour, 7.5f);
  Env.m_fClockSpeed = 12.0f;
  Env.m_fHour = 0.001f;
  Step(100, -1.0f);
  EXPECT_EQ(Env.m_fHour, 0.001f) << "a negative game speed would take the hour below 0";
}

TEST_F(Clock, TheHoursFireTheirHandlersAndTheBells) {
  // A mesh's name marks it as a bell: "Church_Bells" here and "bells" in later tests ring, while
  // "barn" must add no second record.
  Mesh("Church_Bells", {40.0f, 12.0f, -8.0f});
  Mesh("barn", {0.0f, 0.0f, 0.0f});
  // 60 s add 0.2 hours, so the clock goes from 5.99 to about 6.19 and crosses one full hour only.
  Env.m_fHour = 5.99f;
  Step(60, 1.0f);  // past six
  EXPECT_EQ(events,
            (std::vector<std::string>{"CGrhouseMgr::OnNewDay", "Animals::MorningUpdate", "CPMgr::DailyUpdate"}));
  ASSERT_EQ(Bells().size(), 1u);
  EXPECT_STREQ(Bells()[0]->szName, "sfx\\objects\\bells6.wav");
  EXPECT_EQ(Bells()[0]->position.x, 40.0f);
  EXPECT_EQ(Bells()[0]->fMaxDistance, 1200.0f);

  struct Case {
    float from;
    const char* chores;  // the handler the hour fires, or null
    const char* bells;   // the bells it rings, or null
  } cases[] = {
      {8.99f, "CPMgr::WifeGathersProduce", nullptr},
      {9.99f, "CPMgr::WifeGathersProduce", nullptr},
      {10.99f, nullptr, nullptr},
      {11.99f, "CPMgr::WifeGathersProduce", "sfx\\objects\\bells12.wav"},
      {14.99f, "CPMgr::WifeGathersProduce", nullptr},
      {17.99f, nullptr, "sfx\\objects\\bells18.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + 0.01f);
    events.clear();
    // Records of earlier hours stay in the list, so each case looks for one more than before, or
    // for none.
    const size_t rung = Bells().size();
    Env.m_fHour = c.from;
    Step(60, 1.0f);
    // The whole list is compared, so a handler fired at the wrong hour fails too; eleven and
    // eighteen must fire none.
    EXPECT_EQ(events, c.chores ? std::vector<std::string>{c.chores} : std::vector<std::string>{});
    ASSERT_EQ(Bells().size(), rung + (c.bells ? 1u : 0u));
    if (c.bells) {
      EXPECT_STREQ(Bells()[0]->szName, c.bells);
    }
  }
}

TEST_F(Clock, SleepingFrom22ReachesSixAfter3Point2SecondsWithTheMorningOnce) {
  Mesh("bells", {});
  Env.m_fHour = 22.0f;
  Env.m_fClockSpeed = 0.0f;  // sleep runs the clock whatever its speed
  Player.m_bSleeping = true;
  float seconds = 0.0f;
  // Eight hours in 3.2 s is 2.5 hours per second, or 0.05 hours in each 0.02 s frame. The clock
  // itself ends the sleep, and the cap stops the loop if it does not.
  while (Player.m_bSleeping && seconds < 10.0f) {
    Step(1, 0.02f);
    seconds += 0.02f;
  }
  // A frame's worth is lost at midnight, where what passes 24 is dropped.
  EXPECT_NEAR(seconds, 3.2f, 0.04f);
  EXPECT_GE(Env.m_fHour, 6.0f);
  EXPECT_EQ(Count("CGrhouseMgr::OnNewDay"), 1);
  EXPECT_EQ(Count("Animals::MorningUpdate"), 1);
  EXPECT_EQ(Count("CPMgr::DailyUpdate"), 1);
  EXPECT_EQ(Bells().size(), 1u) << "the six o'clock bells";
  Step(100, 0.02f);
  EXPECT_EQ(Count("CPMgr::DailyUpdate"), 1) << "awake, the clock stands at speed 0";
}

TEST_F(Clock, NoNoonBellsForASleeper) {
  Mesh("bells", {});
  Player.m_bSleeping = true;
  for (float from : {11.99f, 17.99f}) {
    Env.m_fHour = from;
    // One sleeping frame adds 0.05 hours, enough to carry 11.99 past twelve and 17.99 past
    // eighteen.
    Step(1, 0.02f);
  }
  EXPECT_TRUE(Bells().empty());
  EXPECT_EQ(Count("CPMgr::WifeGathersProduce"), 1) << "the chores at twelve go on";
}

TEST_F(Clock, TheLastDayOfTheYearStartsTheNextWithItsHandlersInOrder) {
  // Days count from 0 and the year has 183, so 182 is the last: day 29 of month 5, which starts at
  // day 153.
  Env.m_dwDayOfYear = 182;
  Env.m_dwYear = 3;
  Env.UpdateDayInfo();
  ASSERT_EQ(Env.m_dwMonth, 5u);
  ASSERT_EQ(Env.m_dwDayInMonth, 29u);
  Env.m_fHour = 23.999f;
  Step(10, 1.0f);
  EXPECT_EQ(Env.m_dwYear, 4u);
  EXPECT_EQ(Env.m_dwDayOfYear, 0u);
  EXPECT_EQ(Env.m_dwMonth, 0u);
  EXPECT_EQ(CountLogged("UpdateDayInfo jumps to next year!"), 1);
  // The order is part of the check. The month changes as well, from 5 to 0, yet the season is
  // applied and the animals aged once, not once for the year and again for the month.
  EXPECT_EQ(events, (std::vector<std::string>{"EFieldMgr::ReplantForeignFields", "ERenderer::ApplySeasonToTextures",
                                              "PGroundMgr.ClearAll", "CQuestSystem::HandleNextYear",
                                              "EFieldMgr::RandomizeYearFactors", "CWildPlants::OnNewYear",
                                              "CPMgr::AgeKids", "Animals::MonthlyAging"}));
  EXPECT_GE(g_PlayerData.weekdayOffset, 0);
  EXPECT_LE(g_PlayerData.weekdayOffset, 6);
}

TEST_F(Clock, AMonthChangeWithinTheYearReloadsTheSeasonAndAgesTheAnimals) {
  Env.m_dwDayOfYear = 29;
  Env.UpdateDayInfo();
  Env.m_fHour = 23.999f;
  Step(10, 1.0f);
  EXPECT_EQ(Env.m_dwMonth, 1u);
  EXPECT_EQ(Env.m_dwDayInMonth, 0u);
  EXPECT_EQ(events, (std::vector<std::string>{"ERenderer::ApplySeasonToTextures", "Animals::MonthlyAging"}));
}

TEST_F(Clock, TheCalendarWalksTheSixMonths) {
  // Each month is tried at its first day. The starts 0, 30, 61, 91, 122 and 153 give lengths of
  // 30, 31, 30, 31, 31 and 30 days.
  struct Case {
    uint32_t day, month, dayInMonth;
  } cases[] = {{0, 0, 0},  {29, 0, 29}, {30, 1, 0},  {60, 1, 30}, {61, 2, 0},
               {91, 3, 0}, {122, 4, 0}, {153, 5, 0}, {182, 5, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    Env.m_dwDayOfYear = c.day;
    Env.UpdateDayInfo();
    EXPECT_EQ(Env.m_dwMonth, c.month);
    EXPECT_EQ(Env.m_dwDayInMonth, c.dayInMonth);
  }
  // Crossing months by UpdateDayInfo alone runs no handlers.
  EXPECT_TRUE(events.empty());
}

TEST_F(Clock, SetDayJumpsWithinTheYearOrIntoTheNext) {
  // `years`, `replants` and the log counts are increases over the state before SetDay. A day past
  // 183 keeps its remainder, 200 - 183 = 17, and replants without ageing the kids; an exact
  // multiple lands on day 0 and does both.
  struct Case {
    const char* what;
    uint32_t from, day;
    uint32_t dayOfYear, years;
    int replants, agedKids;
    int notedLogs, fromLogs;
  } cases[] = {
      {"day 0 on day 0", 0, 0, 0, 0, 0, 0, 0, 0},
      {"within the year", 5, 40, 40, 0, 0, 0, 0, 0},
      {"200: day 17 of the next year", 5, 200, 17, 1, 1, 0, 1, 0},
      // One year and one set of new-year calls, though both rules of a
      // year's multiple apply.
      {"183: the first day of the next year", 5, 183, 0, 1, 1, 1, 0, 1},
      {"366: still one year on", 5, 366, 0, 1, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Env keeps one case's hour and year out of the next. The log is not reset, hence the
    // counts taken before the call.
    Env = EEnv();
    Env.m_dwDayOfYear = c.from;
    Env.UpdateDayInfo();
    Env.m_dwYear = 2;
    events.clear();
    const int noted = CountLogged("Next year noted by SetDay"), from = CountLogged("Next year from EEnv::SetDay");
    Env.SetDay(c.day);
    EXPECT_EQ(Env.m_dwDayOfYear, c.dayOfYear);
    EXPECT_EQ(Env.m_dwYear, 2u + c.years);
    EXPECT_EQ(Env.m_fHour, 6.0f);
    EXPECT_EQ(Count("EFieldMgr::ReplantForeignFields"), c.replants);
    EXPECT_EQ(Count("CPMgr::AgeKids"), c.agedKids);
    EXPECT_EQ(CountLogged("Next year noted by SetDay") - noted, c.notedLogs);
    EXPECT_EQ(CountLogged("Next year from EEnv::SetDay") - from, c.fromLogs);
    // The six o'clock handlers of the forced step, then the set day's own.
    EXPECT_EQ(Count("CGrhouseMgr::OnNewDay"), 2);
    EXPECT_EQ(Count("CPMgr::DailyUpdate"), 2);
    EXPECT_EQ(Count("ClearVehicleSlots"), 1);
    EXPECT_EQ(Count("EPGrsMgr::InvalidateRebuildPosition"), 1);
  }
}

TEST_F(Clock, SetYearNextMonthAndTheirNewYear) {
  Env.SetYear(7);
  EXPECT_EQ(Env.m_dwYear, 7u);
  EXPECT_EQ(Env.m_fHour, 6.0f);
  EXPECT_EQ(Count("EFieldMgr::ReplantForeignFields"), 1);
  EXPECT_EQ(Count("CPMgr::AgeKids"), 1);

  events.clear();
  // Day 45 lies in month 1, so the next month starts at day 61, whatever the day within the month
  // was.
  Env.m_dwDayOfYear = 45;
  Env.UpdateDayInfo();
  Env.NextMonth();
  EXPECT_EQ(Env.m_dwMonth, 2u);
  EXPECT_EQ(Env.m_dwDayOfYear, 61u);
  EXPECT_EQ(Env.m_dwDayInMonth, 0u);
  EXPECT_TRUE(events.empty()) << "no month handlers";
  for (int i = 0; i < 3; ++i) Env.NextMonth();
  EXPECT_EQ(Env.m_dwMonth, 5u);
  EXPECT_EQ(Env.m_dwDayOfYear, 153u);
  Env.NextMonth();
  EXPECT_EQ(Env.m_dwMonth, 0u);
  EXPECT_EQ(Env.m_dwDayOfYear, 0u);
  EXPECT_EQ(Env.m_dwYear, 8u);
  EXPECT_EQ(CountLogged("NextMonth jumps to next year!"), 1);
  // The wrap by NextMonth only replants, whereas SetYear above also ages the kids.
  EXPECT_EQ(events, std::vector<std::string>{"EFieldMgr::ReplantForeignFields"});
}

TEST_F(Clock, SetHourIgnoresHoursAbove23AndForcesOneStep) {
  Env.SetHour(24);
  EXPECT_EQ(Env.m_fHour, 0.0f);
  Env.SetHour(6);
  EXPECT_EQ(Env.m_fHour, 6.0f);
  EXPECT_EQ(Count("CPMgr::DailyUpdate"), 1) << "six o'clock's handlers, by the forced step";
  // The jump from six straight to nine fires nine's chores, so the hour need not be reached by
  // running the clock.
  Env.SetHour(9);
  EXPECT_EQ(Count("CPMgr::WifeGathersProduce"), 1);
}

TEST_F(Clock, MonthAndWeekdayNamesComeFromTheTexts) {
  // Month 0 reads key MP15 and month 5 reads MP20, while weekday keys count from Day0. The file is
  // written and registered before Init loads the texts.
  game.Write("scripts/lockit/text_keys.txt", ">MP15 Sowing\n>MP20 Frost\n>Day0 Monday\n>Day3 Thursday\n");
  EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
  TextMgr.Init("");
  EXPECT_STREQ(Env.GetMonthName(0), "Sowing");
  EXPECT_STREQ(Env.GetMonthName(5), "Frost");
  EXPECT_STREQ(Env.GetMonthName(6), "Sowing") << "taken modulo 6";
  g_PlayerData.weekdayOffset = 3;
  Env.m_dwDayOfYear = 7;
  // The weekday is the day plus the offset, modulo 7: 7 + 3 gives 3, and day 4 below gives 0.
  EXPECT_EQ(Env.GetWeekday(), 3u);
  EXPECT_STREQ(Env.GetWeekdayName(), "Thursday");
  Env.m_dwDayOfYear = 4;
  EXPECT_STREQ(Env.GetWeekdayName(), "Monday");
  g_PlayerData.weekdayOffset = -3;  // a damaged save header
  // 4 - 3 = 1, so a negative offset still gives a weekday from 0 to 6 here.
  EXPECT_EQ(Env.GetWeekday(), 1u);
}

}  // namespace
