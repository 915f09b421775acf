/*
 * Runs the game layer that sits on the engine: start-up, entering and leaving a world, the update
 * of a frame and the 2D drawing over the scene. Entering a world walks a fixed table of steps and
 * zeroes m_nFrame; FirstFrames then counts it up and uncovers the world in stages, and Render
 * reads the same counter. Update goes down a ladder of early returns (menu, running action, hero
 * dialog, cursor mode), and only a frame that passes them reaches FirstFrames and the full
 * simulation. Render expects Update to have run earlier in the frame.
 */
#include "engine/main_game.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/music.h"
#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/save_mgr.h"
#include "people/animals.h"
#include "people/dialog.h"
#include "people/game_ai.h"
#include "people/path_mgr.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/machine_slots.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/fireplace.h"
#include "player/items.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/scaffold.h"
#include "render/bezier_camera.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/fx.h"
#include "ui/credits.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/dust.h"
#include "world/greenhouse.h"
#include "world/orchards.h"
#include "world/rain.h"
#include "world/tires.h"
#include "world/wild_plants.h"
#include "world/windmills.h"

namespace {

// The frame limits from here on are values of m_nFrame. FirstFrames raises the counter before
// Update tests it, so the player is first updated there when it reads 16.
constexpr uint32_t kPlayerFromFrame = 16;
constexpr uint32_t kLoadingStepsBelowFrame = 19;
constexpr uint32_t kWorldShownFrame = 21;
constexpr uint32_t kSlotsReadyFromFrame = 23;
// The frame render has its own limit of 39, below which it draws the loading screen. Change the
// two together, or the screen is drawn after it was hidden or goes before the hiding here.
constexpr uint32_t kLoadingHiddenFrame = 39;
constexpr uint32_t kHudFadeHeldBelowFrame = 55;
constexpr float kHudFadeHeld = 1.2f;
constexpr uint32_t kCameraCoordinatesColour = 0xFFFFFF00;
constexpr int32_t kNpcOwnerId = 1000;
const math::Float3 kListenerBelowWorld{0.0f, -100000000.0f, 0.0f};

// One enter step of the game layer and the label it is timed under.
struct EnterStep {
  // Written to the log after the step as "Timeof <label>() == ".
  const char* label;
  // Null for a step that has nothing to run; its time is logged all the same.
  void (*run)();
};

// Run from top to bottom by OnEnterWorld, so the position in the table is the order of entry. The
// lambdas capture nothing, which is what lets them convert to plain function pointers.
const EnterStep kEnterSteps[] = {
    {"ItemMgr.OnEnterWorld", nullptr},
    {"Scaffold.OnEnterWorld", [] { Scaffold.OnEnterWorld(); }},
    {"Greenhouse.OnEnterWorld", [] { Greenhouse.OnEnterWorld(); }},
    {"BuildingMgr.OnEnterWorld", [] { BuildingMgr.OnEnterWorld(); }},
    {"Materials.OnEnterWorld", [] { Materials.OnEnterWorld(); }},
    {"Trees.OnEnterWorld", [] { Trees.OnEnterWorld(); }},
    {"Credits.OnEnterWorld", [] { Credits.OnEnterWorld(); }},
    {"Tires.OnEnterWorld", [] { Tires.OnEnterWorld(); }},
    {"PathMgr.OnEnterWorld", [] { PathMgr.OnEnterWorld(); }},
    {"Dialog.OnEnterWorld", [] { Dialog.OnEnterWorld(); }},
    {"Windmill.OnEnterWorld", nullptr},
    {"Animals.OnEnterWorld", [] { Animals.OnEnterWorld(); }},
    {"QuestSystem.OnEnterWorld", [] { QuestSystem.OnEnterWorld(); }},
    {"Music.OnEnterWorld", [] { Music.OnEnterWorld(); }},
    {"FX.OnEnterWorld", [] { FX.OnEnterWorld(); }},
    {"GameAI.OnEnterWorld", [] { GameAI.OnEnterWorld(); }},
    {"PMgr.OnEnterWorld", [] { PMgr.OnEnterWorld(); }},
    {"Player.OnEnterWorld", [] { Player.OnEnterWorld(); }},
    {"Panel.OnEnterWorld",
     [] {
       // Both counters are zeroed before the panel enters, so the panel and the steps below it
       // already see frame 0.
       MainGame.m_nFrame = 0;
       SaveMgr.m_nFramesSinceLoad = 0;
       Panel.OnEnterWorld();
     }},
    {"Menu.OnEnterWorld", [] { Menu.OnEnterWorld(); }},
    {"SaveMgr.OnEnterWorld",
     [] {
       Console.RenderLoadingScreen(true);
       SaveMgr.OnEnterWorld();
     }},
    {"CacheFiles",
     [] {
       Console.RenderLoadingScreen(false);
       // Set after the SaveMgr step has run, so nothing that step puts into g_PlayerData can
       // overwrite it.
       if (SaveMgr.m_bFromSave) g_PlayerData.worldResumed = 1;
     }},
    {"Dust.OnEnterWorld", [] { Dust.OnEnterWorld(); }},
    {"TrafficAI.OnEnterWorld",
     [] {
       // With the block lifted CMainGame::Render draws again, and a camera move left from before
       // does not carry on in the new world.
       MainGame.m_bRenderBlocked = false;
       MainGame.m_bCameraMove = false;
     }},
    {"WildAnimals.OnEnterWorld", [] { WildAnimals.OnEnterWorld(); }},
    // The wild plants' step is logged under the wild animals' label.
    {"WildAnimals.OnEnterWorld", [] { WildPlants.OnEnterWorld(); }},
};

// The effects, the rain and the dust go on while the world stands still.
void UpdateEffects() {
  // The cursor mode branch of Update does not come through here: it updates the rain and the dust
  // itself and leaves FX standing.
  FX.Update();
  Opady.Update();
  Dust.Update();
}

// Runs the action of every object named so, in mode 0.
void RunNamedAction(const char* name) {
  // A name that is not found is passed over, so a world need not have such an object.
  if (HOBJECT object = Engine.FindObject(name)) EngineObject.RunAction(object, 0);
}

}  // namespace

