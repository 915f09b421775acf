// The engine's start-up after the device exists and its release at the
// end, in their fixed orders.
#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/program.h"
#include "engine/core/settings.h"
#include "engine/core/timer.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/mouse.h"
#include "engine/save_mgr.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/font.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "render/post_process.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/skin_mesh.h"
#include "ui/menu.h"
#include "world/grass.h"
#include "world/ground_fx.h"
#include "world/plants.h"

// Always returns true, so the caller learns nothing of a step that failed. The lap numbers do not
// follow the running order (1, 15, 2 and so on); match a logged time to the call just above its
// lap, not to its number.
bool EEngine::Init() {
  m_hWnd = g_hWnd;
  HighResTimer(0);
  HighResTimer(1);
  m_bInitialised = true;
  StepTimer timer;
  SaveMgr.ReadCurrentSlot();
  // D3DMain keeps the device; the buffers are made on it once it hands it out.
  CreateWorldCBs(g_D3DMain.g_pd3dDevice);
  timer.Lap("1 init time == ");
  Renderer.Init();
  timer.Lap("15 init time == ");
  // Both loading screen calls run before Console.Init further down, so they must work without it.
  // A start in the menu passes an empty world name; otherwise the configured world is named.
  if (g_Settings.StartMenu)
    Console.StartLoadingScreen("", "menu_background.DDS");
  else
    Console.StartLoadingScreen(g_Settings.runworld, "level_loading_map1.DDS");
  Console.RenderLoadingScreen(true);
  PlantDsc.Init();
  timer.Lap("2 init time == ");
  PGrsMgr.Init();
  // Only the first of these laps follows any work, that of PGrsMgr.Init; nothing runs between the
  // others.
  for (const char* label : {"3 init time == ", "4 init time == ", "5 init time == ", "6 init time == "})
    timer.Lap(label);
  EnvProbe.Init();
  timer.Lap("7 init time == ");
  CreateEffects();
  timer.Lap("19 init time == ");
  PostProcess.Init("scripts\\ToneMap.txt");
  timer.Lap("8 init time == ");
  // Set before BuildProjection, so that the projection is built with this far distance.
  Camera.m_fFar = 1024.0f;
  Camera.BuildProjection();
  AcceptFrame();
  timer.Lap("9 init time == ");
  m_fFrameTime = 0.0f;
  Mouse.Init(g_hWnd);
  timer.Lap("10 init time == ");
  CommandMgr.CreateKeyboard(g_hWnd);
  // CMainGame::Init loads the key settings again, after it has set the default bindings.
  CommandMgr.LoadKeySettings();
  timer.Lap("11 init time == ");
  Font.Init();
  timer.Lap("12 init time == ");
  timer.Lap("14 init time == ");
  MeshMgr.Init();
  timer.Lap("16 init time == ");
  ReadMeshSockets();
  timer.Lap("17 init time == ");
  Console.Init();
  timer.Lap("18 init time == ");
  timer.Lap("20 init time == ");
  SkinMeshMgr.Init();
  timer.Lap("13 init time == ");
  SoundMgr.Init(g_hWnd);
  timer.Lap("21 init time == ");
  Menu.LoadTexts();
  timer.Lap("22 init time == ");
  timer.Lap("23 init time == ");
  PGroundMgr.Init();
  timer.Lap("24 init time == ");
  return true;
}

// The world is left first, while the managers its leave steps call still exist. Objects go next,
// before the meshes and textures are released.
void EEngine::Release() {
  Menu.ReleaseScreenGrab();
  Menu.ReleaseTextures();  // a menu open at the end holds them
  // The second flag covers an entry whose steps ran although the world does not count as loaded;
  // those steps still have to be undone.
  if (m_bWorldLoaded || m_bEnterStepsRan) LeaveWorld();
  Mouse.Release();
  SkinMeshMgr.Release();
  for (StrObject& o : m_Objects) DeleteObject(&o);
  m_bInitialised = false;
  PostProcess.Release();
  EnvProbe.Release();
  ReleaseEffects();
  MeshMgr.Release();
  Renderer.ReleaseTextures();
  SoundMgr.Release();
  Console.ReleaseScreens();
  Font.Release();
  ReleaseWorldCBs();
}
