#pragma once
// The --frame-stats table: where the time of one executed frame went, pass
// by pass (platform/gpu/frame_timing.h), one line a pass with its device
// milliseconds (wall and CPU), its recording milliseconds, its draws and
// their vertices, its clears and copies and its name, and the sums last.
// Before it, the pace of the untimed frames ahead of it.
#include <chrono>
#include <string>

#include "platform/gpu/frame_timing.h"

std::string FrameStatsText(const gpu::FrameTime& frame);

// The pace of a run's frames as a window shows them: the wall clock and the
// process's CPU time (every thread's, a CPU device's too) between two
// presents, none of the frames between them timed pass by pass (a timed
// frame waits for each pass).
class FramePace {
 public:
  // The frames measured ahead of `timedFrame`: the last 100, or the later
  // half of the run when it is shorter.
  explicit FramePace(long timedFrame);
  // From the hook between frames, with the presents so far.
  void AtPresent(long presented);
  // "Frames A to B: ..." with milliseconds and frames a second; empty when
  // the run did not reach B.
  std::string Text() const;

 private:
  long first_ = 0, last_ = 0;
  std::chrono::steady_clock::time_point start_, end_;
  double cpuStart_ = 0, cpuEnd_ = 0;
  bool done_ = false;
};
