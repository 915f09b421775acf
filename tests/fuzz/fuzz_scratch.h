#pragma once
// Moves a fuzz run into a scratch folder of its own, which becomes the
// program folder too, so the log and any file the code under test writes
// land there.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/os/env.h"
#include "platform/os/files.h"

namespace fuzzing {

inline bool EnterScratchFolder() {
  std::string folder = "/tmp/tillholm-fuzz-XXXXXX";
  if (!::mkdtemp(folder.data())) std::abort();
  os::SetProgramFolder(folder);
  os::SetCurrentDirectory(folder);
  return true;
}

}  // namespace fuzzing
