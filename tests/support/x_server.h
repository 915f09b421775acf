#pragma once
// An X server of the test's own: Xvfb on a display number it picks itself,
// named in DISPLAY for the process while it runs, stopped at the end. Tests
// of the desktop run on it, so they need no desktop of the machine's; where
// the display tools are not installed they skip.
#include <initializer_list>
#include <string>

namespace testing_support {

class XServer {
 public:
  XServer();  // 1280 x 720, 24 bits
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool Started() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;  // ":N"
};

// The programs among `names` that are not on PATH, each followed by a
// space; empty when every one is there.
std::string MissingPrograms(std::initializer_list<const char*> names);

// Runs a shell command (xdotool, xwd) against the server; its exit status.
int RunOnDisplay(const std::string& command);

}  // namespace testing_support
