// The main of every test binary. Each test runs in a process of its own; the
// lock files that make windows visible to other processes go to a folder of
// this process, so tests running side by side never see each other's windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The leak checker leaves out the libraries' own leaks (tests/lsan.supp).
// Said here, as the discovered tests' environment keeps one variable only.
extern "C" const char* __lsan_default_options() { return "suppressions=" TILLHOLM_LSAN_SUPPRESSIONS; }

int main(int argc, char** argv) {
  // The tests' temporary folders (and what a test that crashed left) go
  // under the build folder, never into the system's.
  std::error_code made;
  std::filesystem::create_directories(TILLHOLM_TEST_TEMP, made);
  ::setenv("TMPDIR", TILLHOLM_TEST_TEMP, 1);
  // Even where the shell names a lock folder (the worktree's, for its own
  // runs of the program): tests side by side that share it would each end
  // the other's program as "already running".
  const std::string lockDir =
      (std::filesystem::temp_directory_path() / ("tillholm-locks-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(lockDir);
  ::setenv("TILLHOLM_LOCK_DIR", lockDir.c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(lockDir, ec);
  return rc;
}
