#pragma once
// A forked child process that signals once it is ready and then waits until
// the parent releases it, for tests of what one process sees of another.
#include <functional>

namespace testing_support {

class ChildProcess {
 public:
  // Runs `body` in a child; the body calls `ready()` when the parent may
  // look, and `ready()` returns when the parent calls Release().
  explicit ChildProcess(std::function<void(const std::function<void()>& ready)> body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the child called ready(); false when it ended first.
  bool WaitUntilReady();
  // Lets the child go on and waits for it to end; true when it exited with 0.
  bool Release();

 private:
  int pid_ = -1;
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
};

}  // namespace testing_support
