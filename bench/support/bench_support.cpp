#include "bench/support/bench_support.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/os/env.h"

namespace bench {

namespace {
int g_premiseFailures = 0;
}

ScratchFolder::ScratchFolder(std::string_view tag) {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / ("tillholm-bench-" + std::string(tag) + "-XXXXXX")).string();
  if (error || !::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "bench: cannot make a scratch folder %s\n", pattern.c_str());
    return;
  }
  previous_ = std::filesystem::current_path(error);
  std::filesystem::current_path(pattern, error);
  path_ = pattern;
  // The log files follow: left in the first folder's place they would point
  // at a removed folder, and every line logged would search for it anew.
  previousProgramFolder_ = os::ProgramFolder();
  os::SetProgramFolder(pattern);
  if (error) std::fprintf(stderr, "bench: cannot enter %s: %s\n", pattern.c_str(), error.message().c_str());
}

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

bool CopyCrateMesh(const ScratchFolder& folder) {
  return folder.CopySampleFile("prefabs/farm/crate.x", kCrateMesh) &&
         folder.CopySampleFile("textures/materials/wood01.dds", "wood01.dds") &&
         folder.CopySampleFile("textures/materials/wood01_normal.dds", "wood01_normal.dds") &&
         folder.CopySampleFile("textures/materials/wood01_metal.dds", "wood01_metal.dds");
}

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
  wc.className = name;
  os::RegisterClassEx(wc);
  return os::CreateWindowEx(0, name, name, os::WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace bench
