#pragma once
// What the field work by implements and the harvesting share: the player's
// vehicle and the implement behind it, the rules for other people's fields
// and the sockets of the working effects.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

struct HTRUCK;
struct Orientation;
class EFieldMgr;

namespace field_work {

HTRUCK* TruckOf(HOBJECT object);
// The vehicle record of the player's object while he drives, else null.
HTRUCK* PlayerTractor();
float HorizontalDistance(const math::Float3& a, const math::Float3& b);
// A field (index below the count) the player neither owns nor may work.
bool IsForeignField(const EFieldMgr& fields, uint32_t field);
// Cutting on such a field: warning 22, 5 money (not below 0) and 10 social points.
void ChargeForeignCut();
// Entry `entry` of the implement's working effects: its attachment object
// (the implement itself for 0 or a missing one, logged) and the socket's
// place there (the attachment's own, logged, when it has no such socket).
HOBJECT ReadWorkingFxSocket(HOBJECT implement, const HTRUCK& truck, uint32_t entry, math::Float3* position,
                            Orientation* orientation);

}  // namespace field_work
