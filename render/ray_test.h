#pragma once
// The game's query for what lies between two points: a segment through the
// physics world that passes through up to two given objects and, on
// request, the objects of kind word 4, 2 and 16. Main thread only: the
// filter's context is one shared record.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

// 0 when nothing counts as hit, or when the segment is shorter than 1 in
// the sum of its three axis lengths (not tested at all). On a hit `from`
// becomes the hit point and `to` the surface normal there (a direction, so
// a caller that tests again sets it anew); the result is 1 for a static
// mesh (type 0), 2 for any other object.
int RayTestFiltered(math::Float3& from, math::Float3& to, HOBJECT ignore1, int skipKind4, HOBJECT ignore2,
                    uint8_t skipKind2, uint8_t skipKind16);
