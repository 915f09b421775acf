#pragma once
// The bale grab of a loader: the bale before the loader's tool is taken
// by three joints to the chassis while driving forward into it, held as
// the arm moves, and let go when the loader backs away with the bale set
// down.
#include "engine/object.h"
#include "platform/math/vector.h"

// The tool's position + 0.7 ahead + `lateral` to the right + 0.3 up.
math::Float3 GrabPoint(HOBJECT vehicle, float lateral);
// The bale nearest the point in 3D, or null.
HOBJECT FindNearestBale(const math::Float3& point);
// The point in the vehicle's mesh space.
math::Float3 LocalPointOf(HOBJECT vehicle, const math::Float3& point);
// Takes the bale with the three joints; nothing while a bale or a joint
// is held or for a bale without a body.
void GrabBale(HOBJECT vehicle, HOBJECT bale);
// The joints go; a held bale falls free (heavy to turn, pushed down and
// slow to fall asleep).
void ReleaseGrab(HOBJECT vehicle);
// Before a bale is deleted: the grab that holds it lets go.
void ReleaseGrabOf(HOBJECT bale);
