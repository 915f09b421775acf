// Carrying things, the building store's slots and the crane hook.
#include <cmath>
#include <cstdio>

#include "audio/music.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/input_devices.h"
#include "engine/object_filters.h"
#include "engine/save_mgr.h"
#include "people/animals.h"
#include "physics/cargo.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "physics/vehicle_upkeep.h"
#include "player/action_places.h"
#include "player/items.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_helpers.h"
#include "render/camera.h"
#include "ui/menu.h"
#include "ui/panel.h"

namespace {

// Each per-frame entry point here first acts on a key press using the result of an earlier search,
// or refreshes that search only when a countdown runs out, so the costly ray tests and object
// scans run a few times a second. For hand carrying, a search leaves a candidate or a load target,
// and the use key turns it into a pick-up, a drop or a load. The store part keeps a table of taken
// slots that buying a material reads and updates. The crane part keeps a preview state that
// decides whether a press sets the load into a slot or lets it fall. Handing an object over means
// removing its physics body when it is taken and adding one when it is let go.
constexpr int kCmdUse = 18;
constexpr int kCmdCrane = 25;
constexpr float kPickReach = 2.0f;
constexpr float kPickLower = 1.25f;
constexpr float kPickRest = 1.0f;  // seconds between a pick-up, drop or load and the next
constexpr float kLoadReach = 2.6f;
constexpr float kDropMass = 80.0f;
constexpr float kDropPush = 80.0f;
constexpr float kCarryAhead = 0.82f;
constexpr float kCarryBelow = 0.5f;
constexpr float kHayboxAhead = 1.4f;
constexpr float kBoxRaise = 0.5f;
constexpr float kStorageReach2 = 1600.0f;  // squared
constexpr float kStorePrice = 200.0f;
constexpr float kMaterialAhead = 1.6f;
constexpr float kMaterialReach = 1.8f;
constexpr int32_t kFramesAfterLoad = 5;
constexpr float kCraneAim = 1.2f;
constexpr float kCraneCameraReach = 20.0f;
constexpr float kCraneHookReach = 5.0f;
constexpr float kCraneFlatReach = 2.0f;
constexpr float kCraneDropMass = 260.0f;
constexpr float kRopeLength = 1.6f;  // the held load hangs this far below the rope point
constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kCopyFlags = 13;  // a world mesh's: visible, matrices at once, a body


// Counts the timer down by the step; true (and a new interval) when it ran out.
bool Elapsed(float& timer, float step, float from, float span) {
  // The overshoot is dropped rather than carried over, so one long frame fires once and not
  // several times. With 0.02 left and a step of 0.05 the timer reaches -0.03, fires and starts a
  // fresh interval.
  timer -= step;
  if (timer > 0.0f) return false;
  timer = RandomInterval(from, span);
  return true;
}

bool IsMesh(const StrObject& o) { return o.bUsed && o.type == OBJ_MESH; }

// The world's ground counts as fixed: its box holds every storage slot.
bool IsFixed(const StrObject& o) { return o.bFixed || o.bTerrainMesh; }

// Costs a material lookup, so the searches call it after their cheap distance tests.
bool IsMaterialSource(HOBJECT o) { return Materials.FindMaterialBySource(o) >= 0; }

// The text of the source's material (its description key's text).
const char* MaterialName(HOBJECT o) {
  // A source without a material gives an empty string, never null, so callers can print or copy
  // the result directly.
  const MaterialDef* def = Materials.GetMaterialDef(Materials.FindMaterialBySource(o));
  return def ? def->szDescription : "";
}

// The ray always runs along the camera's forward direction, also when it starts away from the
// camera. The ignored object is the one that would otherwise block the view, such as the load in
// the hands.
HOBJECT HitAlongCamera(const math::Float3& from, float reach, HOBJECT ignore) {
  SegmentHit hit;
  const math::Float3 to = from + Camera.m_Orientation.forward * reach;
  return TestSegment(from, to, FilterNotSelf, ignore, &hit) ? hit.object : nullptr;
}

HOBJECT HookAttachmentOf(const HTRUCK& t) {
  // The index comes from the vehicle's description and is checked at both ends before it is used,
  // so a vehicle without a valid attachment gives null.
  const int32_t slot = t.pDsc->iCraneAttachment;
  return slot >= 0 && slot < static_cast<int32_t>(kMaxVehicleSlots) ? t.hAttachments[slot] : nullptr;
}


}  // namespace

