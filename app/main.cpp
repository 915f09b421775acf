// The program: options, the game folder and the per-user folder, then the
// engine's own entry.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/options.h"
#include "engine/frame/winmain.h"
#include "platform/input/event_script.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "platform/os/window.h"

namespace {

namespace fs = std::filesystem;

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
  if (!SetUpUserFolder(options.appdata, error)) {
    std::fprintf(stderr, "tillholm: %s\n", error.c_str());
    return 2;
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
  std::string game = options.game.empty() ? TILLHOLM_DEFAULT_GAME : options.game;
  if (!os::SetCurrentDirectory(game)) {
    std::fprintf(stderr, "tillholm: cannot enter the game folder \"%s\"\n", game.c_str());
    return 2;
  }
  os::SetProgramFolder(os::GetCurrentDirectory());

  long frames = 0;
  os::SetIdleHook([&options, &frames, &script] {
    if (options.fixedStep) os::AdvanceVirtualClock(1.0 / 60.0);
    script.DeliverDueEvents(os::FindWindow("Tillholm", "Tillholm"));
    if (options.frames > 0 && ++frames == options.frames)
      os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
  });

  return WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL);
}
