#pragma once
// A hidden window for the input tests, and the messages posted to it.
#include <vector>

#include "platform/os/window.h"

namespace input_testing {

class InputWindow {
 public:
  InputWindow();
  ~InputWindow();
  os::WindowHandle handle() const { return window_; }
  // Takes every message posted since the last call, oldest first.
  std::vector<os::Message> TakeMessages();

 private:
  os::WindowHandle window_ = nullptr;
};

}  // namespace input_testing
