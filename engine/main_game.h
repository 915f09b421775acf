#pragma once
// The game layer's frame and life cycle.

class CMainGame {
 public:
  void Init();
  void Update();
  void Exit();
};

extern CMainGame MainGame;
