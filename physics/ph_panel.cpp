/*
 * Draws a vehicle's gauges into a texture that stands in for its cab panel. Enable looks up the
 * panel texture by the definition's name, makes a target of the same size and sets it as the
 * texture's override view; Disable undoes this. In between, Render paints the target through
 * DrawPanel and DrawGearText, reading engine speed and road speed from the player and temperature,
 * fuel and gear from the vehicle's record. Both ends share m_pTexture and m_Target, so the
 * override must be cleared while the target still exists.
 */
#include "physics/ph_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/text_mgr.h"
#include "physics/truck.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_slots.h"

EPhysicsPanel PhPanel;

namespace {

constexpr float kNeedleHalfSize = 120.0f;
constexpr float kSmallNeedleHalfSize = 64.0f;
constexpr uint32_t kGearTextColour = 0xff1c2d48;
constexpr uint32_t kSecondTextColour = 0xff142b1f;
constexpr float kGearTextSize = 26.0f;

// Both coordinates must be above 0, so a gauge whose position is left at zero on either axis is
// not drawn.
bool Placed(const float* position) { return position[0] > 0.0f && position[1] > 0.0f; }

// A square of half size `half` around the centre, turned about it by `angle`.
void DrawNeedle(ERect& rect, float cx, float cy, float half, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  auto x = [&](float dx, float dy) { return cx + dx * c - dy * s; };
  auto y = [&](float dx, float dy) { return cy + dx * s + dy * c; };
  // The corners go round the square in order, each rotated before the centre is added. With half
  // 64 and a quarter turn, the corner (-64, -64) lands at (cx + 64, cy - 64).
  rect.SetQuad(x(-half, -half), y(-half, -half), x(half, -half), y(half, -half), x(half, half), y(half, half),
               x(-half, half), y(-half, half), 0.0f, 1.0f, 0.0f, 1.0f);
  rect.Render(true);
}

// The definition's size is a factor: 0.5 gives a half size of 60, while 0.01 or less counts as not
// given and keeps 120.
float BigNeedleHalfSize(float size) { return size > 0.01f ? kNeedleHalfSize * size : kNeedleHalfSize; }

}  // namespace

void EPhysicsPanel::OnEnterWorld() {
  m_ArrowBig.Init(0.0f, 0.0f, "hud_arrow_big.tga", 64.0f, 64.0f);
  m_White.Init(0.0f, 0.0f, "system_white.tga", 64.0f, 64.0f);
  m_ArrowSmall.Init(0.0f, 0.0f, "hud_arrow_small.tga", 64.0f, 64.0f);
  m_bEnabled = false;
  m_hVehicle = nullptr;
}

void EPhysicsPanel::OnLeaveWorld() {
  m_ArrowBig.Release();
  m_White.Release();
  m_ArrowSmall.Release();
  if (m_bEnabled) Disable();
}

void EPhysicsPanel::Enable(HOBJECT vehicle) {
  if (m_bEnabled) Disable();
  Console.Print("PhysicsPanel.Enable");
  if (!vehicle || !vehicle->hTruck || !vehicle->hTruck->pDsc || !vehicle->hTruck->pDsc->panel[0]) return;
  m_pDsc = vehicle->hTruck->pDsc;
  m_pTexture = FindCabTexture(m_pDsc->panel);
  if (!m_pTexture) {
    Console.PrintStr2("Failed to find panel texture ", m_pDsc->panel);
    return;
  }
  CreateTargets();
  // CreateTargets returns nothing, so the view itself tells whether it worked. Leaving here keeps
  // the texture's own view in use.
  if (!m_Target.pSRV) return;
  m_pTexture->overrideView = m_Target.pSRV;
  Console.Print("PhysicsPanel.Enable OK");
  m_bEnabled = true;
  m_hVehicle = vehicle;
  m_pSpare = nullptr;
}

void EPhysicsPanel::Disable() {
  // Compared and cleared before the release, while m_Target.pSRV still names the view; an override
  // set by someone else is left alone.
  if (m_pTexture && m_pTexture->overrideView == m_Target.pSRV) m_pTexture->overrideView = nullptr;
  ReleaseTargets();
  m_bEnabled = false;
  m_hVehicle = nullptr;
}

void EPhysicsPanel::CreateTargets() {
  if (!m_pTexture) return;
  ReleaseTargets();
  m_nWidth = static_cast<int32_t>(m_pTexture->width);
  m_nHeight = static_cast<int32_t>(m_pTexture->height);
  Console.Print("Creating EPhysicsPanel render textures");
  Console.PrintStrInt("Width == ", m_nWidth);
  Console.PrintStrInt("Height == ", m_nHeight);
  if (CreateCabColourTarget(m_pTexture->width, m_pTexture->height, "EPhysicsPanel", &m_Target))
    Console.Print("Textures created");
}

void EPhysicsPanel::ReleaseTargets() { ReleaseCabColourTarget(&m_Target); }

