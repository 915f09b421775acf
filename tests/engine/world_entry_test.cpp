// Entering and leaving worlds: the logged road, the order of every
// manager's steps, the empty world, a missing world file, and the engine's
// start-up and release around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/frame/update_threads.h"
#include "engine/frame/world_entry.h"
#include "engine/main_game.h"
#include "engine/profiler.h"
#include "physics/physics.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "tests/support/sample_game.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_meshes.h"

namespace {

// Starts worlds through ProcessStartWorld and compares what happens with the two fixed step lists
// below. The fixture makes a temporary game folder the current one, constructs the engine in it
// and installs an observer that appends the label of each step to a vector, which tests clear to
// tell one run from the next. Results are read from those labels, from the global engine state and
// from the log, in memory or as a file written to the test's folder. StepWork builds on the
// fixture to look at state around single steps.
const std::vector<std::string> kEnterOrder = {
    "MainGame.PreLoadWorld",    "PlantDsc.OnEnterWorld",  "HeroObjects.CreateObjects", "LampMgr.OnEnterWorld",
    "PostProcess.OnEnterWorld", "PhPanel.OnEnterWorld",   "PhMirror.OnEnterWorld",     "Physics.OnEnterWorld",
    "Water.OnEnterWorld",       "ObjectMgr.OnEnterWorld", "PoleMgr.OnEnterWorld",      "Camera.OnEnterWorld",
    "Profiler.OnEnterWorld",    "Terrain.OnEnterWorld",   "Action.OnEnterWorld",       "RecreateTieSocketParams",
    "PAutoMap.OnEnterWorld",    "Renderer.OnEnterWorld",  "EngineObject.OnEnterWorld", "Console.OnEnterWorld",
    "EffectMgr.OnEnterWorld",   "Env.OnEnterWorld",       "MainGame.OnEnterWorld",     "EnableDirectKeyboard",
    "Debug.OnEnterWorld",       "LensFlare.OnEnterWorld", "MTManager.OnEnterWorld"};

// Labels are compared as exact text, so a spelling such as "LampMgr." or "CHeroObjects::" is part
// of the expectation. Two positions carry a dependency that a test below checks: StopUpdateThreads
// comes before the lens flare step, and EEngine::DeleteAllObjects comes before
// EPhysics::OnLeaveWorld, the last entry.
const std::vector<std::string> kLeaveOrder = {
    "LampMgr.OnLeaveWorld",        "CHeroObjects::DeleteObjects",  "StopUpdateThreads",
    "ELensFlare::OnLeaveWorld",    "EPostProcess::OnLeaveWorld",   "EObjectMgr::OnLeaveWorld",
    "EPhysicsPanel::OnLeaveWorld", "EPhysicsMirror::OnLeaveWorld", "PoleMgr.OnLeaveWorld",
    "EFieldMgr::OnLeaveWorld",     "EPGrsMgr::OnLeaveWorld",       "PGroundMgr.OnLeaveWorld",
    "DisableDirectKeyboard",       "EEnv::OnLeaveWorld",           "EEngine::SetCameraObject",
    "CMainGame::OnLeaveWorld",     "EEngine::DeleteAllObjects",    "FreeAllBezierNodes",
    "CAction::OnLeaveWorld",       "EEngineObject::OnLeaveWorld",  "EConsole::Close",
    "SkinMeshMgr::FreeAll",        "Renderer.OnLeaveWorld",        "Water.OnLeaveWorld",
    "CSoundMgr::ReleaseAllSounds", "CSoundMgr::ClearWaveCache",    "CPautoMap::OnLeaveWorld",
    "Terrain.OnLeaveWorld",        "PlantDsc.OnLeaveWorld",        "EPhysics::OnLeaveWorld"};

// The lines of the log file in the folder, oldest first: all of them, where
// the lines in memory keep only the latest.
std::vector<std::string> LoggedToFile(const std::string& folder) {
  // A log file that cannot be opened gives an empty list, so the caller's comparison fails with a
  // readable difference.
  std::vector<std::string> lines;
  std::ifstream in(folder + "/!ConsoleLog.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that begin with the prefix, each cut after its " == " (the
// seconds of timed steps vary).
std::vector<std::string> LoggedStartingWith(const std::string& prefix, const std::vector<std::string>& logged) {
  std::vector<std::string> lines;
  for (const std::string& line : logged) {
    // With a start position of 0, rfind can match only at the beginning of the line, which makes
    // this a prefix test.
    if (line.rfind(prefix, 0) != 0) continue;
    size_t label = line.find(" == ");
    // The 4 keeps the marker itself: "Timeof X() == 0.02" becomes "Timeof X() == ". A line without
    // the marker, such as "ProcessStartWorld 10", is kept whole.
    lines.push_back(label == std::string::npos ? line : line.substr(0, label + 4));
  }
  return lines;
}

// Requires from + count to lie within steps; the iterators are not checked against its end.
std::vector<std::string> Slice(const std::vector<std::string>& steps, size_t from, size_t count) {
  return {steps.begin() + from, steps.begin() + from + count};
}

}  // namespace

class WorldEntry : public testing::Test {
 protected:
  void SetUp() override {
    // With the virtual clock a test decides how much time a step appears to take, as the timing
    // test does with its step per read.
    os::UseVirtualClock(true);
    game.Write("maps/map1.map", "\r\n");  // an empty file is no world
    game.Write("maps/farm.map", "\r\n");
    game.Write("meshes/box.x", testing_support::kTriangleX);
    Engine.Construct();
    testing_support::UseSampleItems(game);
    // The lambda holds this fixture's address while the observer is registered globally, so
    // TearDown has to take it out before the vector is destroyed.
    SetWorldStepObserver([this](const char* step) { steps.push_back(step); });
  }
  void TearDown() override { SetWorldStepObserver(nullptr); }
  // Depends on the meshes/box.x that SetUp writes; the engine is given the path with a backslash.
  HOBJECT AddMesh() { return Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 13, 0, nullptr, nullptr, nullptr); }

  // The folder must be declared before cwd: members are built in this order, and cwd takes its
  // path from game. Destruction runs in reverse, so cwd goes before the folder does.
  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
  std::vector<std::string> steps;
};

TEST_F(WorldEntry, AWorldIsEnteredAlongItsNumberedRoad) {
  // These three values are planted so that the checks for 0 further down show a reset made by the
  // entry, not a state left over from construction.
  Engine.m_szWorldToStart[0] = 'x';
  Engine.m_fEngineTime = 5.0f;
  Engine.m_nFrame = 40;
  // The log file keeps every line, where the lines in memory keep only the
  // latest of the entry's many.
  const std::string folder = os::ProgramFolder();
  os::SetProgramFolder(game.path());
  ASSERT_TRUE(ProcessStartWorld("maps\\map1.map"));
  os::SetProgramFolder(folder);
  EXPECT_EQ(LoggedStartingWith("ProcessStartWorld", LoggedToFile(game.path())),
            (std::vector<std::string>{"ProcessStartWorld 10", "ProcessStartWorld 20", "ProcessStartWorld 30",
                                      "ProcessStartWorld 40", "ProcessStartWorld 50", "ProcessStartWorld 60",
                                      "ProcessStartWorld 70", "ProcessStartWorld 80", "ProcessStartWorld 90",
                                      "ProcessStartWorld exit"}));
  EXPECT_EQ(steps, kEnterOrder);
  EXPECT_TRUE(Engine.m_bWorldLoaded);
  EXPECT_FALSE(Engine.m_bLoadingWorld);
  EXPECT_TRUE(g_bWorldEntered);
  EXPECT_STREQ(Engine.m_szCurrentWorld, "maps\\map1.map");
  EXPECT_EQ(Engine.m_szWorldToStart[0], 0);
  EXPECT_EQ(Engine.m_fEngineTime, 0.0f);
  EXPECT_EQ(Engine.m_nFrame, 0u);
  EXPECT_TRUE(Physics.HasWorld());
  EXPECT_TRUE(g_bUpdateThreadsRunning);
  EXPECT_STREQ(Console.GetLine(0), "ProcessStartWorld exit");
}

TEST_F(WorldEntry, EveryStepIsTimedUnderItsLabel) {
  // The virtual clock moves 0.02 s at every read, so the start and end of a step always differ by
  // more than the threshold.
  os::SetVirtualClockStepPerRead(0.02);  // every step now takes longer than 0.01 s
  const std::string folder = os::ProgramFolder();
  os::SetProgramFolder(game.path());
  ASSERT_TRUE(ProcessStartWorld("maps\\map1.map"));
  const std::vector<std::string> logged = LoggedToFile(game.path());
  os::SetProgramFolder(folder);
  // The skinned-mesh manager's pre-load times its three steps first.
  std::vector<std::string> labels = {"  Timeof SkinMeshMgr.PreLoadWorld() == ",
                                     "  Timeof SkinMeshMgr.ReadNodeSubstitutes() == ",
                                     "  Timeof SkinMeshMgr.ReadAllAnims() == "};
  // For example, "Physics.OnEnterWorld" becomes "  Timeof Physics.OnEnterWorld() == ", with the
  // two leading blanks that set the inner steps apart from the outer ones.
  for (const std::string& step : kEnterOrder) labels.push_back("  Timeof " + step + "() == ");
  labels.push_back("  OnEnterWorld exit");
  // The game layer's enter step logs its own lines, indented further.
  std::vector<std::string> engineLabels = LoggedStartingWith("  ", logged);
  // The two-blank prefix also matches lines indented by four, so those have to be removed before
  // the lists can be compared.
  std::erase_if(engineLabels, [](const std::string& line) {
    return line.rfind("    ", 0) == 0 || line.rfind("  MainGame OnEnterWorld", 0) == 0;
  });
  EXPECT_EQ(engineLabels, labels);
  // The unindented lines time the phases around the enter list. Their punctuation differs from
  // label to label, for instance a semicolon after MeshMgr.AfterLoadWorld() and no brackets after
  // Physics.PreLoadWorld, and is compared as written.
  EXPECT_EQ(
      LoggedStartingWith("Timeof ", logged),
      (std::vector<std::string>{
          "Timeof PreEnterWorld == ", "Timeof SkinMeshMgr.PreLoadWorld() == ", "Timeof ObjectMgr.PreLoadWorld() == ",
          "Timeof MainGame.PreLoadWorld() == ", "Timeof Physics.PreLoadWorld == ", "Timeof WorldMgr.LoadWorld == ",
          "Timeof ObjectMgr.LoadWorld == ", "Timeof MeshMgr.AfterLoadWorld(); == ", "Timeof Engine.OnEnterWorld(); == ",
          "Timeof Console.ReprocessAllVariables == ", "Timeof BezierPathsMgr.StartMovingObjects == "}));
}

TEST_F(WorldEntry, LeavingRunsTheLeaveListInItsOrder) {
  ASSERT_TRUE(ProcessStartWorld("maps\\map1.map"));
  AddMesh();
  AddMesh();
  Profiler.m_nCount = 7;
  // What the steps find: the workers stopped before any manager leaves, and
  // no object left when the physics world goes.
  bool runningAtStop = false, runningAfterStop = true;
  // Each of the three probes starts at a value its check rejects, so a step that is never
  // announced fails the test instead of passing unseen.
  int32_t objectsAtPhysics = -1;
  steps.clear();
  // This replaces the fixture's observer, so it has to record the labels itself. A label arrives
  // as its step begins: at StopUpdateThreads the workers still run, and at the next label they
  // must have stopped.
  SetWorldStepObserver([&](const char* step) {
    std::string name = step;
    if (name == "StopUpdateThreads") runningAtStop = g_bUpdateThreadsRunning;
    if (name == "ELensFlare::OnLeaveWorld") runningAfterStop = g_bUpdateThreadsRunning;
    if (name == "EPhysics::OnLeaveWorld") objectsAtPhysics = Engine.m_TotalObjects;
    steps.push_back(name);
  });
  // Starting the world that is already loaded is no shortcut: the whole leave list runs, then the
  // whole enter list, which is why the second slice starts at kLeaveOrder.size().
  ASSERT_TRUE(ProcessStartWorld("maps\\map1.map")) << "the same world again";
  EXPECT_EQ(Slice(steps, 0, kLeaveOrder.size()), kLeaveOrder);
  EXPECT_EQ(Slice(steps, kLeaveOrder.size(), kEnterOrder.size()), kEnterOrder);
  EXPECT_TRUE(runningAtStop);
  EXPECT_FALSE(runningAfterStop);
  EXPECT_EQ(objectsAtPhysics, 0);
  EXPECT_EQ(Profiler.m_nCount, 0);
  EXPECT_TRUE(Engine.m_bWorldLoaded);
}

// A step does its own work, not only carry its label: what it changes is
// not yet so when the observer sees the step begin, and is so when the next
// step (or the end of the list) comes.
class StepWork : public WorldEntry {
 protected:
  // Pairs a step's label with a test of the state that the step should bring about.
  struct Work {
    const char* step;
    std::function<bool()> done;
  };
  // Runs the list and checks each step's work across its own run.
  void Check(const std::vector<Work>& works, const std::function<void()>& run) {
    std::vector<std::string> missing;
    const Work* running = nullptr;
    // The observer hears only beginnings, so a step is judged when the next one begins or after
    // run returns. Clearing running keeps a later step that is not in the list from being judged
    // by an earlier one's test.
    auto finish = [&] {
      if (running && !running->done()) missing.push_back(std::string(running->step) + " did not do its work");
      running = nullptr;
    };
    SetWorldStepObserver([&](const char* step) {
      finish();
      for (const Work& w : works)
        if (w.step == std::string(step)) {
          // Work already done beforehand would prove nothing about the step, so it counts as a
          // failure too.
          if (w.done()) missing.push_back(std::string(step) + " found its work done before it ran");
          running = &w;
        }
    });
    run();
    finish();
    // The observer refers to locals of this function and must be gone before they are.
    SetWorldStepObserver(nullptr);
    EXPECT_EQ(missing, std::vector<std::string>{});
  }
};

TEST_F(StepWork, EachEnterStepDoesItsWork) {
  // Puts the engine into the state each step should undo; otherwise Check would report the work as
  // done before the step ran.
  Profiler.m_nCount = 7;
  MainGame.m_bCameraMove = true;
  Debug.m_bViewHitValid = true;
  Check({{"Physics.OnEnterWorld", [] { return Physics.HasWorld(); }},
         {"Profiler.OnEnterWorld", [] { return Profiler.m_nCount == 0; }},
         {"MainGame.OnEnterWorld", [] { return !MainGame.m_bCameraMove; }},
         {"Debug.OnEnterWorld", [] { return !Debug.m_bViewHitValid; }}},
        [] { ASSERT_TRUE(ProcessStartWorld("maps\\map1.map")); });
}

TEST_F(StepWork, EachLeaveStepDoesItsWork) {
  ASSERT_TRUE(ProcessStartWorld("maps\\map1.map"));
  AddMesh();
  HOBJECT eye = AddMesh();
  // Gives the camera step an object to let go of, and DeleteAllObjects two to delete.
  Engine.SetCameraObject(eye, nullptr);
  MainGame.m_bCameraMove = true;
  // The physics step closes the leave list, so its test runs when the first enter step begins,
  // before Physics.OnEnterWorld creates a world for the farm map.
  Check({{"StopUpdateThreads", [] { return !g_bUpdateThreadsRunning.load(); }},
         {"EEngine::SetCameraObject", [] { return Engine.m_hCameraObject == nullptr; }},
         {"CMainGame::OnLeaveWorld", [] { return !MainGame.m_bCameraMove; }},
         {"EEngine::DeleteAllObjects", [] { return Engine.m_TotalObjects == 0; }},
         {"EPhysics::OnLeaveWorld", [] { return !Physics.HasWorld(); }}},
        [] { ASSERT_TRUE(ProcessStartWorld("maps\\farm.map")); });
}

TEST_F(WorldEntry, TheEmptyWorldRunsEveryStepAndIsLeftToo) {
  const std::string folder = os::ProgramFolder();
  os::SetProgramFolder(game.path());
  ASSERT_TRUE(ProcessStartWorld("*"));
  os::SetProgramFolder(folder);
  EXPECT_EQ(steps, kEnterOrder);
  // The loaded flag stays false although every enter step ran, so the flag alone does not tell
  // whether there is something to leave. The next start must still run the full leave list.
  EXPECT_FALSE(Engine.m_bWorldLoaded);
  EXPECT_STREQ(Engine.m_szCurrentWorld, "");
  EXPECT_TRUE(g_bUpdateThreadsRunning);
  EXPECT_EQ(LoggedStartingWith("ProcessStartWorld", LoggedToFile(game.path())).size(), 10u);
  // Another world: the empty world's workers are stopped and its steps undone.
  steps.clear();
  ASSERT_TRUE(ProcessStartWorld("maps\\farm.map"));
  EXPECT_EQ(Slice(steps, 0, kLeaveOrder.size()), kLeaveOrder);
  EXPECT_TRUE(Engine.m_bWorldLoaded);
}

TEST_F(WorldEntry, AMissingWorldFileEntersNothing) {
  ASSERT_TRUE(ProcessStartWorld("maps\\map1.map"));
  steps.clear();
  // The old world is left before the new file is found missing, so a failed start does not go back
  // to map1: no world is loaded and the workers stay stopped.
  EXPECT_FALSE(ProcessStartWorld("maps\\nowhere.map"));
  EXPECT_EQ(steps, kLeaveOrder) << "the old world is left, no enter step runs";
  EXPECT_STREQ(Console.GetLine(2), "ProcessStartWorld 50");
  EXPECT_STREQ(Console.GetLine(1), "WorldMgr.LoadWorld returning false");
  EXPECT_STREQ(Console.GetLine(0), "FAILED to load the world file maps\\nowhere.map");
  EXPECT_FALSE(Engine.m_bWorldLoaded);
  EXPECT_FALSE(Engine.m_bLoadingWorld);
  EXPECT_FALSE(g_bUpdateThreadsRunning);
  // Nothing to leave before the next world.
  steps.clear();
  // Here steps must equal the enter list exactly; a second round of leave steps would show up in
  // front of it.
  ASSERT_TRUE(ProcessStartWorld("maps\\farm.map"));
  EXPECT_EQ(steps, kEnterOrder);
}

TEST_F(WorldEntry, NamesAndTraces) {
  EXPECT_FALSE(ProcessStartWorld(nullptr));
  g_Settings.Debug = 1;
  // The name has 5 + 130 + 4 = 139 characters, and the current world's name must hold them all.
  std::string longName = "maps\\" + std::string(130, 'w') + ".map";
  game.Write("maps/" + std::string(130, 'w') + ".map", "\r\n");
  ASSERT_TRUE(ProcessStartWorld(longName.c_str()));
  // The entry logs more lines than the console keeps: the file has them all.
  const std::vector<std::string> log = LoggedToFile(game.path());
  const auto start = std::find(log.begin(), log.end(), "ProcessStartWorld " + longName);
  ASSERT_NE(start, log.end());
  // The search begins at the line with the name, so the trace has to come after it.
  EXPECT_NE(std::find(start, log.end(), "!!! 1"), log.end());
  EXPECT_EQ(Engine.m_szCurrentWorld, longName) << "a long name is still used";
  EXPECT_EQ(log.back(), "Properly exiting ProcessStartWorld");
}

// --- start-up and release ---

TEST_F(WorldEntry, ReleaseWithoutAWorldSkipsTheLeaveListAndDeletesEveryObject) {
  Engine.Init();
  AddMesh();
  // A light as well as a mesh, so that the release is seen to delete more than one kind of object.
  Engine.CreateObject(OBJ_LIGHT, "", 13, 0, nullptr, nullptr, nullptr);
  Engine.Release();
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(Engine.m_TotalObjects, 0);
  EXPECT_FALSE(Engine.IsInitialised());
}

TEST_F(WorldEntry, ReleaseLeavesAnEnteredWorld) {
  // Both kinds of world are needed: map1 sets the loaded flag and "*" does not, yet Release must
  // run the leave list for each. Init is called again in every round because Release ends the
  // engine's initialised state.
  for (const char* world : {"maps\\map1.map", "*"}) {
    Engine.Init();
    ASSERT_TRUE(ProcessStartWorld(world));
    AddMesh();
    steps.clear();
    Engine.Release();
    EXPECT_EQ(steps, kLeaveOrder) << world;
    EXPECT_FALSE(g_bUpdateThreadsRunning);
    EXPECT_FALSE(Physics.HasWorld());
    EXPECT_EQ(Engine.m_TotalObjects, 0);
  }
}

TEST_F(WorldEntry, InitEndsWithNoFrameTime) {
  // Any value other than 0 will do here; Init has to overwrite it.
  Engine.m_fFrameTime = 3.0f;
  EXPECT_TRUE(Engine.Init());
  EXPECT_TRUE(Engine.IsInitialised());
  EXPECT_EQ(Engine.m_fFrameTime, 0.0f);
}