// --- picking up and carrying ---

void CPlayer::UpdatePickTarget() {
  // While something is carried no candidate is searched for; the use key then means drop or load.
  if (m_hCarried) {
    UpdateCarry();
    return;
  }
  m_fPickRest += Engine.m_fFrameTime;
  if (m_fPickRest >= kPickRest && m_hPickCandidate && CommandMgr.IsCommandActive(kCmdUse)) {
    PickUp();
    return;
  }
  if (!Elapsed(m_fPickSearchTimer, Engine.m_fFrameTime, 0.05f, 0.1f)) return;
  m_hPickCandidate = nullptr;
  HOBJECT o = HitAlongCamera(Camera.m_vPosition, kPickReach, m_hObject);
  // The second ray is parallel to the first but starts 1.25 lower, which finds low things the
  // eye-level ray passes over. With the camera at height 1.7 it starts at 0.45.
  if (!o) o = HitAlongCamera(Camera.m_vPosition - math::Float3{0.0f, kPickLower, 0.0f}, kPickReach, m_hObject);
  if (!o || o->bNoTarget) return;
  if (TruckHasItems(o) || o->bCarryable || o->bCarryable2 || o->bPickableItem) m_hPickCandidate = o;
}

void CPlayer::PickUp() {
  HOBJECT o = m_hPickCandidate;
  if (o->bPickableItem) {
    // The eggs first: a nest whose eggs find no room stays where it is.
    const uint32_t eggs = o->nItemAmount;
    if (!m_Inventory.items.Add("egg", eggs)) return;
    // The animals are told while the object still exists, since it is deleted a few lines below.
    Animals.OnObjectTaken(o);
    char text[256];
    std::snprintf(text, sizeof text, "%s +%u.", TextMgr.GetText(">AT02"), eggs);
    const ItemDef* egg = ItemMgr.FindItem("egg");
    AddPanelInfo(text, 1, nullptr, false, egg ? static_cast<int32_t>(egg->nId) : 0, EMenu::kTextColour);
    Engine.DeleteObject(o);
    m_hPickCandidate = nullptr;
    RequestAmbientMusic();
    return;
  }
  if (o->bCarryable || o->bCarryable2) {
    RequestAmbientMusic();
    // Without its body the object is free to follow the camera; PlaceCarriedObject sets its
    // transform directly, and DropCarriedObject gives a body back.
    Physics.RemoveObjectBody(o);
    m_hCarried = o;
  } else if (TruckHasItems(o)) {
    RequestAmbientMusic();
    UnloadItemFromTruck(o);
  } else {
    m_hPickCandidate = nullptr;
    return;
  }
  m_hPickCandidate = nullptr;
  // Restarting the rest before UpdateCarry runs keeps the press that picked the object up from
  // dropping it in the same frame.
  m_fCarryTime = m_fPickRest = 0.0f;
  UpdateCarry();
}

