#pragma once
// The mouse.

class EMouse {
 public:
  void Init();
  void Release();
};

extern EMouse Mouse;
