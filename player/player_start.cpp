// The player at the edges of a world: construction, world entry with the
// hero marker and the start point, the starting inventory, the start
// vehicles put on their markers, and the release on leaving.
#include <cmath>
#include <cstdio>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/mouse.h"
#include "engine/save_mgr.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "player/action.h"
#include "player/materials.h"
#include "player/player.h"
#include "render/camera.h"

namespace {

constexpr uint32_t kHiddenObject = 128;        // creation flags: not drawn
constexpr uint32_t kHeroFlags2 = 0x18000000;   // second creation flags of the hero marker
constexpr uint32_t kHeroKind = 128;            // third flag word: the hero marker
// Minus a quarter turn in radians, -90 degrees.
constexpr float kRightAngle = -1.5708f;
constexpr int kStartMaterial = 8;
constexpr float kImageSize = 64.0f;
const char* const kMarkerMesh = "prefabs\\special\\marker.x";
// The order is that of m_TabIcons, which is filled by index. The list must hold kTabIcons names,
// as a missing one would be a null pointer handed to Init.
const char* const kTabIconFiles[kTabIcons] = {"hud_tab_repair.dds", "hud_tab_build.dds",   "hud_tab_scaffold.dds",
                                              "hud_tab_mower.dds",  "hud_tab_fishing.dds", "hud_tab_cancel.dds"};

void InitImage(ERect* rect, const char* file) { rect->Init(0.0f, 0.0f, file, kImageSize, kImageSize); }

}  // namespace

// Only the inventory is set up here; the state tied to a world is set by ResetWorldState on each
// entry.
CPlayer::CPlayer() { m_Inventory.Reset(kInventoryOwner, "NPC"); }

// OnLeaveWorld releases the same images, so after a world has been left this is a second Release
// on each of them.
CPlayer::~CPlayer() {
  m_CursorRect.Release();
  m_TabFrameRect.Release();
  for (ERect& icon : m_TabIcons) icon.Release();
}

// Drops the handles without deleting anything, because the objects belonged to the old world. It
// has to run before the new world's objects are created and looked up. It leaves the hero, the
// position and the inventory alone.
void CPlayer::ResetWorldState() {
  m_hCarried = m_hPickCandidate = m_hLoadTarget = m_hMaterialTarget = m_hPartTarget = m_hTalkTarget = nullptr;
  m_bBezierWalk = m_bBezierFast = false;
  m_bRadiusActive = false;
  m_bOnObject = false;
  m_szRideObject[0] = m_szRideSocket[0] = '\0';
  m_bDrive = m_bEnteringVehicle = m_bInVehicle = false;
  m_hVehicleToEnter = m_hKupVehicle = m_hPendingVehicle = nullptr;
  m_hDrawbarTarget = m_hDrawbarTower = m_h3PointTarget = m_hFrontTarget = m_hLinkTarget = m_hHeaderTarget = nullptr;
  m_hTestHero = nullptr;
  m_bCruise = m_bReverseGear = false;
  m_fThrottle = m_fBrake = m_fSpeed = 0.0f;
  m_fSteeringInput = m_fSteeringSmoothed = m_fEngineLoad = m_fStartRamp = 0.0f;
  m_bCrouched = false;
  m_fCrouchOffset = 0.0f;
  m_iCrouchRequest = 0;
  m_bJumping = m_bJumpLatch = false;
  m_iJumpCooldown = 0;
  // No jump was made in this world: neither the jump sound's gap nor the
  // sprint limit after a jump applies at the start.
  m_fTimeSinceJump = 10.0f;
  m_fFrameTime = 0.0f;
  m_dFrameTime = 0.0;
  // Complaints about hunger and tiredness need more than 90 seconds on this timer, so a player who
  // arrives starving is not nagged at once.
  m_fComplaintTimer = 0.0f;
  g_PlayerData.district = 0;
  m_bCursorMode = m_bCursorLatch = m_bCursorBlocked = false;
  // UpdateAchievements counts its timer down and tests when it reaches zero, so the first round
  // comes 10 seconds into the world; later rounds start from 2 seconds plus a random part.
  m_fAchievementTimer = m_fAchievementRecheckTimer = 10.0f;
  m_fZoom = 2.0f;
  m_vHandsOffset = {-0.85f, 0.12f, 0.0f};
  m_iHandsAnimation = -1;
  m_fSmoothing = 0.0f;
  // The store and the material targets of the world left behind.
  m_hBuildingStore = m_hMaterialStorage = m_hMaterialsFrom = nullptr;
  m_fPickRest = m_fCraneAimTimer = 0.0f;
  ClearCraneHook();
  // The rod and the school start afresh; their objects went with the world.
  m_iRodState = 0;
  m_bFishing = m_bBite = m_bSchoolVisible = false;
  m_hCaughtFish = nullptr;
  m_fSchoolTimer = 0.0f;
  for (SchoolFish& fish : m_Fish) fish = SchoolFish{};
}

