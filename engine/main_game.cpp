/*
 * Starts the menu or a world, steps the menu and, in a running world, the save manager each frame,
 * and saves and restores the far distance and the camera move. World entry and leave set the frame
 * counter back and pass the event on to the save manager, whose count since the load restarts on
 * entry. Load reads through ReadBlock, which must follow the order Save writes.
 */
#include "engine/main_game.h"

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "engine/settings.h"
#include "player/action.h"
#include "render/camera.h"
#include "ui/menu.h"

CMainGame MainGame;

void CMainGame::Init() {
  if (g_Settings.StartMenu)
    Menu.On(0);
  else
    Engine.SetWorldToStart(g_Settings.runworld);
}

void CMainGame::Update() {
  if (!g_Settings.UpdateMainGame) return;
  // Counted ahead of the test below, so frames spent in the menu or an action count too.
  ++SaveMgr.m_nFramesSinceLoad;
  Menu.Update();
  // The world stands still while the menu is open or an action runs.
  if (Menu.m_bMenuActive || Action.m_bActionRunning || !Engine.m_bWorldLoaded) return;
  if (g_bWorldEntered) SaveMgr.Update();
}

void CMainGame::Exit() {}

void CMainGame::PreLoadWorld() { m_nFrame = 0; }

void CMainGame::OnEnterWorld() {
  m_nFrame = 0;
  SaveMgr.m_nFramesSinceLoad = 0;
  SaveMgr.OnEnterWorld();
}

void CMainGame::OnLeaveWorld() {
  SaveMgr.OnLeaveWorld();
  m_bRenderBlocked = false;
  m_nFrame = 0;
}

void CMainGame::Save(SaveStream* stream) {
  WriteString(stream, m_szMusicName);
  WriteFloat(stream, Camera.m_fFar);
  WriteByte(stream, m_bCameraMove ? 1 : 0);
  if (m_bCameraMove)
    for (const char* name : m_szCameraMove) WriteString(stream, name);
}

void CMainGame::ReadBlock(SaveStream* stream, MainGameBlock* block) {
  *block = MainGameBlock{};
  ReadString(stream, block->szMusicName, sizeof block->szMusicName);
  ReadInt(stream, &block->fFar);
  ReadByte(stream, &block->bCameraMove);
  // The names follow only when the switch is set; otherwise they stay empty from the clearing
  // above.
  if (block->bCameraMove)
    for (char* name : block->szCameraMove) ReadString(stream, name, sizeof block->szCameraMove[0]);
}

void CMainGame::Load(SaveStream* stream) {
  MainGameBlock block;
  ReadBlock(stream, &block);
  m_bRenderBlocked = false;
  Camera.m_fFar = block.fFar;
  Camera.BuildProjection();
  m_bCameraMove = block.bCameraMove != 0;
  for (int i = 0; i < 3; ++i) CopyLeft(m_szCameraMove[i], block.szCameraMove[i], sizeof m_szCameraMove[i] - 1);
}
