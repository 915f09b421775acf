#pragma once
// The objects the player's hands hold.

class CHeroObjects {
 public:
  void Update();
};

extern CHeroObjects HeroObjects;
