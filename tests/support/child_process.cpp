/*
 * Forks a child and ties it to the parent by two pipes: one byte on ready_ reports the child, one
 * byte on release_ lets it go on.
 */
#include "tests/support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

ChildProcess::ChildProcess(std::function<void(const std::function<void()>& ready)> body) {
  if (pipe(ready_) != 0 || pipe(release_) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(ready_[0]);
    close(release_[1]);
    body([this] {
      char c = 1;
      (void)!write(ready_[1], &c, 1);
      (void)!read(release_[0], &c, 1);
    });
    // Ends the child without running the exit handlers it inherited from the parent.
    _exit(0);
  }
  // With this end left open, a child that died early would leave WaitUntilReady blocked instead of
  // giving it end of file.
  close(ready_[1]);
  close(release_[0]);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Release();
  close(ready_[0]);
  close(release_[1]);
}

bool ChildProcess::WaitUntilReady() {
  char c;
  return read(ready_[0], &c, 1) == 1;
}

bool ChildProcess::Release() {
  if (pid_ <= 0) return false;
  char c = 1;
  (void)!write(release_[1], &c, 1);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps the destructor from waiting for the same child twice.
  pid_ = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
