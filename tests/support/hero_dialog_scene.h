#pragma once
// A hero dialog that runs (or stops) without a script or a scene, for tests
// of the code that holds its work while one runs.
#include "people/dialog.h"

namespace testing_support {

inline void SetHeroDialogRunning(bool running, HOBJECT partner = nullptr) {
  static HeroDialog scene;
  Dialog.m_ActiveHeroDialog.bActive = running;
  Dialog.m_ActiveHeroDialog.pDialog = running ? &scene : nullptr;
  Dialog.m_ActiveHeroDialog.hActor = running ? partner : nullptr;
}

}  // namespace testing_support