void CPlayer::UpdateCarry() {
  m_fPickRest += Engine.m_fFrameTime;
  // A search may set the flag during the rest, but it is cleared again here each frame. Once the
  // second is over, a flag set by a search lets the key act.
  if (m_fPickRest < kPickRest) m_bCarryActionReady = false;
  if (m_bCarryActionReady && CommandMgr.IsCommandActive(kCmdUse)) {
    if (!m_hLoadTarget) {
      DropCarriedObject();
    } else if (LoadItemOnTruck(m_hLoadTarget, m_hCarried)) {
      // Reached only when the truck took the load; a refused load stays in the hands and the rest
      // is not restarted.
      m_hPickCandidate = m_hCarried = nullptr;
      m_fPickRest = 0.0f;
    }
    return;
  }
  if (!Elapsed(m_fPickSearchTimer, Engine.m_fFrameTime, 0.1f, 0.1f)) return;
  m_hLoadTarget = nullptr;
  m_bCarryActionReady = m_bCargoBusy = false;
  m_iCargoState = 0;
  bool hitSomething = false;
  // Three parallel rays, straight ahead, 0.5 lower and 0.75 higher, so that a truck is found
  // although its bed is not at eye height. The first one that can take the load ends the search.
  for (float lift : {0.0f, -0.5f, 0.75f}) {
    HOBJECT o = HitAlongCamera(Camera.m_vPosition + Camera.m_Orientation.up * lift, kLoadReach, m_hCarried);
    if (!o) continue;
    hitSomething = true;
    const int state = GetTruckCargoState(o, m_hCarried);
    if (state == 0) {
      m_hLoadTarget = o;
      m_bCarryActionReady = true;
      return;
    }
    if (state == 1) m_iCargoState = 1;
    if (state == 2) m_bCargoBusy = true;
  }
  // Dropping is allowed only when all three rays are free. Something in the way that cannot take
  // the load leaves the flag false, and the key does nothing.
  if (!hitSomething) m_bCarryActionReady = true;
}

void CPlayer::DropCarriedObject() {
  HOBJECT o = m_hCarried;
  if (!o || !(o->bCarryable || o->bCarryable2)) return;
  // The body must exist before the push, which acts on it.
  Physics.AddBoxBody(o, kDropMass);
  const math::Float3 push = Camera.m_Orientation.forward * kDropPush;
  Physics.PushObjectBody(o, &push);
  m_hCarried = m_hPickCandidate = nullptr;
  m_fPickRest = 0.0f;
}

void CPlayer::PlaceCarriedObject() {
  if (!m_hCarried) return;
  const float dt = m_fFrameTime;
  if (m_bFast || m_bSprint) {
    // The phase moves only while the player runs, so on stopping the load stays at its last height
    // instead of jumping. A full swing takes about 0.71 seconds when sprinting (6.283 / 8.8) and
    // 1.08 when fast (6.283 / 5.8).
    m_fCarryBobPhase += dt * (m_bSprint ? 8.8f : 5.8f);
    if (m_fCarryBobPhase > kTwoPi) m_fCarryBobPhase -= kTwoPi;
  }
  const float amplitude = m_bSprint ? 0.02f : 0.012f;
  const Orientation& camera = Camera.m_Orientation;
  // When sprinting the load hangs between 0.48 and 0.52 below the camera's axis, otherwise between
  // 0.488 and 0.512.
  const math::Float3 at = Camera.m_vPosition + camera.forward * kCarryAhead -
                          camera.up * (kCarryBelow + amplitude * std::sin(m_fCarryBobPhase));
  Orientation turned = camera;
  // A quarter turn on a copy; the position above was worked out with the camera's own axes.
  turned.RotateAboutUp(1.5707963f);
  Engine.SetObjectTransform(m_hCarried, at, turned, false);
  // Done at every placing, so no tool stays in the hands together with a load.
  SetHandMode(HAND_EMPTY);
}

void CPlayer::ThrowHaybox() {
  const math::Float3 at = Camera.m_vPosition + Camera.m_Orientation.forward * kHayboxAhead;
  const math::Float3 one{1.0f, 1.0f, 1.0f};
  HOBJECT box = Engine.CreateObject(OBJ_MESH, "prefabs\\objects\\haybox.x", kCopyFlags, 0, &at, &one,
                                    &Camera.m_Orientation);
  if (!box) return;
  Physics.AddBoxBody(box, kDropMass);
  // This flag lets UpdatePickTarget offer the box and DropCarriedObject release it again.
  box->bCarryable = true;
}

// --- the building store ---

