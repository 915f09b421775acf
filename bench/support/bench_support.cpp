/*
 * Gives benchmarks temporary folders, runs of the game as a child process, and a count of failed
 * premises. ScratchFolder moves the whole process into its folder and puts the previous state back
 * when destroyed, so nested ones must end in reverse order. SampleGameRuns leaves the current
 * folder alone and passes its paths on the command line instead. Premise feeds the counter that
 * the benchmark main turns into its exit status.
 */
#include "bench/support/bench_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/os/env.h"

namespace bench {

namespace {
int g_premiseFailures = 0;
}

ScratchFolder::ScratchFolder(std::string_view tag) {
  std::error_code error;
  // mkdtemp replaces the six X's in place, so this string is first the template and then the name
  // of the new, unique folder.
  std::string pattern = (std::filesystem::temp_directory_path(error) / ("tillholm-bench-" + std::string(tag) + "-XXXXXX")).string();
  if (error || !::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "bench: cannot make a scratch folder %s\n", pattern.c_str());
    // path_ stays empty, which tells the destructor there is nothing to undo.
    return;
  }
  previous_ = std::filesystem::current_path(error);
  std::filesystem::current_path(pattern, error);
  // Set even when entering the folder failed, so the destructor still removes it.
  path_ = pattern;
  // The log files follow: left in the first folder's place they would point
  // at a removed folder, and every line logged would search for it anew.
  previousProgramFolder_ = os::ProgramFolder();
  os::SetProgramFolder(pattern);
  if (error) std::fprintf(stderr, "bench: cannot enter %s: %s\n", pattern.c_str(), error.message().c_str());
}

// Moves the process and its log files back out before the folder is deleted from under them.
ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code error;
  if (!previous_.empty()) std::filesystem::current_path(previous_, error);
  os::SetProgramFolder(previousProgramFolder_);
  std::filesystem::remove_all(path_, error);
  if (error) std::fprintf(stderr, "bench: cannot remove %s: %s\n", path_.c_str(), error.message().c_str());
}

bool ScratchFolder::Write(std::string_view name, std::string_view bytes) const {
  if (!Ok()) return false;
  const std::filesystem::path file = path_ / name;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return !error && out.good();
}

// An empty `to` keeps the sample's relative path: "scripts/mesh_sockets/tractor.txt" lands under
// the same subfolders here. A file already there is replaced.
bool ScratchFolder::CopySampleFile(std::string_view name, std::string_view to) const {
  if (!Ok()) return false;
  const std::filesystem::path target = path_ / (to.empty() ? name : to);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  std::filesystem::copy_file(std::filesystem::path(TILLHOLM_SAMPLE_GAME) / name, target,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) std::fprintf(stderr, "bench: cannot copy the sample game's %.*s: %s\n", static_cast<int>(name.size()),
                          name.data(), error.message().c_str());
  return !error;
}

// The textures are put at the folder's root, without their sample subfolders. The first failed
// copy ends the chain.
bool CopyCrateMesh(const ScratchFolder& folder) {
  return folder.CopySampleFile("prefabs/farm/crate.x", kCrateMesh) &&
         folder.CopySampleFile("textures/materials/wood01.dds", "wood01.dds") &&
         folder.CopySampleFile("textures/materials/wood01_normal.dds", "wood01_normal.dds") &&
         folder.CopySampleFile("textures/materials/wood01_metal.dds", "wood01_metal.dds");
}

// Works on a full copy of the sample game with its own appdata, so runs share files with each
// other but not with the sample.
SampleGameRuns::SampleGameRuns(std::string_view tag, std::string program) : program_(std::move(program)) {
  std::error_code error;
  std::string pattern =
      (std::filesystem::temp_directory_path(error) / ("tillholm-bench-" + std::string(tag) + "-XXXXXX")).string();
  if (error || !::mkdtemp(pattern.data())) return;
  path_ = pattern;
  std::filesystem::create_directories(path_ / "appdata", error);
  std::filesystem::copy(TILLHOLM_SAMPLE_GAME, path_ / "game", std::filesystem::copy_options::recursive, error);
  // The first run writes the video settings and compiles the shaders.
  ok_ = !error && Go(2).seconds >= 0;
}

SampleGameRuns::~SampleGameRuns() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

// Patches the first video.cfg found under appdata, and returns false when there is none, so a run
// must have written it before.
bool SampleGameRuns::SetVideo(int32_t width, int32_t height, float quality) const {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_ / "appdata", error)) {
    if (entry.path().filename() != "video.cfg") continue;
    // Little-endian as the file: the size after the version, the slider at 66.
    std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
    const int32_t size[2] = {width, height};
    // Width fills bytes 4 to 7 and height bytes 8 to 11; the float below fills 66 to 69.
    file.seekp(4);
    file.write(reinterpret_cast<const char*>(size), sizeof size);
    file.seekp(66);
    file.write(reinterpret_cast<const char*>(&quality), sizeof quality);
    return file.good();
  }
  return false;
}

// Blocks until the program ends. options goes in unquoted so that one string can carry several
// arguments, and each run overwrites out.txt.
SampleGameRuns::Run SampleGameRuns::Go(int frames, const std::string& options) const {
  const std::string out = (path_ / "out.txt").string();
  const std::string command = "TILLHOLM_LOCK_DIR=\"" + path_.string() + "\" \"" + program_ + "\" --headless --game \"" +
                              (path_ / "game").string() + "\" --appdata \"" + (path_ / "appdata").string() +
                              "\" --fixed-step --frames " + std::to_string(frames) + " " + options + " > \"" + out +
                              "\" 2> /dev/null";
  Run run;
  // The system adds up the time of all children waited for so far, so one run's share is a
  // difference: 3.2 s before and 4.0 s after make 0.8 s. It includes the shell that std::system
  // starts.
  const auto childCpu = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  };
  const double cpuBefore = childCpu();
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = childCpu() - cpuBefore;
  std::ifstream in(out);
  run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// On false the caller must return at once: SkipWithError keeps the timed loop from running, but
// not the code around it.
bool Premise(benchmark::State& state, bool holds, const std::string& what) {
  if (holds) return true;
  ++g_premiseFailures;
  std::fprintf(stderr, "bench: PREMISE FAILED: %s\n", what.c_str());
  state.SkipWithError(what.c_str());
  return false;
}

int PremiseFailures() { return g_premiseFailures; }

os::WindowHandle OpenBenchWindow(const char* name, int width, int height) {
  os::WindowClass wc;
  wc.procedure = os::DefWindowProc;
  // The class name must match the one given to CreateWindowEx; name serves as both class and
  // title.
  wc.className = name;
  os::RegisterClassEx(wc);
  return os::CreateWindowEx(0, name, name, os::WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace bench
