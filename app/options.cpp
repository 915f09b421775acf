/*
 * Turns the command line into an AppOptions and supplies the help text. ParseOptions walks the
 * arguments once from left to right, writing each setting as it is met, and checks combinations
 * only after the loop, so the order of options does not matter. It stops at the first error with a
 * message, leaving the settings already written in place.
 */
#include "app/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The defaults are written out by hand: 60 repeats AppOptions::screenshotFrame and the 100 frames
// repeat the pace's limit in app/frame_stats.cpp, so a change there needs one here.
const char* UsageText() {
  return "usage: tillholm [--game DIR] [--frames N] [--fixed-step] [--input FILE] [--appdata DIR]\n"
         "                [--screenshot FILE [--screenshot-frame N]] [--record-only] [--audio-out FILE]\n"
         "                [--frame-stats] [--window | --headless] [--gpu-device]\n"
         "  --game DIR     the game folder (default: the bundled sample game)\n"
         "  --frames N     quit in order after the N-th frame presented (the loading screen's count too)\n"
         "  --fixed-step   run on a virtual clock that advances 1/60 s per frame\n"
         "  --input FILE   feed timed keyboard, mouse and pad events from FILE\n"
         "  --appdata DIR  the per-user folder (default: APPDATA, else XDG_DATA_HOME or ~/.local/share)\n"
         "  --screenshot FILE     write a PNG of a frame to FILE\n"
         "  --screenshot-frame N  the frame it shows: the N-th presented, counted as --frames counts (default 60)\n"
         "  --record-only  validate and record the GPU calls but draw nothing (also TILLHOLM_GPU=record)\n"
         "  --audio-out FILE  write the sound mix of the whole run to FILE as a WAV file\n"
         "  --frame-stats  at the end, print where the time of one executed frame went, pass by pass\n"
         "                 (the last of --frames N, else frame 300), and the pace of the 100 frames before it\n"
         "  --window       play in a window on the display, with its keyboard, mouse, pads and speakers\n"
         "                 (the default where DISPLAY or WAYLAND_DISPLAY is set)\n"
         "  --headless     no window, devices or speakers, even on a desktop\n"
         "  --gpu-device   print the Vulkan device the program draws on, \"(cpu)\" after a CPU one, and end\n"
         "  --help         this text\n";
}

bool ParseOptions(int argc, const char* const* argv, AppOptions& options, std::string& error) {
  // Kept apart because screenshotFrame starts at 60, so its value cannot tell an explicit 60 from
  // the default.
  bool screenshotFrameGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    screenshotFrameGiven = screenshotFrameGiven || arg == "--screenshot-frame";
    auto value = [&](std::string& out) {
      // An empty argument counts as missing, so an empty string in AppOptions still means that the
      // option was not given.
      if (i + 1 >= argc || argv[i + 1][0] == 0) {
        error = arg + " needs a value";
        return false;
      }
      // Moving i on consumes the value, so the loop does not read it as an option, even when it
      // begins with dashes.
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a bad option later in the line still makes the whole call
      // fail.
      options.help = true;
    } else if (arg == "--fixed-step") {
      options.fixedStep = true;
    } else if (arg == "--game") {
      if (!value(options.game)) return false;
    } else if (arg == "--input") {
      if (!value(options.input)) return false;
    } else if (arg == "--appdata") {
      if (!value(options.appdata)) return false;
    } else if (arg == "--screenshot") {
      if (!value(options.screenshot)) return false;
    } else if (arg == "--record-only") {
      options.recordOnly = true;
    } else if (arg == "--gpu-device") {
      options.gpuDevice = true;
    } else if (arg == "--frame-stats") {
      options.frameStats = true;
    } else if (arg == "--window") {
      options.window = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--audio-out") {
      if (!value(options.audioOut)) return false;
    } else if (arg == "--frames" || arg == "--screenshot-frame") {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      // strtol reports overflow through errno but does not clear it on success, so an older error
      // would otherwise refuse a good number.
      errno = 0;
      long count = std::strtol(n.c_str(), &end, 10);
      // "60x" stops at the x and "abc" at its first letter, so both leave *end nonzero. Zero is
      // refused as well, since frames == 0 stands for a run without a limit.
      if (errno != 0 || *end != 0 || count <= 0) {
        error = arg + " takes a positive whole number, not \"" + n + "\"";
        return false;
      }
      (arg == "--frames" ? options.frames : options.screenshotFrame) = count;
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  if (options.window && options.headless) {
    error = "--window and --headless exclude each other";
    return false;
  }
  // Tested here and not in the loop, so that --screenshot-frame may come before --screenshot.
  if (options.screenshot.empty() && screenshotFrameGiven) {
    error = "--screenshot-frame needs --screenshot";
    return false;
  }
  return true;
}
