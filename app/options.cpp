#include "app/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* UsageText() {
  return "usage: tillholm [--game DIR] [--frames N] [--fixed-step] [--input FILE] [--appdata DIR]\n"
         "                [--audio-out FILE]\n"
         "  --game DIR     the game folder (default: the bundled sample game)\n"
         "  --frames N     quit in order after N frames\n"
         "  --fixed-step   run on a virtual clock that advances 1/60 s per frame\n"
         "  --input FILE   feed timed keyboard, mouse and pad events from FILE\n"
         "  --appdata DIR  the per-user folder (default: APPDATA, else XDG_DATA_HOME or ~/.local/share)\n"
         "  --audio-out FILE  write the sound mix of the whole run to FILE as a WAV file\n"
         "  --help         this text\n";
}

bool ParseOptions(int argc, const char* const* argv, AppOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc || argv[i + 1][0] == 0) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--fixed-step") {
      options.fixedStep = true;
    } else if (arg == "--game") {
      if (!value(options.game)) return false;
    } else if (arg == "--input") {
      if (!value(options.input)) return false;
    } else if (arg == "--appdata") {
      if (!value(options.appdata)) return false;
    } else if (arg == "--audio-out") {
      if (!value(options.audioOut)) return false;
    } else if (arg == "--frames") {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      errno = 0;
      long frames = std::strtol(n.c_str(), &end, 10);
      if (errno != 0 || *end != 0 || frames <= 0) {
        error = "--frames takes a positive whole number, not \"" + n + "\"";
        return false;
      }
      options.frames = frames;
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  return true;
}
