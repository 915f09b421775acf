// Entering a world and leaving it: every manager's enter and leave step in
// a fixed order, since later steps use what earlier ones made.
#include "engine/frame/world_entry.h"

#include <cstring>
#include <string>
#include <utility>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/frame/update_threads.h"
#include "engine/main_game.h"
#include "engine/profiler.h"
#include "engine/world_mgr.h"
#include "people/bezier_nodes.h"
#include "physics/ph_mirror.h"
#include "physics/ph_panel.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/hero_objects.h"
#include "player/items.h"
#include "player/materials.h"
#include "render/lens_flare.h"
#include "render/mesh_mgr.h"
#include "render/object_mgr.h"
#include "render/post_process.h"
#include "render/renderer.h"
#include "render/skin_mesh.h"
#include "ui/auto_map.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/ground_fx.h"
#include "world/lamps.h"
#include "world/plants.h"
#include "world/poles.h"
#include "world/terrain.h"
#include "world/water.h"

namespace {

constexpr size_t kLongWorldName = 128;

// Empty until SetWorldStepObserver is called, and calling an empty std::function throws, so Step
// tests it first.
std::function<void(const char*)> g_StepObserver;

void Step(const char* name) {
  if (g_StepObserver) g_StepObserver(name);
}

// One step of a list: its name, and what it runs (nothing for the steps
// that only time what came before).
struct WorldStep {
  const char* name;
  // May be null in kEnterSteps only: EEngine::OnEnterWorld tests it, while EEngine::LeaveWorld
  // calls it untested, so a row of kLeaveSteps must have a function.
  void (*run)();
};

// The enter steps; each is followed by its timing label "  Timeof <name>() == ".
const WorldStep kEnterSteps[] = {
    {"MainGame.PreLoadWorld", nullptr},
    {"PlantDsc.OnEnterWorld", [] { PlantDsc.OnEnterWorld(); }},
    {"HeroObjects.CreateObjects", [] { HeroObjects.CreateObjects(); }},
    {"LampMgr.OnEnterWorld", [] { LampMgr.OnEnterWorld(); }},
    {"PostProcess.OnEnterWorld", [] { PostProcess.OnEnterWorld(); }},
    {"PhPanel.OnEnterWorld", [] { PhPanel.OnEnterWorld(); }},
    {"PhMirror.OnEnterWorld", [] { PhMirror.OnEnterWorld(); }},
    {"Physics.OnEnterWorld", [] { Physics.OnEnterWorld(); }},
    {"Water.OnEnterWorld", [] { Water.OnEnterWorld(); }},
    {"ObjectMgr.OnEnterWorld", [] { ObjectMgr.OnEnterWorld(); }},
    {"PoleMgr.OnEnterWorld", [] { PoleMgr.OnEnterWorld(); }},
    {"Camera.OnEnterWorld", nullptr},
    {"Profiler.OnEnterWorld", [] { Profiler.OnEnterWorld(); }},
    {"Terrain.OnEnterWorld", [] { Terrain.OnEnterWorld(); }},
    {"Action.OnEnterWorld", [] { Action.OnEnterWorld(); }},
    {"RecreateTieSocketParams", [] { RecreateTieSocketParams(); }},
    {"PAutoMap.OnEnterWorld", [] { PAutoMap.OnEnterWorld(); }},
    {"Renderer.OnEnterWorld", [] { Renderer.OnEnterWorld(); }},
    {"EngineObject.OnEnterWorld", [] { EngineObject.OnEnterWorld(); }},
    {"Console.OnEnterWorld",
     [] {
       // The observer and the log see these three managers under the one name
       // Console.OnEnterWorld; a slow start of any of them shows up there.
       PGroundMgr.OnEnterWorld();
       FieldMgr.OnEnterWorld();
       PGrsMgr.OnEnterWorld();
     }},
    {"EffectMgr.OnEnterWorld",
     [] {
       // Time and frame count restart at zero for each world; the rows above still see the old
       // values, the rows below the new ones.
       Engine.m_fEngineTime = 0.0f;
       Engine.m_nFrame = 0;
     }},
    {"Env.OnEnterWorld", [] { Env.OnEnterWorld(); }},
    {"MainGame.OnEnterWorld", [] { MainGame.OnEnterWorld(); }},
    {"EnableDirectKeyboard", [] { Engine.EnableDirectKeyboard(); }},
    {"Debug.OnEnterWorld", [] { Debug.OnEnterWorld(); }},
    {"LensFlare.OnEnterWorld", [] { LensFlare.OnEnterWorld(); }},
    {"MTManager.OnEnterWorld", [] { EnableUpdateThreads(); }},
};

// The leave steps: the workers stop before any manager frees what they
// update, and the physics world goes last, after every body.
const WorldStep kLeaveSteps[] = {
    {"LampMgr.OnLeaveWorld", [] { LampMgr.OnLeaveWorld(); }},
    {"CHeroObjects::DeleteObjects", [] { HeroObjects.DeleteObjects(); }},
    {"StopUpdateThreads", [] { StopUpdateThreads(); }},
    {"ELensFlare::OnLeaveWorld", [] { LensFlare.OnLeaveWorld(); }},
    {"EPostProcess::OnLeaveWorld", [] { PostProcess.OnLeaveWorld(); }},
    {"EObjectMgr::OnLeaveWorld", [] { ObjectMgr.OnLeaveWorld(); }},
    {"EPhysicsPanel::OnLeaveWorld", [] { PhPanel.OnLeaveWorld(); }},
    {"EPhysicsMirror::OnLeaveWorld", [] { PhMirror.OnLeaveWorld(); }},
    {"PoleMgr.OnLeaveWorld", [] { PoleMgr.OnLeaveWorld(); }},
    {"EFieldMgr::OnLeaveWorld", [] { FieldMgr.OnLeaveWorld(); }},
    {"EPGrsMgr::OnLeaveWorld", [] { PGrsMgr.OnLeaveWorld(); }},
    {"PGroundMgr.OnLeaveWorld", [] { PGroundMgr.OnLeaveWorld(); }},
    {"DisableDirectKeyboard", [] { Engine.DisableDirectKeyboard(); }},
    {"EEnv::OnLeaveWorld", [] { Env.OnLeaveWorld(); }},
    {"EEngine::SetCameraObject",
     [] {
       // The camera lets go of its object two rows before Engine.DeleteAllObjects, so that it does
       // not keep pointing at a deleted one.
       Engine.SetCameraObject(nullptr, nullptr);
       Engine.SetCameraTied(false);
     }},
    {"CMainGame::OnLeaveWorld", [] { MainGame.OnLeaveWorld(); }},
    {"EEngine::DeleteAllObjects", [] { Engine.DeleteAllObjects(); }},
    {"FreeAllBezierNodes", [] { FreeAllBezierNodes(); }},
    {"CAction::OnLeaveWorld", [] { Action.OnLeaveWorld(); }},
    {"EEngineObject::OnLeaveWorld", [] { EngineObject.OnLeaveWorld(); }},
    {"EConsole::Close",
     [] {
       if (Console.IsOpen()) Console.Close();
     }},
    {"SkinMeshMgr::FreeAll", [] { SkinMeshMgr.FreeAll(); }},
    {"Renderer.OnLeaveWorld",
     [] {
       Renderer.OnLeaveWorld();
       Renderer.ReleaseAllTextures();  // every handle of the world goes with it
     }},
    {"Water.OnLeaveWorld", [] { Water.OnLeaveWorld(); }},
    {"CSoundMgr::ReleaseAllSounds", [] { SoundMgr.ReleaseAllSounds(); }},
    {"CSoundMgr::ClearWaveCache", [] { SoundMgr.ClearWaveCache(); }},
    {"CPautoMap::OnLeaveWorld", [] { PAutoMap.OnLeaveWorld(); }},
    {"Terrain.OnLeaveWorld", [] { Terrain.OnLeaveWorld(); }},
    {"PlantDsc.OnLeaveWorld", [] { PlantDsc.OnLeaveWorld(); }},
    {"EPhysics::OnLeaveWorld", [] { Physics.OnLeaveWorld(); }},
};

// Runs a step of the world entry and logs its label and time when it took
// more than 0.01 s.
template <typename F>
void Timed(const char* label, F&& run) {
  // No measure is started here: ProcessStartWorld must have called Debug.StartTimeMeasure before
  // the first label is logged.
  run();
  Debug.LogTimeMeasure(label);
}

}  // namespace

