#pragma once
// The credits roll.

class CCredits {
 public:
  void OnEnterWorld();
};

extern CCredits Credits;
