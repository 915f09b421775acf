#include "engine/engine.h"

#include <cstdio>
#include <cstring>

#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/timer.h"
#include "engine/winmain.h"
#include "platform/os/clock.h"
#include "ui/menu.h"

EEngine Engine;

namespace {
constexpr uint32_t VK_SHIFT = 16;
}

void EEngine::Construct() {
  uint64_t frequency = 0;
  os::QueryPerformanceFrequency(frequency);
  m_nQpcPerMs = frequency / 1000;
  os::QueryPerformanceCounter(m_nQpcStart);
}

bool EEngine::Init() {
  m_hWnd = g_hWnd;
  HighResTimer(0);
  HighResTimer(1);
  m_bInitialised = true;
  return true;
}

void EEngine::Release() { m_bInitialised = false; }

bool EEngine::QuitWithMessage(const char* text) {
  m_bQuit = true;
  m_bQuitMessage = false;
  if (!text) return false;
  std::snprintf(m_szQuitMessage, sizeof m_szQuitMessage, "%s", text);
  m_bQuitMessage = m_szQuitMessage[0] != 0;
  return m_bQuitMessage;
}

void EEngine::OnKeyDown(uint32_t virtualKey) {
  if (Console.IsOpen())
    Console.OnKey(virtualKey);
  else if (Menu.m_bMenuActive)
    Menu.OnKey(virtualKey);
}

void EEngine::OnKeyUp(uint32_t virtualKey) {
  if (!Console.IsOpen() && Menu.m_bMenuActive && virtualKey == VK_SHIFT) Menu.m_bShift = false;
}

void EEngine::EnableDirectKeyboard() {
  if (m_bDirectKeyboard) return;
  m_bDirectKeyboard = true;
  CommandMgr.CreateKeyboard(m_hWnd);
}

void EEngine::DisableDirectKeyboard() {
  if (!m_bDirectKeyboard) return;
  m_bDirectKeyboard = false;
  CommandMgr.ReleaseKeyboard();
}

void EEngine::DeleteObject(StrObject* object) {
  if (!object) return;
  *object = StrObject{};
}

uint32_t EEngine::CountObjectsInUse() const {
  uint32_t n = 0;
  for (const StrObject& o : m_Objects) n += o.bInUse ? 1 : 0;
  return n;
}
