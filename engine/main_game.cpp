#include "engine/main_game.h"

#include "engine/engine.h"
#include "engine/settings.h"
#include "ui/menu.h"

CMainGame MainGame;

void CMainGame::Init() {
  if (g_Settings.StartMenu)
    Menu.On(0);
  else
    Engine.SetWorldToStart(g_Settings.runworld);
}

void CMainGame::Update() { Menu.Update(); }

void CMainGame::Exit() {}

void CMainGame::PreLoadWorld() { m_nFrame = 0; }

void CMainGame::OnEnterWorld() {}

void CMainGame::OnLeaveWorld() { m_nFrame = 0; }
