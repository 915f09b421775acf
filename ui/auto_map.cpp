/*
 * Draws the world map and its icons into an off-screen target and notes which item lies nearest
 * the pointer. World entry makes the icon buffer and looks for a map picture; Render then builds
 * the target when the requested size changes, glides the zoom, sets the camera and paints
 * background, places, vehicles, quests, offers and player in that order. The icons go through
 * DrawQuad, which rewrites one small vertex buffer per quad with the depth flags off, so the order
 * of calls decides what lies on top. Each layer offers its items to a nearest-item pick while
 * drawing them, and the hover fields hold the result until the next Render.
 */
#include "ui/auto_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "engine/core/color.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/input_devices.h"
#include "people/pmgr.h"
#include "people/actors.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "platform/math/matrix.h"
#include "player/action.h"
#include "player/action_places.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/simple_camera.h"
#include "render/texture_descs.h"
#include "ui/menu.h"
#include "world/terrain.h"
#include "world/water.h"

CPautoMap PAutoMap;

namespace {

constexpr const char* kBufferLabel = "PAutoMap";
constexpr const char* kMarkerMesh = "prefabs\\special\\sphere.x";
constexpr uint32_t kMarkerCreationFlags = 128;
constexpr const char* kStartPoint = "game_start_point";
// Sizes are map units at zoom 1, but the shifts are added to world positions, so they count in
// world units. Both are divided by the zoom on the map page, which keeps icons equally large on
// screen: at zoom 2.5 the 320 marker spans 128 of the 3276.8 map units in view, the same share as
// 320 of 8192 at zoom 1.
constexpr float kShadowShift = 8.0f, kShadowAlpha = 0.6f;
constexpr float kMarkerSize = 320.0f, kKindIconSize = 80.0f, kKindIconShift = 96.0f;
constexpr float kPlaceSize = 150.0f, kStarSize = 120.0f, kCursorSize = 140.0f, kCursorShift = 70.0f;
constexpr float kSelectSize = 190.0f, kSelectShift = 128.0f;
constexpr float kBusStopAtPlayer = 20.0f;
constexpr int32_t kPhaseGoHome = 30, kPhaseAtHome = 31;
// Values of Menu.m_nMapFilter. With a pad the filter picks the layers to draw; with the keyboard
// only the bus stop value changes what is drawn.
constexpr int32_t kFilterAll = -1, kFilterPlaces = 2, kFilterQuests = 3, kFilterVehicles = 4, kFilterBusStops = 6;

// A texture of the registry, 0 when its file is missing (the registry would
// hand out its white texture in its place).
int32_t MapTexture(const char* name) {
  const int32_t handle = Renderer.AddTexture(name, false);
  return handle && Renderer.FindTexture(name) ? handle : 0;
}

// Device indices 0 to 3 count as pads. Any other index, negative ones included, puts the map on
// its keyboard path.
bool PadActive() { return g_Input.activeDevice >= 0 && g_Input.activeDevice < 4; }

// Height is left out, so an object on a hill is picked as easily as one on flat ground.
float HorizontalDistance(const math::Float3& a, const math::Float3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// The nearest candidate so far of a pick.
template <typename T>
struct Nearest {
  T* item = nullptr;
  float distance = 0.0f;
  // The distance means something only once an item is set, so the first candidate within the
  // radius is taken unconditionally. Ties keep the earlier one: with radius 60, offers at 70, 40,
  // 40 and 25 are refused, taken, refused and taken.
  void Offer(T* candidate, float d, float radius) {
    if (d > radius || (item && d >= distance)) return;
    item = candidate;
    distance = d;
  }
};

// Text too long for the buffer is cut and still terminated, and null becomes an empty string. The
// text goes in as an argument, so a percent sign in it is not read as a format.
void CopyText(char* to, size_t size, const char* text) { std::snprintf(to, size, "%s", text ? text : ""); }

}  // namespace

// --- what the layers draw ---

bool IsOwnedMapVehicle(const StrObject& object) {
  // A true result also promises that hTruck and its pDsc are not null, which MapVehicleIcon and
  // DrawVehicles rely on without checking again.
  return object.bUsed && object.hTruck && object.hTruck->pDsc && object.hTruck->bOwnedByPlayer;
}

const char* MapVehicleIcon(const StrObject* vehicle) {
  const VehicleDsc* dsc = vehicle->hTruck->pDsc;
  // This test comes first, so a vehicle with przyczepa set gets one of these two icons whatever
  // its kombajn and automatic flags say.
  if (dsc->przyczepa)
    return dsc->nawoz || dsc->grain || dsc->bale ? "icon_vehicle_trailer.tga" : "icon_vehicle_small.tga";
  if (dsc->kombajn) return "icon_vehicle_combine.tga";
  return dsc->automatic ? "icon_vehicle_car.tga" : "icon_vehicle.tga";
}

// The range 1 to 4 also guards DrawJobOffers, which uses nJobOffered as an index into a table of
// five texts.
bool ShowsJobOfferOnMap(const Postac& villager) {
  return villager.InUse() && villager.pPhase && villager.pPhase->bot && villager.nJobOffered >= 1 &&
         villager.nJobOffered <= 4 && villager.nPhase != kPhaseGoHome && villager.nPhase != kPhaseAtHome;
}

StrObject* QuestMapWaypoint(QuestRecord& quest) {
  if (!quest.pFirstCommand || !quest.bActive || quest.bFinished) return nullptr;
  // The search by name runs only while no object is remembered, so a name that was not found is
  // looked up again on the next call. Whether the object is in use is checked on every call, since
  // a remembered one may have gone out of use.
  if (!quest.hLastWaypoint && quest.szWaypoint[0]) quest.hLastWaypoint = Engine.FindObject(quest.szWaypoint);
  return quest.hLastWaypoint && quest.hLastWaypoint->bUsed ? quest.hLastWaypoint : nullptr;
}

// --- world entry and leave ---

void CPautoMap::OnEnterWorld() {
  // Releasing first keeps a second entry without a leave between them from leaking the old buffer.
  SafeRelease(&m_pVB);
  // Room for exactly one quad: six vertices of 56 bytes, 336 in all. Without the buffer DrawIcon
  // and DrawQuad return at once, so neither the icons nor the map picture appear.
  if (FAILED(g_D3DMain.CreateVertexBuffer(kIconVertexBytes, &m_pVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE)))
    m_pVB = nullptr;
  const math::Float3 origin;
  m_hMarker = Engine.CreateObject(OBJ_MESH, kMarkerMesh, kMarkerCreationFlags, 0, &origin, nullptr, nullptr);
  // Level and zoom must agree: entry 3 of kZoomTable is 2.5, so the first render has no zoom left
  // to glide through.
  m_nZoomLevel = 3;
  m_fZoom = 2.5f;
  const StrObject* start = Engine.FindObject(kStartPoint);
  // Object positions are world units and the centre is in map units, hence the doubling.
  m_vCentre = start ? start->position * 2.0f : math::Float3{};
  m_fPulse = 0.0f;
  // Clears the positions left from the previous world, so the map page finds no marker for a quest
  // not yet drawn in this one.
  for (QuestMarker& marker : m_QuestMarkers) marker = QuestMarker{};

  // The world file's name without its folders and its extension.
  std::string name = Engine.m_szCurrentWorld;
  // Folders are cut before the extension, so a dot in a folder name cannot cut the path short:
  // "a.b\valley" becomes "valley", where cutting at the dot first would leave "a". Only the last
  // dot counts, so "valley.v2.wld" gives "valley.v2" and the picture "map_valley.v2".
  if (const size_t slash = name.find_last_of('\\'); slash != std::string::npos) name.erase(0, slash + 1);
  if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
  const std::string picture = "map_" + name;
  // Stays null when the picture is not indexed, and DrawBackground then draws terrain, meshes and
  // water instead.
  m_pBigPicture = nullptr;
  if (!Renderer.FindTextureDescription(picture.c_str()))
    Console.PrintStr2("NO big texture ", picture.c_str());
  else
    m_pBigPicture = Renderer.LoadTexture((picture + ".tga").c_str(), false);
}

void CPautoMap::OnLeaveWorld() {
  SafeRelease(&m_pVB);
  // The target goes too: nothing else releases it before the device goes.
  ReleaseRT();
  // A built size of zero differs from any real requested size, so the next Render builds the
  // target anew.
  m_nBuiltWidth = m_nBuiltHeight = 0;
  if (m_hMarker) Engine.DeleteObject(m_hMarker);
  m_hMarker = nullptr;
  m_pBigPicture = nullptr;
}

// --- the target ---

void CPautoMap::ReleaseRT() {
  ReleaseCabColourTarget(&m_Target);
  SafeRelease(&m_pZView);
  SafeRelease(&m_pRTZ);
}

void CPautoMap::CreateRT() {
  // The built size is recorded before anything can fail. A failed build is therefore recognised by
  // HasTarget() and not by the size, and Render tries again the next time it runs.
  m_nBuiltWidth = m_nRequestedWidth;
  m_nBuiltHeight = m_nRequestedHeight;
  m_fAspect = m_nRequestedHeight > 0 ? static_cast<float>(m_nRequestedWidth) / static_cast<float>(m_nRequestedHeight)
                                     : 1.0f;
  ReleaseRT();
  Console.PrintStrIntStrInt("CPautoMap::CreateRT width == ", m_nRequestedWidth, ", height == ", m_nRequestedHeight);
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device || m_nRequestedWidth <= 0 || m_nRequestedHeight <= 0) return;
  gpu::Texture2DDesc depth;
  // The depth buffer must match the colour target, which is made from the same two numbers below.
  // A request of 1920 by 1080 gives 3840 by 2160 for both.
  depth.width = 2u * static_cast<uint32_t>(m_nRequestedWidth);
  depth.height = 2u * static_cast<uint32_t>(m_nRequestedHeight);
  // The texture itself is typeless, so the view made from it has to name the depth format.
  depth.format = gpu::Format::R16_TYPELESS;
  depth.bindFlags = gpu::BIND_DEPTH_STENCIL;
  if (FAILED(device->CreateTexture2D(&depth, nullptr, &m_pRTZ))) {
    m_pRTZ = nullptr;
    return Console.Print("Failed to create CPAutoMap m_pRTZ ");
  }
  gpu::DepthStencilViewDesc view;
  view.format = gpu::Format::D16_UNORM;
  view.viewDimension = gpu::ViewDimension::Texture2D;
  if (FAILED(device->CreateDepthStencilView(m_pRTZ, &view, &m_pZView))) {
    m_pZView = nullptr;
    ReleaseRT();
    return Console.Print("Failed to create CPAutoMap m_pZView ");
  }
  // Colour comes last, and a failure here drops the depth parts too. Render can thus take
  // HasTarget() as proof that the depth view exists as well.
  if (!CreateCabColourTarget(depth.width, depth.height, "CPAutoMap", &m_Target)) ReleaseRT();
}

