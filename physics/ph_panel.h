#pragma once
// The dashboard of the driven vehicle: the cab's panel texture gets a
// render target of its size, into which the panel's own picture is copied
// every frame with the rpm, speed, temperature and fuel needles and the
// gear text over it; while enabled, every draw of the panel texture
// samples that target.
#include <cstdint>

#include "engine/object.h"
#include "physics/cab_targets.h"
#include "render/rect.h"

struct strTexture;
struct VehicleDsc;

class EPhysicsPanel {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  // The player takes the vehicle: its definition's `panel` texture gets the
  // target. A vehicle without a panel name leaves the panel off silently;
  // a missing texture or a failed target leaves it off, logged.
  void Enable(HOBJECT vehicle);
  // The texture record gets its own view back; the target is released.
  void Disable();
  // The target in the size of `m_pTexture`; released first.
  void CreateTargets();
  void ReleaseTargets();
  // Every frame before the scene, while enabled: the dashboard into its target.
  void Render();
  bool IsEnabled() const { return m_bEnabled; }

  strTexture* m_pTexture = nullptr;
  CabColourTarget m_Target;
  VehicleDsc* m_pDsc = nullptr;
  HOBJECT m_hVehicle = nullptr;
  void* m_pSpare = nullptr;
  int32_t m_nWidth = 0, m_nHeight = 0;
  bool m_bEnabled = false;
  ERect m_ArrowBig, m_White, m_ArrowSmall;

 private:
  void DrawPanel();
  void DrawGearText();
};

extern EPhysicsPanel PhPanel;

