#pragma once
// Key bindings: the commands and the keys, mouse buttons and controller
// buttons bound to them.
#include <cstdint>

#include "platform/os/window.h"

class CCommandMgr {
 public:
  void LoadKeySettings();
  static constexpr int kConsoleCommand = 10;

  void CreateKeyboard(os::WindowHandle window);
  void ReleaseKeyboard();
  bool HasKeyboard() const { return m_bKeyboard; }
  bool IsCommandActive(int command) const;

 private:
  bool m_bKeyboard = false;
};

extern CCommandMgr CommandMgr;
