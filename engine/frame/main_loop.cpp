/*
 * Pumps the window messages and, whenever the queue is empty, runs one frame: timing, input, the
 * engine's update, the game's update, the drawing, then a queued world change. AcceptFrame sets
 * the frame time that the later stages read, so it comes first. The world change comes last, so no
 * update or drawing of the frame has its world replaced halfway.
 */
#include "engine/frame/main_loop.h"

#include <string>

#include "engine/console_display.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/timer.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/frame/update_threads.h"
#include "engine/frame/world_entry.h"
#include "engine/input_devices.h"
#include "engine/command_mgr.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "physics/vehicle_upkeep.h"
#include "player/action.h"
#include "player/hero_objects.h"
#include "player/player.h"
#include "platform/os/clock.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/mesh_mgr.h"
#include "render/object_mgr.h"
#include "render/post_process.h"
#include "render/renderer.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/ground_fx.h"
#include "world/lamps.h"
#include "world/poles.h"
#include "world/terrain.h"
#include "world/water.h"

namespace {

// Above this count Update prints a warning, again in each frame; nothing is limited.
constexpr int32_t kLargeObjectCount = 9180;

}  // namespace

void RunFrame() {
  if (!Engine.AcceptFrame()) return;
  Engine.m_nMatrixUpdates = 0;
  g_bLoadingScreenDrawn = false;
  g_bPanelDrawn = false;
  g_D3DMain.ResetFrameCounters();
  PollInput();
  const double updateStart = HighResTimer(4);
  Engine.Update();
  if (g_Settings.DebugPerformance) Debug.m_dEngine = HighResTimer(4) - updateStart;
  MainGame.Update();
  // While a world is still hidden and no menu is open, the frame updates without drawing.
  if (Engine.m_bRenderWorld || Menu.m_bActive) g_D3DMain.Render();
  if (Engine.m_szWorldToStart[0]) {
    // A copy, so the name is still there for the message below even if starting the world changes
    // the engine's buffer.
    std::string name = Engine.m_szWorldToStart;
    if (g_Settings.Debug) Console.PrintStr2("Starting world ", name.c_str());
    // The world the program starts with is the game: without it the run
    // would show an empty screen for ever.
    const bool startUp = !g_bWorldEntered;
    // startUp was read before this call, which may itself change g_bWorldEntered. A failed load
    // quits the program only if no world was entered at that point.
    if (!ProcessStartWorld(name.c_str()) && startUp) {
      const std::string message = "The world file " + name + " cannot be loaded";
      Engine.QuitWithMessage(message.c_str());
    }
  }
}

// Takes messages one at a time and runs a frame only once none is left. The quit flag is tested
// after a message as well as after a frame, since either can set it.
void RunMainLoop() {
  os::Message msg;
  for (;;) {
    if (os::PeekMessage(msg, true)) {
      if (msg.message == os::WM_QUIT) break;
      os::TranslateMessage(msg);
      os::DispatchMessage(msg);
      if (Engine.m_bQuit) break;
      continue;
    }
    RunFrame();
    if (Engine.m_bQuit) break;
  }
}

// Limits the raw time first, then applies fast forward and the time speed, so one frame can pass
// 50 s in fast forward at normal speed. m_dFrameTimeRaw keeps the unlimited value.
bool EEngine::AcceptFrame() {
  double t = HighResTimer(4);
  double d = t - m_dPrevTime;
  m_dFrameTimeRaw = d;
  // A timer that went back gives no time, a long pause at most half a second.
  m_fFrameTime = d < 0.0 ? 0.0f : static_cast<float>(d);
  if (m_fFrameTime > 0.5f) m_fFrameTime = 0.5f;
  if (m_bFastForward) m_fFrameTime *= 100.0f;
  ReadClockMs();
  m_dPrevTime = t;
  m_fFpsAccum += m_fFrameTime;
  m_nFpsFrames += 1;
  // Applied after the time was added for the frame rate, so GlobalTimeSpeed does not distort the
  // rate shown; fast forward does.
  m_fFrameTime *= g_Settings.GlobalTimeSpeed;
  // Closes a window once it is longer than 0.1 s: seven frames of 0.015 s make 0.105 s and a rate
  // of about 66.7. The average is over the last three windows.
  if (m_fFpsAccum > 0.1f) {
    m_fFps[0] = m_fFps[1];
    m_fFps[1] = m_fFps[2];
    m_fFps[2] = static_cast<float>(m_nFpsFrames) / m_fFpsAccum;
    m_fFpsAverage = (m_fFps[0] + m_fFps[1] + m_fFps[2]) * 0.33333334f;
    m_fFpsAccum = 0.0f;
    m_nFpsFrames = 0;
  }
  if (m_bEngineTimeRunning) m_fEngineTime += m_fFrameTime;
  return true;
}

