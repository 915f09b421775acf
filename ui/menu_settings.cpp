// The settings pages: options, detail settings and controls.
#include "ui/menu.h"

void EMenu::SetupSettingsPage(MenuPage) {}
void EMenu::ClickSettingsPage(MenuPage, int) {}
void EMenu::UpdateOptionsSliders() {}
void EMenu::DrawControlsPage() {}
