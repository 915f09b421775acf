#pragma once
// Dialogs with villagers and the hero dialogs (scripted scenes).

class CDialog {
 public:
  // True while a hero dialog runs; input, camera and HUD hold their own work
  // meanwhile.
  bool IsHeroDialogActive() const { return m_bHeroDialogActive; }
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render();

  bool m_bHeroDialogActive = false;
};

extern CDialog Dialog;
