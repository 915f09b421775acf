#pragma once
// Fields, their plants and field work.

class EFieldMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // One tick of the field worker, under its mutex.
  void ThreadUpdate();

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
};

extern EFieldMgr FieldMgr;