void EPhysicsPanel::Render() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!m_bEnabled || !context || !m_Target.pRTV) return;
  const KeptCabTargets kept(context);
  const gpu::Viewport viewport{0.0f, 0.0f, static_cast<float>(m_nWidth), static_cast<float>(m_nHeight), 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);
  context->OMSetRenderTargets(1, &m_Target.pRTV, nullptr);
  ERect::SetReferenceSize(m_nWidth, m_nHeight);
  ERect::Begin2D();
  DrawPanel();
  ERect::End2D();
  ERect::SetReferenceSize(0, 0);
}

void EPhysicsPanel::DrawPanel() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!m_pTexture) {
    // Drawing on would copy a texture that is not there.
    Console.Print("PhysicsPanel - brak m_pTexture");
    return;
  }
  // Binds the texture's own view, not its override: the override is the target being drawn into,
  // which Direct3D cannot sample at the same time.
  context->SetShaderResources(gpu::Stage::Pixel, kTextureSlotDiffuse, 1, &m_pTexture->view);
  m_White.SetPosition(0.0f, 0.0f, static_cast<float>(m_nWidth), static_cast<float>(m_nHeight));
  SetBlendState(context, 0);
  m_White.Render(false);
  SetBlendState(context, 1);

  const HTRUCK* truck = m_hVehicle ? m_hVehicle->hTruck : nullptr;
  if (m_pDsc) {
    const VehicleDsc& d = *m_pDsc;
    if (Placed(d.wskazowka_obrotow)) {
      // At 0 rpm the needle rests at -1.8 radians. A scaled value of 10 adds 2.094 and gives about
      // 0.294.
      const float angle = std::fabs(Player.m_fEngineRpm * 5.32f * d.wskazowka_obrotow[3]) * 0.20943952f - 1.8f;
      DrawNeedle(m_ArrowBig, d.wskazowka_obrotow[0], d.wskazowka_obrotow[1], BigNeedleHalfSize(d.wskazowka_obrotow[2]),
                 angle);
    }
    if (Placed(d.wskazowka_predkosc)) {
      // The absolute value makes reversing read like driving forward. At speed 10 with a factor of
      // 1, the angle is about 0.33, or -1.21 for a car.
      const float speed = std::fabs(Player.m_fSpeed) * (d.car ? 0.3f : 1.0f);
      const float angle = std::fabs(d.wskazowka_predkosc[3] * speed * 1.05f) * 0.20943952f - 1.87f;
      DrawNeedle(m_ArrowBig, d.wskazowka_predkosc[0], d.wskazowka_predkosc[1],
                 BigNeedleHalfSize(d.wskazowka_predkosc[2]), angle);
    }
    if (Placed(d.wskazowka_temp)) {
      // Clamped so the needle stays on its arc, from 1.85 radians when cold down to 1.047 at 1;
      // without a vehicle record it reads cold.
      const float temp = truck ? std::clamp(truck->fEngineTemp, 0.0f, 1.0f) : 0.0f;
      DrawNeedle(m_ArrowSmall, d.wskazowka_temp[0], d.wskazowka_temp[1], kSmallNeedleHalfSize,
                 1.850049f + (1.0471976f - 1.850049f) * temp);
    }
    if (Placed(d.wskazowka_paliwo)) {
      // A tank of 0 would make the ratio not a number: it reads full.
      const float ratio = truck && d.Tank > 0.0f ? std::clamp(truck->fFuel / d.Tank, 0.0f, 1.0f) : 1.0f;
      // The angle grows with the fuel, from 4.433 when empty to 5.236 when full; half a tank gives
      // about 4.835.
      DrawNeedle(m_ArrowSmall, d.wskazowka_paliwo[0], d.wskazowka_paliwo[1], kSmallNeedleHalfSize,
                 4.433136f + (5.2359877f - 4.433136f) * ratio);
    }
  }
  if (!m_pDsc) {
    // The gear text reads the definition.
    Console.Print("FATAL error caught: !EPhysicsPanel::m_pDsc");
    return;
  }
  DrawGearText();
}

void EPhysicsPanel::DrawGearText() {
  const HTRUCK* truck = m_hVehicle ? m_hVehicle->hTruck : nullptr;
  // Dereferenced unchecked: DrawPanel returns before this call when the definition is null.
  const VehicleDsc& d = *m_pDsc;
  if (!Player.m_bDrive || !truck || !Placed(d.napis_bieg0)) return;
  // Both values count from 0, so gear 2 in range 1 reads "3B". An old tractor gets the terminator
  // in place of the letter and shows just "3".
  char gear[3] = {static_cast<char>('1' + truck->iGear), d.old_tractor ? '\0' : static_cast<char>('A' + truck->iGearRange),
                  '\0'};
  const char* text = d.CVT ? TextMgr.GetText(">MS70") : gear;
  Font.DrawText(text, kGearTextColour, kGearTextSize, 0, false, false, d.napis_bieg0[0], d.napis_bieg0[1]);
  // The second place repeats the same text in another colour, and is reached only when the first
  // place is set.
  if (Placed(d.napis_bieg1))
    Font.DrawText(text, kSecondTextColour, kGearTextSize, 0, false, false, d.napis_bieg1[0], d.napis_bieg1[1]);
}