// --- the view ---

void CPautoMap::ClampView() {
  // Half the visible height in map units. At zoom 2.5 it is 1638.4, so x stays within 2457.6
  // either side of the origin; at zoom 1 it is 4096 and x is pinned to 0. A zoom below 1 would
  // cross the bounds, which std::clamp does not allow.
  const float half = kHalfExtent / m_fZoom;
  m_vCentre.x = std::clamp(m_vCentre.x, half - kHalfExtent, kHalfExtent - half);
  const float w = static_cast<float>(g_D3DMain.ScreenWidth), h = static_cast<float>(g_D3DMain.ScreenHeight);
  // Works out to half * (1 - h / w), the further travel z gets on a wide screen. At 1920 by 1080
  // and zoom 2.5 that is 716.8, so z may reach 3174.4. A screen taller than wide makes it
  // negative.
  const float extra = w > 0.0f ? (w - h) * 0.5f * (half / w) * 2.0f : 0.0f;
  // Written as two steps: a bound pair crossed by a large extra would make
  // std::clamp's result undefined.
  m_vCentre.z = std::min(std::max(m_vCentre.z, half - kHalfExtent - extra), kHalfExtent - half + extra);
}

math::Float3 CPautoMap::PickPoint(bool keyboard) const {
  return keyboard ? Menu.m_vMapPointer : Menu.m_vMapCursor;
}

