#pragma once
// Fields, their plants and field work.

class EFieldMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern EFieldMgr FieldMgr;
