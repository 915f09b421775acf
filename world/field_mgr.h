#pragma once
// Fields, their plants and field work.

class EFieldMgr {
 public:
  void Update();
};

extern EFieldMgr FieldMgr;
