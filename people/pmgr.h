#pragma once
// Villagers.

class CPMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render();
  // Program exit: every villager's lists are freed.
  void FreeLists();
};

extern CPMgr PMgr;

// Reads the actor scripts under "scripts\actors" (game start).
void ReadActorScripts();