void CPlayer::UpdateStorageSlots() {
  if (!Elapsed(m_fStorageTimer, Engine.m_fFrameTime, 0.2f, 0.3f)) return;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.type != OBJ_MESH) continue;
    // Both places are looked up only until they are found, after which the handles are kept. The
    // slot positions are read from the sockets once, at that moment; the sockets count from 1, the
    // array from 0.
    if (!m_hBuildingStore && o.nActionPlace == g_ABuildingStore) {
      m_hBuildingStore = &o;
      Console.PrintStr2("g_ABuildingStore found: ", o.szName);
    }
    if (!m_hMaterialStorage && o.nActionPlace == g_ABuildingMaterialStorage) {
      m_hMaterialStorage = &o;
      Console.PrintStr2("g_ABuildingMaterialStorage found: ", o.szName);
      for (int i = 0; i < kStorageSlots; ++i) {
        char socket[16];
        std::snprintf(socket, sizeof socket, "item%d", i + 1);
        Engine.GetObjectSocket(&o, socket, &m_vStorageSlots[i], nullptr);
      }
    }
  }
  // The table is rebuilt from nothing at each scan, so a slot becomes free when its object has
  // been moved away.
  for (bool& taken : m_bStorageSlotTaken) taken = false;
  HOBJECT storage = m_hMaterialStorage;
  if (!storage) return;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    // Fixed things are skipped because large boxes such as the ground's would mark all slots as
    // taken. One that belongs to a truck still counts, so a parked vehicle blocks the slots it
    // stands on.
    if (!IsMesh(o) || &o == storage || (IsFixed(o) && !o.hTruck)) continue;
    if (math::LengthSquared(o.position - storage->position) > kStorageReach2) continue;
    for (int i = 0; i < kStorageSlots; ++i) {
      // The test point lies 0.5 above the socket, inside a box standing there rather than on the
      // edge of its bottom face.
      const math::Float3 p = m_vStorageSlots[i] + math::Float3{0.0f, kBoxRaise, 0.0f};
      if (!m_bStorageSlotTaken[i] && IsPointInObjectBox(&o, &p, false, false)) m_bStorageSlotTaken[i] = true;
    }
  }
}

bool CPlayer::IsInsideBuildingStore(const math::Float3& point) const {
  // Until a scan has found the store, no point is inside it, and UseMaterialTarget treats the
  // target as one to build with.
  if (!m_hBuildingStore) return false;
  const math::Float3 p = point + math::Float3{0.0f, kBoxRaise, 0.0f};
  return IsPointInObjectBox(m_hBuildingStore, &p, false, false);
}

bool CPlayer::HasFreeStorageSlot() const {
  // Answers from the last scan. The flags are also clear while no storage is known, which is why
  // UseMaterialTarget checks the storage itself.
  for (bool taken : m_bStorageSlotTaken)
    if (!taken) return true;
  return false;
}

void CPlayer::UseMaterialTarget() {
  HOBJECT target = m_hMaterialTarget;
  if (!target || !target->bUsed) return;
  m_fMaterialTargetAge = 0.0f;
  // Outside the store the target's material is taken up for building; inside, the same action buys
  // a copy of it.
  if (!IsInsideBuildingStore(target->position)) {
    Materials.SetMaterialsFrom(target);
    SetHandMode(HAND_BUILD);
    return;
  }
  if (g_PlayerData.money < kStorePrice || !m_hMaterialStorage) return;
  int slot = 0;
  while (slot < kStorageSlots && m_bStorageSlotTaken[slot]) ++slot;
  if (slot == kStorageSlots) return;
  const math::Float3 one{1.0f, 1.0f, 1.0f};
  HOBJECT copy = Engine.CreateObject(OBJ_MESH, target->szFileName, kCopyFlags, 0, &m_vStorageSlots[slot], &one,
                                     &m_hMaterialStorage->orientation);
  // Paid only for a copy that stands: a failed creation took the money for nothing.
  if (!copy) return;
  EngineObject.SetupObject(copy);
  g_PlayerData.money -= kStorePrice;
  // Marked at once, because the next scan may be some frames away and a second purchase before it
  // would land in the same slot.
  m_bStorageSlotTaken[slot] = true;
  // Only the message is left out when two are already showing; the purchase stands.
  if (Panel.m_nInfos >= 2) return;
  char text[512];
  std::snprintf(text, sizeof text, "%s %s. You can find it on the unloading ramp.", TextMgr.GetText(">M64"),
                MaterialName(target));
  AddPanelInfo(text, 1, nullptr, false, 0, EMenu::kTextColour);
}

