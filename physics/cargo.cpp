// Cargo slots: bales in the bale slots and items in the item slots of
// vehicles.
#include "physics/cargo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "physics/loader_grab.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/mesh_sockets.h"

namespace {

constexpr uint32_t kMaxBaleSlots = 32;
constexpr uint32_t kMaxItemSlots = 127;
constexpr uint32_t kKeptContents = 9;  // of the item's eleven words
constexpr float kBaleReach = 2.8f;     // horizontal
constexpr float kBaleBelowSlot = 0.55f;
constexpr float kBaleFarthest = 100.0f;
constexpr float kBaleMass = 60.0f;
constexpr math::Float3 kCarrierDrop{0.0f, -0.5f, 0.0f};
constexpr float kCarrierDeckShift = 1.2f;
constexpr float kQuarterTurn = 1.5707964f;

// An object no longer in use yields null too, so a stale handle to a freed slot is not taken for a
// vehicle.
HTRUCK* TruckOf(HOBJECT o) { return o && o->bUsed ? o->hTruck : nullptr; }

bool IsBaleTrailer(const HTRUCK& t) { return t.bPrzyczepa && t.pDsc && t.pDsc->bale; }

// A bale trailer of the object, or null.
HTRUCK* BaleTrailerOf(HOBJECT trailer) {
  HTRUCK* t = TruckOf(trailer);
  return t && IsBaleTrailer(*t) ? t : nullptr;
}

bool IsCarrier(const HTRUCK& t) { return t.pDsc && t.pDsc->dromader; }

// The object whose mesh holds the bale slot sockets: a carrier's trolley
// when it has one.
HOBJECT BaleSlotOwner(const HTRUCK& t, HOBJECT trailer) {
  return IsCarrier(t) && t.hTrolleyAtt ? t.hTrolleyAtt : trailer;
}

bool AnyBaleSlotUsed(const HTRUCK& t) {
  for (uint32_t i = 0; i < t.dwBaleSockets; ++i)
    if (t.bBaleSlotUsed[i]) return true;
  return false;
}

// The free slot whose socket lies nearest the bale within reach, or -1.
int NearestFreeBaleSlot(const HTRUCK& t, HOBJECT owner, const math::Float3& bale) {
  // The difference is slot minus bale, so the height limit applies only to slots above the bale.
  // With a slot at 1.0, a bale at 0.6 fits (0.4) and one at 0.3 does not (0.7). A bale above its
  // slot is limited by the total distance alone. At equal distances the lower slot wins.
  int best = -1;
  float bestDistance = kBaleFarthest;
  for (uint32_t i = 0; i < t.dwBaleSockets; ++i) {
    if (t.bBaleSlotUsed[i]) continue;
    math::Float3 slot;
    if (!Engine.GetObjectSocket(owner, t.szBaleSockets[i], &slot, nullptr)) continue;
    const math::Float3 d = slot - bale;
    if (std::hypot(d.x, d.z) > kBaleReach || d.y > kBaleBelowSlot) continue;
    const float distance = math::Length(d);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Reads the sockets x1 to x127 and packs those it finds: a mesh with x1, x2 and x5 fills slots 0,
// 1 and 2. The item's file name becomes the kind that GetTruckCargoState compares with.
void ReadTruckItemSockets(HTRUCK& t, HOBJECT trailer, HOBJECT item) {
  t.dwItems = 0;
  // Appending to slots left from before would run past the table.
  t.dwItemSlots = 0;
  CopyLeft(t.szItemKind, item->szFileName, sizeof t.szItemKind - 1);
  t.fItemScale = 1.0f;
  for (uint32_t i = 1; i <= kMaxItemSlots; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "x%u", i);
    math::Float3 point;
    if (GetMeshSocketOffset(trailer, name, &point)) t.vItemSlots[t.dwItemSlots++] = point;
  }
}

// With both counts at zero, the next LoadItemOnTruck reads the sockets again and may start another
// kind.
void ForgetItemSlots(HTRUCK& t) {
  t.dwItems = 0;
  t.dwItemSlots = 0;
  t.szItemKind[0] = '\0';
}

}  // namespace

// Keeps the names of the sockets b01 to b32 rather than their offsets, because the other methods
// look up each place anew. It clears the used marks, so it has to run before bales are attached:
// one already in a slot would keep bInSlot without a slot that counts as taken.
void ReadTruckBaleSockets(HOBJECT trailer) {
  HTRUCK* t = BaleTrailerOf(trailer);
  if (!t) return;
  HOBJECT owner = BaleSlotOwner(*t, trailer);
  t->dwBaleSockets = 0;
  for (uint32_t i = 1; i <= kMaxBaleSlots; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "b%02u", i);
    math::Float3 point;
    if (!GetMeshSocketOffset(owner, name, &point)) continue;
    CopyLeft(t->szBaleSockets[t->dwBaleSockets], name, sizeof t->szBaleSockets[0] - 1);
    t->bBaleSlotUsed[t->dwBaleSockets] = 0;
    ++t->dwBaleSockets;
  }
}

