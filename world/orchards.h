#pragma once
// Orchards: the fruit-tree definitions and the stock of bought seedlings.

class SaveStream;

class COrchards {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  // The orchards' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
};

extern COrchards Trees;
