#pragma once
// Attachment placement: every attachment of a vehicle at its socket, turned
// by the rules of its slot (UpdateTruckAttachments, declared with the other
// feature updaters in physics/truck_features.h).
#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"

struct HTRUCK;

// The object a slot's socket is read on: its parent attachment (0..31,
// when it exists), else the vehicle.
HOBJECT SlotParent(const HTRUCK& t, HOBJECT vehicle, int32_t parent);

// The slot's turning rule (`rotate`), when enabled: its angle and blend are
// the vehicle's own, so vehicles of one definition turn on their own. Turns
// the orientation by the angle about its forward, right or up axis, then by
// the rule's fixed extra turns about the parent's (or the vehicle's) axes.
void UpdateRotateParams(HOBJECT vehicle, int32_t slot, const math::Float3& position, Orientation* orientation);
// The furrows attachment at its socket, turned with the plough.
void PlaceFurrowsAttachment(HOBJECT vehicle);
