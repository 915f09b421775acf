#pragma once
// The console's own screens (EConsole, engine/core/console.h): the
// developer console with its line editor and the message lines, and the
// loading screen drawn and presented from inside the long loading calls.

// Set whenever the loading screen is drawn; cleared at the start of a frame.
extern bool g_bLoadingScreenDrawn;
// Set by the HUD when it draws before any loading screen was drawn.
extern bool g_bLoadingScreenSuppressed;

// The developer flag: the console opens only while it is set. Off at start;
// a console command switches it.
void SetDeveloperConsole(bool on);
bool IsDeveloperConsole();

// The loading bar's fill of its half-width, 0.002..1, after `done` of
// `expected` steps.
float LoadingBarFill(int done, int expected);

// What the loading screen holds, for tests and diagnostics.
struct LoadingScreenState {
  bool shown = false;
  int expected = 0, done = 0;
  int hint = 0;  // 1..33 once one was chosen
};
LoadingScreenState GetLoadingScreenState();
