#pragma once
// Text drawing.

class EFont {
 public:
  void Init();
  void Release();
};

extern EFont Font;
