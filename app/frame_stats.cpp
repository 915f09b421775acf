/*
 * Measures the pace of ordinary frames and formats the table of one timed frame. FramePace fixes
 * its two present counts when built, samples both clocks as AtPresent reaches them and averages
 * the differences in Text. FrameStatsText works from a finished gpu::FrameTime and shares no state
 * with it.
 */
#include "app/frame_stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

std::string Line(const char* format, auto... values) {
  // snprintf cuts a longer row to 255 characters and its terminator.
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// The process's CPU time so far, every thread's, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

constexpr long kPacedFrames = 100;

}  // namespace

// The span ends one present before the timed frame: 299 gives 198 to 298, 40 gives 20 to 39. At 2
// or less both ends coincide and nothing is measured.
FramePace::FramePace(long timedFrame)
    : first_(timedFrame - 1 - std::min(kPacedFrames, (timedFrame - 1) / 2)), last_(timedFrame - 1) {}

void FramePace::AtPresent(long presented) {
  // Calls may repeat a count: the start is then sampled again, so its latest sample holds, while
  // done_ keeps the first end.
  if (presented == first_ && first_ < last_) {
    start_ = std::chrono::steady_clock::now();
    cpuStart_ = ProcessCpuSeconds();
  } else if (presented == last_ && first_ < last_ && !done_) {
    end_ = std::chrono::steady_clock::now();
    cpuEnd_ = ProcessCpuSeconds();
    done_ = true;
  }
}

std::string FramePace::Text() const {
  if (!done_) return {};
  const double frames = static_cast<double>(last_ - first_);
  const double wallMs = std::chrono::duration<double, std::milli>(end_ - start_).count() / frames;
  const double cpuMs = (cpuEnd_ - cpuStart_) * 1e3 / frames;
  return Line("Frames %ld to %ld: %.1f ms a frame (%.1f frames a second), %.1f ms of CPU a frame on all threads\n",
              first_, last_, wallMs, 1e3 / wallMs, cpuMs);
}

std::string FrameStatsText(const gpu::FrameTime& frame) {
  std::string text = Line("Frame %u, pass by pass (each pass's device work waited for at its end):\n", frame.frame);
  text += " device ms  (its CPU)  record ms  draws   vertices clears copies  pass\n";
  for (const gpu::PassTime& p : frame.passes)
    text += Line("%10.2f %10.2f %10.2f %6u %10llu %6u %6u  %s\n", p.deviceMs, p.deviceCpuMs, p.recordMs, p.draws,
                 static_cast<unsigned long long>(p.vertices), p.clears, p.copies,
                 p.pass.empty() ? "(outside every pass)" : p.pass.c_str());
  // The empty string padded to 31 spans the four count columns (6+1+10+1+6+1+6), which keeps the
  // name aligned.
  text += Line("%10.2f %10.2f %10.2f %31s  all passes\n", frame.DeviceMs(), frame.DeviceCpuMs(), frame.RecordMs(), "");
  return text;
}
