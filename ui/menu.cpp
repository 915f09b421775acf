#include "ui/menu.h"

#include "engine/mouse.h"
#include "engine/save_mgr.h"

EMenu Menu;

void EMenu::On(int page) {
  // A save made from the menu keeps the mouse as it was in the game.
  SaveMgr.m_MenuMouseState = Mouse.m_State;
  m_bMenuActive = true;
  m_nPage = page;
}

void EMenu::Off() { m_bMenuActive = false; }

void EMenu::OnKey(uint32_t) {}

void EMenu::Update() {}
void EMenu::LoadTexts() {}
void EMenu::ReleaseScreenGrab() { m_ScreenGrab = ScreenGrab{}; }
