/*
 * Formats one timed frame as a text table: a heading, a row for each pass and a row of sums, lined
 * up by fixed column widths.
 */
#include "app/frame_stats.h"

#include <cstdio>

namespace {

std::string Line(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

}  // namespace

std::string FrameStatsText(const gpu::FrameTime& frame) {
  std::string text = Line("Frame %u, pass by pass (each pass's device work waited for at its end):\n", frame.frame);
  text += " device ms  (its CPU)  record ms  draws   vertices clears copies  pass\n";
  for (const gpu::PassTime& p : frame.passes)
    text += Line("%10.2f %10.2f %10.2f %6u %10llu %6u %6u  %s\n", p.deviceMs, p.deviceCpuMs, p.recordMs, p.draws,
                 static_cast<unsigned long long>(p.vertices), p.clears, p.copies,
                 p.pass.empty() ? "(outside every pass)" : p.pass.c_str());
  // The empty text padded to 31 spans the draws, vertices, clears and copies columns with their
  // spaces: 6+1+10+1+6+1+6.
  text += Line("%10.2f %10.2f %10.2f %31s  all passes\n", frame.DeviceMs(), frame.DeviceCpuMs(), frame.RecordMs(), "");
  return text;
}
