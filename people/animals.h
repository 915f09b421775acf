#pragma once
// Farm animals and wild animals.

class CAnimals {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

class CWildAnimals {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern CAnimals Animals;
extern CWildAnimals WildAnimals;