// The observer stays for all later worlds until it is replaced; a null makes the function empty,
// and Step is silent again.
void SetWorldStepObserver(std::function<void(const char*)> observer) { g_StepObserver = std::move(observer); }

// Runs after the old world is left and before WorldMgr.LoadWorld, so engine time is already marked
// as stopped while the files are read.
void PreEnterWorld() {
  Engine.m_bEngineTimeRunning = false;
  ItemMgr.Load();
  Terrain.ClearName();
  Materials.ReadBuildingScripts();
  Action.PreEnterWorld();
}

// Walks kEnterSteps from top to bottom. A row without a function still reaches the observer and
// still logs its label, so tests see the complete order. The flag is set only after the last row,
// and it is what later tells ProcessStartWorld that there is something to leave.
void EEngine::OnEnterWorld() {
  for (const WorldStep& step : kEnterSteps) {
    Step(step.name);
    if (step.run) step.run();
    std::string label = std::string("  Timeof ") + step.name + "() == ";
    Debug.LogTimeMeasure(label.c_str());
  }
  m_bEnterStepsRan = true;
  Console.Print("  OnEnterWorld exit");
}

// The list is not the enter list reversed: Physics is the eighth row going in and the last one
// going out, so a new manager needs its place chosen in both. Only what no worker updates may be
// freed above the StopUpdateThreads row. m_bWorldLoaded is left for the caller to clear.
void EEngine::LeaveWorld() {
  for (const WorldStep& step : kLeaveSteps) {
    Step(step.name);
    step.run();
  }
  m_bEnterStepsRan = false;
}

