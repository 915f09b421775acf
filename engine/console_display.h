#pragma once
// The console's own screens: the developer console and the loading screen.

// Set whenever the loading screen is drawn; cleared at the start of a frame.
extern bool g_bLoadingScreenDrawn;
// Set by the HUD when it draws before any loading screen was drawn.
extern bool g_bLoadingScreenSuppressed;