// The order matters: the reset comes first so that it cannot wipe fresh state, and the hero is
// created before PlaceAtStartPoint, which moves him. The start vehicles are not made here; the
// flag is only cleared for SpawnStartVehicles.
void CPlayer::OnEnterWorld() {
  ResetWorldState();
  // Far under the ground, and hidden as well. The float is created once here and kept until
  // OnLeaveWorld deletes it.
  const math::Float3 below{0.0f, -999.0f, 0.0f};
  m_hFishingFloat = Engine.CreateObject(OBJ_MESH, "prefabs\\vehicles\\fishing_rod\\float_nocenter.x", kHiddenObject,
                                        0, &below, nullptr, nullptr);
  CreateHero();
  PlaceAtStartPoint();
  // A world entered from a save keeps the inventory of that save instead of the gift for a new
  // game.
  if (!SaveMgr.m_bFromSave) SetStartingInventory();
  m_bVehiclesSpawned = false;
  g_PlayerData.worldSeconds = 0.0f;
  InitImage(&m_CursorRect, "hud_kursor.dds");
  m_bSleeping = false;
  m_hHome = Engine.FindObject("home");
  if (!m_hHome) Console.Print("NO PLAYER HOME");
  const math::Float3 away{0.0f, -9999.0f, 9999.0f};
  // The creation flag 0x80 is the same value as kHiddenObject, so this marker is not drawn, and it
  // starts far outside the world.
  m_hSecondMarker = Engine.CreateObject(OBJ_MESH, kMarkerMesh, 0x80, 0, &away, nullptr, nullptr);
  InitImage(&m_TabFrameRect, "hud_tab_ico.dds");
  for (int i = 0; i < kTabIcons; ++i) InitImage(&m_TabIcons[i], kTabIconFiles[i]);
}

