#pragma once
// Orchards: the fruit-tree definitions and the stock of bought seedlings.

class SaveStream;

class COrchards {
 public:
  // The orchards' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
};

extern COrchards Trees;
