#include "ui/menu.h"

#include "engine/engine.h"
#include "engine/mouse.h"
#include "engine/save_mgr.h"
#include "render/d3dmain.h"
#include "render/rect.h"

EMenu Menu;

void DrawFullScreenRect(ERect* rect) {
  if (!rect) return;
  constexpr float kBandTop = 0.21875f, kBandBottom = 0.78125f;
  const float width = static_cast<float>(g_D3DMain.ScreenWidth);
  const float height = static_cast<float>(g_D3DMain.ScreenHeight);
  const float aspect = width / height;
  const float crop = aspect <= 16.0f / 9.0f ? kBandTop - (aspect - 1.0f) * 0.28125f : 0.0f;
  rect->SetQuad(0, 0, width, 0, width, height, 0, height, crop, 1.0f - crop, kBandTop, kBandBottom);
  ERect::Begin2D();
  rect->Render(true);
  ERect::End2D();
}

void EMenu::On(int page) {
  // A save made from the menu keeps the mouse as it was in the game.
  SaveMgr.m_MenuMouseState = Mouse.m_State;
  m_bMenuActive = true;
  m_nPage = page;
}

void EMenu::Off() {
  m_bMenuActive = false;
  m_bMapMode = false;
}

void EMenu::SetTradePartner(InventoryBlock* inventory, Postac* villager) {
  m_pTradePartner = inventory;
  m_pTradeVillager = villager;
}

// Built with the map page.
void EMenu::CollectMapMarkers() {}
void EMenu::SnapToNearestMapMarker() {}
void EMenu::CenterMapOnCursor() {}

void EMenu::OnKey(uint32_t) {}

void EMenu::Update() { m_fTimeClosed = m_bMenuActive ? 0.0f : m_fTimeClosed + Engine.m_fFrameTime; }
void EMenu::Render() {}
void EMenu::LoadTexts() {}
void EMenu::ReleaseScreenGrab() { m_ScreenGrab = ScreenGrab{}; }
void EMenu::OnEnterWorld() {}

void EMenu::OnWindowActivate() {
  // The pages keep no set-up of their own yet that the window could undo.
  Mouse.Reacquire();
  if (!Engine.m_bDirectKeyboard) return;
  Engine.DisableDirectKeyboard();
  Engine.EnableDirectKeyboard();
}
void EMenu::OnLeaveWorld() {}