// The default key bindings go in before the saved ones are loaded over them. World rendering is
// switched off here and comes on in FirstFrames; until then RunFrame draws only while the menu is
// active.
void CMainGame::Init() {
  Scaffold.ReadDefs();
  CommandMgr.SetDefaultBindings();
  CommandMgr.LoadKeySettings();
  Windmills.ReadScript();
  m_bInitialised = true;
  m_nFrame = 0;
  ReadAIScripts();
  PMgr.ReadActorScripts();
  SoundMgr.SetListenerPosition(kListenerBelowWorld);
  Engine.m_bRenderWorld = false;
  ResetMusicState();
  // With the start menu no world is queued and the volumes below are not set here. Without it the
  // world named in the settings is queued, and RunFrame starts it at the end of a frame.
  if (g_Settings.StartMenu) {
    Menu.On(0);
    return;
  }
  SoundMgr.Music_SetVolume(g_KeySettings.MusicVolume);
  SoundMgr.SetMasterVolume(g_KeySettings.SoundVolume);
  Engine.SetWorldToStart(g_Settings.runworld);
}

// Clearing m_bInitialised first makes later calls of Update and Render return at once, before they
// could use the character and AI data freed here.
void CMainGame::Exit() {
  m_bInitialised = false;
  PMgr.FreeCharacterDscs();
  FreeAIVariables();
  Engine.m_bRenderWorld = false;
  m_FadeRect.Release();
}

void CMainGame::PreLoadWorld() {
  m_nFrame = 0;
  // A world that fails to load after the change was queued must not leave
  // the screen black for good.
  m_bWorldChangePending = false;
  SelectAILevel();
  Player.m_Inventory.Reset(kNpcOwnerId, "NPC");
  Player.SetHandMode(-1);
}

void CMainGame::OnEnterWorld() {
  Console.Print("  MainGame OnEnterWorld");
  m_bWorldChangePending = false;
  for (const EnterStep& step : kEnterSteps) {
    if (step.run) step.run();
    // Also reached for null steps. The temporary string lives until the end of the full statement,
    // so the pointer from c_str() holds for the call.
    Debug.LogTimeMeasure((std::string("    Timeof ") + step.label + "() == ").c_str());
  }
  Console.Print("  MainGame OnEnterWorld exit");
}

// Takes the world's state down system by system, in an order of its own and not the reverse of
// kEnterSteps. A system added to that table with state tied to the world needs its call here too.
void CMainGame::OnLeaveWorld() {
  m_bCameraMove = false;
  ItemMgr.Reset();
  Fireplace.OnLeaveWorld();
  Scaffold.OnLeaveWorld();
  WildPlants.OnLeaveWorld();
  WildAnimals.OnLeaveWorld();
  Greenhouse.OnLeaveWorld();
  PathMgr.OnLeaveWorld();
  Trees.OnLeaveWorld();
  Dialog.OnLeaveWorld();
  MachineSlots.OnLeaveWorld();
  Animals.OnLeaveWorld();
  Tires.OnLeaveWorld();
  QuestSystem.OnLeaveWorld();
  Windmills.RemoveAll();
  m_bWorldChangePending = false;
  StopMusic();
  Dust.OnLeaveWorld();
  SaveMgr.OnLeaveWorld();
  if (BezierCamera.bActive) StopBezierCamera();
  ResetAIVariables();
  Menu.OnLeaveWorld();
  PMgr.OnLeaveWorld();
  Opady.Release();
  Player.OnLeaveWorld();
  ReleasePanel();
  FX.OnLeaveWorld();
  Materials.OnLeaveWorld();
  BuildingMgr.OnLeaveWorld();
  m_bRenderBlocked = false;
  // The next world then goes through the stages of FirstFrames from the start.
  m_nFrame = 0;
}

