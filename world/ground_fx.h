#pragma once
// Hay and straw lying on the ground.

class SaveStream;

class CPGroundMgr {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The ground effects' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
};

extern CPGroundMgr PGroundMgr;