// Leaves the old world, prepares the managers, reads the world and its objects, then runs the
// enter steps. A null name returns before anything is touched, so the queue and the running world
// stay; any later failure finds the old world already gone.
bool ProcessStartWorld(const char* name) {
  if (!name) return false;
  Debug.StartTimeMeasure();
  if (g_Settings.Debug) Console.PrintStr2("ProcessStartWorld ", name);
  Engine.m_bRenderWorld = false;
  Engine.m_bLoadingWorld = true;
  // Copied before the queue is cleared on the next line, so the caller may pass m_szWorldToStart
  // itself; name is not read again below. "*menu" and "" both give the empty world, "map2" stays
  // "map2".
  std::string world = name[0] == '*' ? "" : name;
  Engine.m_szWorldToStart[0] = 0;

  // The empty world is never loaded but its enter steps ran, so it is left too.
  if (Engine.m_bWorldLoaded || Engine.m_bEnterStepsRan) Engine.LeaveWorld();
  // Cleared before loading, so that a failed load returns with no world marked as loaded.
  Engine.m_bWorldLoaded = false;

  MeshMgr.DeleteAllMeshes();
  // The leave steps clear this cache too, but they are skipped when there was no world to leave.
  SoundMgr.ClearWaveCache();
  Console.Print("ProcessStartWorld 10");

  // Only a notice: a name of 129 characters is still used. The copy below is cut to its buffer,
  // with one place kept for the closing zero, while the loads further down take the whole name.
  if (world.size() > kLongWorldName) Console.Print("!!! 1");
  CopyLeft(Engine.m_szCurrentWorld, world.c_str(), sizeof Engine.m_szCurrentWorld - 1);
  // The progress count of the loading screen always follows the first map.
  Console.StartLoadingScreen("maps\\map1.map", "level_loading_map1.DDS");
  Console.RenderLoadingScreen(true);

  Timed("Timeof PreEnterWorld == ", PreEnterWorld);
  Console.Print("ProcessStartWorld 20");
  Timed("Timeof SkinMeshMgr.PreLoadWorld() == ", [] { SkinMeshMgr.PreLoadWorld(); });
  Timed("Timeof ObjectMgr.PreLoadWorld() == ", [] { ObjectMgr.PreLoadWorld(); });
  Console.Print("ProcessStartWorld 30");
  Timed("Timeof MainGame.PreLoadWorld() == ", [] { MainGame.PreLoadWorld(); });
  Console.Print("ProcessStartWorld 40");
  Timed("Timeof Physics.PreLoadWorld == ", [] { Physics.PreLoadWorld(); });
  Console.Print("ProcessStartWorld 50");

  // The empty world has no file to read, but everything after this block runs for it as well, the
  // enter steps included.
  if (!world.empty()) {
    bool loaded = WorldMgr.LoadWorld(world.c_str());
    if (!loaded) {
      Console.Print("WorldMgr.LoadWorld returning false");
      // Without the name nobody could tell which file is missing or empty.
      Console.PrintErrorf("FAILED to load the world file %s", world.c_str());
      // Both world flags are down at this point, so the next call goes straight to loading without
      // LeaveWorld. m_szCurrentWorld keeps the name that failed.
      Engine.m_bLoadingWorld = false;
      return false;
    }
  }
  Debug.LogTimeMeasure("Timeof WorldMgr.LoadWorld == ");
  Console.Print("ProcessStartWorld 60");
  Timed("Timeof ObjectMgr.LoadWorld == ", [&] { ObjectMgr.LoadWorld(world.c_str()); });
  Console.Print("ProcessStartWorld 70");
  Debug.LogTimeMeasure("Timeof MeshMgr.AfterLoadWorld(); == ");
  Console.Print("ProcessStartWorld 80");

  // Set before the enter steps, so that they see a loaded world, even for the empty one.
  // m_bRenderWorld stays off, and this function does not turn it on itself.
  Engine.m_bWorldLoaded = true;
  g_bWorldEntered = true;
  Engine.m_bRenderWorld = false;
  Timed("Timeof Engine.OnEnterWorld(); == ", [] { Engine.OnEnterWorld(); });
  Console.Print("ProcessStartWorld 90");
  Timed("Timeof Console.ReprocessAllVariables == ", [] { Console.ReprocessAllVariables(); });
  // The empty world counts as loaded only during its enter steps. From here on m_bEnterStepsRan
  // alone makes the next call leave it.
  if (!Engine.m_szCurrentWorld[0]) Engine.m_bWorldLoaded = false;
  Timed("Timeof BezierPathsMgr.StartMovingObjects == ", StartBezierMovers);

  Console.Print("ProcessStartWorld exit");
  Engine.m_bLoadingWorld = false;
  if (g_Settings.Debug) Console.Print("Properly exiting ProcessStartWorld");
  return true;
}
