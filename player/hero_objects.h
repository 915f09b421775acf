#pragma once
// The objects the player's hands hold.

class CHeroObjects {
 public:
  void CreateObjects();
  void DeleteObjects();
  void Update();
};

extern CHeroObjects HeroObjects;
