/*
 * Starts Xvfb as a child process, learns its display number through a pipe and names it in DISPLAY
 * until the destructor stops the child.
 */
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/os/env.h"

namespace testing_support {

XServer::XServer() {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Xvfb writes the display number it took to descriptor 3.
    dup2(pipe[1], 3);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr);
    // Reached only when execlp fails; _exit leaves out the exit handlers and buffered output the
    // child inherited from the test.
    _exit(127);
  }
  // With the parent's write end closed, a child that dies ends the pipe, and the loop below stops
  // at once instead of waiting out its 10 s.
  close(pipe[1]);
  std::string number;
  pollfd wait{pipe[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, 10000) == 1 && read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipe[0]);
  // Started() stays false without a number, but pid_ is kept, so the destructor still stops and
  // reaps the child.
  if (number.empty()) return;
  display_ = ":" + number;
  os::SetEnv("DISPLAY", display_);
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  os::UnsetEnv("DISPLAY");
}

std::string MissingPrograms(std::initializer_list<const char*> names) {
  const std::string path = os::GetEnv("PATH").value_or("");
  std::string missing;
  for (const char* name : names) {
    bool found = false;
    for (size_t begin = 0; !found && begin <= path.size();) {
      // The last entry has no colon, so its end is the path's length: "/bin:/usr/bin" gives ends 4
      // and 13, then begin 14 ends the loop. An empty entry means the current folder.
      const size_t end = std::min(path.find(':', begin), path.size());
      const std::string folder = end > begin ? path.substr(begin, end - begin) : ".";
      found = ::access((folder + "/" + name).c_str(), X_OK) == 0;
      begin = end + 1;
    }
    if (!found) missing += std::string(name) + " ";
  }
  return missing;
}

int RunOnDisplay(const std::string& command) {
  const int status = std::system(command.c_str());
  // A command ended by a signal, or one that system() could not start, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
