#pragma once
// Scaffolds the player puts up at buildings.

class SaveStream;

class CScaffold {
 public:
  // The scaffolds' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
};

extern CScaffold Scaffold;