void CPautoMap::Render() {
  // Cleared before the early returns, so a render that draws nothing leaves no text or object
  // pointer from an earlier frame. The quest markers and m_bDrawn are not reset here.
  m_szHoverTitle[0] = m_szHoverDescription[0] = 0;
  m_nHoverPlace = 0;
  m_hHoverBusStop = m_hHoverVehicle = nullptr;
  if (!Menu.m_bMapMode && !m_bHudMap) return;
  if (m_nRequestedWidth != m_nBuiltWidth || m_nRequestedHeight != m_nBuiltHeight || !HasTarget()) CreateRT();
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!HasTarget() || !context) return;

  // The level is a public field and indexes kZoomTable below, so it is brought into range first.
  m_nZoomLevel = std::clamp(m_nZoomLevel, 0, kZoomLevels - 1);
  const float goal = kZoomTable[m_nZoomLevel], step = Engine.m_fFrameTime * kZoomPerSecond;
  // The zoom moves at a steady rate and stops exactly on the goal. From 2.5 towards 3.0 with a
  // frame time of 0.1 s the step is 0.34, giving 2.84 and then 3.0 rather than 3.18.
  m_fZoom = m_fZoom < goal ? std::min(goal, m_fZoom + step) : std::max(goal, m_fZoom - step);
  // Must come before the copy below: DrawIcon reads Menu.m_bMapMode itself, and its scale has to
  // agree with the m_fIconScale derived from the copy.
  if (!Menu.m_bActive) Menu.m_bMapMode = false;
  const bool mapMode = Menu.m_bMapMode;

  math::Matrix view;
  const math::Matrix toMap = math::MatrixScaling(2.0f, 2.0f, 2.0f);
  if (mapMode && Menu.m_bActive && Menu.m_nPage == EMenu::kMapPage) {
    ClampView();
    const float height = 2.0f * kHalfExtent / m_fZoom;
    // At zoom 2.5 the view is 3276.8 map units high, and the target's aspect gives the width.
    m_Projection = math::MatrixOrthographicLH(height * m_fAspect, height, 1.0f, 980.0f);
    const math::Float3 eye = m_vCentre + math::Float3{0.0f, 400.0f, 0.0f};
    // The eye looks straight down, so the up vector cannot be +y, which would be parallel to the
    // view. Using +z puts +z at the top of the map.
    view = math::MatrixLookAtLH(eye, m_vCentre, math::Float3{0.0f, 0.0f, 1.0f});
  } else {
    const float w = static_cast<float>(g_D3DMain.ScreenWidth), h = static_cast<float>(g_D3DMain.ScreenHeight);
    m_Projection = math::MatrixPerspectiveFovLH(0.8f, h > 0.0f ? w / h : 1.0f, 1.0f, 980.0f);
    math::Float3 facing = Player.m_hObject ? Player.m_hObject->orientation.forward : math::Float3{0.0f, 0.0f, 1.0f};
    facing.y = 0.0f;
    const float length = std::hypot(facing.x, facing.z);
    // A facing with no horizontal part has no direction to normalise, so it falls back to +z
    // instead of dividing by zero.
    facing = length > 0.0f ? facing * (1.0f / length) : math::Float3{0.0f, 0.0f, 1.0f};
    const math::Float3 at = Player.m_vPosition * 2.0f;
    // Offsets in map units, taken after the doubling: the eye is 100 above and 25 behind the
    // player, looking at a point 40 ahead.
    const math::Float3 eye = at + math::Float3{0.0f, 100.0f, 0.0f} - facing * 25.0f;
    view = math::MatrixLookAtLH(eye, at + facing * 40.0f, math::Float3{0.0f, 1.0f, 0.0f});
  }
  // Everything is given in world units: the view first doubles it.
  m_View = math::MatrixMultiply(toMap, view);
  UploadSimpleCamera(context, m_View, m_Projection, "CBMatricesSimple");

  const KeptCabTargets kept(context);
  const gpu::Viewport viewport{0.0f, 0.0f, static_cast<float>(TargetWidth()),
                               static_cast<float>(2 * m_nBuiltHeight), 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);
  gpu::RenderTargetView* target = m_Target.pRTV;
  context->OMSetRenderTargets(1, &target, m_pZView);
  context->ClearDepthStencilView(m_pZView, gpu::CLEAR_DEPTH, 1.0f, 0);
  const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Cleared to zero alpha, so pixels that nothing covers stay transparent in the target.
  context->ClearRenderTargetView(target, transparent);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);

  DrawBackground(context, mapMode);

  // Has to be set before any layer draws, as the shifts of shadows, kind icons and cursor are
  // divided by it.
  m_fIconScale = mapMode ? m_fZoom : 1.0f;
  const bool keyboard = !PadActive();
  const int32_t filter = Menu.m_nMapFilter;
  const bool busStops = filter == kFilterBusStops;
  const bool questLayer = mapMode && Menu.m_bMapQuestLayer;
  // The keyboard gets every layer here, while a pad gets those its filter names: 2 places, 4
  // vehicles, 3 quests and offers, -1 quest markers alone. The order also settles the hover title,
  // since a vehicle found under the pointer replaces a place's title and a job offer replaces
  // both.
  if (keyboard || filter == kFilterPlaces || busStops) DrawPlaces(keyboard);
  // With the bus stops only the player is drawn after them.
  if (!busStops) {
    if (keyboard || filter == kFilterVehicles) DrawVehicles(keyboard);
    if (questLayer && (keyboard || filter == kFilterAll || filter == kFilterQuests)) DrawQuestMarkers();
    if (questLayer && (keyboard || filter == kFilterQuests)) DrawJobOffers(keyboard);
    if (EngineObject.m_bDirectionPoint) {
      const int32_t star = MapTexture("hud_map_star.tga");
      if (star) DrawShadowedIcon(EngineObject.m_vDirectionPoint, nullptr, kStarSize, star, 0);
    }
  }
  DrawPlayer();
  if (!keyboard && !busStops && Menu.m_bActive && Menu.m_nPage == EMenu::kMapPage) DrawCursor();
  if (mapMode) m_bDrawn = true;
}

