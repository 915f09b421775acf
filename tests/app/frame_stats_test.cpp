// The pace line of --frame-stats: which frames it measures, and that it
// says nothing for a run that did not reach their end.
#include <gtest/gtest.h>

#include <string>

#include "app/frame_stats.h"

namespace {

struct PaceCase {
  long timedFrame;
  long first, last;  // the presents between which the pace is measured
};

// The last 100 frames before the timed one, or the later half of a shorter
// run; the present just before the timed frame closes the measure.
constexpr PaceCase kCases[] = {{300, 199, 299}, {161, 80, 160}, {21, 10, 20}};

TEST(FramePace, MeasuresTheFramesBeforeTheTimedOneAndNamesThem) {
  for (const PaceCase& c : kCases) {
    SCOPED_TRACE(c.timedFrame);
    FramePace pace(c.timedFrame);
    for (long presented = 0; presented < c.last; ++presented) pace.AtPresent(presented);
    EXPECT_EQ(pace.Text(), "") << "said before its last frame";
    pace.AtPresent(c.last);
    const std::string text = pace.Text();
    const std::string named = "Frames " + std::to_string(c.first) + " to " + std::to_string(c.last) + ": ";
    EXPECT_EQ(text.rfind(named, 0), 0u) << text;
    EXPECT_NE(text.find(" frames a second), "), std::string::npos) << text;
    EXPECT_NE(text.find(" ms of CPU a frame"), std::string::npos) << text;
  }
}

TEST(FramePace, ARunTooShortToPaceSaysNothing) {
  FramePace pace(2);  // no frame between the first and the one before the timed frame
  for (long presented = 0; presented < 3; ++presented) pace.AtPresent(presented);
  EXPECT_EQ(pace.Text(), "");
}

}  // namespace
