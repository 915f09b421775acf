#pragma once
// The game layer's frame and life cycle.
#include <cstdint>

class CMainGame {
 public:
  void Init();
  void Update();
  void Exit();
  // Before the world file is read: the game frames count from 0 again.
  void PreLoadWorld();
  void OnEnterWorld();
  void OnLeaveWorld();

  int32_t m_nFrame = 0;  // game frames since the world was entered
};

extern CMainGame MainGame;
