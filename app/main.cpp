// The program: options, the game folder and the per-user folder, then the
// engine's own entry.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_stats.h"
#include "app/options.h"
#include "app/screenshot.h"
#include "engine/frame/winmain.h"
#include "platform/gpu/display.h"
#include "platform/gpu/mode.h"
#include "platform/gpu/record.h"
#include "platform/input/desktop.h"
#include "platform/input/event_script.h"
#include "platform/os/clock.h"
#include "platform/os/desktop.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "platform/os/window.h"
#include "platform/sound/desktop.h"
#include "platform/sound/output.h"

namespace {

namespace fs = std::filesystem;

constexpr long kTimedFrame = 300;  // --frame-stats without --frames

// APPDATA from --appdata, else (when unset) from XDG_DATA_HOME or
// ~/.local/share; the engine reads APPDATA itself.
bool SetUpUserFolder(const std::string& option, std::string& error) {
  std::string folder = option;
  if (folder.empty()) {
    if (os::GetEnv("APPDATA")) return true;
    if (auto xdg = os::GetEnv("XDG_DATA_HOME"); xdg && !xdg->empty())
      folder = *xdg;
    else if (auto home = os::GetEnv("HOME"))
      folder = *home + "/.local/share";
    else
      return true;  // the engine then runs without a per-user folder
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path absolute = fs::absolute(folder, ec);
  if (ec || !fs::is_directory(absolute)) {
    error = "cannot use \"" + folder + "\" as the per-user folder";
    return false;
  }
  os::SetEnv("APPDATA", absolute.lexically_normal().string());
  return true;
}

// The display's window, input devices and speakers when --window asks for
// them, or by default where a display is named; headless otherwise.
bool UseDesktop(const AppOptions& options, std::string& error) {
  auto named = [](const char* variable) {
    const auto value = os::GetEnv(variable);
    return value && !value->empty();
  };
  if (options.headless || (!options.window && !named("DISPLAY") && !named("WAYLAND_DISPLAY"))) return true;
  std::string why;
  if (!os::OpenDesktop(why)) {
    if (options.window) {
      error = "no display for a window: " + why;
      return false;
    }
    std::fprintf(stderr, "tillholm: running headless: %s\n", why.c_str());
    return true;
  }
  if (!input::UseDesktopDevices(why)) std::fprintf(stderr, "tillholm: no game controllers: %s\n", why.c_str());
  gpu::ConfigurePlatform(gpu::DesktopPlatform());
  if (!sound::UseDesktopAudio(why)) std::fprintf(stderr, "tillholm: no sound device: %s\n", why.c_str());
  return true;
}

void ReleaseDesktop() {
  sound::ReleaseDesktopAudio();
  input::ReleaseDesktopDevices();
  os::CloseDesktop();
}

}  // namespace

int main(int argc, char** argv) {
  AppOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tillholm: %s\n%s", error.c_str(), UsageText());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (options.gpuDevice) {
    gpu::ExecuteDevice device;
    std::string why;
    if (!gpu::FindExecuteDevice(device, why)) {
      std::printf("none: %s\n", why.c_str());
      return 0;
    }
    std::printf("%s (%s)\n", device.name.c_str(), device.cpu ? "cpu" : "gpu");
    return 0;
  }
  if (!SetUpUserFolder(options.appdata, error)) {
    std::fprintf(stderr, "tillholm: %s\n", error.c_str());
    return 2;
  }
  if (!UseDesktop(options, error)) {
    std::fprintf(stderr, "tillholm: %s\n", error.c_str());
    return 1;
  }
  if (options.fixedStep) os::UseVirtualClock(true);
  // The input script is read (relative to where the program was started)
  // once the clock is chosen, so its times count from here.
  input::EventScript script;
  if (!options.input.empty()) {
    std::vector<std::string> errors;
    if (!script.Load(options.input, errors)) {
      for (const auto& e : errors) std::fprintf(stderr, "tillholm: %s\n", e.c_str());
      if (errors.empty()) std::fprintf(stderr, "tillholm: cannot read the input file \"%s\"\n", options.input.c_str());
      return 2;
    }
  }
  // The GPU draws for real where a Vulkan device allows it.
  if (const std::string why = gpu::RequestMode(options.recordOnly ? gpu::Mode::RecordOnly : gpu::Mode::Execute);
      !why.empty())
    std::fprintf(stderr, "tillholm: drawing nothing (record-only): %s\n", why.c_str());
  // The screenshot's path, like the input's, is taken from where the program was started.
  std::string screenshot;
  if (!options.screenshot.empty()) screenshot = fs::absolute(options.screenshot).lexically_normal().string();
  // The mix of the run goes to the file; a relative name counts from where
  // the program was started.
  std::unique_ptr<sound::WaveFileOutput> audio;
  const std::string audioPath = options.audioOut.empty() ? "" : fs::absolute(options.audioOut).string();
  if (!audioPath.empty()) {
    audio = sound::WaveFileOutput::Create(audioPath);
    if (!audio) {
      std::fprintf(stderr, "tillholm: cannot write the audio file \"%s\"\n", audioPath.c_str());
      return 2;
    }
    sound::SetOutput(audio.get());
  }
  std::string game = options.game.empty() ? TILLHOLM_DEFAULT_GAME : options.game;
  if (!os::SetCurrentDirectory(game)) {
    std::fprintf(stderr, "tillholm: cannot enter the game folder \"%s\"\n", game.c_str());
    return 2;
  }
  os::SetProgramFolder(os::GetCurrentDirectory());
  // The pipelines of this run are built at the start of the next one.
  gpu::KeepPipelineList(os::GetCurrentDirectory() + "/!gpu_pipelines.txt");