uint32_t EEngine::ReadClockMs() {
  // Zero ticks per millisecond would divide by zero below, so the clock then reads 0.
  if (m_nQpcPerMs == 0) {
    m_nMsNow = m_nMsPrev = 0;
    return 0;
  }
  uint64_t counter = 0;
  os::QueryPerformanceCounter(counter);
  m_nMsPrev = m_nMsNow;
  // Whole milliseconds, rounded down: at 10,000 ticks each, 25,000 ticks give 2.
  m_nMsNow = (counter - m_nQpcStart) / m_nQpcPerMs;
  return static_cast<uint32_t>(m_nMsNow);
}

// First called from Update, after AcceptFrame has taken that frame's time, so the engine time
// stays 0 for the whole first frame.
void EEngine::StartEngineClock() {
  m_bEngineTimeRunning = true;
  m_fEngineTime = 0.0f;
}

bool EEngine::Update() {
  if (!m_bInitialised || !g_Settings.UpdateEngine) return false;
  ClearRashPlacedMarks();
  HeroObjects.Update();
  if (g_Settings.Debug) Console.PrintStrUint("********* Engine Update Klatka: ", m_nFrame);
  if (g_Settings.Debug > 3) Console.PrintStrUint("*** Klatka: ", m_nFrame);
  if (!CommandMgr.HasKeyboard() && !Console.IsOpen() && !Menu.m_bActive) EnableDirectKeyboard();
  PGrsMgr.ClearBendQueue();
  if (g_Settings.RecalculateCamera) Renderer.ResetPassFlags();
  if (!m_bEngineTimeRunning) StartEngineClock();

  Trace("********* Engine Update 10");
  Player.ClearFrameFlags();
  Player.UpdateLookAndHighlight();
  Env.Update();
  MeshMgr.UpdateRenderStats();
  Water.Update();
  Action.Update();
  LampMgr.Update();
  EnvProbe.Update();

  Trace("********* Engine Update 20");
  if (CommandMgr.HasKeyboard()) {
    bool down = CommandMgr.IsCommandActive(CCommandMgr::kConsoleCommand);
    // Acts on the press alone: a key held down over many frames opens the console once.
    if (down && !m_bConsoleKeyHeld) Console.Open();
    m_bConsoleKeyHeld = down;
  }
  if (g_Settings.DebugPerformance) Debug.m_dMovable = Debug.GetMeasuredTime();
  ObjectMgr.Update();
  Terrain.Update();

  Trace("********* Engine Update 30");
  EngineObject.Update();

  Trace("********* Engine Update 32");
  if (g_Settings.DebugPerformance) Debug.m_dEngineObjects = Debug.GetMeasuredTime();
  Renderer.Update();
  if (g_Settings.DebugPerformance) Debug.m_dRenderer = Debug.GetMeasuredTime();

  Trace("********* Engine Update 34");
  PostProcess.UpdateSunFlare();

  Trace("********* Engine Update 40");
  Console.Update();
  FieldMgr.Update();
  PGrsMgr.ApplyQualitySetting();
  PGroundMgr.Update();
  PoleMgr.Update();
  StartUpdateThreads();

  Trace("********* Engine Update 50");
  // Objects marked during the updates above go here, after those loops are done, and the count
  // published below no longer includes them.
  DeleteMarkedObjects();

  static KeptConsoleVar kNumTotalObjects{"NumTotalObjects"};
  Console.SetVariable(kNumTotalObjects, static_cast<float>(m_TotalObjects));
  if (m_TotalObjects > kLargeObjectCount) Console.PrintStrInt("Warning - Large m_TotalObjects == ", m_TotalObjects);
  Trace("*** exiting  Engine::Update()");
  return true;
}
