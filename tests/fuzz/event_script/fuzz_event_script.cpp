// Any text as an input event script: it is read or refused with errors,
// and whatever was read is delivered, without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/input/event_script.h"
#include "platform/os/clock.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  os::UseVirtualClock(true);
  input::EventScript script;
  std::vector<std::string> errors;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (script.Parse(text, "fuzz", errors)) {
    os::AdvanceVirtualClock(1e9);
    script.DeliverDueEvents(nullptr);
  }
  return 0;
}
