#pragma once
// Poles and cables.

class CPoleMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern CPoleMgr PoleMgr;
