#pragma once
// The menu system.
#include <cstdint>

class EMenu {
 public:
  void LoadTexts();
  void ReleaseScreenGrab();
  // Opens the menu at a page.
  void On(int page);
  void Off();
  void OnKey(uint32_t virtualKey);
  void Update();

  bool m_bMenuActive = false;
  int32_t m_nPage = 0;
  bool m_bShift = false;
};

extern EMenu Menu;
