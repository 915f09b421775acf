/*
 * Holds the global engine object and its small entry points: clearing the tables at start, lending
 * the camera to an object, queueing a world, ending the program and passing on window keys.
 * Construct has to run before objects are added, because the slot marks, name chains and range
 * ends it resets describe the object table together. Most of the other methods only set state that
 * the rest of the program acts on later.
 */
#include "engine/engine.h"

#include <cstdio>
#include <cstring>

#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/engine_object.h"
#include "platform/os/clock.h"
#include "render/camera.h"
#include "ui/menu.h"

EEngine Engine;
bool g_bWorldEntered = false;

namespace {
constexpr uint32_t kCameraObjectFlags = 0x80;  // bit 7 alone: not drawn
}  // namespace

void EEngine::Construct() {
  for (StrObject& o : m_Objects) o.Reset();
  m_UsedSlots.Clear();
  std::memset(m_NameChainHead, 0, sizeof m_NameChainHead);
  std::memset(m_NameChainNext, 0, sizeof m_NameChainNext);
  std::memset(m_NameBucketOf, 0, sizeof m_NameBucketOf);
  g_nEndMeshes = FIRST_MESH_SLOT;
  g_nEndLights = FIRST_LIGHT_SLOT;
  m_nNextFreeMesh = 0;
  m_nEndSkinned = FIRST_SKINNED_SLOT;
  m_nEndProjectors = FIRST_PROJECTOR_SLOT;
  m_TotalObjects = 0;
  LoadNamePrefixes();
  uint64_t frequency = 0;
  os::QueryPerformanceFrequency(frequency);
  // Whole counter ticks per millisecond: a frequency of 10,000,000 gives 10,000, and any remainder
  // is dropped.
  m_nQpcPerMs = frequency / 1000;
  os::QueryPerformanceCounter(m_nQpcStart);
}

void EEngine::SetCameraObject(HOBJECT object, HOBJECT lookAt) {
  // The old object gets its flags back before the new one's are saved. If the same object is
  // passed twice, its own flags are saved again, not the hidden value.
  if (m_hCameraObject) m_hCameraObject->flags = m_nCameraObjectFlags;
  m_hCameraLookAt = lookAt;
  m_hCameraObject = object;
  if (!object) return;
  m_nCameraObjectFlags = object->flags;
  object->flags = kCameraObjectFlags;
  EngineObject.ResetFieldOfView();
  Camera.SetPosition(object->position);
}

void EEngine::SetWorldToStart(const char* name) {
  std::snprintf(m_szWorldToStart, sizeof m_szWorldToStart, "%s", name ? name : "");
  m_bRenderWorld = false;
}

bool EEngine::QuitWithMessage(const char* text) {
  m_bQuit = true;
  m_bQuitMessage = false;
  if (!text) return false;
  std::snprintf(m_szQuitMessage, sizeof m_szQuitMessage, "%s", text);
  // An empty text still quits but counts as no message.
  m_bQuitMessage = m_szQuitMessage[0] != 0;
  return m_bQuitMessage;
}

void EEngine::OnKeyDown(uint32_t virtualKey) {
  // An open console takes the key even when the menu is active.
  if (Console.IsOpen())
    Console.OnKey(virtualKey);
  else if (Menu.m_bActive)
    Menu.OnKey(virtualKey);
}

void EEngine::OnKeyUp(uint32_t virtualKey) {
  if (!Console.IsOpen() && Menu.m_bActive) Menu.OnKeyUp(virtualKey);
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
