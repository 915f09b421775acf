#pragma once
// Dialogs with villagers and the hero dialogs (scripted scenes).
#include <string>

#include "engine/object.h"
#include "platform/math/vector.h"

struct Postac;

class CDialog {
 public:
  // True while a hero dialog runs; input, camera and HUD hold their own work
  // meanwhile.
  bool IsHeroDialogActive() const { return m_bHeroDialogActive; }
  // The villager model the running hero dialog talks with (null without
  // one), and the point its camera looks from.
  bool IsHeroDialogPartner(HOBJECT model) const { return m_bHeroDialogActive && model && model == m_hHeroPartner; }
  // Whether the villager speaks in a running dialog; none runs yet.
  bool IsInDialog(const Postac*) const { return false; }
  // One of the dialog slots is free; until dialogs are played none is.
  bool HasFreeSlot() const { return false; }
  // Stops every dialog the villager speaks in, without its end effects.
  void StopActorDialogs(Postac*) {}
  // Starts the hero dialog with the named villager; none is played yet.
  void StartHeroDialogWith(const char* dialog, const char* villager);
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render();

  bool m_bHeroDialogActive = false;
  HOBJECT m_hHeroPartner = nullptr;
  math::Float3 m_vHeroCamera;
  // The dialogs asked for, until they are played: the last one's name.
  int m_nStartRequests = 0;
  std::string m_LastStartRequest;
};

extern CDialog Dialog;

// Starts the named dialog between the villagers (the second and third may
// be null); only recorded until dialogs are played.
void StartDialog(const char* name, Postac* first, Postac* second, Postac* third);