void CPautoMap::DrawBackground(gpu::DeviceContext* context, bool mapMode) {
  // On the map page the picture lies at map height -400, which the orthographic view shows at the
  // same size as any other height. In the perspective view height does matter, so there it lies
  // half a world unit below the player's position.
  if (m_pBigPicture) {
    // The picture covers the whole map square.
    const float y = (mapMode ? -400.0f : Player.m_vPosition.y * 2.0f - 1.0f) * 0.5f;
    Renderer.BindTextureRecord(context, 0, m_pBigPicture);
    DrawQuad(math::Float3{0.0f, y, 0.0f}, nullptr, kHalfExtent, 0xffffffff, 1.0f);
    return;
  }
  Renderer.m_fMapScreenZoom = m_fZoom;
  // The flag is raised for this one call and lowered right after, so terrain drawn elsewhere does
  // not see it.
  Terrain.m_bDrawingMap = true;
  Terrain.RenderSimple(context, m_View, m_Projection);
  Terrain.m_bDrawingMap = false;
  Renderer.RenderMeshesMap();
  Water.RenderSimple();
}

// --- icons ---

void CPautoMap::DrawIcon(const math::Float3& position, const Orientation* orientation, float size, int32_t texture,
                         uint32_t colour, float alpha) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // A texture handle of 0 draws nothing, which is how an icon whose file is missing gets skipped.
  if (!m_pVB || !context || !texture) return;
  Renderer.BindTexture(context, 0, texture);
  // Map units across, halved for the world units the quad is given in.
  const float scale = Menu.m_bMapMode ? m_fZoom : 1.0f;
  // The factor 0.25 halves twice: once from map to world units and once from full width to half an
  // edge. A size of 320 at zoom 2.5 is 128 map units, 64 world units across and so a half edge of
  // 32.
  DrawQuad(position, orientation, size / scale * 0.25f, colour ? colour : 0xffffffff, alpha);
}

