#pragma once
// Flying dust.

class CDust {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern CDust Dust;