void CPlayer::UpdateMaterialTarget() {
  if (!Elapsed(m_fMaterialSearchTimer, Engine.m_fFrameTime, 0.1f, 0.2f)) return;
  const HOBJECT before = m_hMaterialTarget;
  FindMaterialTarget();
  // Finding the same object again leaves its age alone; a change to another object or to none
  // restarts it.
  if (m_hMaterialTarget != before) m_fMaterialTargetAge = 0.0f;
}

void CPlayer::FindMaterialTarget() {
  m_hMaterialTarget = nullptr;
  if (m_bDrive || m_iHandMode > HAND_LADDER || !g_PlayerData.rebuildAllowed || m_hTalkTarget) return;
  if (SaveMgr.m_bFromSave && SaveMgr.m_nFramesSinceLoad < kFramesAfterLoad) return;
  const math::Float3 ahead = Camera.m_vPosition + Camera.m_Orientation.forward * kMaterialAhead;
  // The limit shrinks to the nearest centre found so far. Straight ahead, a centre 3.3 from the
  // camera is 1.7 from the search point and passes, while one at 3.4 is 1.8 away and is refused.
  float best = kMaterialReach;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (!IsMesh(o)) continue;
    const float d = math::Length(o.worldCentre - ahead);
    if (d >= best || !IsMaterialSource(&o)) continue;
    best = d;
    m_hMaterialTarget = &o;
  }
}

// --- the crane hook ---

void CPlayer::ClearCraneHook() {
  m_hHookTarget = nullptr;
  m_iHookPreview = 0;
  m_iHookSlot = -1;
}

void CPlayer::UpdateCrane() {
  HOBJECT vehicle = DrivenVehicle();
  HTRUCK* crane = CraneOf(vehicle);
  if (!crane) {
    ClearCraneHook();
    return;
  }
  HTRUCK& t = *crane;
  // Counts the time since the last crane action; taking, setting down or dropping a load restarts
  // it.
  m_fCraneAimTimer += m_fFrameTime;
  if (!HookAttachmentOf(t)) {
    Console.Print("Cannot find crane hook attachment!");
    ClearCraneHook();
    return;
  }
  const math::Float3 hook = t.vCraneRopePoint - math::Float3{0.0f, kRopeLength, 0.0f};
  if (Elapsed(m_fCraneSearchTimer, m_fFrameTime, 0.1f, 0.1f)) {
    const math::Float3 half = (vehicle->worldMax - vehicle->worldMin) * 0.5f;
    m_bHookOverLoadBed = false;
    // The hook point is tried as it is and shifted by half the vehicle's world box both ways, so a
    // hook hanging somewhat above or beside the vehicle can still count as over the bed.
    for (const math::Float3& p : {hook, hook - half, hook + half})
      if (IsPointInObjectBox(vehicle, &p, false, false)) m_bHookOverLoadBed = true;
    m_szHookHeldText[0] = m_szHookTargetText[0] = '\0';
    if (t.hCraneHook)
      AimHeldLoad(vehicle, t.hCraneHook);
    else
      AimHookTarget(hook);
  }
  // Read before the waiting time is tested, so the key's latch is kept up to date even while no
  // action is allowed yet.
  const bool pressed = Pressed(kCmdCrane, m_bCraneKeyLatch) && !IsPadAlternateHeld();
  if (m_fCraneAimTimer <= kCraneAim || !pressed) return;
  if (!t.hCraneHook && m_hHookTarget) {
    m_fCraneAimTimer = 0.0f;
    // A load lifted from this crane's own bed must leave its slot first, or it would be held by
    // the slot and the hook at once.
    for (HOBJECT& slot : t.hCraneSlotObjects)
      if (slot == m_hHookTarget) slot = nullptr;
    Physics.RemoveObjectBody(m_hHookTarget);
    t.hCraneHook = m_hHookTarget;
    m_hHookTarget = nullptr;
    return;
  }
  HOBJECT held = t.hCraneHook;
  if (!held) return;
  // The slot is tested again because the preview dates from the last search. With preview 0
  // neither case applies and the load stays on the hook.
  if (m_iHookPreview == 1 && m_iHookSlot >= 0 && !t.hCraneSlotObjects[m_iHookSlot]) {
    t.hCraneSlotObjects[m_iHookSlot] = held;
  } else if (m_iHookPreview == 2) {
    Physics.AddBoxBody(held, kCraneDropMass);
    Physics.PushObjectBody(held, nullptr);
  } else {
    return;
  }
  t.hCraneHook = nullptr;
  m_fCraneAimTimer = 0.0f;
  ClearCraneHook();
}

