#pragma once
// The interface to a gaming platform's achievements. Nothing reaches a
// platform service: initialisation and reports always succeed.
#include "platform/os/window.h"

class CSteamMgr {
 public:
  static constexpr int kAchievements = 24;

  bool SteamInit(os::WindowHandle window);
  bool ReportAchievement(const char* codeName);
  // The index of a code name (without regard to case), -1 for a null, empty
  // or unknown name.
  static int GetAchievementIndex(const char* codeName);

  bool m_bInitialised = false;
};

extern CSteamMgr SteamMgr;
