#pragma once
// Where the time of one executed frame goes, pass by pass. A timed frame is
// carried out pass by pass: at each change of the innermost open event
// (DeviceContext::BeginEvent) the device's work so far is submitted and
// waited for, so each pass's device time is its own, without the overlap
// of the frames in flight; the picture is the same. Execute mode only.
#include <cstdint>
#include <string>
#include <vector>

namespace gpu {

struct PassTime {
  std::string pass;          // the innermost open event; empty outside every event
  uint32_t draws = 0, clears = 0, copies = 0;  // carried out in it
  uint64_t vertices = 0;     // of its draws, every instance's (indices for indexed draws)
  double deviceMs = 0;       // the device's work for it, waited for at its end
  double deviceCpuMs = 0;    // the process's CPU time in that wait: a CPU device's work on all its threads
  double recordMs = 0;       // the caller's and the layer's own time in it
};

struct FrameTime {
  uint32_t frame = 0;            // the present that ended it (GetRecord().presents)
  std::vector<PassTime> passes;  // in the order they first ran; a pass met again adds to its entry
  double DeviceMs() const;
  double DeviceCpuMs() const;
  double RecordMs() const;
};

// Times the frame that begins at the next present. Nothing in record-only mode.
void TimeNextFrame();
// The last frame timed; false when none has been.
bool LastFrameTime(FrameTime& out);

}  // namespace gpu
