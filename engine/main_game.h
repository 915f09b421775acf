#pragma once
// The game layer: starts the game managers once, takes part in world entry
// and leave, runs the game side of every frame after the engine's, draws the
// game's overlays, drives scripted camera moves and writes one save block.
// The object and what lower code calls of it (the world change, the camera
// move, the save block) are in engine/main_game_state.cpp; the steps that
// call every subsystem are the application frame's, in
// engine/frame/main_game.cpp.
#include <atomic>
#include <cstdint>

#include "platform/math/vector.h"
#include "render/rect.h"

class SaveStream;

// The game layer's block of a save slot, as read.
struct MainGameBlock {
  char szMusicName[256];
  float fFar;
  uint8_t bCameraMove;
  char szCameraMove[3][64];  // source object, target object, target socket
};

class CMainGame {
 public:
  CMainGame() = default;
  virtual ~CMainGame() = default;

  // --- the frame's steps (engine/frame/main_game.cpp) ---
  // Once, after the engine's start-up: the game managers' scripts, the key
  // bindings, then the start menu or the world of `runworld`.
  void Init();
  // Shutdown: the update and the render stop.
  void Exit();
  // Before the world file is read: the game frames count from 0 again, the
  // inventories are emptied.
  void PreLoadWorld();
  void OnEnterWorld();
  void OnLeaveWorld();
  // The game side of the frame; nothing until `Init` ran or while
  // `UpdateMainGame` is clear.
  void Update();
  // The game's overlays, called by the frame render.
  void Render();

  // --- world change, camera move, save block (engine/main_game_state.cpp) ---
  // Queues the named world (an empty name does nothing) and starts the fade
  // to black that covers the change.
  void QueueWorldChange(const char* name);
  // The camera sits at the source object and looks at the target's socket
  // (or its centre) until the move is stopped.
  void StartCameraMove(const char* source, const char* target, const char* socket);
  void StopCameraMove() { m_bCameraMove = false; }
  void UpdateCameraMove();

  // The save block: the music playing, the camera's far distance and the
  // camera move (its three names only while it runs).
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Reads the block without applying it.
  static void ReadBlock(SaveStream* stream, MainGameBlock* block);
  // True when the far distance lies within 1..100000 (the reader marks the
  // stream out of range otherwise) and the camera-move switch is 0 or 1.
  static bool IsSoundBlock(const MainGameBlock& block);

  bool m_bInitialised = false;
  char m_szMusicName[256] = {};
  bool m_bWorldChangePending = false;
  float m_fFade = 0.0f;  // 0..1, the black over the screen while a world change is pending
  bool m_bCameraMove = false;
  char m_szCameraMove[3][64] = {};  // source object, target object, target socket
  double m_dFrameTime = 0.0;
  // Game frames since the world was entered; the field, grass and greenhouse
  // workers read it while the main thread counts it.
  std::atomic<uint32_t> m_nFrame{0};
  uint32_t m_nFramesSinceCameraRelease = 0;
  bool m_bCameraDriven = false;   // the camera was driven by objects last frame
  bool m_bRenderBlocked = false;  // the game layer draws nothing while set
  math::Float3 m_vUp{0.0f, 1.0f, 0.0f};

 private:
  ERect m_FadeRect;
  // Counts the game frame and runs what starts on its milestones.
  void FirstFrames();
  // The camera coordinates and the debug overlays the console switches on.
  void DrawDeveloperOverlays();
};

extern CMainGame MainGame;