void EPhysics::AttachBaleSockets(HOBJECT trailer) {
  HTRUCK* t = BaleTrailerOf(trailer);
  if (!t || t->dwBaleSockets == 0) return;
  Console.PrintStr2("Attach bale sockets ", trailer->szFileName);
  // Vehicles let go of what they hold first, so that a bale is not held by a loader and a slot at
  // once.
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes))
    if (o.hTruck && o.hTruck->bPlayerCanDrive && o.hTruck->hGrabbed) ReleaseGrab(&o);
  HOBJECT owner = BaleSlotOwner(*t, trailer);
  for (StrObject& bale : Engine.UsedObjects(0, g_nEndMeshes)) {
    if (bale.type != OBJ_MESH || !bale.bBale || bale.bInSlot) continue;
    const int free = NearestFreeBaleSlot(*t, owner, bale.position);
    if (free < 0) continue;
    // Marked at once, so the next bale in the loop looks only among the slots still free.
    t->bBaleSlotUsed[free] = 1;
    t->hBaleSlots[free] = &bale;
    bale.bInSlot = true;
  }
}

void ReleaseTruckBales(HOBJECT trailer) {
  HTRUCK* t = BaleTrailerOf(trailer);
  if (!t) return;
  for (uint32_t i = 0; i < t->dwBaleSockets; ++i) {
    if (!t->bBaleSlotUsed[i]) continue;
    // The slot is freed before the bale is checked, so one whose bale is gone opens up as well.
    t->bBaleSlotUsed[i] = 0;
    HOBJECT bale = t->hBaleSlots[i];
    t->hBaleSlots[i] = nullptr;
    if (!bale || !bale->bUsed) continue;
    bale->bInSlot = false;
    // A bale without a body gets one again, a box if square and a cylinder if not; one that still
    // has its body keeps it.
    if (!bale->pbtRigidBody) {
      BodyParams params;
      params.nKind = bale->bSquareBale ? 1 : 2;
      params.fMass = kBaleMass;
      Physics.CreateObjectBody(bale, &params);
    }
    if (IsCarrier(*t)) ApplyImpulseAtPoint(bale, {0.0f, 0.0f, 0.0f}, kCarrierDrop);
  }
}

void UpdateTruckBales(HOBJECT trailer) {
  HTRUCK* t = BaleTrailerOf(trailer);
  if (!t || t->dwBaleSockets == 0) return;
  HOBJECT owner = BaleSlotOwner(*t, trailer);
  const bool carrier = IsCarrier(*t);
  // Turned a quarter about the trailer's forward axis, a bale's upright axis lies across the
  // trailer. A carrier replaces this with the orientation of each socket.
  Orientation lying = trailer->orientation;
  math::Float3 forward = lying.forward;
  lying.RotateAboutAxis(kQuarterTurn, &forward);
  const float deckShift = std::clamp(t->fDeckShift, 0.0f, 1.0f);
  for (uint32_t i = 0; i < t->dwBaleSockets; ++i) {
    HOBJECT bale = t->hBaleSlots[i];
    if (!t->bBaleSlotUsed[i] || !bale) continue;
    math::Float3 at;
    Orientation orientation = lying;
    if (carrier) {
      if (!Engine.GetObjectSocket(owner, t->szBaleSockets[i], &at, &orientation)) continue;
      // Moves the bale back along the socket as the deck shifts: 0.5 gives 0.6, and the clamp
      // keeps it within 1.2.
      at = at - orientation.forward * (kCarrierDeckShift * deckShift);
      math::Float3 right = orientation.right;
      orientation.RotateAboutAxis(kQuarterTurn, &right);
    } else if (!Engine.GetObjectSocket(owner, t->szBaleSockets[i], &at, nullptr)) {
      continue;
    }
    Engine.SetObjectTransform(bale, at, orientation, true);
  }
}

// Item i sits in slot i, so the order of loading decides the place. The offsets are in the
// trailer's own space and are turned into world positions on each call.
void UpdateTruckItems(HOBJECT trailer) {
  HTRUCK* t = BaleTrailerOf(trailer);
  if (!t) return;
  for (uint32_t i = 0; i < t->dwItems; ++i) {
    math::Float3 at;
    if (t->hItems[i] && Engine.LocalToWorld(trailer, t->vItemSlots[i], &at))
      Engine.SetObjectTransform(t->hItems[i], at, trailer->orientation, true);
  }
}

