#pragma once
// Greenhouses: planters, seedlings and the watering.

class SaveStream;

class CGrhouseMgr {
 public:
  // The greenhouses' block of a save slot.
  void SaveBlock(SaveStream* stream);
  void LoadBlock(SaveStream* stream);
};

extern CGrhouseMgr Greenhouse;
