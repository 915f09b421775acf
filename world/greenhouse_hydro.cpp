// The greenhouses' hydro system: the humidity's drift with the weather and
// the open doors, the paid watering with its sound and showers, and the
// humidity arrow on the hydro system's gauge.
#include <algorithm>
#include <cstdio>
#include <numbers>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/fx.h"
#include "world/env.h"
#include "world/greenhouse.h"

namespace {

// Looks up the hydro system's sockets, doors and arrow, then moves the humidity in g_PlayerData
// from frame to frame. UpdateHydroSystem first works out the share of open doors, then runs either
// the paid watering or the drift towards a weather target, so one call does not do both.
// UpdateHumidityArrow turns the gauge's arrow from the same humidity. InitHydroSystem has to run
// first, as the others use the handles and sockets it stores.
constexpr const char* kArrowMesh = "prefabs\\Buildings\\Greenhouses2\\hydrosysyem_arrow_nocenter.X";
constexpr const char* kWateringSound = "sfx\\objects\\greenhouse_watering.wav";
constexpr float kWateringSoundRange = 40.0f;
constexpr uint32_t kSoundSprinkler = 4;  // the fifth
constexpr float kArrowRange = 40.0f;
constexpr float kSlowRate = 1.0f / 36000.0f;  // one unit per 10 hours
constexpr float kFastRate = 1.0f / 120.0f;    // all doors open
constexpr float kWateringPerSecond = 1.0f / 60.0f;
constexpr float kWateringStop = 0.6f;
constexpr float kArrowSweep = -2.984513f;
constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace

void CGrhouseMgr::InitHydroSystem() {
  m_hHydro = Engine.FindObject("gr_hydrosystem");
  if (!m_hHydro) Console.Print("FATAL! gr_hydrosystem NOT found!");
  m_hArrow = CreateMeshAtOrigin(kArrowMesh, 129);
  if (!m_hArrow) Console.Print("FAILED to create hydrosystem arrow!");
  char name[32];
  // Without the hydro system there are no sockets to read: its one line
  // above says so for all of them.
  for (uint32_t s = 0; s < kSprinklers && m_hHydro; ++s) {
    // Socket names count from 1 while the array counts from 0, so kSoundSprinkler 4 is socket sh5.
    std::snprintf(name, sizeof name, "sh%u", s + 1);
    m_bSprinklerFound[s] = Engine.GetObjectSocket(m_hHydro, name, &m_vSprinklers[s], nullptr);
    if (!m_bSprinklerFound[s]) Console.PrintStr2("FAILED to read hydro socket ", name);
  }
  m_hDoors[0] = Engine.FindObject("que_greenhouse_door1");
  if (!m_hDoors[0]) Console.Print("FAILED to find que_greenhouse_door1");
  for (uint32_t d = 0; d + 1 < kGrhouseDoors; ++d) {
    std::snprintf(name, sizeof name, "gh_door%u", d);
    m_hDoors[d + 1] = Engine.FindObject(name);
    if (!m_hDoors[d + 1]) Console.PrintStr2("FAILED to find hydro door ", name);
  }
  m_bArrowSocket = Engine.GetObjectSocket(m_hHydro, "arrow", &m_vArrowSocket, nullptr);
  if (!m_hHydro) return;
  if (m_bArrowSocket)
    Console.Printf("hydro arrow pos: %f %f %f", static_cast<double>(m_vArrowSocket.x),
                   static_cast<double>(m_vArrowSocket.y), static_cast<double>(m_vArrowSocket.z));
  else
    Console.Print("FAILED to get hydrosystem socket arrow");
}

void CGrhouseMgr::UpdateHydroSystem() {
  uint32_t open = 0;
  // A door that was not found adds nothing here but still counts in the divisor below, so the
  // share then stays under 1.
  for (HOBJECT door : m_hDoors) open += door && door->bUsed && door->bActionAtDestination;
  m_fDoorsOpen = static_cast<float>(open) / static_cast<float>(kGrhouseDoors);
  if (g_PlayerData.greenhouseWatering)
    UpdateWatering();
  else
    UpdateHumidity();
}

void CGrhouseMgr::StopWateringSound() {
  if (!m_pWateringSound) return;
  SoundMgr.StopSound(m_pWateringSound);
  SoundMgr.ReleaseSound(m_pWateringSound);
  m_pWateringSound = nullptr;
}

void CGrhouseMgr::UpdateHumidity() {
  StopWateringSound();
  // With the doors shut the target is held within 0.3 to 0.7; opening them widens that towards 0
  // to 1 and speeds the drift. Weather 0.2 with half the doors open gives 0.3 - 0.15 = 0.15,
  // approached at about 0.0042 a second.
  const float w = Env.m_fWeather, f = m_fDoorsOpen;
  float target = w;
  if (w < 0.3f)
    target = 0.3f - 0.3f * f;
  else if (w > 0.7f)
    target = 0.7f + 0.3f * f;
  const float rate = kSlowRate + (kFastRate - kSlowRate) * f;
  ApproachValue(&g_PlayerData.humidity, target, rate * Engine.m_fFrameTime);
}

void CGrhouseMgr::UpdateWatering() {
  const float dt = Engine.m_fFrameTime;
  // The cap keeps a larger leftover value from delaying the next charge by more than a second.
  m_fWateringTimer = std::min(m_fWateringTimer, 1.0f) - dt;
  g_PlayerData.humidity += dt * kWateringPerSecond;
  if (!m_pWateringSound)
    m_pWateringSound = PlaySound3DAt(kWateringSound, &m_vSprinklers[kSoundSprinkler], kWateringSoundRange, true,
                                     false, false);
  // Humidity rises on every call, but the charge, the showers and the stop test below run about
  // once a second, so humidity can pass kWateringStop by roughly 1/60 before the test sees it.
  if (m_fWateringTimer > 0.0f) return;
  m_fWateringTimer = 1.0f;
  bool broke = false;
  // Exactly 1 left is not spent: it counts as broke and ends the watering.
  if (g_PlayerData.money > 1.0f)
    g_PlayerData.money -= 1.0f;
  else
    broke = true;
  for (uint32_t s = 0; s < kSprinklers; ++s)
    if (m_bSprinklerFound[s]) FX.CreateEffect("afx_water_shower", m_vSprinklers[s]);
  if (g_PlayerData.humidity <= kWateringStop && !broke) return;
  StopWateringSound();
  HOBJECT button = Engine.FindObject("gr_button");
  if (!button) {
    Console.Print("CANNOT find gr_button");
  } else if (button->bActionAtDestination) {
    Engine.FireObjectAction("gr_button");
    Console.Print("Turning watering OFF");
  } else {
    Console.Print("Watering button seems OFF already");
    // With no button action to fire, the flag is cleared directly; left set, it would send
    // UpdateHydroSystem back into watering.
    g_PlayerData.greenhouseWatering = 0;
  }
}

void CGrhouseMgr::UpdateHumidityArrow() {
  if (!m_hArrow || !m_bArrowSocket) return;
  if (math::Length(m_vArrowSocket - Camera.m_vPosition) > kArrowRange) return;
  g_PlayerData.humidity = std::clamp(g_PlayerData.humidity, 0.0f, 1.0f);
  Orientation turn;
  const math::Float3 x{1.0f, 0.0f, 0.0f}, y{0.0f, 1.0f, 0.0f};
  turn.RotateAboutAxis(-kPi / 2, &x);
  turn.RotateAboutAxis(kPi / 2, &y);
  // Humidity 0.5 adds no turn; 0 gives about +1.49 radians and 1 about -1.49, a sweep of 171
  // degrees.
  turn.RotateAboutAxis((g_PlayerData.humidity - 0.5f) * kArrowSweep, &x);
  const math::Float3 at{m_vArrowSocket.x - 0.004f, m_vArrowSocket.y, m_vArrowSocket.z};
  Engine.SetObjectTransform(m_hArrow, at, turn, false);
}
