// The loading screen's progress and hiding, as the game frame drives them.
#include "engine/core/console.h"

void EConsole::AddLoadingProgress(int) {}
void EConsole::HideLoadingBackground() {}
void EConsole::HideLoadingScreen() { m_bLoadingScreenShown = false; }