void CPautoMap::DrawQuad(const math::Float3& position, const Orientation* orientation, float half, uint32_t colour,
                         float alpha) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!m_pVB || !context) return;
  // The texture's top toward +z (up on the map), or along the orientation's
  // forward axis, flattened.
  math::Float3 up{0.0f, 0.0f, 1.0f};
  if (orientation) {
    const math::Float3 f = orientation->forward;
    const float length = std::hypot(f.x, f.z);
    if (length > 0.0f) up = math::Float3{f.x / length, 0.0f, f.z / length};
  }
  // A quarter turn clockwise seen from above: up (0, 0, 1) gives right (1, 0, 0), and up (1, 0, 0)
  // gives right (0, 0, -1).
  const math::Float3 right{up.z, 0.0f, -up.x};
  const math::Float3 corners[4] = {position - right * half + up * half, position + right * half + up * half,
                                   position + right * half - up * half, position - right * half - up * half};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Only the low three bytes count, red highest: 0xffff8000 gives 1, about 0.5 and 0. The top byte
  // is ignored, since opacity comes in as its own parameter.
  const float r = static_cast<float>((colour >> 16) & 0xff) / 255.0f, g = static_cast<float>((colour >> 8) & 0xff) / 255.0f,
              b = static_cast<float>(colour & 0xff) / 255.0f;
  AR_VERTEX vertices[6];
  // Two triangles sharing the diagonal from corner 0 to corner 2.
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) {
    AR_VERTEX& v = vertices[i];
    v.position = corners[order[i]];
    v.normal = math::Float3{0.0f, 1.0f, 0.0f};
    v.u = uv[order[i]][0];
    v.v = uv[order[i]][1];
    // The icon's tint and alpha ride in the vertex's unused tangent frame.
    v.tangent = math::Float3{r, g, b};
    v.binormal = math::Float3{alpha, 0.0f, 0.0f};
  }
  // Every quad overwrites the same buffer, so its draw call has to follow before the next copy.
  // The vertices must also fit kIconVertexBytes, so a larger AR_VERTEX needs that constant changed
  // too.
  g_D3DMain.MapAndCopy(context, m_pVB, vertices, sizeof vertices, kBufferLabel);
  SetInputLayoutOf(context, Fx::Mesh);
  SetEffect(context, EffectId(Fx::MeshPAutoMap));
  BindSimpleCamera(context);
  SetBlendState(context, 1);
  SetDepthStencilState(context, false, false);
  SetRasterizerState(context, false, 0, false);
  const uint32_t stride = sizeof(AR_VERTEX), offset = 0;
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  context->IASetVertexBuffers(0, 1, &m_pVB, &stride, &offset);
  context->Draw(6, 0);
  // Puts the three states back after each quad, so whatever is drawn next does not inherit the
  // icon settings.
  SetRasterizerState(context, true, 0, false);
  SetDepthStencilState(context, true, true);
  SetBlendState(context, 0);
}