// Each failure is logged and ends the method early. Without a kitchen or its socket the player
// still exists and only the cooking place is left out.
void CPlayer::CreateHero() {
  // Two handles to one object. OnLeaveWorld therefore deletes it once, through m_hObject, and
  // clears both.
  m_hObject = m_hHeroObject = Engine.CreateObject(OBJ_MESH, kMarkerMesh, 0, kHeroFlags2, nullptr, nullptr, nullptr);
  m_dWheelSeen = Mouse.m_State.wheel;
  if (!m_hObject) {
    Console.Print("FATAL - no Player.m_hObject");
    return;
  }
  Engine.SetObjectFlags3(m_hObject, kHeroKind, 0xFFFFFFFFu);
  Engine.SetObjectName(m_hObject, "hero");
  EngineObject.SetupObject(m_hObject);

  math::Float3 start;
  if (HOBJECT point = Engine.FindObject("game_start_point")) start = point->position;
  // Done here as well as in PlaceAtStartPoint, because that method returns early in a world
  // without a start marker and the player would have no physics character.
  Physics.CreatePlayerCharacter(start);

  m_hKitchen = Engine.FindObject("player_kitchen");
  if (!m_hKitchen) {
    Console.Print("FAILED to find player_kitchen");
    return;
  }
  math::Float3 cook;
  Orientation cookOrientation;
  if (!Engine.GetObjectSocket(m_hKitchen, "cook", &cook, &cookOrientation)) {
    Console.Print("FAILED to get socket cook from player_kitchen");
    return;
  }
  m_hPanPot = Engine.CreateObject(OBJ_MESH, "prefabs\\objects\\tools\\tool_pan_pot_nocenter.x", 1, 0, &cook, nullptr,
                                  &cookOrientation);
  if (!m_hPanPot)
    Console.Print("FAILED to create m_hPanPot");
  else
    m_hPanPot->nActionPlace = g_APlayerCook;
  // Set even if the pot could not be created. The pot has the socket's own orientation; only the
  // stored copy is turned by a right angle.
  m_vCookPosition = cook;
  m_CookOrientation = cookOrientation;
  m_CookOrientation.RotateAboutUp(kRightAngle);
}

void CPlayer::PlaceAtStartPoint() {
  HOBJECT point = Engine.FindObject("game_start_point");
  if (!point) return;
  m_vPosition = point->position;
  const Orientation facing = point->orientation;
  Materials.SetCurrentMaterial(kStartMaterial);
  if (m_hObject) Engine.SetObjectPosition(m_hObject, m_vPosition, false);
  // The player arrives at rest: no speed, no object underfoot and no fall height carry over from
  // before the move.
  m_vWalkVelocity = {};
  m_hGroundObject = nullptr;
  m_fFallStartY = kNoFall;
  Physics.CreatePlayerCharacter(m_vPosition);
  Physics.WarpPlayerCharacter(m_vPosition);

  // Length of the facing direction laid flat on the ground. It is zero for a marker pointing
  // straight up or down; 1 then avoids dividing by zero and the yaw comes out as 1.5708.
  float length = std::hypot(facing.forward.x, facing.forward.z);
  if (length == 0.0f) length = 1.0f;
  // Rounding can push the quotient just past 1, where acos gives NaN, hence the clamp. acos yields
  // only 0 to pi, so the sign comes from x: facing (-1, 0, 0) gives acos(0) = 1.5708, turned to
  // -1.5708.
  float yaw = std::acos(std::fmax(-1.0f, std::fmin(1.0f, facing.forward.z / length)));
  if (facing.forward.x / length < 0.0f) yaw = -yaw;
  // Mouse and view get the same angles so that they agree from the first frame. The pitch is zero,
  // so a tilted marker still gives a level view.
  Mouse.m_State.yaw = yaw;
  Mouse.m_State.pitch = 0.0;
  m_ViewOrientation = Orientation::FromAngles(yaw, 0.0f, 0.0f);
  Camera.SetTransform(m_ViewOrientation);
  UpdateFirstPersonCamera();
}

void CPlayer::SetStartingInventory() {
  m_Inventory.Reset(kInventoryOwner, "NPC");
  static constexpr struct {
    const char* item;
    uint32_t count;
  } kItems[] = {{"apple", 4}, {"tomato", 2}, {"milk", 2}, {"fish12", 2}, {"milk2", 1}};
  for (const auto& k : kItems) m_Inventory.items.Add(k.item, k.count);
  // Replaces the "NPC" given to Reset by the name in the game's language, keeping the last byte
  // for the terminator.
  CopyLeft(m_Inventory.ownerName, TextMgr.GetText(">NT100"), sizeof m_Inventory.ownerName - 1);
}