// Gives -1 for no item or no usable bale trailer, 0 when the item may go on, 1 when full, and 2
// when bales or another kind are aboard. Being full is tested before the kind. An empty trailer
// gives 0 before its sockets are read, so LoadItemOnTruck can still refuse.
int GetTruckCargoState(HOBJECT trailer, HOBJECT item) {
  const HTRUCK* t = BaleTrailerOf(trailer);
  if (!t || !t->bUsable || !item) return -1;
  if (AnyBaleSlotUsed(*t)) return 2;
  if (t->dwItems == 0) return 0;
  if (t->dwItems >= t->dwItemSlots) return 1;
  return CompareNoCase(item->szFileName, t->szItemKind) == 0 ? 0 : 2;
}

// Does not compare the kind or look for bales; GetTruckCargoState answers both and has to be asked
// first.
bool LoadItemOnTruck(HOBJECT trailer, HOBJECT item) {
  HTRUCK* t = BaleTrailerOf(trailer);
  if (!t || !item || !item->bUsed) return false;
  // The first item of a load fixes the slots and the kind.
  if (t->dwItemSlots == 0 || t->dwItems == 0) ReadTruckItemSockets(*t, trailer, item);
  if (t->dwItemSlots == 0 || t->dwItems >= t->dwItemSlots) return false;
  const uint32_t n = t->dwItems;
  item->bItemInSlot = true;
  t->hItems[n] = item;
  t->bItemHasContents[n] = item->bContents ? 1 : 0;
  // The whole row is cleared first, so words left by an earlier item do not stay in the two that
  // are not copied.
  std::fill(std::begin(t->iItemContents[n]), std::end(t->iItemContents[n]), 0);
  if (item->bContents) std::copy_n(item->nContents, kKeptContents, t->iItemContents[n]);
  ++t->dwItems;
  // Comes after the count is raised, since UpdateTruckItems places only counted items.
  UpdateTruckItems(trailer);
  // From here on the item is moved only with the trailer.
  Physics.RemoveObjectBody(item);
  return true;
}

bool TruckHasItems(HOBJECT trailer) {
  const HTRUCK* t = BaleTrailerOf(trailer);
  return t && t->dwItems > 0;
}

// The last item loaded comes off first and goes into the player's hands, so the remaining items
// keep their slots.
void UnloadItemFromTruck(HOBJECT trailer) {
  HTRUCK* t = BaleTrailerOf(trailer);
  if (!t || t->dwItems == 0) return;
  const uint32_t last = t->dwItems - 1;
  HOBJECT item = t->hItems[last];
  t->hItems[last] = nullptr;
  if (item) item->bItemInSlot = false;
  Player.m_hCarried = item;
  Player.m_hPickCandidate = nullptr;
  --t->dwItems;
  if (t->dwItems == 0) ForgetItemSlots(*t);
}

void DeleteTruckItems(HOBJECT trailer) {
  HTRUCK* t = BaleTrailerOf(trailer);
  if (!t || t->dwItems == 0) return;
  for (uint32_t i = 0; i < t->dwItems; ++i) {
    HOBJECT item = t->hItems[i];
    t->hItems[i] = nullptr;
    if (!item) continue;
    item->bItemInSlot = false;  // so that its deletion does not look for it again
    Engine.DeleteObject(item);
  }
  ForgetItemSlots(*t);
}

// The object does not record its carrier, so every used vehicle is searched. A bale's slot is
// simply freed, while items close the gap: taking B out of A, B, C leaves A, C. The contents rows
// move along with their items.
void ForgetTruckCargo(HOBJECT object) {
  if (!object || (!object->bInSlot && !object->bItemInSlot)) return;
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes)) {
    HTRUCK* t = o.hTruck;
    if (!t) continue;
    for (uint32_t i = 0; i < t->dwBaleSockets; ++i)
      if (t->hBaleSlots[i] == object) {
        t->hBaleSlots[i] = nullptr;
        t->bBaleSlotUsed[i] = 0;
      }
    for (uint32_t i = 0; i < t->dwItems; ++i) {
      if (t->hItems[i] != object) continue;
      // The later items move up, keeping the order they were loaded in.
      for (uint32_t j = i + 1; j < t->dwItems; ++j) {
        t->hItems[j - 1] = t->hItems[j];
        t->bItemHasContents[j - 1] = t->bItemHasContents[j];
        std::copy_n(t->iItemContents[j], 11, t->iItemContents[j - 1]);
      }
      // Lowers the count first, then clears the handle now past the end, which still held the item
      // that moved up or the one removed.
      t->hItems[--t->dwItems] = nullptr;
      if (t->dwItems == 0) ForgetItemSlots(*t);
      break;
    }
  }
}
