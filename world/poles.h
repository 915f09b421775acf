#pragma once
// Poles and cables.

class CPoleMgr {
 public:
  void Update();
};

extern CPoleMgr PoleMgr;
