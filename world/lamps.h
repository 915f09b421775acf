#pragma once
// Lamps that light up at night.

class CLampMgr {
 public:
  void Update();
};

extern CLampMgr LampMgr;
