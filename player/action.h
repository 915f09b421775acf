#pragma once
// Action places and the actions the player runs at them.

class CAction {
 public:
  void PreEnterWorld();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern CAction Action;