// The early returns come before FirstFrames, so under the menu, an action, a hero dialog or the
// cursor mode m_nFrame stands still and the uncovering of a new world resumes where it stopped.
void CMainGame::Update() {
  if (!m_bInitialised || !g_Settings.UpdateMainGame) return;
  Trace("CMainGame::Update");
  m_dFrameTime = Engine.m_fFrameTime;
  ++SaveMgr.m_nFramesSinceLoad;
  ++m_nFramesSinceCameraRelease;
  // Finds the frame in which a driven camera is let go. If it is driven in frames 1 to 3 and free
  // in frame 4, the counter reads 0 in frame 4 and 1 in frame 5. It also goes on counting while
  // the camera is driven.
  const bool driven = Engine.m_bCameraTiedToObject || m_bCameraMove;
  if (!driven && m_bCameraDriven) m_nFramesSinceCameraRelease = 0;
  m_bCameraDriven = driven;

  Menu.Update();
  // The request is dropped before the load is tried, so a refused load is not repeated every
  // frame.
  if (SaveMgr.m_bLoadRequested) {
    SaveMgr.m_bLoadRequested = false;
    // A refused load outside a world would leave an empty screen with no
    // way back: the main page opens again.
    if (!SaveMgr.LoadSave() && !Engine.m_bWorldLoaded) Menu.On(0);
  }
  Scaffold.Update();
  Fireplace.Update();
  if (Menu.m_bActive) {
    UpdateEffects();
    UpdatePanel();
    Trace("exiting CMainGame::Update sub 10");
    return;
  }
  // Cursor mode and building reset requests are dropped while an action runs; otherwise the cursor
  // branch below would take over once it ends.
  if (Action.m_bActionRunning) {
    UpdateEffects();
    UpdatePanel();
    Player.m_bResetBuildingRequest = false;
    Player.m_bCursorMode = false;
    return;
  }
  if (Dialog.IsHeroDialogActive()) {
    PMgr.Update();
    UpdateEffects();
    Dialog.Update();
    UpdatePanel();
    Player.m_bResetBuildingRequest = false;
    Player.m_bCursorMode = false;
    Trace("exiting CMainGame::Update sub 12");
    return;
  }
  // The cursor mode (and the building reset it asks for): the world stands
  // still while the player's frame runs the tab panel.
  if (Player.m_bResetBuildingRequest || Player.m_bCursorMode) {
    Opady.Update();
    Dust.Update();
    Player.Update();
    return;
  }

  // Must come before the test for a loaded world: without a world the counter still has to reach
  // 21, where the menu is opened.
  FirstFrames();
  if (!Engine.m_bWorldLoaded) {
    Trace("exiting CMainGame::Update sub 30");
    return;
  }

  Trace("CMainGame::Update 10");
  PathMgr.Update();
  BuildingMgr.Update();
  Greenhouse.Update();
  Trace("CMainGame::Update 20");
  Tires.Update();
  // Cleared ahead of the dialog, quest and player updates, so a hint set by one of them in this
  // frame is still there for UpdatePanel.
  ClearPanelHints();
  Dialog.Update();
  UpdateMusic();
  Trace("CMainGame::Update 30");
  Windmills.Update();
  Animals.Update();
  Trace("CMainGame::Update 40");
  MachineSlots.UpdateMachineSlotSounds();
  WildAnimals.Update();
  WildPlants.Update();

  Trace("CMainGame::Update 50");
  if (g_bWorldEntered) {
    Trace("CMainGame::Update 501");
    QuestSystem.Update();
    Trace("CMainGame::Update 502");
    Camera.UpdateProjection();
    if (m_nFrame >= kPlayerFromFrame) {
      Trace("CMainGame::Update 5021");
      Player.Update();
      Trace("CMainGame::Update 5022");
      // Follows the player's update, so the camera move has the last word over what that update
      // did to the camera.
      if (m_bCameraMove) UpdateCameraMove();
    }
    UpdateAIFrameValues();
    Trace("CMainGame::Update 503");
    FX.Update();
    Trace("CMainGame::Update 5031");
    PMgr.Update();
    Trace("CMainGame::Update 504");
    Trace("CMainGame::Update 505");
    Opady.Update();
    Trace("CMainGame::Update 506");
    SaveMgr.Update();
    Trace("CMainGame::Update 507");
    Dust.Update();
    Trace("CMainGame::Update 508");
    // Counts scaled time, and only in frames that get this far: a frame of 0.02 s adds 2 s in fast
    // forward at a GlobalTimeSpeed of 1, and a frame under the menu adds nothing.
    g_PlayerData.worldSeconds += static_cast<float>(m_dFrameTime);
  }
  Trace("CMainGame::Update 60");
  UpdatePanel();
  Trace("CMainGame::Update 70");
  SoundMgr.Update();
  Trace("exiting CMainGame::Update");
}

