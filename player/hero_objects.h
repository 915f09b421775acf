#pragma once
// The objects the player's hands hold.
#include <cstdint>

#include "engine/object.h"

class CHeroObjects {
 public:
  void CreateObjects();
  void DeleteObjects();
  void Update();
  // Shows the belt and the hat on a figure of the player (all but the one
  // of the index) for this frame and the next.
  void AttachToCharacter(HOBJECT character, int32_t skip);
};

extern CHeroObjects HeroObjects;