void CPautoMap::DrawShadowedIcon(const math::Float3& position, const Orientation* orientation, float size,
                                 int32_t texture, uint32_t colour) {
  // The shadow falls towards +x and -z, right and down on the map page: 3.2 world units each way
  // at zoom 2.5. It is drawn first so that the icon covers it.
  const float shift = kShadowShift / m_fIconScale;
  DrawIcon(position + math::Float3{shift, 0.0f, -shift}, orientation, size, texture, Menu.m_nShadowColor,
           kShadowAlpha);
  DrawIcon(position, orientation, size, texture, colour, 1.0f);
}

// A marker with a kind icon beside it: the two of the quest, job and
// vehicle layers.
void CPautoMap::DrawPin(const math::Float3& position, int32_t marker, int32_t icon, uint32_t colour) {
  DrawShadowedIcon(position, nullptr, kMarkerSize, marker, 0);
  // At zoom 2.5 the kind icon sits 38.4 world units to the right of the marker's centre. If either
  // texture is 0, the other is still drawn.
  const float shift = kKindIconShift / m_fIconScale;
  DrawShadowedIcon(position + math::Float3{shift, 0.0f, 0.0f}, nullptr, kKindIconSize, icon, colour);
}

// --- the layers ---

void CPautoMap::DrawPlaces(bool keyboard) {
  const int32_t filter = Menu.m_nMapFilter;
  const bool busStops = filter == kFilterBusStops;
  const math::Float3 pick = PickPoint(keyboard);
  // In world units, 60 at zoom 2.5. The check after the loop halves it, so a place is reported
  // only within 30 of the pick point.
  const float radius = kPlaceSize / m_fZoom;
  Nearest<StrObject> nearest;
  const int32_t white = MapTexture("system_white.dds");
  for (StrObject& o : Engine.UsedObjects()) {
    if (!o.nActionPlace || (busStops && o.nActionPlace != g_ABusStop)) continue;
    const ActionDef* def = Action.FindActionDefById(o.nActionPlace);
    // An action without a map icon name is neither drawn nor offered to the pick.
    if (!def || !def->icon_map[0]) continue;
    DrawShadowedIcon(o.position, nullptr, kPlaceSize, def->nIconMap ? def->nIconMap : white, 0);
    // A stop within 20 world units of the player is drawn but cannot be picked.
    if (busStops && HorizontalDistance(o.position, Player.m_vPosition) <= kBusStopAtPlayer) continue;
    nearest.Offer(&o, HorizontalDistance(o.position, pick), radius);
  }
  if (!nearest.item || nearest.distance > radius * 0.5f || !(keyboard || filter == kFilterPlaces || busStops)) return;
  // Not null here, because only objects whose definition was found were offered.
  const ActionDef* def = Action.FindActionDefById(nearest.item->nActionPlace);
  CopyText(m_szHoverTitle, sizeof m_szHoverTitle, FirstUpper(def->szName).c_str());
  CopyText(m_szHoverDescription, sizeof m_szHoverDescription, FirstUpper(def->szDescription).c_str());
  m_nHoverPlace = nearest.item->nActionPlace;
  if (!busStops) return;
  m_hHoverBusStop = nearest.item;
  CopyText(m_szHoverDescription, sizeof m_szHoverDescription, TextMgr.GetText(">AT82"));
}