// The counter moves by one per call, so the stages tested with == run once per world. A change
// that skipped 21 or 39 would lose that stage for good.
void CMainGame::FirstFrames() {
  ++m_nFrame;
  if (m_nFrame == kLoadingHiddenFrame) {
    Console.HideLoadingBackground();
    Console.HideLoadingScreen();
    if (SoundMgr.Music_IsPlaying()) {
      SoundMgr.Music_Stop();
      SoundMgr.Music_Release();
    }
  }
  // Written afresh up to frame 54, so a change made to it in between does not last; from 55 on it
  // is left alone.
  if (m_nFrame < kHudFadeHeldBelowFrame) Panel.m_fLoadingFade = kHudFadeHeld;
  if (m_nFrame == kWorldShownFrame) {
    GameAI.m_bLevelStart = true;
    if (Engine.m_bWorldLoaded) RunNamedAction("level_start");
    Opady.Init();
    EngineObject.m_bRefreshVisibility = true;
    Engine.m_bRenderWorld = true;
    if (!Engine.m_bWorldLoaded) Menu.On(0);
  }
  if (m_nFrame >= kSlotsReadyFromFrame) MachineSlots.m_bReady = true;
}

void CMainGame::Render() {
  if (!m_bInitialised || !g_Settings.DrawMainGame || m_bRenderBlocked) return;
  // While a world change is pending only the fade is drawn, without the HUD, the dialog or the
  // panel.
  if (m_bWorldChangePending) {
    if (!m_FadeRect.IsInit())
      m_FadeRect.Init(0.0f, 0.0f, "system_white.tga", static_cast<float>(g_D3DMain.ScreenWidth),
                      static_cast<float>(g_D3DMain.ScreenHeight));
    // Only the alpha byte is filled, the colour bytes stay zero: 0.5 gives 127, so 0x7F000000.
    // m_fFade must stay within 0 and 1, since 256 and above would spill out of the byte and come
    // out nearly clear.
    m_FadeRect.SetColor(static_cast<uint32_t>(m_fFade * 255.0f) << 24);
    m_FadeRect.Render(true);
    return;
  }
  if (m_nFrame < kLoadingStepsBelowFrame) Console.AddLoadingProgress(1);
  // Update has run "level_start" earlier in this frame, so these objects still exist for it. The
  // loop ends only because a deleted object is no longer found.
  if (m_nFrame == kWorldShownFrame)
    while (HOBJECT object = Engine.FindObject("self_delete")) Engine.DeleteObject(object);
  Scaffold.Render(g_D3DMain.g_pImmediateContext);
  MachineSlots.DrawMachineSlotBars();
  WildPlants.Render();
  PMgr.RenderDebug();
  Player.Render();
  Dialog.Render();
  RenderPanel();
  DrawDeveloperOverlays();
}

void CMainGame::DrawDeveloperOverlays() {
  if (g_Settings.DrawCameraCoordinates) {
    char text[400];
    // snprintf cuts a long world name to the buffer and still ends the text with a zero.
    std::snprintf(text, sizeof text, "Camera at (%.0f, %.0f, %.0f), world %s", Camera.m_vPosition.x,
                  Camera.m_vPosition.y, Camera.m_vPosition.z, Engine.m_szCurrentWorld);
    Font.DrawText(text, kCameraCoordinatesColour, 16, 0, false, false, 12 * g_D3DMain.ScaleX, 726 * g_D3DMain.ScaleY);
  }
  if (g_Settings.PrintPolygonCount) Debug.DrawRenderStats();
  if (g_Settings.DebugPerformance) Debug.DrawPerformance();
  if (g_Settings.SystemDebug) Debug.DrawValueTable();
  if (g_Settings.DebugLights) Debug.DrawLightLabels();
}
