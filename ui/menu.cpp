#include "ui/menu.h"

EMenu Menu;

void EMenu::On(int page) {
  m_bMenuActive = true;
  m_nPage = page;
}

void EMenu::Off() { m_bMenuActive = false; }

void EMenu::OnKey(uint32_t) {}

void EMenu::Update() {}
void EMenu::LoadTexts() {}
void EMenu::ReleaseScreenGrab() { m_ScreenGrab = ScreenGrab{}; }
