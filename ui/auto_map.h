#pragma once
// The map screen, one global object `PAutoMap`: the world seen from above,
// drawn into a render target of its own (the big map picture, or the
// terrain, the larger objects and the water), with the icons of the places,
// the vehicles, the quests, the villagers' job offers, the player's map
// marker and the player on top; while drawing it notes which item lies
// under the pointer (or the pad's map cursor). The menu's map page shows
// the target full screen and pans and zooms the view.
//
// Map coordinates are twice the world's: the view centre is in map units,
// every position given to it is a world point, icon sizes are map units at
// zoom 1. Main thread only: drawn in the frame's render.
#include <cstdint>

#include "engine/core/orientation.h"
#include "people/quests.h"
#include "physics/cab_targets.h"
#include "platform/gpu/context.h"
#include "platform/gpu/resources.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"
#include "engine/object.h"

struct Postac;
struct StrObject;
struct strTexture;

class CPautoMap {
 public:
  static constexpr int32_t kZoomLevels = 9;
  static constexpr float kZoomTable[kZoomLevels] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 5.0f, 6.0f};
  static constexpr float kZoomPerSecond = 3.4f;
  static constexpr float kHalfExtent = 4096.0f;  // the map square, in map units either side of the origin
  static constexpr uint32_t kIconVertexBytes = 6 * 56;

  // World entry: the icon buffer, the marker object, the view and the big
  // map picture of the world file ("map_%s.tga"), when it is indexed.
  void OnEnterWorld();
  void OnLeaveWorld();
  // The target for the requested size: twice as wide and high, colour and
  // 16-bit depth. Logs each failure and leaves no target.
  void CreateRT();
  // Keeps the view centre inside the map at the current zoom.
  void ClampView();
  // The map into its target while the menu's map mode or the HUD's map is
  // on; the pick results are cleared first either way.
  void Render();
  // One textured quad flat in the map at the world point (turned by the
  // orientation when given), `size` map units across (divided by the zoom
  // in map mode). Colour 0 leaves the texture untinted.
  void DrawIcon(const math::Float3& position, const Orientation* orientation, float size, int32_t texture,
                uint32_t colour, float alpha);

  // The size the map page asks for; the target follows at the next render.
  void RequestSize(int32_t width, int32_t height) {
    m_nRequestedWidth = width;
    m_nRequestedHeight = height;
  }
  gpu::ShaderResourceView* View() const { return m_Target.pSRV; }
  bool HasTarget() const { return m_Target.pRTV != nullptr; }
  uint32_t TargetWidth() const { return 2u * static_cast<uint32_t>(m_nBuiltWidth); }
  HOBJECT MarkerObject() const { return m_hMarker; }
  const strTexture* BigPicture() const { return m_pBigPicture; }

  // --- view state ---
  int32_t m_nZoomLevel = 3;
  float m_fZoom = 2.5f;
  math::Float3 m_vCentre;  // map units
  int32_t m_nRequestedWidth = 0, m_nRequestedHeight = 0;
  int32_t m_nBuiltWidth = 0, m_nBuiltHeight = 0;
  float m_fAspect = 1.0f;
  float m_fPulse = 0.0f;  // the player icon's, radians
  // The HUD's map display: the map from behind the player in perspective.
  bool m_bHudMap = false;

  // --- what the last render found under the pointer ---
  char m_szHoverTitle[128] = {};
  char m_szHoverDescription[1024] = {};
  int32_t m_nHoverPlace = 0;  // action-place id
  StrObject* m_hHoverBusStop = nullptr;
  StrObject* m_hHoverVehicle = nullptr;
  bool m_bDrawn = false;

  // Where each quest's marker was last drawn (by quest slot), for the map
  // page's tooltip.
  struct QuestMarker {
    math::Float3 vPosition;
    bool bShown = false;
  };
  QuestMarker m_QuestMarkers[MAX_QUESTS];

 private:
  void ReleaseRT();
  void DrawBackground(gpu::DeviceContext* context, bool mapMode);
  // Icon twice: its shadow, then itself.
  void DrawShadowedIcon(const math::Float3& position, const Orientation* orientation, float size, int32_t texture,
                        uint32_t colour);
  // A marker with a kind icon beside it (quests, job offers, vehicles).
  void DrawPin(const math::Float3& position, int32_t marker, int32_t icon, uint32_t colour);
  // The six vertices of a quad around the point (half its edge in world
  // units) with the bound texture, tinted.
  void DrawQuad(const math::Float3& position, const Orientation* orientation, float half, uint32_t colour,
                float alpha);
  void DrawPlaces(bool keyboard);
  void DrawVehicles(bool keyboard);
  void DrawQuestMarkers();
  void DrawJobOffers(bool keyboard);
  void DrawPlayer();
  void DrawCursor();
  // The point picks measure from: the pointer's world point, or the map
  // cursor with a pad.
  math::Float3 PickPoint(bool keyboard) const;

  CabColourTarget m_Target;
  gpu::Texture2D* m_pRTZ = nullptr;
  gpu::DepthStencilView* m_pZView = nullptr;
  gpu::Buffer* m_pVB = nullptr;
  strTexture* m_pBigPicture = nullptr;
  HOBJECT m_hMarker = nullptr;
  float m_fIconScale = 1.0f;  // the zoom icons are divided by in this render
  math::Matrix m_View, m_Projection;
};

extern CPautoMap PAutoMap;

// A world-vehicle kind icon's texture for the truck of an owned vehicle.
const char* MapVehicleIcon(const StrObject* vehicle);
// Whether the villager shows a job offer on the map: in its built-in "bot"
// block with a job offered, not going home or at home.
bool ShowsJobOfferOnMap(const Postac& villager);
// Whether the object is one of the player's vehicles the map shows.
bool IsOwnedMapVehicle(const StrObject& object);
// The waypoint object of an active, unfinished quest, found by name and
// remembered in the record; null when it has none.
StrObject* QuestMapWaypoint(QuestRecord& quest);
