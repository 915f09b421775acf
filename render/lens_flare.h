#pragma once
// Lens flares of the sun.

class ELensFlare {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
};

extern ELensFlare LensFlare;
