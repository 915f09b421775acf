#pragma once
// What the benchmark programs share: a scratch folder that is current and
// the program folder (where the log files go) while it lives and removed
// with everything in it afterwards, files of the sample game copied into
// it, and premise checks. A benchmark whose premise does not hold (the
// objects it times were not made, a lookup it times finds nothing) is not
// timed: the run is marked with the reason, the reason goes to stderr, and
// the program ends with status 1.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/window.h"

namespace bench {

class ScratchFolder {
 public:
  // A new folder under the system's temporary folder, made current.
  explicit ScratchFolder(std::string_view tag);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // False when the folder could not be made (the benchmark must not run).
  bool Ok() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  // Writes a file below the folder (its folders made); `name` uses "/".
  bool Write(std::string_view name, std::string_view bytes) const;
  // Copies a file of the sample game (`name` relative to game/, with "/")
  // to `to` below the folder (the same name when empty).
  bool CopySampleFile(std::string_view name, std::string_view to = {}) const;

 private:
  std::filesystem::path path_, previous_;
  std::string previousProgramFolder_;
};

// The sample game's real crate mesh, placed as "crate.x" with its texture
// "wood01.dds" and the texture's companions beside it.
constexpr const char* kCrateMesh = "crate.x";
bool CopyCrateMesh(const ScratchFolder& folder);

// A borderless window of the size for a device to draw into, its class
// registered under the name.
os::WindowHandle OpenBenchWindow(const char* name, int width, int height);

// The program itself on a scratch copy of the sample game (removed with
// everything in it afterwards), run headless on the fixed step for a number
// of frames, with a lock folder of its own: other runs of the program on
// this machine would make it exit at once.
class SampleGameRuns {
 public:
  SampleGameRuns(std::string_view tag, std::string program);
  ~SampleGameRuns();
  SampleGameRuns(const SampleGameRuns&) = delete;
  SampleGameRuns& operator=(const SampleGameRuns&) = delete;

  bool Ok() const { return ok_; }
  // The video settings a first run wrote: the screen size and the quality
  // slider (0 the Low preset, 1 the High one); false when there are none.
  bool SetVideo(int32_t width, int32_t height, float quality) const;
  struct Run {
    double seconds = -1;     // negative when the run failed
    double cpuSeconds = 0;   // of every thread of the program: steadier than the time on a busy machine
    std::string out;         // what it printed
  };
  Run Go(int frames, const std::string& options = {}) const;

 private:
  std::filesystem::path path_;
  std::string program_;
  bool ok_ = false;
};

// True when the premise holds; otherwise the failure described above, and
// the caller returns at once (the state is not to be used further).
bool Premise(benchmark::State& state, bool holds, const std::string& what);
// Premise failures so far (the shared main's exit status is 1 when any).
int PremiseFailures();

}  // namespace bench
