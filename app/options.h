#pragma once
// The program's command-line options.
#include <string>

struct AppOptions {
  std::string game;      // the game folder; empty = the bundled one
  long frames = 0;       // end after this many frames (0 = run until the game quits)
  bool fixedStep = false;  // a virtual clock that advances 1/60 s per frame
  std::string input;     // a file of timed input events
  std::string appdata;   // the per-user data folder
  std::string screenshot;    // a PNG of one frame goes here
  long screenshotFrame = 60; // the frame it shows
  bool recordOnly = false;   // the GPU layer records and draws nothing
  bool frameStats = false;   // print where one executed frame's time goes, pass by pass
  std::string audioOut;  // the sound mix of the run, written as a WAV file
  bool window = false;    // a real window on the display, or fail
  bool headless = false;  // no window, input devices or sound device, even on a desktop
  bool gpuDevice = false;  // print the Vulkan device the program would draw on, and end
  bool help = false;
};

// False with a message on a bad option.
bool ParseOptions(int argc, const char* const* argv, AppOptions& options, std::string& error);
const char* UsageText();
