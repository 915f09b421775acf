#pragma once
// Save slots: the slot files and the slot in use.

class CSaveMgr {
 public:
  // Reads which slot was in use when the program last ran.
  void ReadCurrentSlot();
};

extern CSaveMgr SaveMgr;