void CPautoMap::DrawVehicles(bool keyboard) {
  const int32_t marker = MapTexture("hud_map_marker.tga");
  const math::Float3 pick = PickPoint(keyboard);
  const float radius = kKindIconSize / m_fZoom;
  const StrObject* used = Player.DrivenVehicle();
  Nearest<StrObject> nearest;
  for (StrObject& o : Engine.UsedObjects()) {
    if (!IsOwnedMapVehicle(o)) continue;
    DrawPin(o.position, marker, MapTexture(MapVehicleIcon(&o)), &o == used ? Menu.m_nHighlightColor : 0);
    nearest.Offer(&o, HorizontalDistance(o.position, pick), radius);
  }
  if (!nearest.item || !(keyboard || Menu.m_nMapFilter == kFilterVehicles)) return;
  StrObject* vehicle = nearest.item;
  const std::string title = std::string(vehicle->hTruck->pDsc->szName) + ": " + vehicle->szName;
  CopyText(m_szHoverTitle, sizeof m_szHoverTitle, title.c_str());
  // Any owned vehicle under the pointer gets a title. The description and m_hHoverVehicle are set
  // only for one that the player can drive and is not already using.
  if (!vehicle->hTruck->bPlayerCanDrive || vehicle == used) return;
  CopyText(m_szHoverDescription, sizeof m_szHoverDescription, TextMgr.GetText(">MP13"));
  m_hHoverVehicle = vehicle;
}