// The flag is set first, so a marker that is missing or a vehicle that fails is not tried again in
// this world. Only the pickup belongs to the player from the start.
void CPlayer::SpawnStartVehicles() {
  m_bVehiclesSpawned = true;
  SpawnVehicleAtMarker("old_pickup", "prefabs\\vehicles\\old_pickup\\old_pickup_nocenter.x", true);
  SpawnVehicleAtMarker("spawn_baler_q3", "prefabs\\vehicles\\square_baler_Q3\\square_baler_Q3_nocenter.X", false);
  SpawnVehicleAtMarker("spawn_tractor_l94", "prefabs\\vehicles\\tractor_L94\\tractor_L94_nocenter.X", false);
  SpawnVehicleAtMarker("spawn_trailer_k500", "prefabs\\vehicles\\trailer_K500\\trailer_K500_nocenter.X", false);
}

void CPlayer::SpawnVehicleAtMarker(const char* marker, const char* mesh, bool owned) {
  HOBJECT spot = Engine.FindObject(marker);
  if (!spot) {
    Console.PrintStr3("FAILED to find ", marker, " spawn point");
    return;
  }
  char name[64];
  // For example "old_pickup" becomes "old_pickup_001". A longer marker name would be cut to 63
  // characters.
  std::snprintf(name, sizeof name, "%s_001", marker);
  // Looks for any object with the same mesh, whatever the case of the path. The first one found
  // takes the name and no second vehicle is created; its place and its bUsable stay as they are.
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (CompareNoCase(o.szFileName, mesh) != 0) continue;
    Engine.SetObjectName(&o, name);
    Console.PrintStr2(mesh, " found in the world, clear!");
    return;
  }
  const math::Float3 one{1.0f, 1.0f, 1.0f};
  HOBJECT vehicle = Engine.CreateObject(OBJ_MESH, mesh, 1, 0, &spot->position, &one, &spot->orientation);
  if (!vehicle) {
    Console.PrintStr3("FAILED to add player ", marker, "!");
    return;
  }
  Console.Printf("%s%s%s(%.2f, %.2f, %.2f)", "Added ", mesh, " at ", static_cast<double>(spot->position.x),
                 static_cast<double>(spot->position.y), static_cast<double>(spot->position.z));
  Engine.SetObjectName(vehicle, name);
  EngineObject.SetupObject(vehicle);
  if (!vehicle->hTruck) {
    Console.PrintStr3("player ", marker, " FAILED to turn into a vehicle!");
    return;
  }
  // This is the mark of ownership: OwnKeywords and OwnOdometers count only vehicles that have it
  // set, so an unowned one adds nothing to the achievements.
  vehicle->hTruck->bUsable = owned ? 1 : 0;
  Console.PrintStr3("Marker ", marker, " processed OK");
}

void CPlayer::OnLeaveWorld() {
  m_bCursorMode = m_bCursorLatch = m_bCursorBlocked = false;
  Engine.DeleteObject(m_hFishingFloat);
  m_hFishingFloat = nullptr;
  m_TabFrameRect.Release();
  for (ERect& icon : m_TabIcons) icon.Release();
  m_bSleeping = false;
  ClearCraneHook();
  m_hBuildingStore = m_hMaterialStorage = nullptr;
  m_CursorRect.Release();
  m_hHome = nullptr;
  m_hTalkTarget = nullptr;
  // Both come before the deletions below. Save and Load treat m_hObject as the vehicle while the
  // player drives, so deleting it before the exit could take the vehicle instead of the hero.
  if (m_bOnObject) StopMovingOnObject();
  if (m_bDrive) ExitVehicle(&m_vPosition);
  Camera.m_fFieldOfView = g_Settings.FOV;
  Engine.DeleteObject(m_hObject);
  Engine.DeleteObject(m_hSecondMarker);
  m_hObject = m_hHeroObject = m_hSecondMarker = m_hCarried = m_hPickCandidate = nullptr;
  m_hPanPot = m_hKitchen = nullptr;
  m_iCrouchRequest = 0;
}
