#pragma once
// How the GPU layer runs. Record-only validates and records every call and
// draws nothing (what unit tests use). Execute also carries every accepted
// call out on a Vulkan 1.3 device (lavapipe headless, or a real GPU), so
// frames are real pictures. The mode is fixed when a device is created.
#include <string>

namespace gpu {

enum class Mode { RecordOnly, Execute };

// Asks for a mode for devices created from now on. TILLHOLM_GPU=record or
// TILLHOLM_GPU=execute in the environment overrides the request. Execute
// needs a Vulkan 1.3 device with the features the layer uses; without one
// the layer stays record-only and the returned text says why (empty when
// the wish is met).
std::string RequestMode(Mode wanted);
// Record-only until a request, or TILLHOLM_GPU=execute without one (so a
// test binary can be run in execute mode as it is).
Mode CurrentMode();

// The Vulkan device execute mode would run on (a real GPU before a CPU
// one): its name, and whether it is a CPU device (lavapipe), where every
// pixel is drawn in software. False, with `why`, when there is none.
struct ExecuteDevice {
  std::string name;
  bool cpu = false;
};
bool FindExecuteDevice(ExecuteDevice& device, std::string& why);

// A pipeline compiles at its first draw (some 15 ms on lavapipe). The
// pipelines execute-mode devices build are listed in this file, and those
// listed there are built as soon as their shaders exist, so a second run
// compiles them at start-up instead. Empty: no list.
void KeepPipelineList(const std::string& path);

// TILLHOLM_GPU_VALIDATE=1 turns on Vulkan's validation layers for execute
// devices; their messages go to stderr and are counted here.
unsigned ValidationMessages();

}  // namespace gpu
