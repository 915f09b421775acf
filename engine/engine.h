#pragma once
// The engine object: quit path, frame gate and clocks, the world queue, the
// engine-side frame and the object table.
#include <cstdint>

#include "engine/object.h"
#include "platform/os/window.h"

class EEngine {
 public:
  // --- start-up and release ---
  // What the engine does once at program start, before `WinMain`'s steps:
  // the millisecond clock starts.
  void Construct();
  bool Init();
  void Release();
  bool IsInitialised() const { return m_bInitialised; }

  // --- quit path ---
  // Asks the program to end; returns whether a message is now kept.
  bool QuitWithMessage(const char* text);
  bool m_bQuit = false;
  bool m_bQuitMessage = false;
  char m_szQuitMessage[256] = {};

  // --- keys from the window ---
  void OnKeyDown(uint32_t virtualKey);
  void OnKeyUp(uint32_t virtualKey);
  void EnableDirectKeyboard();
  void DisableDirectKeyboard();
  bool m_bDirectKeyboard = false;

  // --- frame gate and main loop ---
  bool AcceptFrame();
  uint32_t ReadClockMs();
  bool Update();
  void SetWorldToStart(const char* name);
  void StartEngineClock();

  double m_dPrevTime = 0.0;
  double m_dFrameTimeRaw = 0.0;
  float m_fFrameTime = 0.0f;
  float m_fFpsAccum = 0.0f;
  uint32_t m_nFpsFrames = 0;
  float m_fFps[3] = {};
  float m_fFpsAverage = 0.0f;
  uint32_t m_nFrame = 0;  // accepted frames, counted by the renderer
  bool m_bFastForward = false;
  bool m_bEngineTimeRunning = false;
  float m_fEngineTime = 0.0f;
  uint32_t m_nMatrixUpdates = 0;
  uint64_t m_nMsNow = 0;
  uint64_t m_nMsPrev = 0;
  uint64_t m_nQpcPerMs = 0;
  uint64_t m_nQpcStart = 0;
  bool m_bRenderWorld = false;
  char m_szWorldToStart[128] = {};
  bool m_bConsoleKeyHeld = false;

  // --- object table ---
  StrObject m_Objects[MAX_OBJECTS];
  uint32_t m_nLightEnd = FIRST_LIGHT_SLOT;  // one past the last light slot in use
  void DeleteObject(StrObject* object);
  uint32_t CountObjectsInUse() const;

 private:
  void DeleteMarkedObjects();
  bool m_bInitialised = false;
  os::WindowHandle m_hWnd = nullptr;
};

extern EEngine Engine;

// Runs the message and frame loop until the quit message or the quit flag.
void RunMainLoop();
// Enters the named world ("*..." is the empty world); empties the queue.
void ProcessStartWorld(const char* name);
