// The cranes of `HDS` vehicles: their nine load slots, the hook hanging
// from the crane's rope point, and the four rope lines.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/vehicle_upkeep.h"
#include "render/camera.h"
#include "render/line_drawer.h"
#include "render/render_states.h"

namespace {

// Moves and draws the rope gear of crane vehicles and finds room for their loads.
// `UpdateCraneHook` refreshes the world positions of the slots and the rope point in the record,
// carries the loads along and lets the hook trail below the arm. `FindFreeCraneSlot` searches
// those stored positions, so they are only as recent as the last update. `DrawCraneLines` reads
// its sockets afresh from the arm and the hook.
constexpr uint32_t kLoadSlots = 9;
constexpr float kRopeLength = 1.6f;
constexpr float kHookSlack = 0.4f;  // the hook is never farther from its target
constexpr float kHookSpeed = 2.0f;  // metres per second
constexpr float kHookCatchUp = 1.4f;
constexpr float kHookStill = 0.01f;
constexpr float kSlotReach = 2.0f;  // x/z
constexpr float kLinesWithin = 80.0f;
constexpr math::Float4 kRopeColour{0.25f, 0.25f, 0.5f, 0.5f};

HTRUCK* CraneOf(HOBJECT o) {
  HTRUCK* t = o ? o->hTruck : nullptr;
  return t && t->pDsc && t->pDsc->HDS ? t : nullptr;
}

// Null when the definition's slot is out of range or its attachment was never made.
HOBJECT HookAttachment(const HTRUCK& t) {
  const int32_t slot = t.pDsc->iCraneAttachment;
  return slot >= 0 && slot < static_cast<int32_t>(kMaxVehicleSlots) ? t.hAttachments[slot] : nullptr;
}

// A hook 2.0 away is first pulled in to 0.4. With a frame of 0.02 it then moves the smaller of
// 0.04 and 0.56, leaving 0.36. Steps under 0.01 are not taken, so a nearly settled hook rests.
math::Float3 HookStep(const math::Float3& hook, const math::Float3& target, float dt) {
  math::Float3 at = hook;
  float remaining = math::Length(target - at);
  if (remaining > kHookSlack) {
    at = target + (at - target) * (kHookSlack / remaining);
    remaining = kHookSlack;
  }
  const float step = std::min(kHookSpeed * dt, kHookCatchUp * remaining);
  if (step >= kHookStill && remaining > 0.0f) at = at + (target - at) * (step / remaining);
  return at;
}

}  // namespace

void UpdateCraneHook(HOBJECT vehicle) {
  HTRUCK* crane = CraneOf(vehicle);
  if (!crane) return;
  HTRUCK& t = *crane;
  // Sockets are named from `x1` to `x9`, while the arrays start at 0. A missing socket leaves its
  // slot and load where they were.
  for (uint32_t i = 1; i <= kLoadSlots; ++i) {
    char socket[8];
    std::snprintf(socket, sizeof socket, "x%u", i);
    math::Float3 at;
    if (!Engine.GetObjectSocket(vehicle, socket, &at, nullptr)) {
      Console.Printf("FAILED to get socket %s from %s", socket, vehicle->szFileName);
      continue;
    }
    t.vCraneSlots[i - 1] = at;
    if (HOBJECT load = t.hCraneSlotObjects[i - 1]) Engine.SetObjectTransform(load, at, vehicle->orientation, true);
  }
  HOBJECT arm = HookAttachment(t);
  if (!arm) {
    Console.Print("Physics cannot find crane hook attachment!");
    return;
  }
  if (!Engine.GetObjectSocket(arm, "line", &t.vCraneRopePoint, nullptr))
    Console.Printf("FAILED to read socket line from crane hook %s", arm->szFileName);
  HOBJECT hook = t.hCraneHook;
  if (!hook) return;
  const math::Float3 target = t.vCraneRopePoint - math::Float3{0.0f, kRopeLength, 0.0f};
  const math::Float3 at = HookStep(hook->position, target, Physics.m_fPhysicsFrameTime);
  // Up points from the hook to the rope point, so the hook leans with the rope while facing the
  // way the arm does.
  const math::Float3 up = math::Normalize(t.vCraneRopePoint - at);
  Orientation o = hook->orientation;
  o.SetForwardUp(&arm->orientation.forward, &up);
  Engine.SetObjectTransform(hook, at, o, true);
}

// Picks the nearest empty slot within 2.0, measured without height. Both outputs are optional and
// stay unchanged when nothing is found.
bool FindFreeCraneSlot(HOBJECT vehicle, const math::Float3& point, math::Float3* position, int32_t* index) {
  const HTRUCK* t = CraneOf(vehicle);
  if (!t) return false;
  float best = kSlotReach;
  int32_t found = -1;
  for (uint32_t i = 0; i < kLoadSlots; ++i) {
    if (t->hCraneSlotObjects[i]) continue;
    const float dx = t->vCraneSlots[i].x - point.x, dz = t->vCraneSlots[i].z - point.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d < best) {
      best = d;
      found = static_cast<int32_t>(i);
    }
  }
  if (found < 0) return false;
  if (position) *position = t->vCraneSlots[found];
  if (index) *index = found;
  return true;
}

void DrawCraneLines(gpu::DeviceContext* context) {
  if (!context) return;
  bool drawing = false;
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes)) {
    HTRUCK* t = CraneOf(&o);
    if (!t || !t->hCraneHook || math::Length(o.position - Camera.m_vPosition) > kLinesWithin) continue;
    HOBJECT arm = HookAttachment(*t);
    if (!arm) continue;
    // The line state is set up only when the first crane in view is found, and restored afterwards
    // only if that happened.
    if (!drawing) {
      SetLineState(true);
      SetDepthStencilState(context, true, false);
      drawing = true;
    }
    for (const char* socket : {"l1", "l2", "l3", "l4"}) {
      math::Float3 from, to;
      if (Engine.GetObjectSocket(arm, socket, &from, nullptr) && Engine.GetObjectSocket(t->hCraneHook, socket, &to, nullptr))
        DrawPhysicsLine(from, to, kRopeColour.x, kRopeColour.y, kRopeColour.z, kRopeColour.w);
    }
  }
  if (!drawing) return;
  SetLineState(false);
  SetDepthStencilState(context, true, true);
}