// Preview 1 means a free slot on the bed, 2 a drop where the load hangs. Over the bed with no free
// slot the preview stays 0, so the load is not dropped onto the vehicle.
void CPlayer::AimHeldLoad(HOBJECT vehicle, HOBJECT held) {
  m_hHookTarget = nullptr;
  m_iHookPreview = 0;
  m_iHookSlot = -1;
  math::Float3 slot;
  int32_t index = -1;
  if (m_bHookOverLoadBed) {
    if (FindFreeCraneSlot(vehicle, held->position, &slot, &index)) {
      m_iHookPreview = 1;
      m_iHookSlot = index;
      m_vHookPreviewPosition = slot;
      m_HookPreviewOrientation = vehicle->orientation;
    }
  } else if (!IsPointObstructed(held, held->position)) {
    m_iHookPreview = 2;
    m_vHookPreviewPosition = held->position;
    m_HookPreviewOrientation = held->orientation;
  }
  CopyLeft(m_szHookHeldText, MaterialName(held), sizeof m_szHookHeldText - 1);
}

void CPlayer::AimHookTarget(const math::Float3& hook) {
  m_iHookPreview = 0;
  m_hHookTarget = nullptr;
  float best = kCraneFlatReach;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (!IsMesh(o) || IsFixed(o)) continue;
    if (math::Length(o.position - Camera.m_vPosition) > kCraneCameraReach ||
        math::Length(o.position - hook) > kCraneHookReach)
      continue;
    const float flat = FlatDistance(o.position, hook);
    if (flat >= best || !IsMaterialSource(&o)) continue;
    // Objects positioned inside the storage's own box are not offered to the hook.
    if (m_hMaterialStorage && IsPointInObjectBox(m_hMaterialStorage, &o.position, false, false)) continue;
    best = flat;
    m_hHookTarget = &o;
  }
  if (m_hHookTarget) CopyLeft(m_szHookTargetText, MaterialName(m_hHookTarget), sizeof m_szHookTargetText - 1);
}

// Hidden during the wait after a crane action, when a press would do nothing.
HOBJECT CPlayer::GetCraneHookTarget() const { return m_fCraneAimTimer >= kCraneAim ? m_hHookTarget : nullptr; }

int32_t CPlayer::GetCraneHookState(math::Float3* position, Orientation* orientation) const {
  // With no preview the outputs are left untouched, so the caller must check the result first.
  // Either pointer may be null.
  if (m_iHookPreview == 0) return 0;
  if (position) *position = m_vHookPreviewPosition;
  if (orientation) *orientation = m_HookPreviewOrientation;
  return m_iHookPreview;
}

void CPlayer::DeleteMaterialsFrom() {
  HOBJECT source = m_hMaterialsFrom;
  if (!source || !source->bUsed || source->bMaterialKeep || source->bFixed) return;
  Console.PrintStr2("Deleting materials from ", source->szFileName);
  // Every crane is searched for the object, on its hook and in its slots, before the deletion, so
  // that none keeps a handle to an object that is gone.
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    HTRUCK* truck = o.type == OBJ_MESH ? CraneOf(&o) : nullptr;
    if (!truck) continue;
    if (truck->hCraneHook == source) {
      Console.Print("Detaching hMaterialsFrom from HDS crane");
      truck->hCraneHook = nullptr;
    }
    for (HOBJECT& slot : truck->hCraneSlotObjects)
      if (slot == source) {
        Console.Print("Detaching hMaterialsFrom from HDS");
        slot = nullptr;
      }
  }
  Engine.DeleteObject(source);
  m_hMaterialsFrom = nullptr;
}