void CPautoMap::DrawQuestMarkers() {
  const int32_t marker = MapTexture("hud_map_marker.tga");
  if (!marker) return Console.Print("hud_map_marker.dds not found - required for map quests render!");
  const int32_t select = MapTexture("hud_map_select_marker.tga");
  if (!select) return Console.Print("hud_map_select_marker.dds not found - required for map quests render!");
  for (uint32_t i = 0; i < MAX_QUESTS; ++i) {
    QuestRecord& quest = QuestSystem.m_Quests[i];
    QuestMarker& shown = m_QuestMarkers[i];
    // Lowered before the waypoint is looked up, so a quest that has ended or lost its waypoint
    // also loses its marker. The slot index is the quest's own index in QuestSystem.
    shown.bShown = false;
    const StrObject* waypoint = QuestMapWaypoint(quest);
    if (!waypoint) continue;
    const bool selected = &quest == QuestSystem.m_pSelectedQuest;
    DrawPin(waypoint->position, marker, quest.hIcon, selected ? Menu.m_nHighlightColor : 0);
    if (selected) {
      // Shifted the other way from the kind icon, so the selection picture stands to the left of
      // the marker.
      const float shift = kSelectShift / m_fIconScale;
      DrawShadowedIcon(waypoint->position + math::Float3{-shift, 0.0f, 0.0f}, nullptr, kSelectSize, select, 0);
    }
    shown.vPosition = waypoint->position;
    shown.bShown = true;
  }
}

void CPautoMap::DrawJobOffers(bool keyboard) {
  const int32_t marker = MapTexture("hud_map_marker.tga");
  const int32_t exclamation = MapTexture("hud_map_exclamation.tga");
  if (!exclamation) return Console.Print("hud_map_exclamation.dds not found - required for map quests render!");
  const Postac* villagers = PMgr.NPCs();
  if (!villagers) return;
  const math::Float3 pick = PickPoint(keyboard);
  const float radius = kKindIconSize / m_fZoom;
  Nearest<const Postac> nearest;
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    const Postac& p = villagers[i];
    if (!ShowsJobOfferOnMap(p)) continue;
    DrawPin(p.vPosition, marker, exclamation, 0);
    nearest.Offer(&p, HorizontalDistance(p.vPosition, pick), radius);
  }
  if (!nearest.item || !(keyboard || Menu.m_nMapFilter == kFilterQuests)) return;
  // Indexed by nJobOffered. The empty entry 0 only fills the gap, as villagers without an offer
  // are never picked.
  static constexpr const char* kOffers[5] = {"", ">OT055", ">OT077", ">AT106", ">AT124"};
  CopyText(m_szHoverTitle, sizeof m_szHoverTitle, TextMgr.GetText(">GP14"));
  CopyText(m_szHoverDescription, sizeof m_szHoverDescription, TextMgr.GetText(kOffers[nearest.item->nJobOffered]));
}

void CPautoMap::DrawPlayer() {
  const int32_t icon = MapTexture("hud_map_player.tga");
  if (!icon) return Console.Print("Failed to find player icon hud_map_player.dds");
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  // Advances two radians a second, so one pulse takes about 3.1 s and the icon's size swings
  // between 330 and 350. Wrapping at a full turn keeps the float small and precise however long
  // the map stays open.
  m_fPulse = std::fmod(m_fPulse + 2.0f * Engine.m_fFrameTime, kTwoPi);
  // Facing the player's way, turned half round: the picture's arrow points down.
  Orientation facing;
  math::Float3 forward = Player.m_hObject ? Player.m_hObject->orientation.forward : math::Float3{0.0f, 0.0f, 1.0f};
  forward = forward * -1.0f;
  const math::Float3 up{0.0f, 1.0f, 0.0f};
  facing.SetForwardUp(&forward, &up);
  DrawShadowedIcon(Player.m_vPosition + math::Float3{0.0f, 2.0f, 0.0f}, &facing, 340.0f + 10.0f * std::sin(m_fPulse),
                   icon, 0);
}

void CPautoMap::DrawCursor() {
  const int32_t cursor = MapTexture("hud_kursor.dds");
  if (!cursor) return Console.Print("Failed to find hud_kursor.dds");
  // Moves the picture right and down of the map cursor, leaving the point that picks are measured
  // from uncovered. At zoom 2.5 the shift is 28 world units and the picture's half edge 14.
  const float shift = kCursorShift / m_fIconScale;
  DrawIcon(Menu.m_vMapCursor + math::Float3{shift, 2.0f, -shift}, nullptr, kCursorSize, cursor, 0, 1.0f);
}