  bool screenshotTaken = false, closing = false;
  // The frame --frame-stats times: the one before the last of the run, whose
  // timing is asked for in the hook before the frame ahead of it.
  const long timedFrame = (options.frames > 0 ? options.frames : kTimedFrame) - 1;
  FramePace pace(timedFrame);
  os::SetIdleHook([&options, &script, &screenshot, &screenshotTaken, &closing, timedFrame, &pace] {
    if (options.fixedStep) os::AdvanceVirtualClock(1.0 / 60.0);
    script.DeliverDueEvents(os::FindWindow("Tillholm", "Tillholm"));
    // Frame N is the N-th picture presented (the loading screen's count
    // too), for the screenshot, the timed frame and the end of the run
    // alike: counting the loop's turns for one of them ended runs before
    // their screenshot, as the world is not drawn on the turns right after
    // its entry. The hook runs between frames.
    const long presented = gpu::GetRecord().presents;
    if (options.frameStats) pace.AtPresent(presented);
    if (options.frameStats && presented + 1 == timedFrame) gpu::TimeNextFrame();
    if (!screenshot.empty() && !screenshotTaken && presented >= options.screenshotFrame) {
      std::vector<uint8_t> rgba;
      uint32_t width = 0, height = 0;
      std::string why = "no frame was presented";
      screenshotTaken = gpu::ReadPresentedFrame(rgba, width, height) && WritePng(screenshot, rgba, width, height, why);
      if (screenshotTaken) {
        std::printf("Frame %ld: %s\n", options.screenshotFrame, screenshot.c_str());
        std::fflush(stdout);  // said while the run goes on, for whoever watches it
      }
      else std::fprintf(stderr, "tillholm: no screenshot: %s\n", why.c_str());
      if (!screenshotTaken) screenshot.clear();  // said once
    }
    if (options.frames > 0 && presented >= options.frames && !closing) {
      os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
      closing = true;
    }
  });

  const int status = WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL);
  if (options.frameStats) {
    gpu::FrameTime timed;
    std::fputs(pace.Text().c_str(), stdout);
    if (gpu::LastFrameTime(timed)) std::fputs(FrameStatsText(timed).c_str(), stdout);
    else std::fprintf(stderr, "tillholm: no frame was timed (record-only, or the run ended before frame %ld)\n", timedFrame);
  }
  // The speakers' thread lets go of the output before it is closed.
  ReleaseDesktop();
  if (audio) {
    sound::FlushDevices();
    sound::SetOutput(nullptr);
    if (!audio->Close()) std::fprintf(stderr, "tillholm: the audio file \"%s\" was not written whole\n", audioPath.c_str());
  }
  if (status == 0 && !options.screenshot.empty() && !screenshotTaken) {
    if (!screenshot.empty())
      std::fprintf(stderr, "tillholm: no screenshot: the run ended before frame %ld\n", options.screenshotFrame);
    return 1;
  }
  return status;
}
