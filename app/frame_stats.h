#pragma once
// The --frame-stats table: where the time of one executed frame went, pass
// by pass (platform/gpu/frame_timing.h), one line a pass with its device
// milliseconds (wall and CPU), its recording milliseconds, its draws and
// their vertices, its clears and copies and its name, and the sums last.
#include <string>

#include "platform/gpu/frame_timing.h"

std::string FrameStatsText(const gpu::FrameTime& frame);
